/*
 * Checks placements, which pair a position with an orientation, and the matrices built from them.
 * Composing and taking relative placements are tested as inverses of each other, and the matrix
 * forms are tested by pushing points through them and comparing with hand-computed or composed
 * results. The second half covers the matrix helpers: row and column scaling, translation readout
 * and projections. The math_kernels table does the reference products and point transforms, so a
 * failure may come from a kernel as well as from the helper under test.
 */
#include "zlcore/math/placement.h"

#include <gtest/gtest.h>

#include <numbers>

#include "math_expect.h"
#include "zlcore/math/mat4_ops.h"
#include "zlcore/math/math_kernels.h"

namespace zarel {
namespace {

using testing::expect_mat4_near;
using testing::expect_quat_near;
using testing::expect_vec3_near;

constexpr float half_pi = float(std::numbers::pi / 2);

// Runs the batch kernel on a single point, so the matrix checks can be written as one expression.
vec3_t transform_point(const mat4_t& m, const vec3_t& p)
{
    vec3_t r;
    math_kernels.mat4_transform_points(&r, &p, &m, 1, sizeof r, sizeof p);
    return r;
}

class placement_fixture : public ::testing::Test {
protected:
    // A frame at (10, 0, 0) turned 90° about +Y: its forward -Z points along -X.
    placement_t frame{{10, 0, 0}, quat_from_axis_angle({0, 1, 0}, half_pi)};
    placement_t local{{0, 2, -1}, quat_from_axis_angle({1, 0, 0}, 0.3f)};
};

TEST(placement, identity_is_origin_and_unrotated)
{
    placement_t p;
    EXPECT_EQ(p.position, (vec3_t{0, 0, 0}));
    EXPECT_EQ(p.orientation, (quat_t{1, 0, 0, 0}));
    placement_t q{{1, 2, 3}, {0, 1, 0, 0}};
    placement_t::assign(p, q);
    EXPECT_EQ(p.position, q.position);
    EXPECT_EQ(p.orientation, q.orientation);
}

TEST_F(placement_fixture, compose_and_relative_are_inverse)
{
    // The frame turns (0, 2, -1) into (-1, 2, 0), and adding its position (10, 0, 0) gives (9, 2,
    // 0).
    placement_t world = placement_compose(local, frame);
    expect_vec3_near(world.position, {9, 2, 0});
    expect_quat_near(world.orientation, quat_product(frame.orientation, local.orientation));
    placement_t back = placement_relative(world, frame);
    expect_vec3_near(back.position, local.position);
    expect_quat_near(back.orientation, local.orientation);
    // The matrix of the frame does to the local position what compose does.
    expect_vec3_near(transform_point(placement_to_matrix(frame), local.position), world.position);
}

TEST_F(placement_fixture, rotate_and_move_local)
{
    placement_t p = frame;
    placement_move_local(p, {0, 0, -3});  // three forward, along -X
    expect_vec3_near(p.position, {7, 0, 0});
    // The rotation is applied in the outer space and swings the position around the origin too:
    // (7, 0, 0) goes to (0, 0, -7). The forward vector, already along -X, turns on to +Z.
    placement_rotate(p, quat_from_axis_angle({0, 1, 0}, half_pi));
    expect_vec3_near(p.position, {0, 0, -7});
    expect_vec3_near(quat_forward_vector(p.orientation), {0, 0, 1});
}

TEST_F(placement_fixture, interpolate_runs_from_b_to_a)
{
    placement_t a = placement_interpolate(frame, local, 1);
    placement_t b = placement_interpolate(frame, local, 0);
    expect_vec3_near(a.position, frame.position);
    expect_vec3_near(b.position, local.position);
    expect_quat_near(a.orientation, frame.orientation, 1e-5f);
    expect_quat_near(b.orientation, local.orientation, 1e-5f);
    // The weight belongs to the first placement: x is 0.25 · 10 + 0.75 · 0 = 2.5, and y is 0.25 ·
    // 0 + 0.75 · 2 = 1.5.
    expect_vec3_near(placement_interpolate(frame, local, 0.25f).position, {2.5f, 1.5f, -0.75f});
}

TEST_F(placement_fixture, matrices_and_their_inverses)
{
    mat4_t m = placement_to_matrix(frame), inverse = placement_to_inverse_matrix(frame), product;
    math_kernels.mat4_multiply(&product, &m, &inverse);
    mat4_t identity;
    math_kernels.mat4_identity(&identity);
    expect_mat4_near(product, identity);
    // The view matrix puts a point ahead of the camera on its -Z.
    expect_vec3_near(transform_point(inverse, {5, 0, 0}), {0, 0, -5});

    placement_scale_t scaled{{1, 2, 3}, 2, frame.orientation};
    // Scale comes first, then the turn, then the move: (0, 0, 1) becomes (0, 0, 2), then (2, 0,
    // 0), then (3, 2, 3).
    expect_vec3_near(transform_point(placement_scale_to_matrix(scaled), {0, 0, 1}), {3, 2, 3});

    placement_nonuniform_t stretched{{1, 2, 3}, {2, 3, 4}, frame.orientation};
    mat4_t s = placement_nonuniform_to_matrix(stretched);
    mat4_t s_inverse = placement_nonuniform_to_inverse_matrix(stretched);
    // The scales act on the local axes before the turn: (1, 1, 1) becomes (2, 3, 4), the turn
    // makes it (4, 3, -2), and the position is added last.
    expect_vec3_near(transform_point(s, {1, 1, 1}), {1 + 4, 2 + 3, 3 - 2});
    math_kernels.mat4_multiply(&product, &s, &s_inverse);
    expect_mat4_near(product, identity);
}

TEST(mat4_ops, scaling_and_element_helpers)
{
    mat4_t m{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}}, scale, expected;
    math_kernels.mat4_scale(&scale, {2, 3, 4});
    mat4_t columns = m;
    mat4_scale_columns(columns, {2, 3, 4});
    // The kernel's first factor is the transform applied first, the reverse of the written
    // product. Scaling columns is the same as scaling a point before m acts on it, and scaling
    // rows is the same as scaling the result.
    math_kernels.mat4_multiply(&expected, &scale, &m);  // m · S
    expect_mat4_near(columns, expected);
    mat4_t rows = m;
    mat4_scale_rows(rows, {2, 3, 4});
    math_kernels.mat4_multiply(&expected, &m, &scale);  // S · m
    expect_mat4_near(rows, expected);
    mat4_t sum = m;
    // sum starts as a copy of m, so adding -0.5 · m leaves half of each element.
    mat4_add_scaled(sum, m, -0.5f);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(sum[i], m[i] * 0.5f);
    // The plain product takes its factors in the written order.
    expect_mat4_near(mat4_product(m, scale), columns);
    expect_mat4_near(mat4_product(scale, m), rows);

    mat4_t t;
    math_kernels.mat4_translation(&t, {4, 6, 8});
    expect_vec3_near(mat4_get_translation(t), {4, 6, 8});
    // Element 15 is the homogeneous divisor, so 2 halves the translation. With 0 the division is
    // skipped and the raw values come back.
    t[15] = 2;
    expect_vec3_near(mat4_get_translation(t), {2, 3, 4});
    t[15] = 0;
    expect_vec3_near(mat4_get_translation(t), {4, 6, 8});

    // A direction turns with the placement and ignores its move.
    const placement_t turned{{5, 6, 7}, quat_from_axis_angle({0, 0, 1}, 1.5707964f)};
    expect_vec3_near(mat4_turn_vector(placement_to_matrix(turned), {1, 0, 0}), {0, 1, 0});
}

TEST(mat4_ops, projections)
{
    // 320 and 240 are half extents: the visible box runs from 0 to 640 and 0 to 480, with depth 1
    // to 11 along -Z mapped to -1 to 1.
    mat4_t ortho = make_ortho_projection(1, 11, 320, 240);
    expect_vec3_near(transform_point(ortho, {0, 0, -1}), {-1, -1, -1});
    expect_vec3_near(transform_point(ortho, {640, 480, -11}), {1, 1, 1});

    mat4_t perspective = make_perspective_projection(1, 100, 0.5f, 0.25f);
    // Elements 14 and 15 make the clip w equal to -z, so the projective transform divides by the
    // distance in front of the camera. A point at the half extents on the near plane therefore
    // lands on the corner (1, 1, -1).
    EXPECT_EQ(perspective[15], 0);
    EXPECT_EQ(perspective[14], -1);
    vec3_t clip_near, clip_far, near_point{0.5f, 0.25f, -1}, far_point{0, 0, -100};
    math_kernels.mat4_transform_points_projective(&clip_near, &near_point, &perspective, 1, 12, 12);
    math_kernels.mat4_transform_points_projective(&clip_far, &far_point, &perspective, 1, 12, 12);
    expect_vec3_near(clip_near, {1, 1, -1});
    EXPECT_NEAR(clip_far.z, 1, 1e-5f);

    struct fov_case {
        float fov, aspect, x, y;
    };
    // The scales are half-angle tangents. Up to 4:3 the angle is horizontal: 90° gives x = 1, and
    // y is x / aspect, 0.8 at 5:4. At 16:9 y stays at the 0.75 of a 4:3 view and x widens to 0.75
    // · 16/9, about 1.333.
    const fov_case cases[] = {
        {90, 16.0f / 9.0f, 16.0f / 9.0f * 0.75f, 0.75f},
        {90, 5.0f / 4.0f, 1, 0.8f},
        {90, 4.0f / 3.0f, 1, 0.75f},
        {60, 1, 0.57735027f, 0.57735027f},
    };
    for (const fov_case& c : cases) {
        vec2_t e = fov_to_projection_scales(c.fov, c.aspect);
        EXPECT_NEAR(e.x, c.x, 1e-6f);
        EXPECT_NEAR(e.y, c.y, 1e-6f);
        mat4_t p = make_perspective_projection_fov(2, 50, c.fov, c.aspect);
        // The matrix holds the reciprocals of the scales, so a wider view gives a smaller element.
        EXPECT_NEAR(p[0], 1 / c.x, 1e-5f);
        EXPECT_NEAR(p[5], 1 / c.y, 1e-5f);
    }
}

}  // namespace
}  // namespace zarel
