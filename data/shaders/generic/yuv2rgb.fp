!!ARBfp1.0
# A video picture from its three 8-bit planes (luminance, blue and red
# difference; studio range, BT.601), blended over the scene by the opacity
# the video view writes into its material (aux 0) times the vertex alpha.
#!sampler y_plane 0
#!sampler u_plane 1
#!sampler v_plane 2
#!uniform opacity 4 0
PARAM opacity = program.local[0];
PARAM offset = { -0.0627451, -0.5, -0.5, 0.0 };
PARAM to_red = { 1.164, 0.0, 1.596, 0.0 };
PARAM to_green = { 1.164, -0.391, -0.813, 0.0 };
PARAM to_blue = { 1.164, 2.018, 0.0, 0.0 };
TEMP yuv, sample;
TEX sample, fragment.texcoord[0], texture[0], 2D;
MOV yuv.x, sample.x;
TEX sample, fragment.texcoord[0], texture[1], 2D;
MOV yuv.y, sample.x;
TEX sample, fragment.texcoord[0], texture[2], 2D;
MOV yuv.z, sample.x;
ADD yuv, yuv, offset;
DP3_SAT result.color.x, to_red, yuv;
DP3_SAT result.color.y, to_green, yuv;
DP3_SAT result.color.z, to_blue, yuv;
MUL_SAT result.color.w, opacity.x, fragment.color.w;
END
