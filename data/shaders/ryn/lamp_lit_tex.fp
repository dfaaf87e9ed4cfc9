!!ARBfp1.0
# The material's texture "texture" on unit 0 in the vertex's light (its
# colour) plus the player's head lights, the sum capped at full; the
# vertex alpha passes as in vcol_tex.fp.
#!sampler texture 0
#!include lamp_beam.fpi
TEMP texel;
TEX texel, fragment.texcoord[0], texture[0], 2D;
MUL result.color, texel, lit;
END
