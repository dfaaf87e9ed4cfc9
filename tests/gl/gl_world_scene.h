// What the GL tests draw with and the shader object fuzzer draws with too,
// without GoogleTest: the test vertex of every back end and the test
// programs' ARB texts.
#pragma once

// Relative, as the fuzz targets build without tests/ on their include path.
#include "../support/world_vertex.h"

namespace zarel::test {

// The programs of the tests: clip position from the matrix in local
// registers 0 to 3, the vertex colour, and the texture "texture" times the
// colour.
inline const char* const world_vertex_program =
    "!!ARBvp1.0\n"
    "PARAM mvp[4] = { program.local[0..3] };\n"
    "ATTRIB p = vertex.position;\n"
    "DP4 result.position.x, mvp[0], p;\n"
    "DP4 result.position.y, mvp[1], p;\n"
    "DP4 result.position.z, mvp[2], p;\n"
    "DP4 result.position.w, mvp[3], p;\n"
    "MOV result.color, vertex.color;\n"
    "MOV result.texcoord[0], vertex.texcoord[0];\n"
    "END\n";
inline const char* const world_colour_program = "!!ARBfp1.0\nMOV result.color, fragment.color;\nEND\n";
inline const char* const world_texture_program = "!!ARBfp1.0\nTEMP t;\n"
                                                 "TEX t, fragment.texcoord[0], texture[0], 2D;\n"
                                                 "MUL result.color, t, fragment.color;\nEND\n";

}  // namespace zarel::test
