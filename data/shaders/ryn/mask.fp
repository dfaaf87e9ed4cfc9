!!ARBfp1.0
# A road joint: the base surface under the other one, blended by the
# transition mask's alpha (second texture coordinate), in the vertex's
# light plus the player's head lights, capped at full.
#!sampler texture_base 0
#!sampler texture_mask 1
#!sampler texture_over 2
#!include lamp_beam.fpi
TEMP base, mask, over, blended;
TEX base, fragment.texcoord[0], texture[0], 2D;
TEX mask, fragment.texcoord[1], texture[1], 2D;
TEX over, fragment.texcoord[0], texture[2], 2D;
LRP blended, mask.a, over, base;
MUL result.color, blended, lit;
END
