/*
 * Takes the sphere's centre into the viewer's frame, then rejects it by depth range, by the
 * horizontal sides and by the vertical sides.
 */
#include "zlcore/math/sphere.h"

#include <cmath>

#include "zlcore/math/scalar.h"

namespace zarel {

namespace {

bool outside_side(float lateral, float z, float r, float fov_degrees)
{
    float h = fov_degrees * 0.5f * degrees_to_radians;
    // The plane test |lateral|·cos h − z·sin h > r, divided by cos h, which needs h below 90
    // degrees.
    return std::fabs(lateral) > (z * std::sin(h) + r) / std::cos(h);
}

}  // namespace

bool sphere_in_view_pyramid(const placement_t& viewer, const sphere_t& sphere, float fov_h_degrees,
                            float fov_v_degrees, float near, float far)
{
    vec3_t v = quat_rotate_vector_inverse(viewer.orientation, sphere.centre - viewer.position);
    float z = -v.z;
    float r = sphere.radius;
    if (near > z + r || far < z - r)
        return false;
    if (outside_side(v.x, z, r, fov_h_degrees))
        return false;
    return !outside_side(v.y, z, r, fov_v_degrees);
}

}  // namespace zarel
