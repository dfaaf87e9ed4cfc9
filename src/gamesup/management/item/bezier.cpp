#include "gamesup/management/item/bezier.h"

namespace zarel {

vec3_t bezier_tangent(const vec3_t& q3, const vec3_t& q2, const vec3_t& q1, const vec3_t& q0, float t)
{
    const float t2 = t * t;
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
    const vec3_t q2 = end - end_handle;
    point = bezier_point(end, q2, q1, start, t);
    tangent = bezier_tangent(end, q2, q1, start, t);
    vec3_t::normalize(tangent);
}

}  // namespace zarel
