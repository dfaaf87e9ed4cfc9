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

    // The volume of an axis-aligned box: its diagonal ranges from its corners.
    static kdop_bounds_t of_box(const vec3_t& lo, const vec3_t& hi);
    static void reset(kdop_bounds_t& k);
    static void add_point(kdop_bounds_t& k, const vec3_t& p);
    // Extends k on all five axes by another volume; the words stay.
    static void add_bounds(kdop_bounds_t& k, const kdop_bounds_t& other);
    // Disjoint only when some axis separates them strictly: volumes that
    // touch overlap, so a query never misses what lies on its face.
    static bool overlap(const kdop_bounds_t& a, const kdop_bounds_t& b);
    // The middle of the x, y and z ranges.
    static vec3_t centre(const kdop_bounds_t& k);
    static void translate(kdop_bounds_t& k, const vec3_t& offset);
    // Every minimum lowered and every maximum raised by the same distance.
    static void widen(kdop_bounds_t& k, float distance);
};

}  // namespace zarel
