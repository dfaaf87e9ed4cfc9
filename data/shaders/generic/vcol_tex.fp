!!ARBfp1.0
# The material's texture "texture" on unit 0, times the vertex colour: white
# atlases with coverage in alpha take the text's colour.
#!sampler texture 0
TEMP texel;
TEX texel, fragment.texcoord[0], texture[0], 2D;
MUL result.color, texel, fragment.color;
END
