// The free-rotation camera on a stand-in truck and trailer whose
// placements, sizes, speed and coupling the test sets: the look keys'
// rate, the coupling blend and its 5 m rule, the speed factor, the
// ellipse's cap and the azimuth kept within one turn.
#include <gtest/gtest.h>

#include <cmath>

#include "gamesup/camera/camera_input.h"
#include "gamesup/camera/vehicle_free_rotation_camera.h"
#include "gamesup/vehicle/vehicle_shared.h"
#include "gamesup/world/world_fixture.h"
#include "input/input_manager.h"
#include "input/input_triggers.h"
#include "support/owned_unit.h"
#include "zlcore/math/quat.h"

namespace zarel {
namespace {

class orbited_vehicle_u : public vehicle_shared_u {
    ZL_UNIT_CLASS(orbited_vehicle_u, vehicle_shared_u)

    placement_t get_placement() const override { return placement; }
    bool is_attached() const override { return attached; }

    placement_t placement;
    bool attached = false;
};

}  // namespace

ZL_UNIT_ATTRIBUTES(orbited_vehicle_u, "orbited_vehicle")

namespace {

constexpr float frame = 1.0f / 60.0f;

class free_rotation_camera : public test::world_fixture {
protected:
    void SetUp() override
    {
        world_fixture::SetUp();
        input_init();
        input_load_impulse_names();
        // A truck 6 m long and 2 m wide heading -z at the origin; a trailer
        // 12 m long and 2.5 m wide behind it, its hook 1 m ahead of the
        // truck's.
        truck_ = test::make_owned<orbited_vehicle_u>();
        truck_->box_min = {-1.0f, 0.0f, -3.0f};
        truck_->box_max = {1.0f, 3.0f, 3.0f};
        trailer_ = test::make_owned<orbited_vehicle_u>();
        trailer_->box_min = {-1.25f, 0.0f, -6.0f};
        trailer_->box_max = {1.25f, 4.0f, 6.0f};
        trailer_->placement.position = {0.0f, 0.0f, 9.0f};
        camera_ = test::make_owned<vehicle_free_rotation_camera_u>();
        camera_->truck_hook = {0.0f, 1.0f, 2.0f};
        camera_->trailer_hook = {0.0f, 1.0f, -6.0f};
    }
    void TearDown() override { input_init(); }

    static void hold(const char* impulse, float value) { input_find_impulse(impulse)->value = value; }
    void run(float seconds)
    {
        for (int i = 0; i < int(std::lround(seconds / frame)); ++i)
            camera_->update(frame);
    }

    owner_ptr_t<orbited_vehicle_u> truck_;
    owner_ptr_t<orbited_vehicle_u> trailer_;
    owner_ptr_t<vehicle_free_rotation_camera_u> camera_;
};

TEST_F(free_rotation_camera, defaults_of_the_keys)
{
    EXPECT_EQ(camera_->ellipse_a_max, 200.0f);
    EXPECT_EQ(camera_->behind_rel_speed, 1.0f);
    EXPECT_EQ(camera_->pitch_follow_speed, 360.0f);
    EXPECT_EQ(camera_->azimuth_follow_speed, 360.0f);
    EXPECT_EQ(camera_->zoom, 1.0f);
}

// Held 1.5 s at 60 degrees a second: a quarter turn, and the target went
// with it, so nothing pulls the camera back once the key is let go.
TEST_F(free_rotation_camera, look_key_turns_a_quarter_and_stays)
{
    camera_->attach(truck_.get(), nullptr);
    camera_->reset();
    for (const char* key : {"lookleft", "lookright"}) {
        camera_->reset();
        hold(key, 1.0f);
        run(1.5f);
        hold(key, 0.0f);
        const float expected = key[4] == 'l' ? 1.5707964f : 3.0f * 1.5707964f;
        EXPECT_NEAR(camera_->azimuth, expected, 1e-3f) << key;
        EXPECT_NEAR(camera_->target_azimuth, expected, 1e-3f) << key;
        run(1.0f);
        EXPECT_NEAR(camera_->azimuth, expected, 1e-3f) << key;
    }
    // At three quarters of a turn the eye stands beside the truck, the
    // short half-axis (half the width) out: x = sin(3 pi / 2) * 1.
    EXPECT_NEAR(camera_->world_position.x, -1.0f, 1e-3f);
}

// The truck's turn is taken out of the azimuth, then the follow brings it
// back; the look key across 0 and 2 pi stays within one turn.
TEST_F(free_rotation_camera, azimuth_stays_within_one_turn)
{
    camera_->attach(truck_.get(), nullptr);
    camera_->start_azimuth = 10.0f;
    camera_->reset();
    hold("lookright", 1.0f);
    run(0.5f);
    hold("lookright", 0.0f);
    // 10 - 30 degrees: -20, kept as 340.
    EXPECT_NEAR(camera_->azimuth, 340.0f * camera_radians_per_degree, 1e-3f);
    EXPECT_GE(camera_->azimuth, 0.0f);
    EXPECT_LT(camera_->azimuth, camera_two_pi);

    // The truck turns 90 degrees left in one frame: the camera first keeps
    // its place (azimuth less a quarter turn), then drifts back onto the
    // target within the frame's follow step.
    truck_->placement.orientation = quat_from_axis_angle({0.0f, 1.0f, 0.0f}, 1.5707964f);
    camera_->update(0.0f);
    EXPECT_NEAR(camera_->azimuth, wrap_turn((340.0f - 90.0f) * camera_radians_per_degree), 1e-3f);
    run(frame);
    EXPECT_NEAR(camera_->azimuth, camera_->target_azimuth, 1e-4f);
}

// Coupled, the ellipse spans truck and trailer; the trailer coming off
// keeps it until its hook is more than 5 m from the truck's, then blends
// for 1.5 s; coupling again switches at once.
TEST_F(free_rotation_camera, coupling_changes_and_their_blend)
{
    trailer_->attached = true;
    camera_->attach(truck_.get(), trailer_.get());
    camera_->reset();
    ASSERT_TRUE(camera_->coupled);
    // (6 + 12) / 2 and half the trailer's 2.5 m.
    EXPECT_FLOAT_EQ(camera_->half_axis_long, 9.0f);
    EXPECT_FLOAT_EQ(camera_->half_axis_short, 1.25f);
    // Behind the middle of the two (z 4.5) by the long half-axis.
    EXPECT_NEAR(camera_->world_position.z, 13.5f, 1e-3f);

    trailer_->attached = false;
    struct step_t {
        float trailer_z;  // the hooks' gap: trailer_z - 6 - 2
        bool coupled;
    };
    for (const step_t& s : {step_t{9.0f, true}, step_t{13.0f, true}, step_t{13.1f, false}}) {
        trailer_->placement.position.z = s.trailer_z;
        camera_->update(frame);
        EXPECT_EQ(camera_->coupled, s.coupled) << s.trailer_z;
    }
    EXPECT_FLOAT_EQ(camera_->blend_timer, 1.5f - frame);
    EXPECT_FLOAT_EQ(camera_->half_axis_long, 3.0f);
    // From where the last coupled frame put it: behind the middle (6.5).
    const vec3_t blend_from = camera_->blend_start.position;
    EXPECT_NEAR(blend_from.z, 15.5f, 1e-3f);
    // Halfway through the blend the eye is halfway between the two
    // placements: the truck alone puts it at z 3.
    run(0.75f - frame);
    EXPECT_NEAR(camera_->blend_timer, 0.75f, 1e-4f);
    EXPECT_NEAR(camera_->world_position.z, (blend_from.z + 3.0f) * 0.5f, 1e-2f);
    run(0.8f);
    EXPECT_EQ(camera_->blend_timer, 0.0f);
    EXPECT_NEAR(camera_->world_position.z, 3.0f, 1e-3f);

    // Backed onto the hook: the combined ellipse at once, blending again.
    trailer_->placement.position.z = 9.0f;
    trailer_->attached = true;
    camera_->update(frame);
    EXPECT_TRUE(camera_->coupled);
    EXPECT_FLOAT_EQ(camera_->half_axis_long, 9.0f);
    EXPECT_FLOAT_EQ(camera_->blend_timer, 1.5f - frame);
}

// s = clamp(20 / 40) = 0.5, reached at 1.0 a second after 0.5 s and held;
// the eye then stands 0.5 x high_speed_offset further back.
TEST_F(free_rotation_camera, speed_factor_follows_the_speed)
{
    camera_->high_speed_offset = 8.0f;
    camera_->attach(truck_.get(), nullptr);
    camera_->reset();
    truck_->speed = 20.0f / 3.6f;
    run(0.25f);
    EXPECT_NEAR(camera_->speed_factor, 0.25f, 1e-4f);
    run(0.25f);
    EXPECT_NEAR(camera_->speed_factor, 0.5f, 1e-4f);
    run(0.5f);
    EXPECT_NEAR(camera_->speed_factor, 0.5f, 1e-4f);
    EXPECT_NEAR(camera_->world_position.z, 3.0f + 4.0f, 1e-3f);
    truck_->speed = 200.0f / 3.6f;
    run(1.0f);
    EXPECT_NEAR(camera_->speed_factor, 1.0f, 1e-4f);
}

// The long half-axis is capped; the short one is not.
TEST_F(free_rotation_camera, long_half_axis_capped)
{
    camera_->attach(truck_.get(), nullptr);
    camera_->ellipse_a_padding = 500.0f;
    camera_->ellipse_b_padding = 500.0f;
    camera_->reset();
    EXPECT_FLOAT_EQ(camera_->half_axis_long, 200.0f);
    EXPECT_FLOAT_EQ(camera_->half_axis_short, 501.0f);
    camera_->ellipse_a_max = 20.0f;
    camera_->update(frame);
    EXPECT_FLOAT_EQ(camera_->half_axis_long, 20.0f);
    EXPECT_NEAR(camera_->world_position.z, 20.0f, 1e-3f);
}

// Up a 10 degree slope the frame pitches at (2 - 10/90) x 45 degrees a
// second: 8.5 in 0.1 s, then (2 - 1.5/90) x 45 / 60 = 1.4875 in the next
// frame, after which the 0.0125 left is inside the 0.1 degree dead zone.
TEST_F(free_rotation_camera, pitch_follows_the_slope_at_its_rate)
{
    camera_->pitch_follow_speed = 45.0f;
    camera_->attach(truck_.get(), nullptr);
    camera_->reset();
    truck_->placement.orientation = quat_from_axis_angle({1.0f, 0.0f, 0.0f}, 10.0f * camera_radians_per_degree);
    camera_->update(0.1f);
    EXPECT_NEAR(camera_->pitch_state, (2.0f - 10.0f / 90.0f) * 45.0f * 0.1f, 1e-3f);
    run(0.5f);
    EXPECT_NEAR(camera_->pitch_state, 9.9875f, 1e-3f);
}

}  // namespace
}  // namespace zarel
