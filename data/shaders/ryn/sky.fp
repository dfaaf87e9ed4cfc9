!!ARBfp1.0
# The sky of two weathers: the texture of the weather being left and that of
# the weather being entered, mixed by the sky paint's alpha.
#!sampler sky_from 3
#!sampler sky_to 4
#!uniform paint 4 0
PARAM paint = program.local[0];
TEMP from, to;
TEX from, fragment.texcoord[0], texture[3], 2D;
TEX to, fragment.texcoord[0], texture[4], 2D;
LRP result.color.rgb, paint.a, to, from;
MOV result.color.a, 1.0;
END
