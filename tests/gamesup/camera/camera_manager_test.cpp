// The camera base (projection angles, anchors, shakes, hand shake) and the
// camera manager's switches: delays, blends, refusals, fall-backs and the
// controller's notifications.
#include <gtest/gtest.h>

#include <cmath>

#include "gamesup/camera/camera_manager.h"
#include "gamesup/camera/core_camera.h"
#include "support/owned_unit.h"
#include "support/temp_folder.h"
#include "system/log.h"
#include "gamesup/world/world_fixture.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

// A camera whose usability and resets a test controls and counts.
class switch_camera_u : public core_camera_u {
    ZL_UNIT_CLASS(switch_camera_u, core_camera_u)

    bool is_usable() const override { return usable; }
    void reset() override { ++resets; }
    void update(float dt) override { updated += dt; }

    bool usable = true;
    int resets = 0;
    float updated = 0.0f;
};

}  // namespace

ZL_UNIT_ATTRIBUTES(switch_camera_u, "switch_camera")

namespace {

class camera_manager_death : public test::world_fixture {};
class core_camera : public test::world_fixture {};

TEST_F(core_camera, viewports_keep_the_four_to_three_angles)
{
    owner_ptr_t<core_camera_u> camera = test::make_owned<core_camera_u>();
    struct case_t {
        uint32_t width, height;
        float horizontal, vertical;
    };
    for (const case_t& c : {case_t{1920, 1080, 75.18f, 46.83f}, case_t{1280, 1024, 60.0f, 49.58f},
                            case_t{640, 480, 60.0f, 46.83f}}) {
        camera->set_viewport(c.width, c.height);
        EXPECT_NEAR(camera->horizontal_fov, c.horizontal, 0.01f) << c.width << "x" << c.height;
        EXPECT_NEAR(camera->vertical_fov, c.vertical, 0.01f) << c.width << "x" << c.height;
        EXPECT_FLOAT_EQ(camera->aspect, float(c.width) / float(c.height));
    }
    // A zero-sized view keeps the last angles instead of dividing by zero.
    camera->set_viewport(800, 0);
    EXPECT_NEAR(camera->horizontal_fov, 60.0f, 0.01f);
}

TEST_F(core_camera, move_by_keeps_the_offset_within_half_a_metre)
{
    owner_ptr_t<core_camera_u> camera = test::make_owned<core_camera_u>();
    camera->move_by({1000.7f, 0.0f, -2.4f});
    EXPECT_EQ(camera->anchor[0], 256256);
    EXPECT_NEAR(camera->position_offset.x, -0.3f, 1e-3f);
    EXPECT_EQ(camera->anchor[2], -512);
    EXPECT_NEAR(camera->position_offset.z, -0.4f, 1e-4f);
    EXPECT_NEAR(camera->world_position.x, 1000.7f, 1e-3f);
    camera->view_offset = camera->position_offset;
    EXPECT_NEAR(camera->get_placement().position.x, 1000.7f, 1e-3f);
}

TEST_F(core_camera, shakes_scale_from_the_intensity_and_end_on_their_last_key)
{
    owner_ptr_t<core_camera_u> camera = test::make_owned<core_camera_u>();
    // Without keys nothing starts.
    camera->start_shake(1.0f);
    EXPECT_FALSE(camera->shake_running);

    camera->shake_anim.set_count(3);
    camera->shake_anim[0] = {0.0f, 0.0f, 0.0f};
    camera->shake_anim[1] = {1.0f, 0.0f, 0.0f};
    camera->shake_anim[2] = {0.0f, 2.0f, 0.0f};
    camera->shake_anim_step = 0.5f;
    camera->start_shake(2.0f);
    EXPECT_FLOAT_EQ(camera->shake_scale, camera->shake_anim_scale_max);
    // A second shake while one runs changes nothing.
    camera->start_shake(0.0f);
    EXPECT_FLOAT_EQ(camera->shake_scale, 1.0f);
    camera->update_shake(0.25f);
    EXPECT_NEAR(camera->shake_offset.x, 0.5f, 1e-6f);
    camera->update_shake(0.5f);
    EXPECT_NEAR(camera->shake_offset.x, 0.5f, 1e-6f);
    EXPECT_NEAR(camera->shake_offset.y, 1.0f, 1e-6f);
    camera->update_shake(0.5f);
    EXPECT_FALSE(camera->shake_running);
    EXPECT_NEAR(camera->shake_offset.y, 1.0f, 1e-6f);

    // Intensity 0 takes the smaller scale; a step of 0 ends at once, as
    // does a single key.
    camera->shake_anim_step = 0.0f;
    camera->start_shake(0.0f);
    EXPECT_FLOAT_EQ(camera->shake_scale, 0.1f);
    camera->update_shake(0.01f);
    EXPECT_FALSE(camera->shake_running);
    camera->shake_anim.set_count(1);
    camera->shake_anim_step = 1.0f;
    camera->start_shake(0.5f);
    camera->update_shake(0.01f);
    EXPECT_FALSE(camera->shake_running);
}

TEST_F(core_camera, hand_shake_at_one_second)
{
    owner_ptr_t<core_camera_u> camera = test::make_owned<core_camera_u>();
    // No limit, no sway.
    camera->update_hand_shake(1.0f);
    EXPECT_FLOAT_EQ(camera->hand_shake_time, 0.0f);

    camera->hand_shake_limit = {2.0f, 0.0f, 0.0f};
    camera->update_hand_shake(1.0f);
    const double t = 1.0;
    const double a = std::sin(0.3 * t) * 0.4 * std::sin(0.8 * t) * std::sin(0.5 * t) + 0.6 + 0.025 * std::sin(17 * t);
    const double heading = (0.25 * std::sin(8 * t) + 0.75 * std::sin(0.7 * t)) * a * a * a * 2.0;
    EXPECT_NEAR(quat_to_euler_degrees(camera->orientation).x, heading, 1e-3);
}

TEST_F(core_camera, a_sphere_behind_the_camera_is_not_visible)
{
    owner_ptr_t<core_camera_u> camera = test::make_owned<core_camera_u>();
    camera->set_viewport(640, 480);
    EXPECT_TRUE(camera->is_sphere_visible({{0.0f, 0.0f, -50.0f}, 1.0f}));
    EXPECT_FALSE(camera->is_sphere_visible({{0.0f, 0.0f, 50.0f}, 1.0f}));
    // Far beyond the far plane still counts: traffic asks about any range.
    EXPECT_TRUE(camera->is_sphere_visible({{0.0f, 0.0f, -5000.0f}, 1.0f}));
}

class camera_manager_test : public test::world_fixture {
protected:
    void SetUp() override
    {
        world_fixture::SetUp();
        manager_ = test::make_owned<camera_manager_u>();
        for (owner_ptr_t<switch_camera_u>& camera : cameras_)
            camera = test::make_owned<switch_camera_u>();
        for (uint32_t mode : {1u, 2u, 3u})
            manager_->set_camera(mode, cameras_[mode].get());
    }

    switch_camera_u& camera(uint32_t mode) { return *cameras_[mode].get(); }

    owner_ptr_t<camera_manager_u> manager_;
    owner_ptr_t<switch_camera_u> cameras_[4];
    test::recording_handler_t log_;
};

TEST_F(camera_manager_test, a_delayed_switch_waits_then_blends)
{
    manager_->start_transition(2, nullptr, nullptr, 0.5f, 0.0f);
    // Without a current camera the first switch is at once.
    EXPECT_EQ(manager_->current_mode, 2u);
    EXPECT_EQ(camera(2).resets, 1);
    const uint32_t request = manager_->start_transition(1, nullptr, nullptr, 0.5f, 1.0f);
    EXPECT_EQ(request, 2u);
    EXPECT_EQ(manager_->blend_state, camera_manager_u::blend_delaying);
    manager_->update(0.25f);
    EXPECT_EQ(manager_->current_mode, 2u);
    EXPECT_NEAR(manager_->blend_factor, 0.5f, 1e-6f);
    manager_->update(0.25f);
    EXPECT_EQ(manager_->current_mode, 1u);
    EXPECT_EQ(manager_->current_request, 2u);
    EXPECT_EQ(manager_->blend_state, camera_manager_u::blend_running);
    EXPECT_FLOAT_EQ(manager_->blend_factor, 0.0f);
    manager_->update(0.5f);
    EXPECT_NEAR(manager_->blend_factor, 0.5f, 1e-6f);
    manager_->update(0.75f);
    EXPECT_FLOAT_EQ(manager_->blend_factor, 1.0f);
    EXPECT_EQ(manager_->blend_state, camera_manager_u::blend_done);
    EXPECT_FLOAT_EQ(camera(1).updated, 1.25f);
}

TEST_F(camera_manager_test, refusals_and_fall_backs)
{
    manager_->switch_now(1);
    // A camera that refuses leaves the old one and keeps the request.
    camera(3).usable = false;
    manager_->start_transition(3, nullptr, nullptr, 0.0f, 0.0f);
    EXPECT_EQ(manager_->current_mode, 1u);
    EXPECT_EQ(manager_->pending_mode, 3u);

    // The active camera turning unusable: the pending one when it may be
    // used, else the interior camera, at once.
    camera(1).usable = false;
    manager_->update(0.1f);
    EXPECT_EQ(manager_->current_mode, 2u);
    EXPECT_EQ(manager_->blend_state, camera_manager_u::blend_done);
    camera(2).usable = false;
    camera(3).usable = true;
    manager_->start_transition(3, nullptr, nullptr, 5.0f, 0.0f);
    manager_->update(0.1f);
    EXPECT_EQ(manager_->current_mode, 3u);

    // An empty slot abandons the switch like a refusal.
    manager_->switch_now(4);
    EXPECT_EQ(manager_->current_mode, 3u);
}

TEST_F(camera_manager_test, unknown_and_empty_modes)
{
    manager_->switch_now(1);
    manager_->switch_now(13);
    EXPECT_TRUE(log_.has("Unknown camera mode 13", LOG_ERROR));
    EXPECT_EQ(manager_->current_mode, 1u);
    EXPECT_EQ(manager_->pending_mode, camera_manager_u::no_mode);
    // Mode 12 is logged and leaves no camera.
    manager_->switch_now(12);
    EXPECT_TRUE(log_.has("Unknown camera mode 12", LOG_ERROR));
    EXPECT_EQ(manager_->current_mode, 12u);
    EXPECT_EQ(manager_->current_camera(), nullptr);
    manager_->update(0.1f);
}

TEST_F(camera_manager_test, input_setup_reaches_the_next_camera)
{
    manager_->set_input_setup(2, 1, nullptr, 3, 4);
    manager_->switch_now(1);
    // Only vehicle cameras take the set-up at a switch; a plain camera keeps
    // its own.
    EXPECT_EQ(camera(1).control_mode, 0);
    EXPECT_EQ(manager_->input_look_leftright_axis, 4);
}

TEST_F(camera_manager_death, a_slot_past_the_table_is_fatal)
{
    owner_ptr_t<camera_manager_u> manager = test::make_owned<camera_manager_u>();
    EXPECT_DEATH(manager->set_camera(12, nullptr), "Index outside array boundaries\\.");
}

}  // namespace
}  // namespace zarel
