// Boxes, planes, spheres, k-DOP bounds and the triangle test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "math_expect.h"
#include "zlcore/math/aabox.h"
#include "zlcore/math/kdop_bounds.h"
#include "zlcore/math/math_kernels.h"
#include "zlcore/math/plane.h"
#include "zlcore/math/sphere.h"
#include "zlcore/math/triangle_xz.h"

namespace zarel {
namespace {

using testing::expect_vec3_near;

// The empty box has its limits inverted, so taking the minimum and maximum with a first point
// yields that point. The sphere sits at the box's midpoint with half the diagonal as radius: half
// extents of 2 on each axis give √(4 + 4 + 4) = √12.
TEST(aabox, empty_box_and_bounding_sphere)
{
    aabox_t empty;
    EXPECT_EQ(empty.minimum.x, 3.4028235e38f);
    EXPECT_EQ(empty.maximum.z, -3.4028235e38f);
    sphere_t s = aabox_t::bounding_sphere({{-1, 0, 2}, {3, 4, 6}});
    expect_vec3_near(s.centre, {1, 2, 4});
    EXPECT_FLOAT_EQ(s.radius, std::sqrt(12.0f));
}

TEST(aabox, transform_bounds_the_moved_corners)
{
    mat4_t rotation, translation, m;
    math_kernels.mat4_rotation_euler(&rotation, {90, 0, 0});
    math_kernels.mat4_translation(&translation, {10, 0, 0});
    // The first operand acts first, so the box is turned and then moved. With the operands
    // swapped, the offset of 10 along x would itself be turned onto the z axis.
    math_kernels.mat4_multiply(&m, &rotation, &translation);
    aabox_t box{{0, 0, 0}, {1, 2, 3}};
    // Works in place. x' = z + 10 spans 10 to 13 and z' = -x spans -1 to 0, so the old minimum
    // corner does not become the new one; the limits have to be found afresh.
    aabox_t::transform(box, m);
    // About +Y by 90°: x' = z, z' = -x.
    expect_vec3_near(box.minimum, {10, 0, -1});
    expect_vec3_near(box.maximum, {13, 2, 0});
}

TEST(plane, construction_and_side_tests)
{
    plane_t plane{{0, 0, 0}, 7};
    // A zero normal is refused and the plane keeps its old values, as the 7 in d shows.
    EXPECT_FALSE(plane_t::from_normal_and_point(plane, {0, 0, 0}, {1, 2, 3}));
    EXPECT_EQ(plane.d, 7);
    ASSERT_TRUE(plane_t::from_normal_and_point(plane, {0, 2, 0}, {5, 3, 5}));
    EXPECT_EQ(plane.normal, (vec3_t{0, 2, 0}));  // not normalised
    // d is minus the dot product of normal and point: -(2 · 3) = -6.
    EXPECT_EQ(plane.d, -6);

    struct side_case {
        float y;
        bool on, behind, behind_1, in_front, in_front_1;
    };
    // s = 2y - 6 with tolerance 0.5 and x = 1 for the "within" forms.
    const side_case cases[] = {
        {3, true, true, true, true, true},
        {3.2f, true, false, true, true, true},
        {3.5f, false, false, true, true, true},
        {4, false, false, false, true, true},
        {2.5f, false, true, true, false, true},
        {2, false, true, true, false, false},
    };
    // A point on the plane counts as both behind and in front. The tolerances apply to s, not to
    // distance: the normal has length 2, so a tolerance of 1 reaches only half a unit. At y = 3.5,
    // s is 1 and behind_within still holds; at y = 4, s is 2 and it does not.
    for (const side_case& c : cases) {
        SCOPED_TRACE(c.y);
        vec3_t p{9, c.y, -4};
        EXPECT_EQ(plane.on_plane(p, 0.5f), c.on);
        EXPECT_EQ(plane.behind(p), c.behind);
        EXPECT_EQ(plane.behind_within(p, 1), c.behind_1);
        EXPECT_EQ(plane.in_front(p), c.in_front);
        EXPECT_EQ(plane.in_front_within(p, 1), c.in_front_1);
    }
}

// u and v are the weights of the edges a to b and a to c, taken in x and z only. In the seventh
// case 4u = 1 from z gives u = 0.25, and 4u + 2v = 2.5 from x gives v = 0.75. Their sum of 1 puts
// the point on an edge, which counts as inside. Triangles without area contain nothing, not even
// their own corners.
TEST(triangle, point_in_triangle_seen_from_above)
{
    struct triangle_case {
        vec3_t a, b, c, p;
        bool inside;
        float u, v;
    };
    const triangle_case cases[] = {
        {{0, 0, 0}, {4, 0, 0}, {0, 9, 4}, {1, 5, 1}, true, 0.25f, 0.25f},  // heights do not matter
        {{0, 0, 0}, {4, 0, 0}, {0, 0, 4}, {2, 0, 2}, true, 0.5f, 0.5f},    // on the long edge
        {{0, 0, 0}, {4, 0, 0}, {0, 0, 4}, {4, 0, 0}, true, 1, 0},          // a vertex
        {{0, 0, 0}, {4, 0, 0}, {0, 0, 4}, {0, 0, 0}, true, 0, 0},
        {{0, 0, 0}, {4, 0, 0}, {0, 0, 4}, {3, 0, 3}, false, 0, 0},
        {{0, 0, 0}, {4, 0, 0}, {0, 0, 4}, {-1, 0, 1}, false, 0, 0},
        {{0, 0, 0}, {4, 0, 4}, {2, 0, 0}, {2.5f, 0, 1}, true, 0.25f, 0.75f},  // e2.x ≠ 0 path
        {{0, 0, 0}, {1, 0, 1}, {2, 0, 2}, {1, 0, 1}, false, 0, 0},          // collinear
        {{0, 0, 0}, {0, 0, 3}, {0, 0, 4}, {0, 0, 1}, false, 0, 0},          // zero width
        {{1, 0, 1}, {1, 0, 1}, {1, 0, 1}, {1, 0, 1}, false, 0, 0},          // a point
    };
    for (const triangle_case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.p.x << " " << c.p.z);
        triangle_hit_t hit = point_in_triangle_xz(c.a, c.b, c.c, c.p);
        EXPECT_EQ(hit.inside, c.inside);
        // The zeros listed for misses are fillers; u and v are compared for hits alone.
        if (c.inside) {
            EXPECT_NEAR(hit.u, c.u, 1e-6f);
            EXPECT_NEAR(hit.v, c.v, 1e-6f);
        }
    }
}

TEST(sphere, view_pyramid_culling)
{
    placement_t viewer;  // at the origin looking along -Z
    struct view_case {
        const char* name;
        sphere_t sphere;
        bool visible;
    };
    const view_case cases[] = {
        {"ahead", {{0, 0, -10}, 1}, true},
        {"touching near plane", {{0, 0, -0.5f}, 0.5f}, true},
        {"wholly nearer", {{0, 0, -0.4f}, 0.5f}, false},
        {"behind", {{0, 0, 5}, 1}, false},
        {"beyond far", {{0, 0, -102}, 1}, false},
        {"reaching into far", {{0, 0, -100.5f}, 1}, true},
        {"left outside", {{-20, 0, -10}, 1}, false},
        {"right edge overlapping", {{10.5f, 0, -10}, 1}, true},
        {"above outside vertical", {{0, 9, -10}, 1}, false},
        {"above inside horizontal only", {{0, 5.5f, -10}, 1}, true},
    };
    // 90° across: the side planes are |x| = z; 60° high: |y| = z tan 30°.
    for (const view_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sphere_in_view_pyramid(viewer, c.sphere, 90, 60, 1, 100), c.visible);
    }
    // A turned viewer sees along its own forward axis.
    placement_t turned{{5, 0, 0}, quat_from_axis_angle({0, 1, 0}, float(std::numbers::pi / 2))};
    // A quarter turn about +Y swings the forward axis from -Z to -X. The first sphere is then 10
    // units straight ahead; the second is 10 units to the side at depth 0.
    EXPECT_TRUE(sphere_in_view_pyramid(turned, {{-5, 0, 0}, 1}, 90, 60, 1, 100));
    EXPECT_FALSE(sphere_in_view_pyramid(turned, {{5, 0, -10}, 1}, 90, 60, 1, 100));
}

TEST(kdop_bounds, reset_and_extend)
{
    kdop_bounds_t k;
    int node = 0;
    // Dirties a pointer and a limit first, so that reset has something to undo and the
    // constructor's values cannot pass for its work.
    k.words[0] = &node;
    k.minima[2] = 1;
    kdop_bounds_t::reset(k);
    EXPECT_EQ(k.words[0], nullptr);
    EXPECT_EQ(k.words[1], nullptr);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(k.minima[i], 3.37e38f);
        EXPECT_EQ(k.maxima[i], -3.37e38f);
    }
    // The five axes are x, y, z, (x + z) / 2 and (x - z) / 2. The first point gives 3 and -1 on
    // the diagonals, the second -1 and -1, which explains the last two entries of each array
    // below.
    kdop_bounds_t::add_point(k, {2, -1, 4});
    kdop_bounds_t::add_point(k, {-2, 3, 0});
    const float minima[5] = {-2, -1, 0, -1, -1};
    const float maxima[5] = {2, 3, 4, 3, -1};
    for (int i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(k.minima[i], minima[i]) << i;
        EXPECT_FLOAT_EQ(k.maxima[i], maxima[i]) << i;
    }
}

TEST(kdop_bounds, empty_value_is_the_stored_bit_pattern)
{
    const kdop_bounds_t k;
    uint32_t minimum_bits;
    uint32_t maximum_bits;
    // Copies the bytes out because reading a float through an integer pointer is undefined in C++.
    // The two patterns differ in the sign bit alone.
    std::memcpy(&minimum_bits, &k.minima[4], 4);
    std::memcpy(&maximum_bits, &k.maxima[0], 4);
    EXPECT_EQ(minimum_bits, 0x7F7D87D7u);
    EXPECT_EQ(maximum_bits, 0xFF7D87D7u);
    // Nothing is inside the empty volume, not even another empty one.
    EXPECT_FALSE(kdop_bounds_t::overlap(k, k));
}

TEST(kdop_bounds, overlap_counts_touching_faces_and_every_axis)
{
    const kdop_bounds_t unit = kdop_bounds_t::of_box({0, 0, 0}, {1, 1, 1});
    kdop_bounds_t point;
    kdop_bounds_t::add_point(point, {1, 1, 1});
    const struct {
        const char* name;
        kdop_bounds_t other;
        bool overlaps;
    } cases[] = {
        {"inside", kdop_bounds_t::of_box({0.25f, 0.25f, 0.25f}, {0.5f, 0.5f, 0.5f}), true},
        {"shared x face", kdop_bounds_t::of_box({1, 0, 0}, {2, 1, 1}), true},
        {"shared corner point", point, true},
        {"a hair beyond the x face", kdop_bounds_t::of_box({1.0001f, 0, 0}, {2, 1, 1}), false},
        {"below in y", kdop_bounds_t::of_box({0, -2, 0}, {1, -0.5f, 1}), false},
    };
    for (const auto& c : cases) {
        // Tested both ways round, since the result must not depend on which volume comes first.
        EXPECT_EQ(kdop_bounds_t::overlap(unit, c.other), c.overlaps) << c.name;
        EXPECT_EQ(kdop_bounds_t::overlap(c.other, unit), c.overlaps) << c.name;
    }

    // A segment across the xz diagonal and a point inside its x, y, z box:
    // only the (x + z) / 2 axis tells them apart.
    kdop_bounds_t a;
    kdop_bounds_t b;
    kdop_bounds_t::add_point(a, {0, 0, 1});
    kdop_bounds_t::add_point(a, {1, 0, 0});
    kdop_bounds_t::add_point(b, {0, 0, 0});
    // On (x + z) / 2 both points of the segment give 0.5 and the single point gives 0. On (x - z)
    // / 2 the segment spans -0.5 to 0.5, which includes the point's 0.
    EXPECT_FALSE(kdop_bounds_t::overlap(a, b));
}

TEST(kdop_bounds, one_point_centre_and_translation)
{
    kdop_bounds_t k;
    kdop_bounds_t::add_point(k, {4, -2, 6});
    // A single point must set both limits on every axis, which an either-or update of minimum and
    // maximum would miss.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(k.minima[i], k.maxima[i]) << i;
    EXPECT_EQ(k.minima[3], 5.0f);
    EXPECT_EQ(k.minima[4], -1.0f);

    kdop_bounds_t box = kdop_bounds_t::of_box({0, 0, 0}, {2, 4, 6});
    // A box's volume is the one its eight corners span.
    kdop_bounds_t corners;
    // The diagonal limits come from different corners: (x - z) / 2 is lowest at x = 0, z = 6,
    // giving -3, and highest at x = 2, z = 0, giving 1.
    for (float x : {0.0f, 2.0f})
        for (float y : {0.0f, 4.0f})
            for (float z : {0.0f, 6.0f})
                kdop_bounds_t::add_point(corners, {x, y, z});
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(box.minima[i], corners.minima[i]) << i;
        EXPECT_EQ(box.maxima[i], corners.maxima[i]) << i;
    }
    expect_vec3_near(kdop_bounds_t::centre(box), {1, 2, 3});
    kdop_bounds_t::translate(box, {10, 20, 30});
    // Translating equals building the moved box: the diagonal axes move by
    // (x + z) / 2 and (x - z) / 2.
    const kdop_bounds_t moved = kdop_bounds_t::of_box({10, 20, 30}, {12, 24, 36});
    for (int i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(box.minima[i], moved.minima[i]) << i;
        EXPECT_FLOAT_EQ(box.maxima[i], moved.maxima[i]) << i;
    }
    // The sum axis moves by (10 + 30) / 2 = 20, from 0 to 20; the difference axis moves by (10 -
    // 30) / 2 = -10, from 1 to -9.
    EXPECT_EQ(box.minima[3], 20.0f);
    EXPECT_EQ(box.maxima[4], -9.0f);
}

}  // namespace
}  // namespace zarel
