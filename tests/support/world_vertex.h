// The vertex every back end's test scenes draw with, without GoogleTest (the
// shader object fuzzer uses it too): clip-space position, packed colour and
// one texture coordinate, its layout and streams, and the quad of two
// triangles.
#pragma once

#include <cstdint>
#include <vector>

#include "render/render_proto.h"

namespace zarel::test {

// Clip-space position, colour and one texture coordinate, 24 bytes.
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
