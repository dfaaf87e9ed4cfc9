// The mirror widgets on a device that writes down what they ask of it: they
// draw the chosen mirror camera's picture into their own rectangle with their
// own perspective, and outside a drive they leave the device alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../unit_file_fixture.h"
#include "game/actors/game_actor.h"
#include "game/game_variables.h"
#include "game/management/game_ctrl.h"
#include "game/management/scene_packets.h"
#include "game/screens/widgets/ui_pip.h"
#include "gamesup/camera/core_camera.h"
#include "gamesup/camera/mirror_camera.h"
#include "render/render_view.h"
#include "sound/sound_system.h"
#include "support/render_call_recorder.h"
#include "system/frame_clock.h"
#include "system/process.h"
#include "zlcore/math/mat4_ops.h"
#include "zlcore/units/unit_clone_destroy.h"

namespace zarel {
namespace {

// An actor that only holds its mirror cameras.
class mirror_actor_u : public game_actor_u {
    // The custom form of the class macro goes with the two overrides below: this class supplies
    // its own attribute teardown and its own clone.
    ZL_UNIT_CLASS_CUSTOM(mirror_actor_u, game_actor_u)
    void destroy_attributes() override
    {
        // The class's own attributes go first, through its descriptor, and the base class then
        // destroys the rest. Leaving out the base call would skip the game actor's share, the
        // mirror cameras included.
        destroy_unit_table(&descriptor, this);
        game_actor_u::destroy_attributes();
    }
    unit_base_t* clone() const override { return clone_unit_of_class(&descriptor, this); }
    void update(float) override {}
};

}  // namespace

ZL_UNIT_ATTRIBUTES(mirror_actor_u, "test_mirror_actor")

namespace {

// What the world drawing was handed.
struct pip_world_seen_t {
    int draws = 0;
    float aspect = 0.0f;
    uint8_t mirrored = 0;
    vec3_t eye{0.0f, 0.0f, 0.0f};
};
// A global, because record_pip_world is installed as a plain function pointer and has no object to
// write to. It outlives a single test, so SetUp clears it, and tests that draw several times clear
// it between passes.
pip_world_seen_t pip_world_seen;

// Stands in for the widget's draw_world callback and copies out the values it needs during the
// call. The eye comes from the draw context and the aspect and mirrored flag from the render view,
// so both arguments are checked. It makes no device calls, which leaves the recorded list to the
// widget itself.
void record_pip_world(core_ctrl_u&, render_view_t& view, r_draw_context_t& context)
{
    ++pip_world_seen.draws;
    pip_world_seen.aspect = view.aspect;
    pip_world_seen.mirrored = view.view.mirrored;
    pip_world_seen.eye = context.camera_position;
}

class ui_pip_test : public test::unit_file_fixture {
protected:
    ui_pip_test()
        : unit_file_fixture({&game_ctrl_u::descriptor, &mirror_actor_u::descriptor, &mirror_camera_u::descriptor,
                             &core_camera_u::descriptor, &ui_pip_base_u::descriptor, &ui_pip_u::descriptor})
    {
    }
    void SetUp() override
    {
        // The sound classes and variables are set up before the base fixture, and TearDown drops
        // the variables after it. In this fixture the register functions take 1 on the way in and
        // 2 on the way out.
        sound_add_default_unit_classes();
        sound_register_cvars(1);
        unit_file_fixture::SetUp();
        frame_clock_init();
        reset_process_list();
        register_core_game_cvars(1);
        register_game_cvars(1);
        ASSERT_TRUE(create_global_packets());
        drive_.move_assign(create_default_unit<game_ctrl_u>());
        ASSERT_TRUE(drive_);
        pip_.move_assign(create_default_unit<ui_pip_u>());
        ASSERT_TRUE(pip_);
        pip_world_seen = {};
        // A projection unlike the mirror's perspective one, so the aspect test can recognise it
        // when the widget puts it back.
        device_.window_matrix = make_ortho_projection(-1.0f, 1.0f, 512.0f, 384.0f);
        frame_.controller = drive_.get();
        frame_.device = &device_;
        frame_.ui_width = 1024.0f;
        frame_.ui_height = 768.0f;
        // Left, right, top and bottom. The viewport is 1024 by 768, the same as the UI size, so UI
        // units map one to one to pixels and are just moved up by 100.
        frame_.ui_viewport = {0.0f, 1024.0f, 868.0f, 100.0f};
        frame_.viewport_bottom = 100.0f;
        frame_.frame_time = 0.02f;
    }
    void TearDown() override
    {
        // The widget and the drive are let go first, then the deferred destruction is run, and
        // only then do the packets and variables they were created with go away.
        pip_.reset();
        drive_.reset();
        run_deferred_unit_destruction();
        destroy_global_packets();
        register_game_cvars(2);
        register_core_game_cvars(2);
        reset_process_list();
        frame_clock_release();
        unit_file_fixture::TearDown();
        sound_register_cvars(2);
    }
    // The drive's player with two mirror cameras, the left one at x -1 and
    // the right one at x 1.
    mirror_actor_u& give_player()
    {
        owner_ptr_t<mirror_actor_u> made;
        made.move_assign(create_default_unit<mirror_actor_u>());
        // The reference is taken before release() below, which gives up ownership without
        // destroying the actor, so it stays good for the caller.
        mirror_actor_u& actor = *made.get();
        drive_->actor.assign(made.release());
        for (uint32_t i = 0; i < 2; ++i) {
            actor.mirrors[i].move_assign(create_default_unit<mirror_camera_u>());
            // The opposite x positions let a test tell from the recorded eye which camera was
            // drawn.
            actor.mirrors[i]->move_by({i == 0 ? -1.0f : 1.0f, 0.0f, 0.0f});
        }
        return actor;
    }

    owner_ptr_t<game_ctrl_u> drive_;
    owner_ptr_t<ui_pip_u> pip_;
    test::render_call_recorder_t device_;
    pip_frame_t frame_;
};

TEST_F(ui_pip_test, a_new_mirror_sees_55_degrees_300_metres_far_mirrored_through_the_drives_mirror_drawing)
{
    EXPECT_EQ(pip_->fov, 55.0f);
    EXPECT_EQ(pip_->near_plane, 0.1f);
    EXPECT_EQ(pip_->far_plane, 300.0f);
    EXPECT_TRUE(pip_->mirrored);
    EXPECT_EQ(pip_->draw_world, &draw_mirror_world);
    EXPECT_FALSE(pip_->left_mirror);
}

TEST_F(ui_pip_test, without_a_player_actor_or_a_controller_nothing_is_drawn_and_the_device_is_untouched)
{
    // With the recorder installed, zero draws shows that the world callback was not reached. The
    // first call has a controller without an actor, the second has no controller at all.
    pip_->draw_world = &record_pip_world;
    pip_->draw_mirror(frame_);
    frame_.controller = nullptr;
    pip_->draw_mirror(frame_);
    EXPECT_EQ(device_.calls, std::vector<std::string>{});
    EXPECT_EQ(pip_world_seen.draws, 0);
    EXPECT_FALSE(pip_->camera);
}

TEST_F(ui_pip_test, the_left_mirror_shows_camera_0_and_the_right_one_camera_1)
{
    mirror_actor_u& actor = give_player();
    pip_->draw_world = &record_pip_world;
    for (const bool left : {true, false}) {
        SCOPED_TRACE(left ? "left" : "right");
        pip_world_seen = {};
        pip_->left_mirror = left;
        pip_->draw_mirror(frame_);
        EXPECT_EQ(pip_->camera.get(), actor.mirrors[left ? 0 : 1].get());
        EXPECT_EQ(pip_world_seen.draws, 1);
        EXPECT_EQ(pip_world_seen.eye.x, left ? -1.0f : 1.0f);
    }
    // A mirror camera that is gone leaves the widget without a camera.
    actor.mirrors[1].reset();
    // The loop's last pass left left_mirror false, so the camera removed above is the one this
    // draw would pick. The widget must also drop the camera it held from that pass.
    pip_world_seen = {};
    pip_->draw_mirror(frame_);
    EXPECT_FALSE(pip_->camera);
    EXPECT_EQ(pip_world_seen.draws, 0);
}

TEST_F(ui_pip_test, a_view_twice_as_wide_as_high_draws_at_aspect_2_and_gives_the_device_back)
{
    give_player();
    pip_->draw_world = &record_pip_world;
    // Left 100, right 500, top 300 and bottom 100 give 400 by 200, hence aspect 2. With the
    // viewport's bottom of 100 added, the picture's top is 400 and its bottom 200.
    pip_->set_coords_and_area({100.0f, 500.0f, 300.0f, 100.0f});
    pip_->draw_mirror(frame_);
    EXPECT_EQ(pip_world_seen.draws, 1);
    EXPECT_EQ(pip_world_seen.aspect, 2.0f);
    EXPECT_EQ(pip_world_seen.mirrored, 1);
    // Only depth and stencil are cleared: the screen under the picture stays.
    EXPECT_EQ(device_.calls, (std::vector<std::string>{"view", "projection", "clear ds", "view", "view", "projection"}));
    ASSERT_EQ(device_.views.size(), 3u);
    const r_view_t& picture = device_.views[0];
    EXPECT_EQ(picture.left, 100.0f);
    EXPECT_EQ(picture.right, 500.0f);
    EXPECT_EQ(picture.top, 400.0f);
    EXPECT_EQ(picture.bottom, 200.0f);
    EXPECT_EQ(picture.mirrored, 1);
    ASSERT_EQ(device_.projections.size(), 2u);
    // Compared exactly: the widget's default planes and field of view with the aspect taken from
    // its area.
    EXPECT_EQ(device_.projections[0], make_perspective_projection_fov(0.1f, 300.0f, 55.0f, 2.0f));
    const r_view_t& restored = device_.views[2];
    EXPECT_EQ(restored.left, 0.0f);
    EXPECT_EQ(restored.right, 1024.0f);
    EXPECT_EQ(restored.top, 868.0f);
    EXPECT_EQ(restored.bottom, 100.0f);
    EXPECT_EQ(restored.mirrored, 0);
    EXPECT_EQ(device_.projections[1], device_.window_matrix);
}

TEST_F(ui_pip_test, a_hidden_or_flat_view_draws_nothing)
{
    give_player();
    pip_->draw_world = &record_pip_world;
    // Left equals right, so the width is zero and no aspect could be formed.
    pip_->set_coords_and_area({100.0f, 100.0f, 300.0f, 100.0f});
    pip_->draw_mirror(frame_);
    // The area has a size again, so the hidden flag alone must stop the second draw.
    pip_->set_coords_and_area({100.0f, 500.0f, 300.0f, 100.0f});
    pip_->set_visible(false);
    pip_->draw_mirror(frame_);
    EXPECT_EQ(device_.calls, std::vector<std::string>{});
    EXPECT_EQ(pip_world_seen.draws, 0);
}

}  // namespace
}  // namespace zarel
