// Plain versions of the matrix routines: the reference every processor-specific
// version must agree with.
#include "zlcore/math/math_kernels.h"

#include <cstring>

#include "zlcore/math/math_kernels_sse.h"
#include "zlcore/math/plane.h"
#include "zlcore/math/quat.h"

namespace zarel {

namespace {

void identity_plain(mat4_t* out)
{
    *out = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
}

void translation_plain(mat4_t* out, const vec3_t& v)
{
    *out = {{1, 0, 0, v.x, 0, 1, 0, v.y, 0, 0, 1, v.z, 0, 0, 0, 1}};
}

void inverse_translation_plain(mat4_t* out, const vec3_t& v)
{
    *out = {{1, 0, 0, -v.x, 0, 1, 0, -v.y, 0, 0, 1, -v.z, 0, 0, 0, 1}};
}

void scale_plain(mat4_t* out, const vec3_t& v)
{
    *out = {{v.x, 0, 0, 0, 0, v.y, 0, 0, 0, 0, v.z, 0, 0, 0, 0, 1}};
}

void uniform_scale_plain(mat4_t* out, float s)
{
    *out = {{s, 0, 0, 0, 0, s, 0, 0, 0, 0, s, 0, 0, 0, 0, 1}};
}

void transpose_to(mat4_t* out, const mat4_t& m)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out->m[4 * r + c] = m.m[4 * c + r];
}

void rotation_euler_plain(mat4_t* out, const vec3_t& degrees)
{
    *out = quat_to_matrix(quat_from_euler_degrees(degrees));
}

void rotation_euler_transposed_plain(mat4_t* out, const vec3_t& degrees)
{
    transpose_to(out, quat_to_matrix(quat_from_euler_degrees(degrees)));
}

void rotation_quat_plain(mat4_t* out, const quat_t& q) { *out = quat_to_matrix(q); }

void reflection_plain(mat4_t* out, const plane_t& plane)
{
    const float n[3] = {plane.normal.x, plane.normal.y, plane.normal.z};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            out->m[4 * r + c] = (r == c ? 1.0f : 0.0f) - 2.0f * n[r] * n[c];
        out->m[4 * r + 3] = -2.0f * plane.d * n[r];
    }
    out->m[12] = out->m[13] = out->m[14] = 0.0f;
    out->m[15] = 1.0f;
}

// Elements are copied through locals: strides may leave them unaligned, and
// out may equal in. The lambdas hold their own copy of the matrix, which the
// writes through out cannot touch, so it stays in registers.
template <int In, int Out, typename Fn>
void transform_each(void* out, const void* in, size_t count, size_t out_stride, size_t in_stride, Fn fn)
{
    auto* dst = static_cast<unsigned char*>(out);
    auto* src = static_cast<const unsigned char*>(in);
    for (size_t i = 0; i < count; ++i) {
        float a[In];
        float b[Out];
        // One float at a time: a whole-element block copy through the stack
        // defeats store forwarding and costs more than the arithmetic.
        for (int k = 0; k < In; ++k)
            std::memcpy(&a[k], src + k * sizeof(float), sizeof(float));
        fn(a, b);
        for (int k = 0; k < Out; ++k)
            std::memcpy(dst + k * sizeof(float), &b[k], sizeof(float));
        dst += out_stride;
        src += in_stride;
    }
}

float row_point(const mat4_t& m, int r, const float* p)
{
    return m.m[4 * r] * p[0] + m.m[4 * r + 1] * p[1] + m.m[4 * r + 2] * p[2] + m.m[4 * r + 3];
}

float row_vector(const mat4_t& m, int r, const float* p)
{
    return m.m[4 * r] * p[0] + m.m[4 * r + 1] * p[1] + m.m[4 * r + 2] * p[2];
}

// Points take the translation column, vectors do not; the projective forms
// divide by the fourth row unless it is 0.
template <float (*Row)(const mat4_t&, int, const float*), bool Projective>
void transform_xyz(void* out, const void* in, const mat4_t* m, size_t count, size_t out_stride, size_t in_stride)
{
    transform_each<3, 3>(out, in, count, out_stride, in_stride, [mm = *m](const float* p, float* r) {
        float x = Row(mm, 0, p), y = Row(mm, 1, p), z = Row(mm, 2, p);
        if constexpr (Projective) {
            float w = Row(mm, 3, p);
            if (w != 0.0f) {
                x /= w;
                y /= w;
                z /= w;
            }
        }
        r[0] = x;
        r[1] = y;
        r[2] = z;
    });
}

void transform_points_projective_plain(void* out, const void* in, const mat4_t* m, size_t count,
                                       size_t out_stride, size_t in_stride)
{
    transform_xyz<row_point, true>(out, in, m, count, out_stride, in_stride);
}

void transform_points_plain(void* out, const void* in, const mat4_t* m, size_t count, size_t out_stride,
                            size_t in_stride)
{
    transform_xyz<row_point, false>(out, in, m, count, out_stride, in_stride);
}

void transform_points_z_plain(void* out, const void* in, const mat4_t* m, size_t count, size_t out_stride,
                              size_t in_stride)
{
    transform_each<3, 1>(out, in, count, out_stride, in_stride,
                         [mm = *m](const float* p, float* r) { r[0] = row_point(mm, 2, p); });
}

void transform_vectors_projective_plain(void* out, const void* in, const mat4_t* m, size_t count,
                                        size_t out_stride, size_t in_stride)
{
    transform_xyz<row_vector, true>(out, in, m, count, out_stride, in_stride);
}

void transform_vectors_plain(void* out, const void* in, const mat4_t* m, size_t count, size_t out_stride,
                             size_t in_stride)
{
    transform_xyz<row_vector, false>(out, in, m, count, out_stride, in_stride);
}

void transform_vec4_plain(void* out, const void* in, const mat4_t* m, size_t count, size_t out_stride,
                          size_t in_stride)
{
    transform_each<4, 4>(out, in, count, out_stride, in_stride, [mm = *m](const float* p, float* r) {
        for (int row = 0; row < 4; ++row)
            r[row] = mm.m[4 * row] * p[0] + mm.m[4 * row + 1] * p[1] + mm.m[4 * row + 2] * p[2] +
                     mm.m[4 * row + 3] * p[3];
    });
}

// Row r of b · a needs row r of b and all of a: reading that row of b before
// writing it lets out be b.
void multiply_rowwise_plain(mat4_t* out, const mat4_t* a, const mat4_t* b)
{
    for (int r = 0; r < 4; ++r) {
        const float br[4] = {b->m[4 * r], b->m[4 * r + 1], b->m[4 * r + 2], b->m[4 * r + 3]};
        for (int c = 0; c < 4; ++c)
            out->m[4 * r + c] = br[0] * a->m[c] + br[1] * a->m[4 + c] + br[2] * a->m[8 + c] + br[3] * a->m[12 + c];
    }
}

// Column c of b · a needs column c of a and all of b: reading that column of a
// before writing it lets out be a.
void multiply_columnwise_plain(mat4_t* out, const mat4_t* a, const mat4_t* b)
{
    for (int c = 0; c < 4; ++c) {
        const float ac[4] = {a->m[c], a->m[4 + c], a->m[8 + c], a->m[12 + c]};
        for (int r = 0; r < 4; ++r)
            out->m[4 * r + c] = b->m[4 * r] * ac[0] + b->m[4 * r + 1] * ac[1] + b->m[4 * r + 2] * ac[2] +
                                b->m[4 * r + 3] * ac[3];
    }
}

void transpose_in_place_plain(mat4_t* m)
{
    for (int r = 0; r < 4; ++r)
        for (int c = r + 1; c < 4; ++c) {
            float t = m->m[4 * r + c];
            m->m[4 * r + c] = m->m[4 * c + r];
            m->m[4 * c + r] = t;
        }
}

void transpose_plain(mat4_t* out, const mat4_t* m) { transpose_to(out, *m); }

// Cofactors from the 2 × 2 sub-determinants of rows 0-1 and rows 2-3; the
// adjugate is written to out, and stays there when the matrix is singular.
bool inverse_plain(mat4_t* out, const mat4_t* in)
{
    const float* m = in->m;
    float s0 = m[0] * m[5] - m[4] * m[1];
    float s1 = m[0] * m[6] - m[4] * m[2];
    float s2 = m[0] * m[7] - m[4] * m[3];
    float s3 = m[1] * m[6] - m[5] * m[2];
    float s4 = m[1] * m[7] - m[5] * m[3];
    float s5 = m[2] * m[7] - m[6] * m[3];

    float c5 = m[10] * m[15] - m[14] * m[11];
    float c4 = m[9] * m[15] - m[13] * m[11];
    float c3 = m[9] * m[14] - m[13] * m[10];
    float c2 = m[8] * m[15] - m[12] * m[11];
    float c1 = m[8] * m[14] - m[12] * m[10];
    float c0 = m[8] * m[13] - m[12] * m[9];

    float* o = out->m;
    o[0] = m[5] * c5 - m[6] * c4 + m[7] * c3;
    o[1] = -m[1] * c5 + m[2] * c4 - m[3] * c3;
    o[2] = m[13] * s5 - m[14] * s4 + m[15] * s3;
    o[3] = -m[9] * s5 + m[10] * s4 - m[11] * s3;

    o[4] = -m[4] * c5 + m[6] * c2 - m[7] * c1;
    o[5] = m[0] * c5 - m[2] * c2 + m[3] * c1;
    o[6] = -m[12] * s5 + m[14] * s2 - m[15] * s1;
    o[7] = m[8] * s5 - m[10] * s2 + m[11] * s1;

    o[8] = m[4] * c4 - m[5] * c2 + m[7] * c0;
    o[9] = -m[0] * c4 + m[1] * c2 - m[3] * c0;
    o[10] = m[12] * s4 - m[13] * s2 + m[15] * s0;
    o[11] = -m[8] * s4 + m[9] * s2 - m[11] * s0;

    o[12] = -m[4] * c3 + m[5] * c1 - m[6] * c0;
    o[13] = m[0] * c3 - m[1] * c1 + m[2] * c0;
    o[14] = -m[12] * s3 + m[13] * s1 - m[14] * s0;
    o[15] = m[8] * s3 - m[9] * s1 + m[10] * s0;

    float det = m[0] * o[0] + m[1] * o[4] + m[2] * o[8] + m[3] * o[12];
    if (det == 0.0f)
        return false;
    float inv = 1.0f / det;
    for (float& e : out->m)
        e *= inv;
    return true;
}

bool inverse_transposed_plain(mat4_t* out, const mat4_t* m)
{
    bool ok = inverse_plain(out, m);
    transpose_in_place_plain(out);
    return ok;
}

void copy_plain(void* destination, const void* source, size_t count)
{
    if (count != 0)
        std::memcpy(destination, source, count);
}

constexpr math_kernels_t plain_kernels = {
    identity_plain,
    translation_plain,
    inverse_translation_plain,
    scale_plain,
    uniform_scale_plain,
    rotation_euler_plain,
    rotation_euler_transposed_plain,
    rotation_quat_plain,
    reflection_plain,
    transform_points_projective_plain,
    transform_points_plain,
    transform_points_z_plain,
    transform_vectors_projective_plain,
    transform_vectors_plain,
    transform_vec4_plain,
    transform_vec4_plain,
    multiply_rowwise_plain,
    multiply_columnwise_plain,
    multiply_rowwise_plain,
    transpose_in_place_plain,
    transpose_plain,
    inverse_plain,
    inverse_transposed_plain,
};

static_assert(sizeof(math_kernels_t) == math_kernel_count * sizeof(void (*)()));

}  // namespace

// Constant-initialised with the plain versions, so that code running before
// start-up (tests, tools) never finds an empty entry.
constinit math_kernels_t math_kernels = plain_kernels;
mem_copy_fn mem_copy = copy_plain;

void math_kernels_init()
{
    math_kernels = plain_kernels;
    mem_copy = copy_plain;
}

// The floating-point-unit set (flags 0x02) is the plain set here: compiled
// for x86-64 the plain versions already run on the SSE scalar unit, and a
// hand-scheduled copy of them would add nothing. Only the products get a
// vector version; it may take out as a or b in all three entries.
void math_kernels_select(uint32_t feature_flags)
{
#if defined(__SSE__)
    constexpr uint32_t fpu_and_sse = 0x02 | 0x40;
    if ((feature_flags & fpu_and_sse) == fpu_and_sse) {
        math_kernels.mat4_multiply_rowwise = mat4_multiply_sse;
        math_kernels.mat4_multiply_columnwise = mat4_multiply_sse;
        math_kernels.mat4_multiply = mat4_multiply_sse;
    }
#else
    (void)feature_flags;
#endif
}

// The last matching rule wins. No 3DNow! copy is built (x86-64 processors of
// today have none, and the compilers dropped it), so that rule keeps the MMX
// copy.
void memcpy_select(uint32_t feature_flags)
{
#if defined(__SSE__)
    if (feature_flags & 0x04)
        mem_copy = mem_copy_mmx;
    if ((feature_flags & 0x204) == 0x204)
        mem_copy = mem_copy_mmx_ext;
    if (feature_flags & 0x40)
        mem_copy = mem_copy_sse;
#else
    (void)feature_flags;
#endif
}

}  // namespace zarel
