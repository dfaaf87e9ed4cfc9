// The main menu as the program brings it up, stepped here: the least intro
// over at once, the main page over the sample map with its parked road
// train under a flying camera; then what the menu makes of a location that
// lacks its map, its truck's place, its truck or its cargo, of a career
// without its job manager or location, and the loading timer after a drive.
#include <gtest/gtest.h>

#include <string>

#include "game/actors/game_vehicles.h"
#include "game/game_proc.h"
#include "game/job_manager.h"
#include "game/management/menu_ctrl.h"
#include "game/weather.h"
#include "game/world/location.h"
#include "game/world/resource_server.h"
#include "gamesup/camera/debug_camera.h"
#include "sound/sound_system.h"
#include "support/game_loop_steps.h"
#include "support/game_program.h"
#include "support/temp_folder.h"
#include "system/console.h"
#include "system/log.h"
#include "ufs/file.h"
#include "ufs/fs.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"
#include "zlcore/units/token.h"

namespace zarel {
namespace {

using test::step_until;

menu_ctrl_u* menu_of(game_proc_t* game)
{
    return game ? dynamic_cast<menu_ctrl_u*>(game->active_controller.get()) : nullptr;
}

bool main_page_shown() { return ui::ui_find_window("menu", "main", true) != nullptr; }

// The program up to its main page, started with the words given (a
// language among them, or the menu waits for the choice).
menu_ctrl_u* menu_started(test::game_program_t& program, game_proc_t*& game,
                          std::initializer_list<const char*> options)
{
    game = program.start(options);
    if (!game)
        return nullptr;
    if (!step_until([&] { return menu_of(game) && menu_of(game)->started && main_page_shown(); }, 400))
        return nullptr;
    return menu_of(game);
}

bool is_train(const menu_ctrl_u& menu)
{
    return dynamic_cast<const trailer_train_actor_u*>(menu.trailer_actor.get()) != nullptr;
}

void menu_over_the_sample_map()
{
    test::game_program_t program;
    game_proc_t* game = nullptr;
    menu_ctrl_u* menu = menu_started(program, game, {"-env", "g_detail_veg=0", "g_lang=en"});
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(game->game_mode, GAME_MODE_menu);
    EXPECT_EQ(sound_active_group(), menu_ctrl_u::menu_sound_group);
    EXPECT_GT(menu->items.count(), 0u);
    ASSERT_TRUE(menu->truck_body);
    EXPECT_TRUE(is_train(*menu));
    EXPECT_EQ(menu->trailers.count(), 2u);
    EXPECT_TRUE(menu->shadow);
    ASSERT_TRUE(menu->weather);
    EXPECT_FALSE(menu->weather->initialising);
    // The truck stands at the depot (-2.25, 0, 55), settled on the ground.
    const placement_t parked = menu->truck_body->get_placement();
    EXPECT_NEAR(parked.position.x, -2.25f, 1.0f);
    EXPECT_NEAR(parked.position.z, 55.0f, 1.0f);
    EXPECT_NEAR(parked.position.y, 0.0f, 3.0f);
    // The camera flies.
    ASSERT_EQ(menu->get_active_camera(), menu->camera.get());
    const vec3_t before = menu->camera->get_placement().position;
    test::game_seconds(*game, 1.0f);
    const vec3_t after = menu->camera->get_placement().position;
    EXPECT_GT(vec3_length(after - before), 0.5f);

    location_u* location = game_resource_server(*menu)->find_location("location.default");
    ASSERT_NE(location, nullptr);

    // A road train, one trailer, none.
    struct cargo_case_t {
        const char* cargo;
        uint32_t trailers;
        bool train;
    };
    for (const cargo_case_t& c : {cargo_case_t{"cargo.road_train", 2, true}, cargo_case_t{"cargo.boxes", 1, false},
                                  cargo_case_t{"cargo.crates", 0, false}}) {
        SCOPED_TRACE(c.cargo);
        location->menu_truck_cargo.assign_cstr(c.cargo);
        menu->setup_menu_truck(*location);
        EXPECT_TRUE(menu->truck_body);
        EXPECT_EQ(menu->trailers.count(), c.trailers);
        EXPECT_EQ(menu->trailer_actor.get() != nullptr, c.trailers > 0);
        EXPECT_EQ(is_train(*menu), c.train);
    }

    // What the location names wrongly leaves the truck or its trailers out,
    // with a line that says what.
    {
        test::recording_handler_t log;
        location->menu_truck_cargo.assign_cstr("cargo.nothing");
        menu->setup_menu_truck(*location);
        EXPECT_TRUE(menu->truck_body);
        EXPECT_FALSE(menu->trailer_actor);
        EXPECT_TRUE(log.has_prefix("The location 'location.default' names the menu cargo 'cargo.nothing'"));
        location->menu_truck_truck.assign_cstr("truck.nothing");
        menu->setup_menu_truck(*location);
        EXPECT_FALSE(menu->truck_body);
        EXPECT_TRUE(log.has_prefix("The location 'location.default' names the menu truck 'truck.nothing'"));
        location->menu_truck_truck.assign_cstr("truck.sample");
        token_t nowhere;
        ASSERT_TRUE(token_t::from_string("nowhere", nowhere));
        location->menu_truck_placement = nowhere;
        menu->setup_menu_truck(*location);
        EXPECT_FALSE(menu->truck_body);
        EXPECT_TRUE(log.has_prefix("The location 'location.default' parks its menu truck at 'nowhere'"));
    }

    // A map that is missing, and one that is no map: the menu goes on
    // without map items.
    {
        test::recording_handler_t log;
        location->map_path.assign_cstr("/map/nowhere");
        menu->load_menu_map(*location);
        EXPECT_TRUE(log.has("Map /map/nowhere.mbd doesn't exist !", LOG_ERROR));
        EXPECT_EQ(menu->items.count(), 0u);
        EXPECT_TRUE(menu->weather);
        EXPECT_EQ(menu->get_active_camera(), menu->camera.get());
        {
            std::unique_ptr<file_t> bad = fs_open_create("/home/bad.mbd");
            ASSERT_TRUE(bad);
            ASSERT_TRUE(file_write_string(bad.get(), "no map at all"));
        }
        location->map_path.assign_cstr("/home/bad");
        menu->load_menu_map(*location);
        EXPECT_TRUE(log.has("Error loading map /home/bad.mbd", LOG_ERROR));
        EXPECT_EQ(menu->items.count(), 0u);
    }

    // The career without its job manager gets an empty one; a career in a
    // location that is not there shows no map, the camera at the origin.
    {
        test::recording_handler_t log;
        game->job_manager.reset();
        menu->start_game();
        EXPECT_TRUE(log.has("Job manager is missing! Creating an empty one.", LOG_ERROR));
        ASSERT_TRUE(game->job_manager);
        game->job_manager->location.assign_cstr("location.nowhere");
        menu->start_game();
        EXPECT_TRUE(log.has_prefix("The career's location \"location.nowhere\" is not among the locations"));
        EXPECT_EQ(menu->items.count(), 0u);
        const vec3_t eye = menu->camera->get_placement().position;
        EXPECT_EQ(vec3_length(eye), 0.0f);
    }
}

TEST(menu_ctrl_death, the_menu_comes_up_over_the_sample_map_and_copes_with_broken_locations)
{
    test::expect_drive_in_child(menu_over_the_sample_map);
}

// After a drive the menu waits 5 s on its loading screen, stepping it once a
// half second (9 steps, the 10th half second ends it), then drives on when
// the career has an accepted job; without one the jobs page opens.
void loading_after_a_drive()
{
    test::game_program_t program;
    game_proc_t* game = nullptr;
    menu_ctrl_u* menu = menu_started(program, game, {"-env", "g_detail_veg=0", "g_lang=en"});
    ASSERT_NE(menu, nullptr);
    profile_manager_t& profiles = game->profile_manager;
    const uint32_t id = profiles.create_profile("Tester");
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(profiles.switch_profile(id));
    ASSERT_TRUE(game->job_manager);
    menu->start_game();
    // The new career makes its offers unless it has a location to unlock.
    const job_world_t world = game->job_world(&menu->job_routes());
    if (game->job_manager->job_list.count() == 0) {
        EXPECT_TRUE(game->job_manager->find_unlockable_location(world));
        game->job_manager->generate_jobs(world, false);
    }
    ASSERT_GT(game->job_manager->job_list.count(), 0u);

    const auto run_timer = [&](bool expect_game) {
        game->command_queue().lines.clear();
        menu->came_from_drive = true;
        menu->loading_timer = menu_ctrl_u::loading_seconds;
        menu_ctrl_u::loading_step_clock = 0.0f;
        const uint32_t steps_before = menu->loading_steps_run;
        for (int i = 0; i < 19; ++i)
            menu->update(0.25f);
        EXPECT_EQ(menu->loading_steps_run - steps_before, 9u);
        EXPECT_TRUE(game->command_queue().lines.empty());
        menu->update(0.25f);
        EXPECT_EQ(menu->loading_steps_run - steps_before, 9u);
        EXPECT_FALSE(menu->came_from_drive);
        const bool posted = !game->command_queue().lines.empty() && game->command_queue().lines.back() == "game";
        EXPECT_EQ(posted, expect_game);
    };
    // No accepted job, no saved truck: the offers.
    run_timer(false);
    EXPECT_NE(ui::ui_find_window("menu", "jobs", true), nullptr);
    game->job_manager->accept_job(game->job_world(&menu->job_routes()), 0);
    ASSERT_TRUE(game->job_manager->active_job);
    run_timer(true);
    game->command_queue().lines.clear();
}

TEST(menu_ctrl_death, after_a_drive_the_loading_screen_steps_each_half_second_then_the_drive_goes_on)
{
    test::expect_drive_in_child(loading_after_a_drive);
}

}  // namespace
}  // namespace zarel
