!!ARBfp1.0
# Water or snow on the glass, in the light of the sky it is seen against:
# the texture times the vertex colour (the drops' fade in its alpha) times
# the scene light's ambient plus diffuse, capped at full. By day that is
# the texture's own colour; at night the drops are dim, not lit from
# nowhere.
#!sampler texture 0
#!uniform sun.ambient 4 0
#!uniform sun.diffuse 4 1
PARAM ambient = program.local[0];
PARAM diffuse = program.local[1];
TEMP texel, light;
TEX texel, fragment.texcoord[0], texture[0], 2D;
ADD light.rgb, ambient, diffuse;
MIN light.rgb, light, 1.0;
MOV light.a, 1.0;
MUL texel, texel, light;
MUL result.color, texel, fragment.color;
END
