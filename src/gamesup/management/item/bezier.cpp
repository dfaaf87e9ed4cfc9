/*
 * Evaluates cubic curves and searches them for the parameter near each of a small batch of points.
 * Curves are given by four control points, end first, with q0 the start and q3 the end;
 * bezier_point_and_tangent makes them from two ends and their handles. The search halves the
 * parameter range in all lanes at once, choosing the half for each lane by a mask instead of a
 * branch.
 */
#include "gamesup/management/item/bezier.h"

#include <cstring>

namespace zarel {

namespace {

// Four lanes of one operation each; the compiler keeps them in one vector
// register. The lanes do the scalar search's operations in its order, so
// each lane's result is the one the point would get alone.
using lanes_t = float __attribute__((vector_size(16)));
using mask_t = int32_t __attribute__((vector_size(16)));

lanes_t splat(float f) { return lanes_t{f, f, f, f}; }

// A lane of take_a is all ones or all zeros, as a vector comparison yields, so the bit operations
// choose whole floats. The copies through memcpy keep the bits and convert no values.
lanes_t pick(mask_t take_a, lanes_t a, lanes_t b)
{
    mask_t a_bits, b_bits;
    std::memcpy(&a_bits, &a, sizeof a);
    std::memcpy(&b_bits, &b, sizeof b);
    const mask_t bits = (take_a & a_bits) | (~take_a & b_bits);
    lanes_t picked;
    std::memcpy(&picked, &bits, sizeof picked);
    return picked;
}

struct lane_points_t {
    lanes_t x, y, z;
};

// The weighted sum of bezier_point, in its order, for one axis.
lanes_t weighted(float a0, float a1, float a2, float a3, lanes_t w0, lanes_t w1, lanes_t w2, lanes_t w3)
{
    return splat(a0) * w0 + splat(a1) * w1 + splat(a2) * w2 + splat(a3) * w3;
}

// The root is left out because the distances are only compared.
lanes_t squared_distance(const lane_points_t& from, const lane_points_t& to)
{
    const lanes_t dx = from.x - to.x;
    const lanes_t dy = from.y - to.y;
    const lanes_t dz = from.z - to.z;
    return dx * dx + dy * dy + dz * dz;
}

}  // namespace

vec3_t bezier_tangent(const vec3_t& q3, const vec3_t& q2, const vec3_t& q1, const vec3_t& q0, float t)
{
    const float t2 = t * t;
    // The weights are the derivatives of the point's weights and sum to zero. At t = 0 they are
    // -3, 3, 0 and 0, which gives 3 * (q1 - q0).
    const float w0 = 6.0f * t - 3.0f * t2 - 3.0f;
    const float w1 = 9.0f * t2 - 12.0f * t + 3.0f;
    const float w2 = 6.0f * t - 9.0f * t2;
    const float w3 = 3.0f * t2;
    return q0 * w0 + q1 * w1 + q2 * w2 + q3 * w3;
}

void bezier_point_and_tangent(const vec3_t& start, const vec3_t& start_handle, const vec3_t& end,
                              const vec3_t& end_handle, float t, vec3_t& point, vec3_t& tangent)
{
    const vec3_t q1 = start + start_handle;
    // The end handle is subtracted, so both handles point the way the curve runs.
    const vec3_t q2 = end - end_handle;
    point = bezier_point(end, q2, q1, start, t);
    tangent = bezier_tangent(end, q2, q1, start, t);
    vec3_t::normalize(tangent);
}

void bezier_nearest_parameters(const vec3_t& q3, const vec3_t& q2, const vec3_t& q1, const vec3_t& q0,
                               const vec3_t* points, uint32_t count, float* parameters)
{
    // Nothing is written to parameters on this return.
    if (count == 0 || count > bezier_nearest_batch)
        return;
    // Unused lanes search for the first point again.
    lane_points_t x;
    for (uint32_t i = 0; i < bezier_nearest_batch; ++i) {
        const vec3_t& point = points[i < count ? i : 0];
        x.x[i] = point.x;
        x.y[i] = point.y;
        x.z[i] = point.z;
    }
    // a and b hold the curve's points at t0 and t1, so each step has just the midpoint to work
    // out.
    lane_points_t a{splat(q0.x), splat(q0.y), splat(q0.z)};
    lane_points_t b{splat(q3.x), splat(q3.y), splat(q3.z)};
    lanes_t t0 = splat(0.0f);
    lanes_t t1 = splat(1.0f);
    lanes_t m = splat(0.0f);
    for (int i = 0; i < bezier_nearest_halvings; ++i) {
        m = (t0 + t1) * 0.5f;
        const lanes_t u = 1.0f - m;
        const lanes_t w0 = u * u * u;
        const lanes_t w1 = 3.0f * u * u * m;
        const lanes_t w2 = 3.0f * u * m * m;
        const lanes_t w3 = m * m * m;
        const lane_points_t point{weighted(q0.x, q1.x, q2.x, q3.x, w0, w1, w2, w3),
                                  weighted(q0.y, q1.y, q2.y, q3.y, w0, w1, w2, w3),
                                  weighted(q0.z, q1.z, q2.z, q3.z, w0, w1, w2, w3)};
        // Nearer the start: the search goes on in the first half.
        const mask_t first_half = squared_distance(x, b) > squared_distance(x, a);
        // After m = 0.5, a lane nearer the start goes on between 0 and 0.5 and tries 0.25 next. On
        // equal distances the second half is taken.
        t1 = pick(first_half, m, t1);
        t0 = pick(first_half, t0, m);
        b = {pick(first_half, point.x, b.x), pick(first_half, point.y, b.y), pick(first_half, point.z, b.z)};
        a = {pick(first_half, a.x, point.x), pick(first_half, a.y, point.y), pick(first_half, a.z, point.z)};
    }
    for (uint32_t i = 0; i < count; ++i)
        parameters[i] = m[i];
}

}  // namespace zarel
