!!ARBfp1.0
# The raindrop splashes tiled across the ground: the generated coordinates
# repeat the image (its texture object wraps), so nothing is dropped.
#!sampler texture 0
TEX result.color, fragment.texcoord[0], texture[0], 2D;
END
