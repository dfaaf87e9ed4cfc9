/*
 * Checks the two gates that decide whether a body's placement and a camera's view are fit to draw.
 * Both tests start from values that pass and then spoil them, so a rejection can be traced to the
 * value that was changed.
 */
#include "game/management/drawable_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zarel {
namespace {

// NaN makes every ordered comparison false, so a gate that only rejects values above a limit would
// let it through.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// What the physics can hand over when it goes wrong: a NaN or an infinity
// anywhere, a quaternion that no longer is a rotation, a body thrown beyond
// any map. Each stays out of the frame; near and ordinary ones are drawn.
TEST(drawable_view, a_body_with_bad_numbers_or_beyond_reach_is_not_drawn)
{
    // Reach is measured from this camera: 99000 along x is drawn and 101000 is not, so the limit
    // lies between them. A default quat_t{} passes while four explicit zeros fail; {0, 0.6, 0.8,
    // 0} passes because 0.36 + 0.64 = 1, a unit length.
    const vec3_t camera{1000.0f, 20.0f, -3000.0f};
    struct case_t {
        vec3_t position;
        quat_t orientation;
        bool drawn;
    } cases[] = {
        {{1010.0f, 21.0f, -3005.0f}, quat_t{}, true},
        {{1000.0f + 99000.0f, 20.0f, -3000.0f}, quat_t{}, true},
        {{1000.0f + 101000.0f, 20.0f, -3000.0f}, quat_t{}, false},
        {{nan, 20.0f, -3000.0f}, quat_t{}, false},
        {{1000.0f, inf, -3000.0f}, quat_t{}, false},
        {{1000.0f, 20.0f, -3000.0f}, quat_t{nan, 0.0f, 0.0f, 0.0f}, false},
        {{1000.0f, 20.0f, -3000.0f}, quat_t{0.0f, 0.0f, 0.0f, 0.0f}, false},
        {{1000.0f, 20.0f, -3000.0f}, quat_t{0.0f, 0.6f, 0.8f, 0.0f}, true},
        {{1e30f, 20.0f, -3000.0f}, quat_t{}, false},
    };
    for (const case_t& c : cases)
        EXPECT_EQ(placement_drawable(placement_t{c.position, c.orientation}, camera), c.drawn)
            << c.position.x << " " << c.position.y << " " << c.orientation.w;
    // The placement is good here; the bad camera alone must reject it.
    EXPECT_FALSE(placement_drawable(placement_t{}, vec3_t{nan, 0.0f, 0.0f}));
}

TEST(drawable_view, a_camera_view_with_bad_numbers_shows_nothing)
{
    camera_view_t good;
    good.world_position = {1000.0f, 20.0f, -3000.0f};
    good.view_offset = {10.0f, 2.0f, -5.0f};
    good.horizontal_fov = 75.0f;
    good.vertical_fov = 60.0f;
    // This must pass first, or the rejections below would prove nothing.
    EXPECT_TRUE(camera_view_drawable(good, 0.2f, 1600.0f));

    camera_view_t view = good;
    view.world_position.y = nan;
    EXPECT_FALSE(camera_view_drawable(view, 0.2f, 1600.0f));
    // Starting again from the good view keeps the earlier fault from causing the next rejection.
    view = good;
    // Finite but 200000 long, so it is refused for its size.
    view.view_offset.x = 2e5f;
    EXPECT_FALSE(camera_view_drawable(view, 0.2f, 1600.0f));
    view = good;
    view.orientation = quat_t{inf, 0.0f, 0.0f, 0.0f};
    EXPECT_FALSE(camera_view_drawable(view, 0.2f, 1600.0f));
    // Both ends are excluded: the tangent of half the angle is 0 at 0 degrees and unbounded at
    // 180.
    for (float fov : {0.0f, 180.0f, nan}) {
        view = good;
        view.vertical_fov = fov;
        EXPECT_FALSE(camera_view_drawable(view, 0.2f, 1600.0f)) << fov;
    }
    EXPECT_FALSE(camera_view_drawable(good, 0.0f, 1600.0f));
    // Each number is fine alone; the range is refused because it ends before it starts.
    EXPECT_FALSE(camera_view_drawable(good, 10.0f, 5.0f));
    EXPECT_FALSE(camera_view_drawable(good, 0.2f, inf));
}

}  // namespace
}  // namespace zarel
