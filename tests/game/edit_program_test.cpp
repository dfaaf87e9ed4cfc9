// The program as `trovik -edit` starts it, with the offscreen video driver
// and its home in a temporary folder, its main loop stepped here: the
// editor's frame runs over the sample world with no map loaded, and "quit"
// lets the temporary folder go with the editor.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/game_proc.h"
#include "game/management/edit_ctrl.h"
#include "game/management/game_editor.h"
#include "game/rain_effect.h"
#include "game/weather.h"
#include "gamesup/management/editor/edit_camera.h"
#include "gamesup/management/fixed_point.h"
#include "gamesup/management/item/node_item.h"
#include "platform/native_window.h"
#include "render/render_device.h"
#include "sound/sound_device.h"
#include "sound/sound_system.h"
#include "support/editor_display.h"
#include "support/frame_reference.h"
#include "support/game_loop_steps.h"
#include "support/game_program.h"
#include "support/sdl_events.h"
#include "system/frame_clock.h"
#include "system/log.h"
#include "system/oswindow.h"
#include "system/process.h"
#include "ufs/fs.h"
#include "ufs/fs_device.h"
#include "ufs/mount_profile.h"
#include "ui/ui_view.h"

namespace zarel {
namespace {

using test::step_until;

edit_ctrl_u* editor_controller(game_proc_t* game)
{
    core_ctrl_u* controller = game ? game->active_controller.get() : nullptr;
    return controller ? dynamic_cast<edit_ctrl_u*>(controller) : nullptr;
}

std::vector<std::string> error_lines(const test::recording_handler_t& log)
{
    std::vector<std::string> lines;
    for (const auto& [text, level] : log.messages)
        if (level == LOG_ERROR)
            lines.push_back(text);
    return lines;
}

class edit_program : public testing::Test {
protected:
    void TearDown() override { program_.stop(); }

    // The program as `trovik -edit` starts it, 60 frames a second, once its
    // editor runs in the top view; null, with the failure reported, when it
    // does not.
    edit_ctrl_u* start_editor()
    {
        frame_clock_set_fixed_step(1.0 / 60.0);
        game_proc_t* game = program_.start({"-edit"});
        EXPECT_NE(game, nullptr);
        const bool started = game && step_until([&] { return editor_controller(game) != nullptr; }, 10);
        EXPECT_TRUE(started);
        edit_ctrl_u* controller = started ? editor_controller(game) : nullptr;
        const bool ready = controller && controller->editor && controller->in_top_camera();
        EXPECT_TRUE(ready);
        return ready ? controller : nullptr;
    }

    test::game_program_t program_;
};

// Started from the command line, no career has chosen a location: the
// editor runs under the default location's weather; 60 frames of the top
// view, one in which the clock stands still, and "quit" takes the editor and
// its "/temp" away.
TEST_F(edit_program, sixty_editor_frames_then_quit_unmounts_temp)
{
    test::recording_handler_t log;
    frame_clock_set_fixed_step(1.0 / 60.0);
    game_proc_t* game = program_.start({"-edit"});
    ASSERT_NE(game, nullptr);
    ASSERT_TRUE(step_until([&] { return editor_controller(game) != nullptr; }, 10));
    edit_ctrl_u& controller = *editor_controller(game);
    EXPECT_EQ(game->game_mode, GAME_MODE_editor);
    EXPECT_EQ(error_lines(log), test::with_editor_start({}));
    ASSERT_TRUE(controller.weather);
    EXPECT_TRUE(controller.weather->flow);
    ASSERT_TRUE(controller.editor);
    EXPECT_TRUE(controller.editor->editor_data);
    EXPECT_TRUE(controller.in_top_camera());
    // The editor's windows: the HUD and the pins shown, the help hidden.
    ASSERT_TRUE(controller.editor->hud_window);
    ASSERT_TRUE(controller.editor->pins_window);
    ASSERT_TRUE(controller.editor->help_window);
    EXPECT_TRUE(controller.editor->hud_window->is_visible());
    EXPECT_FALSE(controller.editor->help_window->is_visible());
    EXPECT_NE(controller.editor->hud_handler(), nullptr);
    EXPECT_EQ(controller.editor->mode, uint32_t(EM_none));
    EXPECT_EQ(controller.editor->creation_kind, uint32_t(KIT_road));
    EXPECT_FLOAT_EQ(controller.editor->nudge_step(), 0.1f);
    EXPECT_EQ(controller.editor->background_vertices.size(), 289u);
    EXPECT_TRUE(controller.editor->start_model);
    EXPECT_EQ(controller.segment_limit, 8192u);
    ASSERT_TRUE(controller.hud);
    for (int32_t view : {400, 10, 900})
        EXPECT_FALSE(controller.hud->is_view_visible(view)) << view;
    EXPECT_TRUE(game->device_slots()[fs_temp_slot]);

    for (int frame = 0; frame < 60; ++frame)
        ASSERT_NE(scheduler_tick(), 0u) << frame;
    EXPECT_EQ(editor_controller(game), &controller);
    EXPECT_EQ(error_lines(log), test::with_editor_start({}));

    // A frame of no game time while the camera moves: the listener stays
    // still rather than going infinitely fast.
    game->time_scale = 0.0f;
    edit_camera_u* camera = controller.current_camera();
    ASSERT_NE(camera, nullptr);
    camera->set_position(camera->world_position + vec3_t{40.0f, 0.0f, 0.0f});
    ASSERT_NE(scheduler_tick(), 0u);
    const vec3_t velocity = sound_listener().velocity;
    EXPECT_TRUE(std::isfinite(velocity.x) && std::isfinite(velocity.y) && std::isfinite(velocity.z));
    EXPECT_EQ(velocity.x, 0.0f);
    game->time_scale = 1.0f;

    log.messages.clear();
    post_command(command_queue_game, "quit");
    EXPECT_FALSE(step_until([] { return false; }, 200));
    EXPECT_TRUE(log.has("[ufs] Temporary directory released.", LOG_TRACE));
    EXPECT_EQ(error_lines(log), std::vector<std::string>{});
}

// Under the default location's weather, its rain falls around the
// free camera and never in the top view.
TEST_F(edit_program, rain_shows_only_in_the_free_camera)
{
    frame_clock_set_fixed_step(1.0 / 60.0);
    game_proc_t* game = program_.start({"-edit"});
    ASSERT_NE(game, nullptr);
    ASSERT_TRUE(step_until([&] { return editor_controller(game) != nullptr; }, 10));
    ASSERT_TRUE(step_until(
        [&] {
            const edit_ctrl_u* started = editor_controller(game);
            return started && started->weather && started->weather->flow;
        },
        10));
    edit_ctrl_u& controller = *editor_controller(game);
    ASSERT_TRUE(controller.weather);
    ASSERT_TRUE(controller.weather->flow);
    controller.weather->seed(1);
    weather_set_time(*controller.weather.get(), "sample.rain", 720, 1.0f, 1.0f);
    ASSERT_GT(controller.weather->get_rain_intensity(), 0.0f);
    rain_effect_t* rain = controller.weather->rain_effect.get();
    ASSERT_NE(rain, nullptr);

    const vec3_t untouched{-1234.0f, 56.0f, 789.0f};
    rain->last_viewer = untouched;
    for (int frame = 0; frame < 3; ++frame)
        ASSERT_NE(scheduler_tick(), 0u);
    EXPECT_TRUE(controller.in_top_camera());
    EXPECT_EQ(rain->last_viewer.x, untouched.x);
    EXPECT_EQ(rain->last_viewer.z, untouched.z);

    controller.editor->switch_camera(ECK_free);
    ASSERT_FALSE(controller.in_top_camera());
    ASSERT_NE(scheduler_tick(), 0u);
    const vec3_t eye = controller.current_camera()->world_position;
    EXPECT_NEAR(rain->last_viewer.x, eye.x, 0.01f);
    EXPECT_NEAR(rain->last_viewer.z, eye.z, 0.01f);
}

// The last frame a capture request read back.
std::vector<uint8_t> edit_captured;
uint32_t edit_captured_width = 0;
void keep_edit_frame(const capture_image_t& image)
{
    edit_captured.assign(image.pixels, image.pixels + size_t(image.width) * image.height * 3);
    edit_captured_width = image.width;
}

// A map maker's first road: two clicks in New Item draw it and the chain
// goes on from its end, a click in Item Properties opens its dialog (on the
// back end the run has), and the top view shows the road built under the
// HUD with the mode, kind and grid chosen.
TEST_F(edit_program, a_road_drawn_with_two_clicks)
{
    test::recording_handler_t log;
    edit_ctrl_u* started = start_editor();
    ASSERT_NE(started, nullptr);
    edit_ctrl_u& controller = *started;
    core_editor_u& editor = *controller.editor.get();
    // The weather picks its profile and state at random: the frame needs
    // the same ones.
    ASSERT_TRUE(controller.weather);
    weather_u& weather = *controller.weather.get();
    string_dyn_t first_profile;
    ASSERT_STRNE(weather_flow_profile_name(weather, 0, first_profile), "");
    weather.seed(1);
    weather_set_time(weather, first_profile.c_str(), 720, 1.0f, 1.0f);
    weather_update(weather, 0.0f, 1.0f);

    editor.set_mode(EM_new_item);
    editor.set_creation_kind(KIT_road);
    const auto click = [&](float x, float z, node_item_u* over) {
        editor.cursor_position[0] = metres_to_fixed(x);
        editor.cursor_position[1] = 0;
        editor.cursor_position[2] = metres_to_fixed(z);
        editor.hover_node.assign(over);
        editor.on_button_down(1, 0);
        editor.on_button_up(1);
    };
    click(-20.0f, 0.0f, nullptr);
    click(20.0f, 10.0f, nullptr);
    ASSERT_EQ(controller.items.count(), 1u);
    kdop_item_u* road = controller.items.at(0);
    EXPECT_EQ(road->get_type(), KIT_road);
    ASSERT_NE(editor.chain_node.get(), nullptr);
    EXPECT_EQ(editor.chain_node->backward_item.get(), road);

    // Properties: the chain's loose end goes with the mode change.
    editor.set_mode(EM_item_properties);
    EXPECT_EQ(editor.chain_node.get(), nullptr);
    node_item_u* start = road->get_node(0);
    ASSERT_NE(start, nullptr);
    click(-20.0f, 0.0f, start);
    EXPECT_TRUE(editor.is_selected(start));

    for (int frame = 0; frame < 30; ++frame)
        ASSERT_NE(scheduler_tick(), 0u);
    edit_captured.clear();
    ASSERT_TRUE(add_capture_request(keep_edit_frame));
    ASSERT_NE(scheduler_tick(), 0u);
    ASSERT_GT(edit_captured_width, 0u);
    const uint32_t height = uint32_t(edit_captured.size() / 3 / edit_captured_width);
    test::expect_frame_matches_reference("edit_first_road", edit_captured, edit_captured_width, height, {}, "game");
    EXPECT_EQ(error_lines(log), test::with_editor_start({}));
}

// The buttons as a map maker presses them, through the input system and the
// HUD's view area: the right one splits the road under the pointer, the
// middle one pans the top view and splits nothing.
TEST_F(edit_program, the_right_button_splits_and_the_middle_one_pans)
{
    edit_ctrl_u* started = start_editor();
    ASSERT_NE(started, nullptr);
    edit_ctrl_u& controller = *started;
    core_editor_u& editor = *controller.editor.get();
    const int32_t a_at[3] = {metres_to_fixed(-20.0f), 0, 0};
    const int32_t b_at[3] = {metres_to_fixed(20.0f), 0, 0};
    node_item_u* a = controller.append_node(a_at);
    node_item_u* b = controller.append_node(b_at);
    ASSERT_TRUE(a && b);
    a->direction = b->direction = {1.0f, 0.0f, 0.0f};
    ASSERT_EQ(editor.create_item(a, b, KIT_road), 0);

    const uint32_t window = platform_window_id(render_window()->handle);
    // A press comes with the pointer over the road's first node.
    const auto set_button = [&](uint8_t button, bool down) {
        if (down)
            editor.hover_node.assign(a);
        test::push_sdl_button(window, down, button);
        ASSERT_NE(scheduler_tick(), 0u);
        ASSERT_NE(scheduler_tick(), 0u);
    };
    set_button(SDL_BUTTON_MIDDLE, true);
    EXPECT_TRUE(editor.panning);
    set_button(SDL_BUTTON_MIDDLE, false);
    EXPECT_FALSE(editor.panning);
    EXPECT_EQ(controller.items.count(), 1u);

    set_button(SDL_BUTTON_RIGHT, true);
    EXPECT_FALSE(editor.panning);
    set_button(SDL_BUTTON_RIGHT, false);
    EXPECT_EQ(controller.items.count(), 2u);
}

}  // namespace
}  // namespace zarel
