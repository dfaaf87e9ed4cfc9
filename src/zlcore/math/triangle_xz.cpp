/*
 * Solves q = u·e1 + v·e2 in x and z by elimination, then accepts the point when u, v and their sum
 * fit the triangle.
 */
#include "zlcore/math/triangle_xz.h"

namespace zarel {

triangle_hit_t point_in_triangle_xz(const vec3_t& a, const vec3_t& b, const vec3_t& c, const vec3_t& p)
{
    const triangle_hit_t outside{false, 0.0f, 0.0f};
    vec3_t e1 = b - a, e2 = c - a, q = p - a;
    float u, v;
    if (e2.x != 0.0f) {
        float det = e2.x * e1.z - e1.x * e2.z;
        if (det == 0.0f)
            return outside;
        u = (e2.x * q.z - e2.z * q.x) / det;
        if (!(u >= 0.0f && u <= 1.0f))
            return outside;
        v = (q.x - e1.x * u) / e2.x;
    } else {
        // Here x depends on u alone, and a zero e1.x or e2.z means no area.
        if (e1.x == 0.0f || e2.z == 0.0f)
            return outside;
        u = q.x / e1.x;
        if (!(u >= 0.0f && u <= 1.0f))
            return outside;
        v = (q.z - e1.z * u) / e2.z;
    }
    if (v < 0.0f || u + v > 1.0f)
        return outside;
    return {true, u, v};
}

}  // namespace zarel
