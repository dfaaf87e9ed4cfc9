// Axis-aligned box. The empty box has the largest finite float as minimum and
// its negation as maximum, so that adding any point makes it that point.
#pragma once

#include "zlcore/math/mat_sq.h"
#include "zlcore/math/sphere.h"
#include "zlcore/math/vec.h"

namespace zarel {

struct aabox_t {
    static constexpr float empty_extent = 3.4028235e38f;

    vec3_t minimum{empty_extent, empty_extent, empty_extent};
    vec3_t maximum{-empty_extent, -empty_extent, -empty_extent};

    static sphere_t bounding_sphere(const aabox_t& box);
    // The bounds of the eight transformed corners.
    static void transform(aabox_t& box, const mat4_t& m);
};

}  // namespace zarel
