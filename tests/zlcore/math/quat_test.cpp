/*
 * Pins down the quaternion conventions the rest of the math depends on: w comes first, products
 * are Hamilton products, the right factor rotates first, and forward is -Z. Rotations are checked
 * against known values, against the matrices made from the same quaternions and against their own
 * inverses. Interpolation and the Euler angle conversions follow, including the cases where a
 * round trip does not give back the same triple. Since q and -q rotate alike, tests that care only
 * about the rotation use a comparison that ignores the overall sign.
 */
#include "zlcore/math/quat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "math_expect.h"
#include "zlcore/math/math_kernels.h"

namespace zarel {
namespace {

using testing::expect_quat_near;
using testing::expect_vec3_near;

constexpr float quarter_turn = float(std::numbers::pi / 2);

// Normalising four independent normal values gives directions spread evenly over the unit sphere,
// so no rotation axis is favoured. The caller's generator has a fixed seed, which keeps failures
// repeatable.
quat_t random_unit_quat(std::mt19937& rng)
{
    std::normal_distribution<float> dist;
    quat_t q{dist(rng), dist(rng), dist(rng), dist(rng)};
    quat_normalize(q);
    return q;
}

// Same rotation: q and -q are equal rotations.
void expect_same_rotation(const quat_t& a, const quat_t& b, float tolerance = 1e-5f)
{
    // A negative dot product means the two have opposite signs, so b is negated before the
    // comparison. For a = (1, 0, 0, 0) and b = (-1, 0, 0, 0) the dot is -1 and b becomes equal to
    // a.
    float sign = a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z < 0 ? -1.0f : 1.0f;
    expect_quat_near(a, {sign * b.w, sign * b.x, sign * b.y, sign * b.z}, tolerance);
}

TEST(quat, from_axis_angle_known_values)
{
    struct axis_case {
        vec3_t axis;
        float angle;
        quat_t expected;
    };
    // w is the cosine of half the angle. The last row is a full turn, whose half angle is pi, so w
    // is -1 and not 1 although the rotation is the identity.
    const axis_case cases[] = {
        {{1, 0, 0}, 0.7557276f, {0.92945486f, 0.36893579f, 0, 0}},
        {{-1, 0, 0}, quarter_turn, {0.7071068f, -0.7071068f, 0, 0}},
        {{0, 5, 0}, quarter_turn, {0.7071068f, 0, 0.7071068f, 0}},  // the axis is normalised
        {{0, 0, 1}, 0, {1, 0, 0, 0}},
        {{1, 1, 1}, 2 * quarter_turn * 2, {-1, 0, 0, 0}},
    };
    for (const axis_case& c : cases)
        expect_quat_near(quat_from_axis_angle(c.axis, c.angle), c.expected, 2e-6f);
}

TEST(quat, hamilton_products)
{
    quat_t a{1, 2, 3, 4};
    // The real part is 1·5 - 2·6 - 3·7 - 4·8 = -60. Small integers are exact in float, so plain
    // equality works.
    quat_multiply(a, {5, 6, 7, 8});
    EXPECT_EQ(a, (quat_t{-60, 12, 30, 24}));
    // i j = k, j i = -k.
    quat_t ij{0, 1, 0, 0}, ji{0, 0, 1, 0};
    quat_multiply(ij, {0, 0, 1, 0});
    quat_multiply(ji, {0, 1, 0, 0});
    EXPECT_EQ(ij, (quat_t{0, 0, 0, 1}));
    EXPECT_EQ(ji, (quat_t{0, 0, 0, -1}));
}

TEST(quat, product_rotates_by_the_right_factor_first)
{
    quat_t about_y = quat_from_axis_angle({0, 1, 0}, quarter_turn);
    quat_t about_x = quat_from_axis_angle({1, 0, 0}, quarter_turn);
    quat_t both = about_y;
    quat_multiply(both, about_x);
    // +Y: about X first gives +Z, then about Y gives +X.
    expect_vec3_near(quat_rotate_vector(both, {0, 1, 0}), {1, 0, 0});
    // The matrix of the product is the product of the matrices applied x first.
    mat4_t mx = quat_to_matrix(about_x), my = quat_to_matrix(about_y), product;
    // The kernel takes the matrix that acts first as its first factor, so mx goes before my
    // although the quaternion product is written y, then x.
    math_kernels.mat4_multiply(&product, &mx, &my);
    testing::expect_mat4_near(quat_to_matrix(both), product);
}

TEST(quat, rotation_agrees_with_the_matrix_and_its_inverse)
{
    std::mt19937 rng(3);
    for (int i = 0; i < 50; ++i) {
        quat_t q = random_unit_quat(rng);
        // x runs from -20 to 29 over the loop, so both signs and a range of lengths are covered.
        vec3_t v{float(i) - 20, 3.5f, -2};
        mat4_t m = quat_to_matrix(q);
        vec3_t by_matrix;
        math_kernels.mat4_transform_vectors(&by_matrix, &v, &m, 1, sizeof v, sizeof v);
        expect_vec3_near(quat_rotate_vector(q, v), by_matrix, 1e-4f);
        expect_vec3_near(quat_rotate_vector_inverse(q, quat_rotate_vector(q, v)), v, 1e-4f);
        mat4_t t = quat_to_matrix_transposed(q);
        // For a unit quaternion the transposed rotation matrix is also the inverse rotation, so
        // its elements must mirror those of m.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(t.at(r, c), m.at(c, r), 1e-6f);
        expect_quat_near(quat_difference(q, q), {1, 0, 0, 0}, 1e-6f);
    }
    expect_vec3_near(quat_forward_vector(quat_from_axis_angle({0, 1, 0}, quarter_turn)), {-1, 0, 0});
}

TEST(quat, normalize_leaves_zero_alone)
{
    // A zero quaternion has no direction to scale to. It must come back unchanged instead of being
    // filled with NaN by a division by its length.
    quat_t zero{0, 0, 0, 0};
    quat_normalize(zero);
    EXPECT_EQ(zero, (quat_t{0, 0, 0, 0}));
    quat_t q{0, 3, 0, 4};
    quat_normalize(q);
    expect_quat_near(q, {0, 0.6f, 0, 0.8f});
}

TEST(quat, interpolations_run_from_b_to_a)
{
    quat_t a = quat_from_axis_angle({0, 1, 0}, quarter_turn);
    quat_t b{1, 0, 0, 0};
    quat_t negated_a{-a.w, -a.x, -a.y, -a.z};
    // Both signs of the end rotation must give the same path. The negated one has a negative dot
    // product with b, and without a sign correction the midpoint would go the long way round
    // instead of landing on the eighth turn.
    for (const quat_t& end : {a, negated_a}) {
        expect_same_rotation(quat_slerp(end, b, 0), b);
        expect_same_rotation(quat_slerp(end, b, 1), a);
        expect_same_rotation(quat_slerp(end, b, 0.5f), quat_from_axis_angle({0, 1, 0}, quarter_turn / 2));
        expect_same_rotation(quat_nlerp(end, b, 0), b);
        expect_same_rotation(quat_nlerp(end, b, 1), a);
        expect_same_rotation(quat_nlerp(end, b, 0.5f), quat_from_axis_angle({0, 1, 0}, quarter_turn / 2));
    }
    // Nearly equal rotations take the straight blend, unnormalised.
    quat_t near_b = quat_from_axis_angle({0, 1, 0}, 0.001f);
    quat_t mid = quat_slerp(near_b, b, 0.5f);
    // The expected value is the plain average of the components, with b contributing w = 1 and y =
    // 0.
    expect_quat_near(mid, {(near_b.w + 1) / 2, 0, near_b.y / 2, 0});
}

TEST(quat, euler_round_trips_when_pitch_or_roll_is_zero)
{
    struct euler_case {
        vec3_t angles;
    };
    // Each triple is heading, pitch, roll. Reading back uses a different order of pitch and roll
    // than building does, so the angles only return unchanged when one of those two is zero.
    const euler_case cases[] = {{{30, 20, 0}}, {{30, 0, 40}}, {{-120, 45, 0}}, {{170, 0, -60}}, {{0, 0, 0}}};
    for (const euler_case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.angles.x << " " << c.angles.y << " " << c.angles.z);
        expect_vec3_near(quat_to_euler_degrees(quat_from_euler_degrees(c.angles)), c.angles, 1e-3f);
        vec3_t radians = c.angles * 0.017453293f;
        expect_vec3_near(quat_to_euler_radians(quat_from_euler_radians(radians)), radians, 1e-5f);
    }
}

TEST(quat, euler_of_a_full_triple_describes_heading_roll_pitch)
{
    quat_t q = quat_from_euler_degrees({30, 20, 40});
    vec3_t e = quat_to_euler_degrees(q);
    // With pitch and roll both set, the angles read back must differ from 20 and 40. This guards
    // the difference in order, which callers must know about before they store and reload angles.
    EXPECT_GT(std::fabs(e.y - 20) + std::fabs(e.z - 40), 0.1f);
    // The triple read back is R_y(heading) · R_z(roll) · R_x(pitch).
    const float k = 0.017453293f;
    // e.z is applied before e.y in the product, the order in which the triple is read back. The
    // sign of the rebuilt quaternion may differ, hence the comparison by rotation.
    quat_t rebuilt = quat_from_axis_angle({0, 1, 0}, e.x * k);
    quat_multiply(rebuilt, quat_from_axis_angle({0, 0, 1}, e.z * k));
    quat_multiply(rebuilt, quat_from_axis_angle({1, 0, 0}, e.y * k));
    expect_same_rotation(rebuilt, q, 1e-5f);
}

TEST(quat, euler_degrees_are_heading_about_y_pitch_about_x_roll_about_z)
{
    // Building uses heading · pitch · roll, so a vector is rolled first, then pitched, then
    // turned.
    quat_t q = quat_from_euler_degrees({30, 20, 40});
    quat_t expected = quat_from_axis_angle({0, 1, 0}, 30 * 0.017453293f);
    quat_multiply(expected, quat_from_axis_angle({1, 0, 0}, 20 * 0.017453293f));
    quat_multiply(expected, quat_from_axis_angle({0, 0, 1}, 40 * 0.017453293f));
    expect_quat_near(q, expected);
}

TEST(quat, directions_to_euler_angles)
{
    struct direction_case {
        vec3_t direction;
        vec3_t degrees;
    };
    // Heading starts at -Z, grows towards -X and stays in 0 to 360, so +X gives 270 and not -90.
    // Straight up or down has no heading and reports 0 with a pitch of 90 or -90. The row with
    // tiny components counts as no direction and gives zeros.
    const direction_case cases[] = {
        {{0, 0, -1}, {0, 0, 0}},
        {{-1, 0, 0}, {90, 0, 0}},
        {{1, 0, 0}, {270, 0, 0}},
        {{0, 0, 1}, {180, 0, 0}},
        {{0, 1, 0}, {0, 90, 0}},
        {{0, -2, 0}, {0, -90, 0}},
        {{0.000001f, 0, 0.000001f}, {0, 0, 0}},
        {{-1, 0, -1}, {45, 0, 0}},
        {{1, 0, -1}, {315, 0, 0}},
        {{1, 0, 1}, {225, 0, 0}},
        {{0, 1, -1}, {0, 45, 0}},
    };
    for (const direction_case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.direction.x << " " << c.direction.y << " " << c.direction.z);
        expect_vec3_near(direction_to_euler_degrees(c.direction), c.degrees, 1e-3f);
        expect_vec3_near(direction_to_euler_radians(c.direction), c.degrees * 0.017453293f, 1e-5f);
        vec3_t unit = c.direction;
        // normalize() refuses the tiny direction, so that row skips the checks that need a unit
        // vector to compare with.
        if (vec3_t::normalize(unit)) {
            expect_vec3_near(quat_forward_vector(quat_from_direction(c.direction)), unit, 1e-5f);
            expect_vec3_near(euler_degrees_to_direction(c.degrees), unit, 1e-5f);
        }
    }
}

}  // namespace
}  // namespace zarel
