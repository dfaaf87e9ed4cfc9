!!ARBfp1.0
# Reflecting water: the surface's texture and the level's mirror, half and
# half, times the vertex colour.
#!sampler texture 0
#!sampler texture_mirror 2
TEMP base, mirror, blended;
TEX base, fragment.texcoord[0], texture[0], 2D;
TEX mirror, fragment.texcoord[0], texture[2], 2D;
LRP blended, 0.5, mirror, base;
MUL result.color, blended, fragment.color;
END
