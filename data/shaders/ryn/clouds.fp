!!ARBfp1.0
# The clouds in the sky's own light: white cover times twice the sky light's
# ambient colour, so they are bright by day, coloured at dusk, dark at night
# and flash with the lightning; the cover (alpha) at six tenths.
#!sampler texture 0
#!uniform sun.ambient 4 0
PARAM ambient = program.local[0];
TEMP texel;
TEX texel, fragment.texcoord[0], texture[0], 2D;
MUL texel.rgb, texel, ambient;
ADD result.color.rgb, texel, texel;
MUL result.color.a, texel.a, 0.6;
END
