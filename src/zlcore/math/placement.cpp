/*
 * Carries placements between a frame and its parent with quaternion products in which the outer
 * rotation stands on the left.
 */
#include "zlcore/math/placement.h"

namespace zarel {

void placement_rotate(placement_t& p, const quat_t& q)
{
    p.position = quat_rotate_vector(q, p.position);
    p.orientation = quat_product(q, p.orientation);
}

void placement_move_local(placement_t& p, const vec3_t& v) { p.position += quat_rotate_vector(p.orientation, v); }

placement_t placement_compose(const placement_t& a, const placement_t& frame)
{
    return {frame.position + quat_rotate_vector(frame.orientation, a.position),
            quat_product(frame.orientation, a.orientation)};
}

placement_t placement_relative(const placement_t& a, const placement_t& frame)
{
    // The conjugate is the inverse only for a unit quaternion, so frame.orientation must be
    // normalised.
    quat_t inverse = quat_conjugate(frame.orientation);
    return {quat_rotate_vector(inverse, a.position - frame.position), quat_product(inverse, a.orientation)};
}

placement_t placement_interpolate(const placement_t& a, const placement_t& b, float t)
{
    // At t = 0.25 the position is a quarter of a plus three quarters of b.
    return {t * a.position + (1.0f - t) * b.position, quat_slerp(a.orientation, b.orientation, t)};
}

}  // namespace zarel
