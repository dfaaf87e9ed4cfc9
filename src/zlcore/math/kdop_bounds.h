// Bounds along five axes: x, y, z, (x + z) / 2 and (x - z) / 2. A kdop_node_t
// keeps its two child pointers in the two leading words.
#pragma once

#include "zlcore/math/vec.h"

namespace zarel {

struct kdop_bounds_t {
    static constexpr float empty_extent = 3.37e38f;

    void* words[2] = {nullptr, nullptr};
    float minima[5] = {empty_extent, empty_extent, empty_extent, empty_extent, empty_extent};
    float maxima[5] = {-empty_extent, -empty_extent, -empty_extent, -empty_extent, -empty_extent};

    static void reset(kdop_bounds_t& k);
    static void add_point(kdop_bounds_t& k, const vec3_t& p);
};

}  // namespace zarel
