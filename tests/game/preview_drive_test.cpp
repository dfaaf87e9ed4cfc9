// The program as `trovik -preview sample` starts it (with the camera and
// detail settings a test names, or the game's own), with the offscreen video
// driver and its home in a temporary folder, its main loop stepped here: the
// preview drive loads the sample map with the sample truck and its box
// trailer, warms up, and then drives on the player's keys along the start
// road until "quit" winds every process down.
#include <SDL.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "game/actors/game_actor.h"
#include "game/actors/visual_interior.h"
#include "game/application_callbacks.h"
#include "game/game_proc.h"
#include "game/loading_screen.h"
#include "game/management/edit_ctrl.h"
#include "game/management/game_ctrl.h"
#include "game/management/menu_ctrl.h"
#include "game/management/scene_packets.h"
#include "game/rain_effect.h"
#include "game/rain_texture.h"
#include "game/weather.h"
#include "gamesup/camera/camera_manager.h"
#include "gamesup/physics/physics_scene.h"
#include "gamesup/segment/segment.h"
#include "gamesup/segment/segment_cache.h"
#include "gamesup/vehicle/core_interior.h"
#include "model/model_inst.h"
#include "gamesup/vehicle/physics_vehicle.h"
#include "gamesup/vehicle/vehicle_accessories.h"
#include "platform/native_window.h"
#include "render/mirror_targets.h"
#include "render/render_device.h"
#include "ui/ui_view.h"
#include "render/render_target.h"
#include "render/texture_object.h"
#include "system/resource_item.h"
#include "support/frame_reference.h"
#include "support/editor_display.h"
#include "support/game_loop_steps.h"
#include "support/game_program.h"
#include "ufs/fs.h"
#include "support/sdl_events.h"
#include "support/temp_folder.h"
#include "system/application.h"
#include "system/console.h"
#include "system/cvar.h"
#include "system/frame_clock.h"
#include "system/log.h"
#include "system/oswindow.h"
#include "system/process.h"

namespace zarel {
namespace {

using test::drive;
using test::game_seconds;
using test::step_until;

// The last frame a capture request read back.
std::vector<uint8_t> captured;
uint32_t captured_width = 0;
void keep_frame(const capture_image_t& image)
{
    captured.assign(image.pixels, image.pixels + size_t(image.width) * image.height * 3);
    captured_width = image.width;
}

class preview_drive : public testing::Test {
protected:
    game_proc_t* start(std::initializer_list<const char*> options) { return program_.start(options); }
    void stop() { program_.stop(); }

    // The drive and its checks; the death test runs it in its child.
    void drive_the_sample_truck();
    void drive_from_the_cab();
    void look_ahead_at_noon_and_in_the_night_rain();

    // The pool's segments, those ready, and the segment cache's entries and
    // queued and pending items.
    static std::array<uint32_t, 4> segment_building_state(game_ctrl_u& controller)
    {
        std::array<uint32_t, 4> state{};
        for (segment_t* segment = controller.segment_pool.first(); segment;
             segment = segment_pool_list_t::next_of(segment))
            state[0] += (segment->flags & SEGF_ready) ? 0x10000 : 1;
        if (const segment_cache_u* cache = controller.segment_cache.get())
            state = {state[0], cache->entry_count(), cache->queued_count(), cache->pending_count()};
        return state;
    }

    // Frames run until the pool's ready segments and the segment cache's
    // work have stayed the same for a few frames running; false when they
    // never do within 400 frames.
    bool segment_builds_settle(game_ctrl_u& controller)
    {
        std::array<uint32_t, 4> building{};
        int unchanged_frames = 0;
        return step_until([&] {
            const std::array<uint32_t, 4> now = segment_building_state(controller);
            unchanged_frames = now == building ? unchanged_frames + 1 : 0;
            building = now;
            return unchanged_frames >= 5;
        }, 400);
    }

    // The weather draws its profile and its weathers from a generator seeded
    // with the clock; the frames are taken in the clear day's, drawn the same
    // in every run.
    static void clear_weather(game_ctrl_u& controller)
    {
        ASSERT_TRUE(controller.weather);
        controller.weather->seed(1);
        weather_set_time(*controller.weather.get(), "sample.clear", 660, 1.0f, 1.0f);
        ASSERT_TRUE(controller.weather->is_day);
    }

    // A profile at a minute of the day, its weathers drawn from a generator
    // seeded the same in every run.
    static void set_weather(game_ctrl_u& controller, const char* profile, uint32_t minute)
    {
        ASSERT_TRUE(controller.weather);
        controller.weather->seed(1);
        weather_set_time(*controller.weather.get(), profile, minute, 1.0f, 1.0f);
    }

    // The frame the next tick draws, rows top first.
    static std::vector<uint8_t> next_frame(uint32_t& height)
    {
        captured.clear();
        EXPECT_TRUE(add_capture_request(keep_frame));
        step_until([] { return false; }, 1);
        height = captured_width ? uint32_t(captured.size() / 3 / captured_width) : 0;
        return captured;
    }

    test::game_program_t program_;
};

// The errors of a start, if any.
std::vector<std::string> error_lines(const test::recording_handler_t& log)
{
    std::vector<std::string> lines;
    for (const auto& [text, level] : log.messages)
        if (level == LOG_ERROR)
            lines.push_back(text);
    return lines;
}

using preview_drive_death = preview_drive;

// The whole drive runs in a child process of its own.
TEST_F(preview_drive_death, drives_the_sample_truck_along_the_start_road_and_quits)
{
    test::expect_drive_in_child([this] { drive_the_sample_truck(); });
}

void preview_drive::drive_the_sample_truck()
{
    test::recording_handler_t log;
    // Every frame is a 20th of a second, however long it takes to draw: the
    // same frames and the same keys at the same frames in every run, so the
    // truck ends at the same place and the frame matches its reference.
    frame_clock_set_fixed_step(0.05);
    // Without the detail grass: llvmpipe under the sanitizers needs about a
    // second of drawing for each frame of it.
    // The frames compare the world; the HUD is shown for its own checks below.
    game_proc_t* game = start({"-preview", "sample", "-env", "g_actor_cam=1", "g_detail_veg=0", "g_hud_visible=0"});
    ASSERT_NE(game, nullptr);
    // The loaded drive, through its 6-second warm-up; the test's frames run
    // 8 times (then 4 times) as fast in game time, so few of them are drawn.
    ASSERT_TRUE(step_until([&] { return drive(game) != nullptr; }, 20));
    game->time_scale = 8.0f;
    game_ctrl_u& controller = *drive(game);
    clear_weather(controller);
    EXPECT_EQ(game->game_mode, 5);
    EXPECT_EQ(game->current_map_path, "/map/sample.mbd");
    ASSERT_TRUE(controller.actor);
    ASSERT_TRUE(controller.actor->truck);
    ASSERT_TRUE(controller.actor->trailer);
    EXPECT_TRUE(controller.actor->trailer->is_attached());
    EXPECT_EQ(game->loading_steps_done, 9u);
    EXPECT_EQ(game->loading_steps_total, 46u);
    EXPECT_TRUE(game_loading_screen_shown());
    // The fill shows the share before the last step: 8 of 46.
    ASSERT_TRUE(game->loading_window);
    const ui::view_u* bar = game->loading_window->find_view_by_id(loading_bar_view, false);
    const ui::view_u* fill = game->loading_window->find_view_by_id(loading_fill_view, false);
    ASSERT_TRUE(bar && fill);
    EXPECT_NEAR(fill->coords_r - fill->coords_l, (bar->coords_r - bar->coords_l) * 8.0f / 46.0f, 1e-3f);
    EXPECT_EQ(log.above_info(), std::vector<std::string>{});
    ASSERT_TRUE(step_until([&] { return !controller.warming; }, 20000));
    EXPECT_FALSE(game_loading_screen_shown());
    // The warm-up hands back the camera asked for on the command line: the
    // camera behind the truck.
    ASSERT_TRUE(controller.camera_manager);
    EXPECT_EQ(controller.camera_manager->current_mode, 1u);
    EXPECT_NE(controller.get_active_camera(), nullptr);
    game->time_scale = 4.0f;

    physics_vehicle_u& truck = *controller.actor->truck.get();
    const placement_t start = truck.get_placement();
    const vec3_t ahead = quat_rotate_vector(start.orientation, {0.0f, 0.0f, -1.0f});
    const uint32_t window = platform_window_id(render_window()->handle);
    test::push_sdl_key(window, true, SDL_SCANCODE_W);
    game_seconds(*game, 4.0f);
    test::push_sdl_key(window, false, SDL_SCANCODE_W);
    test::push_sdl_key(window, true, SDL_SCANCODE_S);
    game_seconds(*game, 2.0f);
    test::push_sdl_key(window, false, SDL_SCANCODE_S);

    const placement_t after = truck.get_placement();
    const vec3_t moved = after.position - start.position;
    const float along = moved.x * ahead.x + moved.z * ahead.z;
    // About 3 m: the engine starts on the first throttle, and the brakes hold
    // the truck down to a standstill.
    EXPECT_GT(along, 2.5f);
    EXPECT_LT(along, 40.0f);
    EXPECT_LT(std::fabs(moved.x * ahead.z - moved.z * ahead.x), 1.5f);
    physics_ray_collision_t road;
    ASSERT_TRUE(controller.physics_scene->query_ray_closest(24, after.position + vec3_t{0.0f, 5.0f, 0.0f},
                                                             {0.0f, -1.0f, 0.0f}, 20.0f, road));
    EXPECT_NEAR(after.position.y, road.position.y, 0.1f);
    std::printf("[preview drive] %.2f m along the road, %.3f m over it\n", along, after.position.y - road.position.y);

    // The frame is read back through the device's capture list: the map is
    // drawn over the cleared window.
    ASSERT_TRUE(add_capture_request(keep_frame));
    step_until([] { return false; }, 1);
    ASSERT_EQ(captured_width, 800u);
    size_t lit = 0;
    for (size_t i = 0; i + 2 < captured.size(); i += 3)
        lit += captured[i] + captured[i + 1] + captured[i + 2] > 30;
    EXPECT_GT(lit, captured.size() / 3 / 4);
    // The camera behind looks down over the trailer at the truck: the
    // trailer's white box fills the frame's middle (without the scene's
    // packets the vehicles' models were drawn nowhere).
    const size_t height = captured.size() / 3 / captured_width;
    uint32_t light_grey = 0, total = 0;
    for (size_t row = height / 2 - 20; row < height / 2 + 20; ++row)
        for (size_t column = captured_width / 2 - 20; column < captured_width / 2 + 20; ++column, ++total) {
            const uint8_t* pixel = &captured[(row * captured_width + column) * 3];
            light_grey += pixel[0] > 160 && pixel[1] > 160 && pixel[2] > 160;
        }
    EXPECT_GT(light_grey, total * 9 / 10);
    // The lower half looks down at the road and the verge: no sky shows
    // there (the road's side strips once drew nothing, and the sky's pale
    // blue ran beside the road with the black clear colour below it).
    uint32_t sky_blue = 0;
    for (size_t row = 0; row < height / 2; ++row)
        for (size_t column = 0; column < captured_width; ++column) {
            const uint8_t* pixel = &captured[(row * captured_width + column) * 3];
            sky_blue += pixel[2] > 190 && pixel[2] > pixel[0] + 50;
        }
    EXPECT_EQ(sky_blue, 0u);
    test::expect_frame_matches_reference("preview_behind", captured, captured_width, uint32_t(height), {}, "game");

    // The game's cab draws with the scene packets and its mirrors into their
    // targets: a few frames from the interior camera log no error, and
    // "g_mirrors" reaches the running drive's cab.
    core_interior_u* cab = controller.actor->interior.get();
    EXPECT_NE(dynamic_cast<visual_interior_u*>(cab), nullptr);
    EXPECT_NE(global_packets(), nullptr);
    EXPECT_EQ(speedometer_mile_factor, 0.625f);
    for (uint32_t i = 0; i < mirror_target_count; ++i)
        EXPECT_NE(mirror_target(i)->framebuffer, nullptr) << i;
    const auto errors = [&] {
        return std::count_if(log.messages.begin(), log.messages.end(),
                             [](const auto& message) { return message.second == LOG_ERROR; });
    };
    const auto errors_before = errors();
    controller.actor->set_camera_mode(2);
    EXPECT_EQ(controller.camera_manager->current_mode, 2u);
    step_until([] { return false; }, 3);
    EXPECT_EQ(errors(), errors_before);
    cvar_t* mirrors = find_cvar("g_mirrors");
    ASSERT_NE(mirrors, nullptr);
    cvar_set_value(mirrors, "0");
    EXPECT_FALSE(cab && cab->mirrors_shown);
    cvar_set_value(mirrors, "1");
    EXPECT_TRUE(cab && cab->mirrors_shown);

    // Standing, "attach" uncouples the trailer; its hook still at the
    // truck's, the coupling hint shows at once. "cheat heal" (with
    // "g_developer" 1) clears the truck's wear.
    game_actor_u& actor = *controller.actor.get();
    ASSERT_TRUE(actor.trailer->is_attached());
    test::push_sdl_key(window, true, SDL_SCANCODE_T);
    step_until([] { return false; }, 2);
    test::push_sdl_key(window, false, SDL_SCANCODE_T);
    step_until([] { return false; }, 1);
    EXPECT_FALSE(actor.trailer->is_attached());
    EXPECT_TRUE(actor.trailer_lost_shown);
    EXPECT_TRUE(actor.hud->attach_hint_shown());
    EXPECT_EQ(actor.hud->fail_reason, FAIL_none);
    vehicle_engine_accessory_u* engine = truck.engine_part();
    ASSERT_NE(engine, nullptr);
    engine->wear = 0.5f;
    cvar_set_value(find_cvar("g_developer"), "1");
    post_command(command_queue_game, "cheat heal");
    step_until([] { return false; }, 2);
    EXPECT_EQ(engine->wear, 0.0f);
    cvar_set_value(find_cvar("g_developer"), "0");

    // The HUD shows over the drive with the coupling hint in its panel. ESC
    // opens the pause menu over the frame's picture and stops the drive;
    // ESC again resumes it, the HUD back and the picture gone.
    game_actor_hud_u& hud = *actor.hud;
    ASSERT_TRUE(hud.hud_window && hud.pause_menu_window && hud.pause_background_window);
    EXPECT_FALSE(hud.is_view_visible(game_actor_hud_u::whole_hud_view)) << "g_hud_visible 0";
    hud.set_hud_visible(true);
    EXPECT_TRUE(hud.hud_window->visible);
    EXPECT_NE(hud.panel_text().find("@@ui_attach_load@@"), std::string::npos);
    const auto press_escape = [&] {
        test::push_sdl_key(window, true, SDL_SCANCODE_ESCAPE);
        step_until([] { return false; }, 2);
        test::push_sdl_key(window, false, SDL_SCANCODE_ESCAPE);
    };
    press_escape();
    EXPECT_TRUE(step_until([&] { return hud.pause_menu_window->visible; }, 200));
    EXPECT_TRUE(hud.pause_background_window->visible);
    EXPECT_FALSE(hud.hud_window->visible);
    EXPECT_GT(game->pause_counts[PAUSE_controller], 0);
    step_until([] { return false; }, 30);
    press_escape();
    EXPECT_TRUE(step_until([&] { return !hud.pause_background_window->visible; }, 200));
    EXPECT_TRUE(hud.hud_window->visible);
    EXPECT_EQ(game->pause_counts[PAUSE_controller], 0);
    EXPECT_FALSE(fs_file_exists(game_actor_hud_u::preview_texture));

    // "exit" asks the editor for the previewed map: the drive goes and the
    // editor takes the map's path.
    post_command(command_queue_game, "exit");
    EXPECT_TRUE(step_until([&] { return game->game_mode == GAME_MODE_editor; }, 10));
    EXPECT_EQ(drive(game), nullptr);
    EXPECT_EQ(game->current_map_path, "/map/sample.mbd");

    // Every sound of the truck went with the drive.
    post_command(command_queue_game, "quit");
    EXPECT_FALSE(step_until([] { return false; }, 50));
    EXPECT_EQ(find_process("game"), nullptr);
    EXPECT_FALSE(log.has("undestroyed sound unit in snd_finish - BUG!", LOG_ERROR));
    EXPECT_FALSE(log.has("No active camera present", LOG_ERROR));
    for (uint32_t i = 0; i < mirror_target_count; ++i)
        EXPECT_EQ(mirror_target(i)->framebuffer, nullptr) << i;
    stop();
    EXPECT_EQ(global_packets(), nullptr);
    frame_clock_set_fixed_step(0.0);
}

// With the game's own settings the drive begins in the cab, at the full
// vegetation detail: the interior camera shows the dashboard with its gauges,
// the mirrors and the windscreen over the road, the gauges follow the truck
// as it drives, and key 1 gives the camera behind, over the detail grass and
// the trees' shadows.
// A suite of its own: at the full detail its frames cost the most, and a
// suite has its own time limit.
using preview_cab_death = preview_drive;

TEST_F(preview_cab_death, begins_in_the_cab_at_the_default_settings)
{
    test::expect_drive_in_child([this] { drive_from_the_cab(); });
}

void preview_drive::drive_from_the_cab()
{
    test::recording_handler_t log;
    frame_clock_set_fixed_step(0.05);
    game_proc_t* game = start({"-preview", "sample", "-env", "g_hud_visible=0"});
    ASSERT_NE(game, nullptr);
    ASSERT_TRUE(step_until([&] { return drive(game) != nullptr; }, 20));
    game->time_scale = 16.0f;
    game_ctrl_u& controller = *drive(game);
    clear_weather(controller);
    ASSERT_TRUE(controller.actor && controller.actor->truck && controller.actor->interior);
    const cvar_t* detail = find_cvar("g_detail_veg");
    ASSERT_NE(detail, nullptr);
    EXPECT_STREQ(cvar_value_string(detail), "2");
    ASSERT_TRUE(step_until([&] { return !controller.warming; }, 20000));
    ASSERT_TRUE(controller.camera_manager);
    EXPECT_EQ(controller.camera_manager->current_mode, camera_manager_u::interior_mode);
    game->time_scale = 8.0f;

    // The speedometer's and the tachometer's needles, as the times their
    // animations stand at (-1 without one).
    core_interior_u& cab = *controller.actor->interior.get();
    auto* gauges = dynamic_cast<model_inst_u*>(cab.animated_model.get());
    ASSERT_NE(gauges, nullptr);
    const auto needle = [&](uint32_t gauge) {
        const int32_t slot = cab.gauges[gauge].slot;
        return slot < 0 ? -1.0f : gauges->anim_slots[uint32_t(slot)].animation_time;
    };
    constexpr uint32_t tachometer = 5, speedometer = 6;
    ASSERT_GE(needle(tachometer), 0.0f);
    ASSERT_GE(needle(speedometer), 0.0f);
    // The warm-up ends before the build threads have finished the segments
    // in view (the detail trees and grass come last): the frame is taken once
    // the pool's ready segments and the segment cache's work have stayed the
    // same for a few frames running.
    ASSERT_TRUE(segment_builds_settle(controller));
    const float speed_at_rest = needle(speedometer);
    const float revs_at_rest = needle(tachometer);

    // The cab from the driver's seat: the dark dashboard across the bottom,
    // the road through the windscreen above it.
    uint32_t height = 0;
    std::vector<uint8_t> frame = next_frame(height);
    ASSERT_EQ(captured_width, 800u);
    const auto brightness = [&](size_t row) {
        uint32_t sum = 0;
        for (size_t column = 0; column < captured_width; ++column)
            for (int c = 0; c < 3; ++c)
                sum += frame[(row * captured_width + column) * 3 + size_t(c)];
        return sum / captured_width / 3;
    };
    EXPECT_NE(brightness(height - 10), brightness(height / 3));
    // Where two road pieces meet, the nearer is drawn over the other in the
    // order their builds finished, which a busy machine changes: a few
    // pixels of the seam may differ.
    const test::frame_tolerance_t seam{4, 64};
    test::expect_frame_matches_reference("preview_interior", frame, captured_width, height, seam, "game");

    const uint32_t window = platform_window_id(render_window()->handle);
    test::push_sdl_key(window, true, SDL_SCANCODE_W);
    game_seconds(*game, 3.0f);
    // The loaded truck starts slowly (about 3 km/h after 3 s), the engine's
    // revs at once.
    EXPECT_GT(controller.actor->speed_kmh(), 1.0f);
    EXPECT_GT(needle(tachometer), revs_at_rest);
    EXPECT_GT(needle(speedometer), speed_at_rest);
    test::push_sdl_key(window, false, SDL_SCANCODE_W);
    test::push_sdl_key(window, true, SDL_SCANCODE_S);
    game_seconds(*game, 2.0f);
    test::push_sdl_key(window, false, SDL_SCANCODE_S);

    // Key 1: the camera behind, over the trailer, at the full detail.
    test::push_sdl_key(window, true, SDL_SCANCODE_1);
    step_until([] { return false; }, 1);
    test::push_sdl_key(window, false, SDL_SCANCODE_1);
    step_until([] { return false; }, 2);
    EXPECT_EQ(controller.camera_manager->current_mode, 1u);
    frame = next_frame(height);
    test::expect_frame_matches_reference("preview_behind_detail", frame, captured_width, height, seam, "game");
    EXPECT_EQ(error_lines(log), std::vector<std::string>{});

    post_command(command_queue_game, "quit");
    EXPECT_FALSE(step_until([] { return false; }, 50));
    stop();
    frame_clock_set_fixed_step(0.0);
}

// The camera on the front bumper looks along the start road to the horizon:
// at noon under the clear sky, and at 21:00 in the rain, whose streaks fall
// before the ground darkened by the night.
// A suite of its own, for its own time limit.
using preview_sky_death = preview_drive;

TEST_F(preview_sky_death, shows_the_noon_sky_and_the_night_rain_from_the_bumper)
{
    test::expect_drive_in_child([this] { look_ahead_at_noon_and_in_the_night_rain(); });
}

void preview_drive::look_ahead_at_noon_and_in_the_night_rain()
{
    test::recording_handler_t log;
    frame_clock_set_fixed_step(0.05);
    game_proc_t* game = start({"-preview", "sample", "-env", "g_actor_cam=3", "g_detail_veg=0", "g_hud_visible=0"});
    ASSERT_NE(game, nullptr);
    ASSERT_TRUE(step_until([&] { return drive(game) != nullptr; }, 20));
    game->time_scale = 8.0f;
    game_ctrl_u& controller = *drive(game);
    ASSERT_TRUE(controller.weather);
    weather_u& weather = *controller.weather.get();
    // The streaks are placed as the effect is made, from a generator seeded
    // with the calendar time: the drive's effect is made again, seeded.
    weather.rain_effect = std::make_unique<rain_effect_t>(1);
    weather.rain_effect->set_sound_group(rain_effect_t::sound_group);
    set_weather(controller, "sample.clear", 720);
    ASSERT_TRUE(step_until([&] { return !controller.warming; }, 20000));
    ASSERT_TRUE(controller.camera_manager);
    EXPECT_EQ(controller.camera_manager->current_mode, 3u);
    game->time_scale = 1.0f;
    // The road ahead reaches past the segments built in the warm-up: the
    // frame waits for the builds to settle.
    ASSERT_TRUE(segment_builds_settle(controller));

    // Noon: the clear day's sky over the horizon, the road below it.
    set_weather(controller, "sample.clear", 720);
    ASSERT_TRUE(weather.is_day);
    step_until([] { return false; }, 2);
    uint32_t height = 0;
    std::vector<uint8_t> frame = next_frame(height);
    ASSERT_EQ(captured_width, 800u);
    const auto sky_blue_in_rows = [&](size_t first, size_t last) {
        uint32_t count = 0;
        for (size_t row = first; row < last; ++row)
            for (size_t column = 0; column < captured_width; ++column) {
                const uint8_t* pixel = &frame[(row * captured_width + column) * 3];
                count += pixel[2] > 150 && pixel[2] > pixel[0] + 40;
            }
        return count;
    };
    EXPECT_GT(sky_blue_in_rows(0, 40), 40u * captured_width / 2);
    EXPECT_EQ(sky_blue_in_rows(height - 100, height), 0u);
    const test::frame_tolerance_t seam{4, 64};
    test::expect_frame_matches_reference("preview_noon_clear", frame, captured_width, height, seam, "game");

    // 21:00 in the rain: the night's sky, the ground, the road and the trees
    // dark in the night's light, and the streaks falling before the road.
    const std::vector<uint8_t> noon = frame;
    set_weather(controller, "sample.rain", 1260);
    ASSERT_FALSE(weather.is_day);
    EXPECT_GT(weather.get_rain_intensity(), 0.02f);
    step_until([] { return false; }, 4);
    frame = next_frame(height);
    ASSERT_EQ(frame.size(), noon.size());
    EXPECT_EQ(sky_blue_in_rows(0, 40), 0u);
    uint32_t dark_sky = 0;
    for (size_t i = 0; i < 40 * captured_width * 3; i += 3)
        dark_sky += frame[i] + frame[i + 1] + frame[i + 2] < 150;
    EXPECT_GT(dark_sky, 40u * captured_width * 3 / 4);
    // Below the horizon the ground takes the night's light: its middle
    // brightness is under a third of noon's (the streaks, drawn unlit, leave
    // the mean higher).
    const size_t ground_start = 340 * captured_width * 3;
    const auto middle_brightness = [&](const std::vector<uint8_t>& f) {
        std::vector<uint32_t> sums;
        for (size_t i = ground_start; i + 2 < f.size(); i += 3)
            sums.push_back(uint32_t(f[i]) + f[i + 1] + f[i + 2]);
        std::nth_element(sums.begin(), sums.begin() + std::ptrdiff_t(sums.size() / 2), sums.end());
        return sums[sums.size() / 2];
    };
    const uint32_t night_middle = middle_brightness(frame);
    EXPECT_LT(night_middle * 3, middle_brightness(noon)) << night_middle;
    // Over the dark road and verges the streaks are pale lines: some
    // thousands of pixels, and most of the ground dark. The splashes take
    // the night's light as the road under them does and stay dim rings
    // (drawn unlit they made some 15000 pale pixels).
    uint32_t pale = 0;
    for (size_t i = ground_start; i + 2 < frame.size(); i += 3)
        pale += frame[i] > 40 && frame[i + 1] > 40 && frame[i + 2] > 40;
    EXPECT_GT(pale, 1000u);
    EXPECT_LT(pale, 5000u);
    test::expect_frame_matches_reference("preview_night_rain", frame, captured_width, height, seam, "game");
    // The splashes lie on the road items around the view.
    ASSERT_TRUE(controller.rain_texture);
    EXPECT_GT(controller.rain_texture->pieces.size(), 0u);
    EXPECT_EQ(error_lines(log), std::vector<std::string>{});

    post_command(command_queue_game, "quit");
    EXPECT_FALSE(step_until([] { return false; }, 50));
    stop();
    frame_clock_set_fixed_step(0.0);
}

// A preview of a map that does not exist is refused: the map load's line is
// the only report, the drive goes and "exit" brings the menu.
TEST_F(preview_drive, a_missing_map_is_refused_back_to_the_menu)
{
    test::recording_handler_t log;
    game_proc_t* game = start({"-preview", "nosuchmap"});
    ASSERT_NE(game, nullptr);
    ASSERT_TRUE(step_until([&] { return log.has("Map /map/nosuchmap.mbd doesn't exist !", LOG_ERROR); }, 10));
    ASSERT_TRUE(step_until([&] { return game->game_mode == GAME_MODE_menu; }, 10));
    EXPECT_NE(dynamic_cast<menu_ctrl_u*>(game->active_controller.get()), nullptr);
    EXPECT_TRUE(game->current_map_path.empty());
    EXPECT_EQ(scheduler_tick() != 0, true);
}

void expect_viewport(const game_proc_t& game, float width, float height)
{
    EXPECT_EQ(game.viewport.left, 0.0f);
    EXPECT_EQ(game.viewport.right, width);
    EXPECT_EQ(game.viewport.bottom, 0.0f);
    EXPECT_EQ(game.viewport.top, height);
}

// The three environment targets and the four mirror targets, made over
// their static textures at their sizes, cube or flat.
void expect_render_targets(const game_proc_t& game, uint32_t generation)
{
    EXPECT_EQ(game.render_target_generation, generation);
    const struct {
        const render_target_t* target;
        const char* texture;
        uint32_t width, height;
        bool cube;
    } targets[] = {
        {&game.environment_targets[0].target, "/material/environment/vehicle_reflection.tobj", 256, 256, true},
        {&game.environment_targets[1].target, "/material/environment/generic_reflection.tobj", 128, 128, true},
        {&game.environment_targets[2].target, "/vehicle/truck/share/dashboard.tobj", 256, 256, false},
        {mirror_target(0), "/material/environment/close_mirror_reflection.tobj", 512, 1024, false},
        {mirror_target(1), "/material/environment/far_mirror_reflection.tobj", 256, 512, false},
        {mirror_target(2), "/material/environment/side_mirror_reflection.tobj", 256, 128, false},
        {mirror_target(3), "/material/environment/front_mirror_reflection.tobj", 256, 128, false},
    };
    for (const auto& t : targets) {
        ASSERT_NE(t.target->framebuffer, nullptr) << t.texture;
        ASSERT_NE(t.target->named_texture, nullptr) << t.texture;
        EXPECT_STREQ(t.target->named_texture->name().c_str(), t.texture);
        uint32_t width = 0, height = 0;
        framebuffer_get_size(t.target->framebuffer, width, height);
        EXPECT_EQ(width, t.width) << t.texture;
        EXPECT_EQ(height, t.height) << t.texture;
        const auto* data = static_cast<const texobj_data_t*>(t.target->render_texture->lock_data());
        ASSERT_NE(data, nullptr) << t.texture;
        EXPECT_EQ(data->header.map_type, t.cube ? tobj_map_cube : tobj_map_2d) << t.texture;
        t.target->render_texture->unlock_data();
    }
    // Outside a drive the vehicle's cube renders nothing.
    EXPECT_FALSE(game.environment_targets[0].renders);
    EXPECT_TRUE(game.environment_targets[1].renders);
}

// With no options the game reaches the menu without an error; the display
// stands with its viewport and its seven render targets, which "g_mode"
// makes anew; a variable set then is in "/home/config.cfg" after "quit",
// and the next start reads it back.
TEST_F(preview_drive, a_start_without_options_reaches_the_menu_and_keeps_its_settings)
{
    {
        test::recording_handler_t log;
        game_proc_t* game = start({});
        ASSERT_NE(game, nullptr);
        ASSERT_TRUE(step_until([&] { return game->game_mode == GAME_MODE_menu; }, 10));
        EXPECT_NE(dynamic_cast<menu_ctrl_u*>(game->active_controller.get()), nullptr);
        EXPECT_EQ(error_lines(log), std::vector<std::string>{});
        // Our data's language and UI definitions.
        EXPECT_TRUE(log.has("Selected language: en", LOG_INFO));
        EXPECT_TRUE(log.has("Trovik init ver.1.0 (rev. 29478)", LOG_INFO));
        EXPECT_TRUE(log.has("Setting UI reference mode to: 1024x768...", LOG_INFO));
        // The 800 x 600 window is as wide as the UI's 4:3: no bars.
        EXPECT_TRUE(log.has("Game viewport set to: (window aspect ratio=1.33); viewport bounds=[left=0.00 "
                            "right=800.00 bottom=0.00 top=600.00]",
                            LOG_INFO));
        expect_viewport(*game, 800, 600);
        expect_render_targets(*game, 1);
        // A mode change makes the targets anew on the new device.
        post_command(command_queue_game, "g_mode gl 1024x768x32x0 0");
        ASSERT_TRUE(step_until([&] { return game->render_target_generation == 2; }, 10));
        step_until([] { return false; }, 1);
        EXPECT_STREQ(cvar_value_string(find_cvar("r_mode")), "1024x768x32x0");
        expect_viewport(*game, 1024, 768);
        expect_render_targets(*game, 2);
        EXPECT_EQ(error_lines(log), std::vector<std::string>{});
        post_command(command_queue_game, "uset g_ignore_low_fps 1");
        post_command(command_queue_game, "quit");
        EXPECT_FALSE(step_until([] { return false; }, 50));
        EXPECT_EQ(process_list().count(), 0u);
        stop();
    }
    const std::string config = test::read_text_file(program_.home().path() + "/Documents/Trovik/config.cfg");
    EXPECT_NE(config.find("uset g_ignore_low_fps \"1\""), std::string::npos) << config;
    EXPECT_EQ(config.find("g_atrans"), std::string::npos);
    SetUp();
    game_proc_t* game = start({});
    ASSERT_NE(game, nullptr);
    EXPECT_STREQ(cvar_value_string(find_cvar("g_ignore_low_fps")), "1");
}

// "-edit" reaches the editor in mode 3. No career has chosen a location:
// the editor runs under the default location's weather.
TEST_F(preview_drive, the_edit_option_reaches_the_editor)
{
    test::recording_handler_t log;
    game_proc_t* game = start({"-edit"});
    ASSERT_NE(game, nullptr);
    ASSERT_TRUE(step_until([&] { return game->game_mode == GAME_MODE_editor; }, 10));
    EXPECT_NE(dynamic_cast<edit_ctrl_u*>(game->active_controller.get()), nullptr);
    EXPECT_TRUE(game->current_map_path.empty());
    EXPECT_EQ(error_lines(log), test::with_editor_start({}));
}

}  // namespace
}  // namespace zarel
