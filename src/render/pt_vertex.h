// The vertex of plain textured meshes: a position and one texture
// coordinate, 20 bytes. Stream layout: ".position" three floats at 0,
// ".tex_coord_0" two floats at 12.
#pragma once

#include <cstddef>

namespace zarel {

struct pt_vertex_t {
    float position[3];
    float s;
    float t;
};

static_assert(sizeof(pt_vertex_t) == 20);
static_assert(offsetof(pt_vertex_t, s) == 12);

}  // namespace zarel
