!!ARBfp1.0
# A surface fading into the terrain beside it: the vertex alpha weighs the
# base surface against the terrain's texture, in the vertex's light plus
# the player's head lights, capped at full.
#!sampler texture_base 0
#!sampler texture_over 1
#!include lamp_beam.fpi
TEMP base, over, blended;
TEX base, fragment.texcoord[0], texture[0], 2D;
TEX over, fragment.texcoord[0], texture[1], 2D;
LRP blended, fragment.color.a, base, over;
MUL result.color.rgb, blended, lit;
MOV result.color.a, 1.0;
END
