// What the GL tests draw with and the shader object fuzzer draws with too,
// without GoogleTest: the clip-space vertex of the test scenes, its layout,
// the test programs' ARB texts and the quad of two triangles.
#pragma once

#include <cstdint>
#include <vector>

#include "render/render_proto.h"

namespace zarel::test {

// Clip-space position, colour and one texture coordinate.
struct world_vertex_t {
    float x, y, z;
    uint32_t colour;
    float s, t;
};
inline constexpr vertex_attribute_t world_attributes[] = {
    {vertex_float3 * 256 + 0, ".position"},
    {vertex_color * 256 + 12, ".color"},
    {vertex_float2 * 256 + 16, ".tex_coord_0"},
};
inline constexpr vertex_layout_t world_layout = {24, 3, world_attributes};
inline constexpr stream_descriptor_t world_stream = {&world_layout, nullptr};
inline constexpr stream_descriptor_t index16_stream = {&index16_layout, nullptr};
inline constexpr stream_descriptor_t index32_stream = {&index32_layout, nullptr};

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

// Packed colour, red in the low byte.
constexpr uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) { return r | g << 8 | b << 16 | a << 24; }

// A quad of two triangles over the clip-space rectangle.
inline std::vector<world_vertex_t> quad(float left, float bottom, float right, float top, uint32_t colour,
                                        float z = 0.0f)
{
    return {
        {left, bottom, z, colour, 0, 0}, {right, bottom, z, colour, 1, 0}, {right, top, z, colour, 1, 1},
        {left, bottom, z, colour, 0, 0}, {right, top, z, colour, 1, 1},    {left, top, z, colour, 0, 1},
    };
}

}  // namespace zarel::test
