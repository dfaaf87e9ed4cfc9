!!ARBfp1.0
# The raindrop splashes tiled across the ground (the generated coordinates
# repeat the image, whose texture object wraps, so nothing is dropped),
# shaded by the scene's light; the image's alpha blends them.
#!sampler texture 0
TEMP splash;
TEX splash, fragment.texcoord[0], texture[0], 2D;
MUL result.color.xyz, splash, fragment.color;
MOV result.color.w, splash.w;
END
