!!ARBfp1.0
# The material's texture "texture" on unit 0.
#!sampler texture 0
TEX result.color, fragment.texcoord[0], texture[0], 2D;
END
