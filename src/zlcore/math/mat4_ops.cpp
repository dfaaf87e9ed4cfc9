/*
 * Turns placements into matrices and their inverses, and builds projections for a view along
 * negative z. Placement matrices start as a rotation with a translation column, and scale is then
 * multiplied into columns or rows. That choice of side decides whether the scale acts before or
 * after the rest.
 */
#include "zlcore/math/mat4_ops.h"

#include <cmath>

#include "zlcore/math/scalar.h"

namespace zarel {

namespace {

mat4_t rotation_with_translation(const quat_t& q, const vec3_t& t)
{
    mat4_t m = quat_to_matrix(q);
    m[3] = t.x;
    m[7] = t.y;
    m[11] = t.z;
    return m;
}

// R(conj q) · T(-p): the rotation applied to -p gives the translation column.
mat4_t inverse_rotation_translation(const quat_t& q, const vec3_t& p)
{
    return rotation_with_translation(quat_conjugate(q), quat_rotate_vector_inverse(q, -p));
}

}  // namespace

mat4_t placement_to_matrix(const placement_t& p) { return rotation_with_translation(p.orientation, p.position); }

// Undoes the placement in reverse order, translation first and then rotation, without a general
// matrix inversion.
mat4_t placement_to_inverse_matrix(const placement_t& p)
{
    return inverse_rotation_translation(p.orientation, p.position);
}

mat4_t placement_scale_to_matrix(const placement_scale_t& p)
{
    mat4_t m = rotation_with_translation(p.orientation, p.position);
    // Scaling the columns applies the scale before the rotation and leaves the translation column
    // as it is.
    mat4_scale_columns(m, {p.scale, p.scale, p.scale});
    return m;
}

mat4_t placement_nonuniform_to_matrix(const placement_nonuniform_t& p)
{
    mat4_t m = rotation_with_translation(p.orientation, p.position);
    mat4_scale_columns(m, p.scale);
    return m;
}

mat4_t placement_nonuniform_to_inverse_matrix(const placement_nonuniform_t& p)
{
    mat4_t m = inverse_rotation_translation(p.orientation, p.position);
    // The inverse scale has to act last, so it multiplies whole rows, the translation column
    // included.
    mat4_scale_rows(m, {1.0f / p.scale.x, 1.0f / p.scale.y, 1.0f / p.scale.z});
    return m;
}

void mat4_scale_columns(mat4_t& m, const vec3_t& v)
{
    for (int r = 0; r < 4; ++r) {
        m.at(r, 0) *= v.x;
        m.at(r, 1) *= v.y;
        m.at(r, 2) *= v.z;
    }
}

void mat4_scale_rows(mat4_t& m, const vec3_t& v)
{
    const float s[3] = {v.x, v.y, v.z};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            m.at(r, c) *= s[r];
}

void mat4_add_scaled(mat4_t& m, const mat4_t& n, float s)
{
    for (int i = 0; i < 16; ++i)
        m[i] += s * n[i];
}

mat4_t mat4_product(const mat4_t& a, const mat4_t& b)
{
    mat4_t out{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a.at(r, k) * b.at(k, c);
            out.at(r, c) = sum;
        }
    return out;
}

vec3_t mat4_get_translation(const mat4_t& m)
{
    vec3_t t{m[3], m[7], m[11]};
    // Divides out a homogeneous scale: m[3] = 6 with m[15] = 2 gives x = 3. A zero is left alone
    // to avoid dividing by it.
    if (m[15] != 0.0f && m[15] != 1.0f)
        t = t * (1.0f / m[15]);
    return t;
}

vec3_t mat4_turn_vector(const mat4_t& m, const vec3_t& v)
{
    return {m[0] * v.x + m[1] * v.y + m[2] * v.z, m[4] * v.x + m[5] * v.y + m[6] * v.z,
            m[8] * v.x + m[9] * v.y + m[10] * v.z};
}

mat4_t make_ortho_projection(float near, float far, float c, float d)
{
    mat4_t m{};
    m[0] = 1.0f / c;
    m[3] = -1.0f;
    m[5] = 1.0f / d;
    m[7] = -1.0f;
    // Maps z = -near to -1 and z = -far to 1: near 1 and far 3 give -z - 2. The two must differ.
    m[10] = 2.0f / (near - far);
    m[11] = (near + far) / (near - far);
    m[15] = 1.0f;
    return m;
}

mat4_t make_perspective_projection(float near, float far, float x_extent, float y_extent)
{
    mat4_t m{};
    m[0] = 1.0f / x_extent;
    m[5] = 1.0f / y_extent;
    m[10] = (near + far) / (near - far);
    m[11] = 2.0f * near * far / (near - far);
    // Makes w equal to -z, so the later divide shrinks distant points. With near 1 and far 3, z =
    // -3 gives 3 / 3 = 1 and z = -1 gives -1 / 1 = -1.
    m[14] = -1.0f;
    return m;
}

vec2_t fov_to_projection_scales(float fov_degrees, float aspect)
{
    constexpr float reference_aspect = 4.0f / 3.0f;
    float t = std::tan(fov_degrees * 0.5f * degrees_to_radians);
    // At 90 degrees t is 1: a 16:9 screen gets y = 0.75 and x = 1.33, while a square one keeps x =
    // 1 and gets y = 1. Both branches agree at exactly 4:3.
    if (aspect >= reference_aspect) {
        float y = t / reference_aspect;
        return {aspect * y, y};
    }
    return {t, t / aspect};
}

mat4_t make_perspective_projection_fov(float near, float far, float fov_degrees, float aspect)
{
    vec2_t e = fov_to_projection_scales(fov_degrees, aspect);
    return make_perspective_projection(near, far, e.x, e.y);
}

}  // namespace zarel
