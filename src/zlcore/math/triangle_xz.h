#pragma once

#include "zlcore/math/vec.h"

namespace zarel {

struct triangle_hit_t {
    bool inside;
    float u, v;  // p = a + u (b - a) + v (c - a), valid when inside
};

// Whether p lies in the triangle abc seen from above (x and z only); points on
// an edge or a vertex are inside, a degenerate triangle holds nothing.
triangle_hit_t point_in_triangle_xz(const vec3_t& a, const vec3_t& b, const vec3_t& c, const vec3_t& p);

}  // namespace zarel
