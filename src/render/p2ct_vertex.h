// The vertex of every 2D quad and glyph: position, packed colour, one
// texture coordinate. Stream layout: ".position" two floats at 0, ".color"
// at 8, ".tex_coord_0" two floats at 12.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zarel {

struct p2ct_vertex_t {
    float x;
    float y;
    uint32_t colour;
    float s;
    float t;
};

static_assert(sizeof(p2ct_vertex_t) == 20);
static_assert(offsetof(p2ct_vertex_t, colour) == 8 && offsetof(p2ct_vertex_t, s) == 12);

}  // namespace zarel
