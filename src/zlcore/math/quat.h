// Quaternions stored (w, x, y, z) with Hamilton products: rotating by a × b
// rotates by b first, then by a.
#pragma once

#include "zlcore/math/mat_sq.h"
#include "zlcore/math/vec.h"

namespace zarel {

struct quat_t {
    float w = 1.0f, x = 0.0f, y = 0.0f, z = 0.0f;

    friend bool operator==(const quat_t&, const quat_t&) = default;
};

quat_t quat_product(const quat_t& a, const quat_t& b);
void quat_multiply(quat_t& a, const quat_t& b);
quat_t quat_conjugate(const quat_t& q);
quat_t quat_difference(const quat_t& a, const quat_t& b);
quat_t quat_from_axis_angle(const vec3_t& axis, float angle);
void quat_normalize(quat_t& q);
vec3_t quat_rotate_vector(const quat_t& q, const vec3_t& v);
vec3_t quat_rotate_vector_inverse(const quat_t& q, const vec3_t& v);
vec3_t quat_forward_vector(const quat_t& q);
// Both interpolations run from b at t = 0 to a at t = 1.
quat_t quat_slerp(const quat_t& a, const quat_t& b, float t);
quat_t quat_nlerp(const quat_t& a, const quat_t& b, float t);
mat4_t quat_to_matrix(const quat_t& q);
mat4_t quat_to_matrix_transposed(const quat_t& q);

// Euler triples are (heading about +Y, pitch about +X, roll about +Z).
quat_t quat_from_euler_degrees(const vec3_t& angles);
quat_t quat_from_euler_radians(const vec3_t& angles);
// The decomposition is R_y · R_z · R_x: it gives back the angles of
// quat_from_euler_* only when pitch or roll is zero.
vec3_t quat_to_euler_degrees(const quat_t& q);
vec3_t quat_to_euler_radians(const quat_t& q);
vec3_t direction_to_euler_degrees(const vec3_t& d);
vec3_t direction_to_euler_radians(const vec3_t& d);
quat_t quat_from_direction(const vec3_t& d);
vec3_t euler_degrees_to_direction(const vec3_t& angles);

}  // namespace zarel
