// Matrices of placements, element-wise matrix helpers and projections. T(v) is
// the translation by v, R(q) the rotation of q and S(v) the scale by v.
#pragma once

#include "zlcore/math/mat_sq.h"
#include "zlcore/math/placement.h"
#include "zlcore/math/vec.h"

namespace zarel {

mat4_t placement_to_matrix(const placement_t& p);
// The view matrix of a camera at p.
mat4_t placement_to_inverse_matrix(const placement_t& p);
mat4_t placement_scale_to_matrix(const placement_scale_t& p);
mat4_t placement_nonuniform_to_matrix(const placement_nonuniform_t& p);
// Every scale component must be non-zero.
mat4_t placement_nonuniform_to_inverse_matrix(const placement_nonuniform_t& p);

void mat4_scale_columns(mat4_t& m, const vec3_t& v);  // m := m · S(v)
void mat4_scale_rows(mat4_t& m, const vec3_t& v);     // m := S(v) · m
void mat4_add_scaled(mat4_t& m, const mat4_t& n, float s);
// a · b, b applied first, summed element by element in order: the same bits
// on every machine, unlike the vector kernels.
mat4_t mat4_product(const mat4_t& a, const mat4_t& b);
vec3_t mat4_get_translation(const mat4_t& m);
// The vector turned by the upper 3 × 3 of m: a direction, no translation.
vec3_t mat4_turn_vector(const mat4_t& m, const vec3_t& v);

// x from 0 to 2c and y from 0 to 2d map to -1 … 1.
mat4_t make_ortho_projection(float near, float far, float c, float d);
// The extents are the tangents of the half fields of view.
mat4_t make_perspective_projection(float near, float far, float x_extent, float y_extent);
// The field of view is the horizontal one of a 4:3 screen: wider screens keep
// its vertical view and see more to the sides. Result (x extent, y extent).
vec2_t fov_to_projection_scales(float fov_degrees, float aspect);
mat4_t make_perspective_projection_fov(float near, float far, float fov_degrees, float aspect);

}  // namespace zarel
