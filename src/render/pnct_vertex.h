// The vertex of the light sprite batches: position, normal, packed colour and
// one texture coordinate. Stream layout (pnct_vertex_layout): ".position"
// three floats at 0, ".normal" three floats at 12, ".color" at 24,
// ".tex_coord_0" two floats at 28.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zarel {

struct pnct_vertex_t {
    float position[3];
    float normal[3];
    // Bytes red, green, blue, alpha in memory order.
    uint32_t colour;
    float s;
    float t;
};

static_assert(sizeof(pnct_vertex_t) == 36);
static_assert(offsetof(pnct_vertex_t, normal) == 12 && offsetof(pnct_vertex_t, colour) == 24 &&
              offsetof(pnct_vertex_t, s) == 28);

}  // namespace zarel
