/*
 * Builds a plane from a normal and a point and tests points for lying on it.
 */
#include "zlcore/math/plane.h"

#include <cmath>

namespace zarel {

bool plane_t::from_normal_and_point(plane_t& plane, const vec3_t& n, const vec3_t& p)
{
    if (vec3_t::dot(n, n) == 0.0f)
        return false;
    plane.normal = n;
    // For n = (0, 2, 0) and p = (0, 3, 0) this gives d = -6.
    plane.d = -vec3_t::dot(n, p);
    return true;
}

bool plane_t::on_plane(const vec3_t& p, float tolerance) const { return std::fabs(signed_distance(p)) < tolerance; }

}  // namespace zarel
