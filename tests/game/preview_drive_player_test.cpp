// The preview drive as a player has it, with the program started as
// `trovik -preview sample` starts it and its main loop stepped here: a drive
// the data refuses says so and stops before the map; from the main menu, a
// preview warms up, runs its weather on the game clock the console sets and
// warps, and "exit" takes the map to the editor.
#include <SDL.h>

#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

#include "game/actors/game_actor.h"
#include "game/application_callbacks.h"
#include "game/game_proc.h"
#include "game/job_manager.h"
#include "game/management/game_ctrl.h"
#include "game/management/game_state.h"
#include "game/management/menu_ctrl.h"
#include "game/management/scene_packets.h"
#include "game/weather.h"
#include "game/world/job_data.h"
#include "gamesup/management/item/kdop_link.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/vehicle/physics_vehicle.h"
#include "sound/sound_system.h"
#include "support/editor_display.h"
#include "support/game_loop_steps.h"
#include "support/game_program.h"
#include "support/temp_folder.h"
#include "system/application.h"
#include "system/console.h"
#include "system/frame_clock.h"
#include "system/log.h"
#include "system/process.h"
#include "ufs/zip_writer.h"
#include "zlcore/units/unit_naming.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

using test::drive;
using test::game_seconds;
using test::step_until;

class preview_drive_player : public testing::Test {
protected:
    game_proc_t* start(std::initializer_list<const char*> options) { return program_.start(options); }
    void stop() { program_.stop(); }

    // A mod package in the player's mod folder with one file.
    void put_mod(const char* path, const char* text)
    {
        std::filesystem::create_directories(program_.home() / "Documents/Trovik/mod");
        zip_writer_t mod;
        mod.add_file(path, text);
        ASSERT_TRUE(mod.write((program_.home() / "Documents/Trovik/mod/broken.vkp").c_str()));
    }

    // The loaded drive through its warm-up, the camera behind the truck.
    game_ctrl_u* warmed_up_drive(game_proc_t* game)
    {
        if (!game || !step_until([&] { return drive(game) != nullptr; }, 20))
            return nullptr;
        game->time_scale = 8.0f;
        if (!step_until([&] { return !drive(game)->warming; }, 20000))
            return nullptr;
        game->time_scale = 1.0f;
        return drive(game);
    }

    // The child's part of the menu test.
    void preview_from_the_menu();

    test::game_program_t program_;
};

// The reader names what is wrong with the mod's game state; one more line
// says that the drive was refused, the map is not even opened, and the menu
// comes back.
TEST_F(preview_drive_player, a_broken_game_state_refuses_the_drive_before_the_map)
{
    put_mod("def/initial_save/preview/game_state.kul", "KulNunit\n{\ngame_state : .state {\n\tgame_time: 660\n");
    test::recording_handler_t log;
    game_proc_t* game = start({"-preview", "sample"});
    ASSERT_NE(game, nullptr);
    EXPECT_TRUE(step_until([&] { return log.has_prefix("The drive was refused: "); }, 10));
    EXPECT_TRUE(log.has(
        "The drive was refused: its game state \"/def/initial_save/preview/game_state.kul\" could not be read.",
        LOG_ERROR));
    // The menu's first start plays the intro (a few frames on the program's
    // fast intro clock) before it is the menu.
    step_until([&] { return game->game_mode == GAME_MODE_menu; }, 20);
    // No map was read before the refusal: the one after it is the menu's.
    for (const auto& [text, level] : log.messages) {
        if (text.rfind("The drive was refused: ", 0) == 0)
            break;
        EXPECT_NE(text.rfind("Map '", 0), 0u) << text;
    }
    // Refused back to the menu.
    EXPECT_NE(dynamic_cast<menu_ctrl_u*>(game->active_controller.get()), nullptr);
    EXPECT_EQ(game->game_mode, GAME_MODE_menu);
    // The reader's error comes first, then the refusal.
    size_t errors = 0;
    for (const auto& [text, level] : log.messages)
        errors += level == LOG_ERROR;
    EXPECT_GE(errors, 2u);
}

// The lines of the log that begin so.
size_t lines_starting(const test::recording_handler_t& log, const std::string& prefix)
{
    size_t count = 0;
    for (const auto& [text, level] : log.messages)
        count += text.rfind(prefix, 0) == 0;
    return count;
}

using preview_drive_player_death = preview_drive_player;

TEST_F(preview_drive_player_death, a_preview_from_the_menu_follows_the_clock_and_exits_to_the_editor)
{
    test::expect_drive_in_child([this] { preview_from_the_menu(); });
}

void preview_drive_player::preview_from_the_menu()
{
    test::recording_handler_t log;
    // Frames of a 20th of a second, 8 times as fast in game time: 0.4 s of
    // warm-up each.
    frame_clock_set_fixed_step(0.05);
    game_proc_t* game = start({"-env", "g_detail_veg=0", "g_lang=en"});
    ASSERT_NE(game, nullptr);
    ASSERT_TRUE(step_until([&] { return game->game_mode == GAME_MODE_menu; }, 20));
    // The menu's own clear 11:00 is set before the drive's.
    const size_t menu_times = lines_starting(log, "[weather] Time set to ");
    post_command(command_queue_game, "preview sample");
    ASSERT_TRUE(step_until([&] { return drive(game) != nullptr; }, 20));
    game_ctrl_u& controller = *drive(game);
    EXPECT_EQ(game->game_mode, GAME_MODE_preview);
    EXPECT_EQ(game->loading_steps_done, 9u);
    EXPECT_TRUE(game->letterbox);
    ASSERT_TRUE(controller.weather);
    ASSERT_TRUE(controller.game_state);
    EXPECT_EQ(lines_starting(log, "[weather] Time set to "), menu_times + 1);
    EXPECT_GE(lines_starting(log, "[weather] Time set to 11:00."), 1u);

    game->time_scale = 8.0f;
    float warmed = 0.0f;
    while (controller.warming && warmed < 20.0f) {
        ASSERT_NE(scheduler_tick(), 0);
        warmed += float(game->frame_time) * game->time_scale;
    }
    EXPECT_FALSE(controller.warming);
    EXPECT_GE(warmed, 6.0f - 1e-3f);
    EXPECT_LT(warmed, 6.0f + 0.4f + 1e-3f);
    // Every fifth of a second of it moved the bar.
    EXPECT_EQ(sound_active_group(), 10);
    EXPECT_EQ(lines_starting(log, "[weather] Time set to "), menu_times + 1);
    game->time_scale = 1.0f;

    // 03:00 is night and 07:00 day for the sample location (06:00 to 20:00);
    // the map follows within a frame. The sun light and the fog are the
    // current weather's (whichever of the sample's profiles it drew): the
    // night's at 03:00, the day's at noon, both within their slots.
    post_command(command_queue_game, "g_time set 3");
    step_until([] { return false; }, 2);
    EXPECT_EQ(controller.get_game_time_minutes(), 3 * 60);
    EXPECT_FALSE(controller.weather->is_day);
    EXPECT_TRUE(controller.night);
    const global_packets_t* packets = global_packets();
    ASSERT_TRUE(packets && packets->master_scene_light && packets->fog);
    ASSERT_TRUE(controller.weather->state_current);
    const vec4_t night_ambient = packets->master_scene_light->ambient;
    EXPECT_EQ(night_ambient.x, controller.weather->state_current->light_ambient.x);
    EXPECT_EQ(night_ambient.z, controller.weather->state_current->light_ambient.z);
    EXPECT_EQ(packets->fog->fog_density, controller.weather->state_current->fog_density);

    post_command(command_queue_game, "g_time set 7");
    step_until([] { return false; }, 2);
    EXPECT_EQ(controller.get_game_time_minutes(), 7 * 60);
    EXPECT_TRUE(controller.weather->is_day);
    EXPECT_FALSE(controller.night);
    EXPECT_TRUE(log.has_prefix("[weather] Time set to 7:00."));
    post_command(command_queue_game, "g_time set 12");
    step_until([] { return false; }, 2);
    EXPECT_EQ(packets->master_scene_light->ambient.x, controller.weather->state_current->light_ambient.x);
    EXPECT_GT(packets->master_scene_light->ambient.x, night_ambient.x);

    // Warped 4 times, 40 frames of 0.05 s are 8 s of game clock.
    post_command(command_queue_game, "g_time warp 4");
    step_until([] { return false; }, 1);
    ASSERT_EQ(controller.game_time_factor, 4.0f);
    const game_state_u& state = *controller.game_state.get();
    const double before = double(state.game_duration) * 60.0 + double(state.game_time_secs);
    step_until([] { return false; }, 40);
    const double after = double(state.game_duration) * 60.0 + double(state.game_time_secs);
    EXPECT_NEAR(after - before, 8.0, 0.05);

    post_command(command_queue_game, "exit");
    EXPECT_TRUE(step_until([&] { return game->game_mode == GAME_MODE_editor; }, 20));
    EXPECT_EQ(game->current_map_path, "/map/sample.mbd");

    // Without an active profile a normal drive has no career: refused, and
    // the menu comes back.
    post_command(command_queue_game, "game");
    ASSERT_TRUE(step_until([&] { return log.has("The drive was refused: the career names no location.", LOG_ERROR); }, 20));
    ASSERT_TRUE(step_until([&] { return game->game_mode == GAME_MODE_menu; }, 20));
    EXPECT_EQ(drive(game), nullptr);
    ASSERT_TRUE(step_until(test::menu_settled, 400));

    // A new profile's career, as the profile and jobs screens will drive it:
    // offers at the sample location, the first accepted posts "game", and
    // the drive begins with the truck and its trailers at the job's depot.
    const uint32_t id = game->profile_manager.create_profile("Tester");
    ASSERT_EQ(id, 1u);
    ASSERT_TRUE(game->profile_manager.switch_profile(id));
    ASSERT_TRUE(game->job_manager);
    EXPECT_STREQ(game->job_manager->location.c_str(), "location.default");
    // The jobs screen's offer: the road train from depot_a to depot_b with
    // the tank left for the drive to fill.
    owner_ptr_t<job_data_u> offer;
    offer.move_assign(create_default_unit<job_data_u>());
    ASSERT_TRUE(offer);
    offer->start_name.assign_cstr("depot_a");
    offer->end_name.assign_cstr("depot_b");
    offer->cargo_name.assign_cstr("cargo.road_train");
    offer->truck_name.assign_cstr("truck.sample");
    offer->fuel_relative = 0.0f;
    offer->start_time = 1500;
    owner_ptr_t<unit_base_t> held = std::move(offer);
    auto& offers = game->job_manager->job_list;
    offers.clear();
    ASSERT_TRUE(offers.append_move(offers.count() - 1, std::move(held)));
    const std::string start = "depot_a";
    game->job_manager->accept_job(game->job_world(nullptr), 0);
    ASSERT_TRUE(step_until([&] { return drive(game) != nullptr; }, 20));
    game_ctrl_u& career = *drive(game);
    EXPECT_EQ(game->game_mode, GAME_MODE_drive);
    EXPECT_EQ(game->loading_steps_done, 10u);
    ASSERT_TRUE(career.actor && career.actor->truck);
    ASSERT_TRUE(career.game_state && career.game_state->truck);
    const auto* link = dynamic_cast<const kdop_link_u*>(find_unit_by_name(kdop_link_u::link_name(start.c_str()).c_str()));
    ASSERT_NE(link, nullptr) << start;
    const vec3_t depot = link->item->get_node(0)->position_metres();
    const vec3_t at = career.actor->truck->get_placement().position;
    EXPECT_LT(std::hypot(at.x - depot.x, at.z - depot.z), 1.0f) << start;
    EXPECT_EQ(career.game_state->vehicle_positions.count(), 1 + career.game_state->trailers.count());
    EXPECT_TRUE(career.game_state->trailer_connected);
    EXPECT_EQ(career.game_state->trailers.count(), 2u);
    EXPECT_EQ(career.game_state->game_time, 60.0f);
    // The drawn fuel is told once the warm-up is over.
    const float fuel = career.game_state->truck->fuel_relative;
    EXPECT_TRUE(fuel >= 0.4f && fuel <= 0.9f) << fuel;
    ASSERT_TRUE(step_until([&] { return !career.warming; }, 400));
    EXPECT_FALSE(career.refuel_message_pending);
    bool told = false;
    for (uint32_t line = 0; line < game_actor_hud_u::message_lines; ++line)
        told = told || career.actor->hud->line(line) == "@@ui_msg_refuel@@";
    EXPECT_TRUE(told);
    // The editor in between starts without a location, so with a weather
    // that has no flow.
    for (const auto& [text, level] : log.messages)
        EXPECT_TRUE(level != LOG_ERROR || text == "The drive was refused: the career names no location." ||
                    text == "[weather] Failed to load weather flow ''! Location not inited." ||
                    text == test::editor_no_display_line)
            << text;
    stop();
}

}  // namespace
}  // namespace zarel
