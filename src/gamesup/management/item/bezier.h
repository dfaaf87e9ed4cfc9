// The cubic Bezier curves of roads and traffic lanes, given by their end
// points and a handle at each end: the inner control points are
// start + start handle and end - end handle.
#pragma once

#include <cstdint>

#include "zlcore/math/vec.h"

namespace zarel {

// The point at t over the four control points, each weight worked out in
// float before it is applied: (1-t)^3, 3(1-t)^2 t, 3(1-t) t^2, t^3. Inline:
// the nearest-point search asks for it 25 times a look-up.
inline vec3_t bezier_point(const vec3_t& q3, const vec3_t& q2, const vec3_t& q1, const vec3_t& q0, float t)
{
    const float u = 1.0f - t;
    const float w0 = u * u * u;
    const float w1 = 3.0f * u * u * t;
    const float w2 = 3.0f * u * t * t;
    const float w3 = t * t * t;
    return q0 * w0 + q1 * w1 + q2 * w2 + q3 * w3;
}
// The derivative at t (not normalised), with the weights in the forms
// 6t - 3t^2 - 3, 9t^2 - 12t + 3, 6t - 9t^2 and 3t^2, which round as the
// geometry builders expect.
vec3_t bezier_tangent(const vec3_t& q3, const vec3_t& q2, const vec3_t& q1, const vec3_t& q0, float t);

// The search for the parameter of the curve point nearest to each of up to
// four points (count 1 to 4): 25 halvings of [0, 1], each keeping the half
// whose end lies nearer to the point. Every point's search runs exactly as
// it would alone; the four share the waits of their halvings.
constexpr uint32_t bezier_nearest_batch = 4;
constexpr int bezier_nearest_halvings = 25;
void bezier_nearest_parameters(const vec3_t& q3, const vec3_t& q2, const vec3_t& q1, const vec3_t& q0,
                               const vec3_t* points, uint32_t count, float* parameters);

// The point at t (0 at the start, 1 at the end) and the unit tangent there;
// a curve without direction at t leaves the tangent as short as it came.
void bezier_point_and_tangent(const vec3_t& start, const vec3_t& start_handle, const vec3_t& end,
                              const vec3_t& end_handle, float t, vec3_t& point, vec3_t& tangent);

}  // namespace zarel
