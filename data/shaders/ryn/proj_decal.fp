!!ARBfp1.0
# The projected image where the projector's volume meets the surface:
# fragments beside, above or below the volume are dropped, so nothing shows
# outside it whatever the image's edge holds.
#!sampler texture 0
PARAM one = { 1, 1, 1, 1 };
TEMP inside;
KIL fragment.texcoord[0];
SUB inside, one, fragment.texcoord[0];
KIL inside;
TEX result.color, fragment.texcoord[0], texture[0], 2D;
END
