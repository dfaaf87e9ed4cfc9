#pragma once

#include "zlcore/math/placement.h"
#include "zlcore/math/vec.h"

namespace zarel {

struct sphere_t {
    vec3_t centre;
    float radius;
};

// Whether the sphere may be seen by a viewer at `viewer` looking along its -Z.
// A sphere touching a boundary counts as inside.
bool sphere_in_view_pyramid(const placement_t& viewer, const sphere_t& sphere, float fov_h_degrees,
                            float fov_v_degrees, float near, float far);

}  // namespace zarel
