#include "gamesup/management/item/bezier.h"

namespace zarel {

void bezier_point_and_tangent(const vec3_t& start, const vec3_t& start_handle, const vec3_t& end,
                              const vec3_t& end_handle, float t, vec3_t& point, vec3_t& tangent)
{
    const vec3_t p1 = start + start_handle;
    const vec3_t p2 = end - end_handle;
    const float u = 1.0f - t;
    point = start * (u * u * u) + p1 * (3.0f * u * u * t) + p2 * (3.0f * u * t * t) + end * (t * t * t);
    tangent = (p1 - start) * (3.0f * u * u) + (p2 - p1) * (6.0f * u * t) + (end - p2) * (3.0f * t * t);
    vec3_t::normalize(tangent);
}

}  // namespace zarel
