// The 4 × 4 matrix constructors, products and batch transforms are reached
// through one table of routine pointers, and the block copy through one
// pointer, so that start-up can put versions written for the processor in.
// The table is filled once on the main thread before any other thread starts
// and is read-only afterwards.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zlcore/math/mat_sq.h"
#include "zlcore/math/vec.h"

namespace zarel {

struct quat_t;
struct plane_t;

// Transforms process `count` elements, advancing out and in by their strides in
// bytes after each one. Each element is read whole before its result is
// written, so out may equal in.
using mat4_transform_fn = void (*)(void* out, const void* in, const mat4_t* m, size_t count, size_t out_stride,
                                   size_t in_stride);
// Products store b · a (a applied first).
using mat4_multiply_fn = void (*)(mat4_t* out, const mat4_t* a, const mat4_t* b);

struct math_kernels_t {
    void (*mat4_identity)(mat4_t* out);
    void (*mat4_translation)(mat4_t* out, const vec3_t& v);
    void (*mat4_inverse_translation)(mat4_t* out, const vec3_t& v);
    void (*mat4_scale)(mat4_t* out, const vec3_t& v);
    void (*mat4_uniform_scale)(mat4_t* out, float s);
    void (*mat4_rotation_euler)(mat4_t* out, const vec3_t& degrees);
    void (*mat4_rotation_euler_transposed)(mat4_t* out, const vec3_t& degrees);
    void (*mat4_rotation_quat)(mat4_t* out, const quat_t& q);
    void (*mat4_reflection)(mat4_t* out, const plane_t& plane);
    mat4_transform_fn mat4_transform_points_projective;
    mat4_transform_fn mat4_transform_points;
    mat4_transform_fn mat4_transform_points_z;  // one float out per element
    mat4_transform_fn mat4_transform_vectors_projective;
    mat4_transform_fn mat4_transform_vectors;
    mat4_transform_fn mat4_transform_vec4;
    mat4_transform_fn mat4_transform_vec4_second;  // the same routine as mat4_transform_vec4
    mat4_multiply_fn mat4_multiply_rowwise;     // out may be b, not a
    mat4_multiply_fn mat4_multiply_columnwise;  // out may be a, not b
    mat4_multiply_fn mat4_multiply;             // out may be b, not a
    void (*mat4_transpose_in_place)(mat4_t* m);
    void (*mat4_transpose)(mat4_t* out, const mat4_t* m);  // out must differ from m
    // False for a singular matrix, out then holding the adjugate; out must differ from m.
    bool (*mat4_inverse)(mat4_t* out, const mat4_t* m);
    bool (*mat4_inverse_transposed)(mat4_t* out, const mat4_t* m);
};

inline constexpr size_t math_kernel_count = 23;

extern math_kernels_t math_kernels;

// The source and destination ranges must not overlap.
using mem_copy_fn = void (*)(void* destination, const void* source, size_t count);
extern mem_copy_fn mem_copy;

void math_kernels_init();
void math_kernels_select(uint32_t feature_flags);
void memcpy_select(uint32_t feature_flags);

}  // namespace zarel
