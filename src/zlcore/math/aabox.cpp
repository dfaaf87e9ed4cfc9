/*
 * Derives a sphere from a box's centre and half diagonal, and refits a box around its transformed
 * corners.
 */
#include "zlcore/math/aabox.h"

#include "zlcore/math/math_kernels.h"

namespace zarel {

sphere_t aabox_t::bounding_sphere(const aabox_t& box)
{
    vec3_t centre = (box.minimum + box.maximum) * 0.5f;
    return {centre, vec3_t::length(box.maximum - centre)};
}

void aabox_t::transform(aabox_t& box, const mat4_t& m)
{
    vec3_t corners[8];
    // Bits 0 to 2 pick the maximum of x, y and z: corner 5 is (max, min, max).
    for (int i = 0; i < 8; ++i)
        corners[i] = {(i & 1) ? box.maximum.x : box.minimum.x, (i & 2) ? box.maximum.y : box.minimum.y,
                      (i & 4) ? box.maximum.z : box.minimum.z};
    math_kernels.mat4_transform_points_projective(corners, corners, &m, 8, sizeof(vec3_t), sizeof(vec3_t));
    // Emptied only after the corners were taken from it.
    box = aabox_t{};
    for (const vec3_t& c : corners) {
        vec3_min_assign(box.minimum, c);
        vec3_max_assign(box.maximum, c);
    }
}

}  // namespace zarel
