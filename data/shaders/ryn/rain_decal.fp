!!ARBfp1.0
# The raindrop splashes tiled across the ground (the generated coordinates
# repeat the image, whose texture object wraps, so nothing is dropped),
# shaded by the scene's light plus the player's head lights, as the road
# under them is; the image's alpha blends them.
#!sampler texture 0
#!include lamp_beam.fpi
TEMP splash;
TEX splash, fragment.texcoord[0], texture[0], 2D;
MUL result.color.xyz, splash, lit;
MOV result.color.w, splash.w;
END
