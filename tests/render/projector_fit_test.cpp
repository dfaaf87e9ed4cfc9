#include "render/projector_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "render/rect.h"
#include "render/render_view.h"
#include "zlcore/math/mat4_ops.h"

namespace zarel {
namespace {

mat4_t identity()
{
    return mat4_t{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
}

// A camera at the origin looking down -Z with a 90° field of view and planes
// at 1 and 100, over an 800 x 600 viewport whose corner is at (100, 50).
class projector_fit_test : public testing::Test {
protected:
    r_view_t view = make_view(rect_t{100.0f, 900.0f, 650.0f, 50.0f});
    mat4_t view_projection = make_perspective_projection(1.0f, 100.0f, 1.0f, 1.0f);
};

TEST_F(projector_fit_test, the_screen_rectangle_bounds_the_visible_part_of_the_volume)
{
    const struct {
        const char* name;
        vec3_t position;
        float heading;  // radians about +Y
        r_rect_t expected;
    } cases[] = {
        // The unit box 9 to 11 ahead: x and y within ±1/9 of the centre.
        {"ahead", {0.0f, 0.0f, -10.0f}, 0.0f, {455, 545, 384, 316}},
        // Half off the right edge: cut to the viewport.
        {"cut at the edge", {10.0f, 0.0f, -10.0f}, 0.0f, {827, 900, 384, 316}},
        // Round the camera: crossing points on the near plane fill the screen.
        {"around the eye", {0.0f, 0.0f, 0.0f}, 0.0f, {100, 900, 650, 50}},
        // Wholly behind the near plane: no area, at the viewport's centre.
        {"behind", {0.0f, 0.0f, 10.0f}, std::numbers::pi_v<float>, {500, 500, 350, 350}},
        // In front but outside the view: no area either.
        {"off to the side", {50.0f, 0.0f, -10.0f}, 0.0f, {500, 500, 350, 350}},
    };
    for (const auto& c : cases) {
        texture_projector_t projector;
        projector.placement.position = c.position;
        projector.placement.orientation = quat_from_axis_angle({0.0f, 1.0f, 0.0f}, c.heading);
        projector.perspective = false;
        projector.second_projection = identity();
        projector_fit_t fit;
        fit_projector(view, view_projection, projector, fit);
        EXPECT_EQ(fit.screen_rect.left, c.expected.left) << c.name;
        EXPECT_EQ(fit.screen_rect.right, c.expected.right) << c.name;
        EXPECT_EQ(fit.screen_rect.top, c.expected.top) << c.name;
        EXPECT_EQ(fit.screen_rect.bottom, c.expected.bottom) << c.name;
    }
}

// A perspective projector whose volume lies wholly behind the camera.
TEST_F(projector_fit_test, a_perspective_volume_behind_the_near_plane_covers_nothing)
{
    texture_projector_t projector;
    projector.placement.position = {0.0f, 0.0f, 5.0f};
    projector.placement.orientation = quat_from_axis_angle({0.0f, 1.0f, 0.0f}, std::numbers::pi_v<float>);
    projector.perspective_projection = make_perspective_projection(1.0f, 20.0f, 0.5f, 0.5f);
    projector_fit_t fit;
    fit_projector(view, view_projection, projector, fit);
    EXPECT_EQ(fit.screen_rect.left, 500);
    EXPECT_EQ(fit.screen_rect.right, 500);
    EXPECT_EQ(fit.screen_rect.top, 350);
    EXPECT_EQ(fit.screen_rect.bottom, 350);
    ASSERT_TRUE(fit.has_world_corners);
    // The far corners lie 20 behind the projector, 10 to each side.
    EXPECT_NEAR(fit.world_corners[7].z, 25.0f, 1e-3f);
    EXPECT_NEAR(std::fabs(fit.world_corners[7].x), 10.0f, 1e-3f);
    EXPECT_NEAR(fit.world_corners[0].z, 6.0f, 1e-3f);
}

TEST_F(projector_fit_test, a_singular_perspective_falls_back_to_the_second_projection)
{
    const struct {
        const char* name;
        quat_t orientation;
        vec3_t direction;
    } cases[] = {
        {"unturned", {}, {0.001f, -1.0f, 0.001f}},
        {"turned half round", quat_from_axis_angle({0.0f, 1.0f, 0.0f}, std::numbers::pi_v<float>),
         {-0.001f, -1.0f, -0.001f}},
    };
    for (const auto& c : cases) {
        texture_projector_t projector;
        projector.placement.orientation = c.orientation;
        projector.perspective = true;  // all zero: cannot be inverted
        projector.second_projection = identity();
        projector_fit_t fit;
        fit_projector(view, view_projection, projector, fit);
        const float length = std::sqrt(c.direction.x * c.direction.x + 1.0f + c.direction.z * c.direction.z);
        EXPECT_NEAR(fit.eye_direction.x, c.direction.x / length, 1e-6f) << c.name;
        EXPECT_NEAR(fit.eye_direction.y, c.direction.y / length, 1e-6f) << c.name;
        EXPECT_NEAR(fit.eye_direction.z, c.direction.z / length, 1e-6f) << c.name;
        ASSERT_TRUE(fit.has_world_corners) << c.name;
    }

    // Unturned at the origin the volume is the unit cube and the texture
    // matrix the bias with its depth and t rows exchanged.
    texture_projector_t projector;
    projector.second_projection = identity();
    projector_fit_t fit;
    fit_projector(view, view_projection, projector, fit);
    const mat4_t expected{{0.5f, 0, 0, 0.5f, 0, 0, 0.5f, 0.5f, 0, 0.5f, 0, 0.5f, 0, 0, 0, 1}};
    EXPECT_EQ(fit.texture_matrix, expected);
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(fit.world_corners[i].x, (i & 1) ? 1.0f : -1.0f) << i;
        EXPECT_EQ(fit.world_corners[i].y, (i & 2) ? 1.0f : -1.0f) << i;
        EXPECT_EQ(fit.world_corners[i].z, (i & 4) ? 1.0f : -1.0f) << i;
    }

    // Neither projection can be inverted: no volume, nothing on the screen.
    projector.second_projection = mat4_t{};
    fit_projector(view, view_projection, projector, fit);
    EXPECT_FALSE(fit.has_world_corners);
    EXPECT_TRUE(fit.screen_rect.empty());
}

}  // namespace
}  // namespace zarel
