/*
 * Checks the matrix kernels through the global function table, and the byte copy that goes with
 * them. Expected values come from literal matrices, hand calculation or the double-precision
 * references used here. Matrices hold 16 floats row by row and act on column vectors, so a
 * translation sits in elements 3, 7 and 11. A product of a and b is b · a, which means that a acts
 * first. Since calls go through the table, a test exercises whichever version is selected when it
 * runs.
 */
#include "zlcore/math/math_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "math_expect.h"
#include "system/cpu.h"
#include "zlcore/math/plane.h"
#include "zlcore/math/quat.h"

namespace zarel {
namespace {

using testing::expect_mat4_near;
using testing::expect_vec3_near;
using testing::naive_product;

const mat4_t identity{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

// A general matrix with a non-trivial last row, so that the projective paths
// and the full products are exercised.
const mat4_t general{{2, -1, 0.5f, 3, 0.25f, 1.5f, -2, -1, 1, 0, 3, 0.5f, 0.1f, -0.2f, 0.3f, 2}};

// The caller passes the generator, so successive calls give different matrices while a fixed seed
// repeats the sequence on the same standard library.
mat4_t random_matrix(std::mt19937& rng)
{
    std::uniform_real_distribution<float> dist(-4.0f, 4.0f);
    mat4_t m;
    for (float& e : m.m)
        e = dist(rng);
    return m;
}

// Positions are counted in pointers from the start of the table: 23 entries, 0 to 22. Inserting or
// moving an entry shifts those behind it. The transform tests below use the same positions, 9 to
// 15, as case numbers.
TEST(math_kernels, table_holds_the_entries_in_order)
{
    math_kernels_t& k = math_kernels;
    auto offset = [&](const void* member) {
        return size_t(static_cast<const char*>(member) - reinterpret_cast<const char*>(&k)) / sizeof(void*);
    };
    EXPECT_EQ(sizeof(math_kernels_t), 23 * sizeof(void*));
    EXPECT_EQ(offset(&k.mat4_identity), 0u);
    EXPECT_EQ(offset(&k.mat4_rotation_euler), 5u);
    EXPECT_EQ(offset(&k.mat4_reflection), 8u);
    EXPECT_EQ(offset(&k.mat4_transform_points_projective), 9u);
    EXPECT_EQ(offset(&k.mat4_transform_vec4_second), 15u);
    EXPECT_EQ(offset(&k.mat4_multiply_rowwise), 16u);
    EXPECT_EQ(offset(&k.mat4_multiply), 18u);
    EXPECT_EQ(offset(&k.mat4_inverse_transposed), 22u);
}

TEST(math_kernels, cpu_init_restores_every_entry)
{
    // The snapshot must equal what cpu_init(false) installs, so this test relies on no other
    // selection being active when it starts.
    const math_kernels_t saved = math_kernels;
    // Clears the first and last entries and the copy pointer, so a partial refill of the table
    // shows.
    math_kernels.mat4_identity = nullptr;
    math_kernels.mat4_inverse_transposed = nullptr;
    mem_copy = nullptr;
    cpu_init(false);
    EXPECT_EQ(std::memcmp(&math_kernels, &saved, sizeof saved), 0);
    ASSERT_NE(mem_copy, nullptr);
    // After faster versions are selected, an entry that has nothing to do with products must still
    // work.
    math_kernels_select(0x02 | 0x04 | 0x40);
    memcpy_select(0x04 | 0x40);
    mat4_t m;
    math_kernels.mat4_identity(&m);
    EXPECT_EQ(m, identity);
}

struct constructor_case {
    const char* name;
    // A std::function, because one of the builders captures a local value. Each builder reads the
    // table when it is called, not when the case list is made.
    std::function<void(mat4_t*)> build;
    mat4_t expected;
};

TEST(math_kernels, constructors_build_the_documented_matrices)
{
    // Sine and cosine of 45°, the half angle: the quaternion with w = z = s is a turn of 90° about
    // +Z and must give the same matrix as a roll of 90.
    const float s = 0.70710678f;
    const constructor_case cases[] = {
        {"identity", [](mat4_t* m) { math_kernels.mat4_identity(m); }, identity},
        {"translation", [](mat4_t* m) { math_kernels.mat4_translation(m, {1, 2, 3}); },
         {{1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1}}},
        {"inverse_translation", [](mat4_t* m) { math_kernels.mat4_inverse_translation(m, {1, 2, 3}); },
         {{1, 0, 0, -1, 0, 1, 0, -2, 0, 0, 1, -3, 0, 0, 0, 1}}},
        {"scale", [](mat4_t* m) { math_kernels.mat4_scale(m, {2, 3, 4}); },
         {{2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1}}},
        {"uniform_scale", [](mat4_t* m) { math_kernels.mat4_uniform_scale(m, 5); },
         {{5, 0, 0, 0, 0, 5, 0, 0, 0, 0, 5, 0, 0, 0, 0, 1}}},
        // Heading 90 turns about +Y: +Z goes to +X, the forward -Z to -X.
        {"rotation_euler heading", [](mat4_t* m) { math_kernels.mat4_rotation_euler(m, {90, 0, 0}); },
         {{0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1}}},
        {"rotation_euler pitch", [](mat4_t* m) { math_kernels.mat4_rotation_euler(m, {0, 90, 0}); },
         {{1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1}}},
        {"rotation_euler roll", [](mat4_t* m) { math_kernels.mat4_rotation_euler(m, {0, 0, 90}); },
         {{0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}},
        {"rotation_euler_transposed", [](mat4_t* m) { math_kernels.mat4_rotation_euler_transposed(m, {90, 0, 0}); },
         {{0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1}}},
        {"rotation_quat", [s](mat4_t* m) { math_kernels.mat4_rotation_quat(m, quat_t{s, 0, 0, s}); },
         {{0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}},
        // Mirror in the plane y = 2: y' = 4 - y.
        {"reflection", [](mat4_t* m) { math_kernels.mat4_reflection(m, plane_t{{0, 1, 0}, -2}); },
         {{1, 0, 0, 0, 0, -1, 0, 4, 0, 0, 1, 0, 0, 0, 0, 1}}},
    };
    for (const constructor_case& c : cases) {
        SCOPED_TRACE(c.name);
        mat4_t m;
        std::memset(&m, 0x7F, sizeof m);  // no stale element may survive
        c.build(&m);
        expect_mat4_near(m, c.expected);
    }
}

// The normal has unit length, so signed_distance is a true distance. For (3, 1, 5) it is 4 ·
// 0.7071 - 1 = 1.828; moving back twice that along the normal gives about (0.414, -1.586, 5). The
// z of the normal is 0, so z must not change.
TEST(math_kernels, reflection_about_a_tilted_plane_mirrors_points)
{
    const float r = 0.70710678f;
    plane_t plane{{r, r, 0}, -1};  // x + y = √2
    mat4_t m;
    math_kernels.mat4_reflection(&m, plane);
    vec3_t p{3, 1, 5}, q;
    math_kernels.mat4_transform_points(&q, &p, &m, 1, sizeof q, sizeof p);
    // The mirror image keeps the midpoint on the plane and the distance opposite.
    EXPECT_NEAR(plane.signed_distance(q), -plane.signed_distance(p), 1e-5f);
    EXPECT_NEAR(plane.signed_distance((p + q) * 0.5f), 0.0f, 1e-5f);
    EXPECT_NEAR(q.z, 5.0f, 1e-6f);
}

// Reference results in double precision, straight from the formulas.
std::vector<float> reference_transform(int entry, const mat4_t& m, const float* p)
{
    // Dot product of one matrix row with (p, w). w = 1 brings in the translation column and w = 0
    // leaves it out.
    auto row = [&](int r, double w) {
        return double(m.at(r, 0)) * p[0] + double(m.at(r, 1)) * p[1] + double(m.at(r, 2)) * p[2] +
               double(m.at(r, 3)) * w;
    };
    // The number is the kernel's position in the table, and the length of the result is the count
    // of floats that kernel writes per element.
    switch (entry) {
    case 9:
    case 12: {
        double w_in = entry == 9 ? 1.0 : 0.0;
        double x = row(0, w_in), y = row(1, w_in), z = row(2, w_in), w = row(3, w_in);
        // A zero w leaves the undivided values, the same rule that the test on vanishing w checks
        // with worked numbers.
        if (w != 0)
            return {float(x / w), float(y / w), float(z / w)};
        return {float(x), float(y), float(z)};
    }
    case 10:
        return {float(row(0, 1)), float(row(1, 1)), float(row(2, 1))};
    case 11:
        return {float(row(2, 1))};
    case 13:
        return {float(row(0, 0)), float(row(1, 0)), float(row(2, 0))};
    // The two vec4 kernels take w from the input, so p must point to four floats here and to three
    // in the other cases.
    default: {
        std::vector<float> r(4);
        for (int i = 0; i < 4; ++i)
            r[i] = float(double(m.at(i, 0)) * p[0] + double(m.at(i, 1)) * p[1] + double(m.at(i, 2)) * p[2] +
                         double(m.at(i, 3)) * p[3]);
        return r;
    }
    }
}

TEST(math_kernels, transforms_match_the_formulas_with_strides_and_in_place)
{
    struct entry_case {
        int entry;
        mat4_transform_fn fn;
        int in_floats, out_floats;
    };
    const entry_case entries[] = {
        {9, math_kernels.mat4_transform_points_projective, 3, 3},
        {10, math_kernels.mat4_transform_points, 3, 3},
        {11, math_kernels.mat4_transform_points_z, 3, 1},
        {12, math_kernels.mat4_transform_vectors_projective, 3, 3},
        {13, math_kernels.mat4_transform_vectors, 3, 3},
        {14, math_kernels.mat4_transform_vec4, 4, 4},
        {15, math_kernels.mat4_transform_vec4_second, 4, 4},
    };
    // Interleaved vertices of 7 floats (28 bytes): position or vec4 first.
    constexpr int stride_floats = 7;
    // Five elements, so that a wrong stride shows from the second one on.
    constexpr int count = 5;
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> dist(-10.0f, 10.0f);
    std::vector<float> input(stride_floats * count);
    for (float& f : input)
        f = dist(rng);

    for (const entry_case& e : entries) {
        SCOPED_TRACE(e.entry);
        // Separate output with a stride of its own.
        std::vector<float> out(5 * count, -999.0f);
        // The output stride is 5 floats and the input stride 7, so mixing them up gives wrong
        // results. Even a four-float result leaves one marker float per element.
        e.fn(out.data(), input.data(), &general, count, 5 * sizeof(float), stride_floats * sizeof(float));
        // In place over the interleaved data.
        std::vector<float> in_place = input;
        // Source and destination share address and stride, so a kernel must read an element
        // completely before writing it back.
        e.fn(in_place.data(), in_place.data(), &general, count, stride_floats * sizeof(float),
             stride_floats * sizeof(float));
        for (int i = 0; i < count; ++i) {
            // Computed from the untouched input, because the in-place copy has already been
            // overwritten.
            std::vector<float> expected = reference_transform(e.entry, general, &input[i * stride_floats]);
            for (int k = 0; k < e.out_floats; ++k) {
                // The tolerance grows with the result, since dividing by a small w can make a
                // value large and its rounding error with it.
                float tolerance = 1e-4f * (1.0f + std::fabs(expected[k]));
                EXPECT_NEAR(out[i * 5 + k], expected[k], tolerance);
                EXPECT_NEAR(in_place[i * stride_floats + k], expected[k], tolerance);
            }
            for (int k = e.out_floats; k < 5; ++k)
                EXPECT_EQ(out[i * 5 + k], -999.0f) << "wrote past the element";
            // Starts behind the input floats: the rest of each vertex, such as floats 3 to 6 after
            // a position, must come through unchanged.
            for (int k = e.in_floats; k < stride_floats; ++k)
                EXPECT_EQ(in_place[i * stride_floats + k], input[i * stride_floats + k]);
        }
    }
}

TEST(math_kernels, projective_transforms_skip_the_division_when_w_is_zero)
{
    // Row 3 = (1, 0, 0, -1): w' = x - 1 vanishes at x = 1.
    mat4_t m = identity;
    m[12] = 1;
    m[15] = -1;
    vec3_t p{1, 4, 6}, q;
    math_kernels.mat4_transform_points_projective(&q, &p, &m, 1, sizeof q, sizeof p);
    expect_vec3_near(q, {1, 4, 6});
    // Here w' = 3 - 1 = 2, so (3, 4, 6) is halved.
    vec3_t r{3, 4, 6};
    math_kernels.mat4_transform_points_projective(&q, &r, &m, 1, sizeof q, sizeof r);
    expect_vec3_near(q, {1.5f, 2, 3});
    vec3_t v{0, 2, 3};  // w' = m12 x = 0
    math_kernels.mat4_transform_vectors_projective(&q, &v, &m, 1, sizeof q, sizeof v);
    expect_vec3_near(q, {0, 2, 3});
}

TEST(math_kernels, translation_then_rotation_is_rotation_times_translation)
{
    mat4_t t, r, product;
    math_kernels.mat4_translation(&t, {1, 2, 3});
    math_kernels.mat4_rotation_euler(&r, {90, 0, 0});
    math_kernels.mat4_multiply(&product, &t, &r);  // t first, then r
    // The last column is the translation after the turn: (1, 2, 3) becomes (3, 2, -1). Turning
    // first and moving second would leave 1, 2, 3 there.
    expect_mat4_near(product, {{0, 0, 1, 3, 0, 1, 0, 2, -1, 0, 0, -1, 0, 0, 0, 1}});
    vec3_t p{1, 0, 0}, q;
    math_kernels.mat4_transform_points(&q, &p, &product, 1, sizeof q, sizeof p);
    // (1, 0, 0) + (1, 2, 3) = (2, 2, 3), turned 90° about +Y.
    expect_vec3_near(q, {3, 2, -2});
}

// The flags follow from the result being b · a. A result row needs the same row of b and all of a,
// so working row by row may overwrite b; working column by column may overwrite a for the same
// reason. The forbidden combinations are not called.
TEST(math_kernels, products_agree_with_the_reference_under_their_aliasing_rules)
{
    struct product_case {
        const char* name;
        mat4_multiply_fn fn;
        bool out_may_be_a;
        bool out_may_be_b;
    };
    const product_case cases[] = {
        {"rowwise", math_kernels.mat4_multiply_rowwise, false, true},
        {"columnwise", math_kernels.mat4_multiply_columnwise, true, false},
        {"multiply", math_kernels.mat4_multiply, false, true},
    };
    std::mt19937 rng(5);
    for (const product_case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int trial = 0; trial < 20; ++trial) {
            mat4_t a = random_matrix(rng), b = random_matrix(rng);
            mat4_t expected = naive_product(a, b);
            mat4_t out;
            c.fn(&out, &a, &b);
            expect_mat4_near(out, expected, 1e-4f);
            if (c.out_may_be_a) {
                // Aliased calls work on a copy, so that a and b keep the values that expected was
                // built from.
                mat4_t alias = a;
                c.fn(&alias, &alias, &b);
                expect_mat4_near(alias, expected, 1e-4f);
            }
            if (c.out_may_be_b) {
                mat4_t alias = b;
                c.fn(&alias, &a, &alias);
                expect_mat4_near(alias, expected, 1e-4f);
            }
        }
    }
}

TEST(math_kernels, transposes)
{
    mat4_t t;
    math_kernels.mat4_transpose(&t, &general);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(t.at(r, c), general.at(c, r));
    mat4_t in_place = general;
    math_kernels.mat4_transpose_in_place(&in_place);
    // Exact equality is right here, as transposing moves values without arithmetic.
    EXPECT_EQ(in_place, t);
}

TEST(math_kernels, inverse_of_invertible_matrices)
{
    std::mt19937 rng(7);
    for (int trial = 0; trial < 20; ++trial) {
        mat4_t m = random_matrix(rng), inverse, inverse_t, product;
        ASSERT_TRUE(math_kernels.mat4_inverse(&inverse, &m));
        // Yields m · inverse, which must be the identity. The tolerance is wider than for plain
        // products because inverting a matrix close to singular magnifies rounding.
        math_kernels.mat4_multiply(&product, &inverse, &m);
        expect_mat4_near(product, identity, 1e-3f);
        ASSERT_TRUE(math_kernels.mat4_inverse_transposed(&inverse_t, &m));
        // Turned back, the transposed inverse must match the ordinary one, so the two kernels
        // check each other.
        math_kernels.mat4_transpose_in_place(&inverse_t);
        expect_mat4_near(inverse_t, inverse, 1e-6f);
    }
    mat4_t out;
    EXPECT_TRUE(math_kernels.mat4_inverse(&out, &identity));
    EXPECT_EQ(out, identity);
}

TEST(math_kernels, inverse_of_a_singular_matrix_leaves_the_adjugate)
{
    // Rows 0 and 1 equal: det is 0, yet the adjugate is not zero.
    const mat4_t m{{1, 2, 3, 4, 1, 2, 3, 4, 0, 1, 0, 2, 3, 0, 1, 1}};
    mat4_t adjugate;
    // With a zero determinant the call reports failure but still writes the adjugate, the inverse
    // before division by the determinant. A caller must therefore go by the return value, not by
    // the output having changed.
    EXPECT_FALSE(math_kernels.mat4_inverse(&adjugate, &m));
    // The adjugate satisfies adj(m) · m = det · I = 0.
    mat4_t product;
    math_kernels.mat4_multiply(&product, &m, &adjugate);
    expect_mat4_near(product, mat4_t{}, 1e-4f);
    // Cofactor of element (0, 0) (stored at adjugate (0, 0)) by hand:
    // det [[2,3,4],[1,0,2],[0,1,1]] = 2(0-2) - 3(1-0) + 4(1-0) = -3.
    EXPECT_FLOAT_EQ(adjugate.at(0, 0), -3.0f);
    // A zeroed output would satisfy the product check as well, so the adjugate must be seen to
    // hold something.
    bool any_non_zero = false;
    for (float e : adjugate.m)
        any_non_zero |= e != 0.0f;
    EXPECT_TRUE(any_non_zero);
    mat4_t adjugate_t;
    EXPECT_FALSE(math_kernels.mat4_inverse_transposed(&adjugate_t, &m));
    math_kernels.mat4_transpose_in_place(&adjugate_t);
    EXPECT_EQ(adjugate_t, adjugate);
}

TEST(math_kernels, mem_copy_copies_exactly_the_bytes_at_every_alignment)
{
    const size_t sizes[] = {0, 1, 63, 64, 65, 32 * 1024 + 1, 64 * 1024 + 1};
    constexpr size_t guard = 32;
    std::vector<unsigned char> source(64 * 1024 + 1 + 2 * guard);
    // Neighbouring bytes differ by 7 and the pattern repeats after 256 bytes, so data copied from
    // a slightly wrong position does not match.
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<unsigned char>(i * 7 + 3);
    // The furthest copy starts at 32 + 15 and runs 64 KiB + 1 bytes, leaving 65 marker bytes
    // behind it.
    std::vector<unsigned char> destination(source.size() + 16 + guard);
    for (size_t size : sizes) {
        for (size_t alignment = 0; alignment < 16; ++alignment) {
            SCOPED_TRACE(::testing::Message() << size << " bytes at offset " << alignment);
            std::fill(destination.begin(), destination.end(), 0xEE);
            unsigned char* dst = destination.data() + guard + alignment;
            // The source starts at an odd offset, so source and destination are seldom aligned
            // alike. For size 0 the call must leave every marker in place.
            mem_copy(dst, source.data() + 1, size);
            ASSERT_EQ(std::memcmp(dst, source.data() + 1, size), 0);
            // Checks the marker bytes before the copy, and the next loop those after it, so a
            // write outside the range fails on either side.
            for (size_t i = 0; i < guard + alignment; ++i)
                ASSERT_EQ(destination[i], 0xEE);
            for (unsigned char* p = dst + size; p < destination.data() + destination.size(); ++p)
                ASSERT_EQ(*p, 0xEE);
        }
    }
}

}  // namespace
}  // namespace zarel
