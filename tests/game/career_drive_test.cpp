// A player's career through the whole program: a profile made and chosen, a
// job accepted, its drive loaded and left for the menu, the drive resumed
// where the truck stood, the delivery booked, the next job begun, and the
// program started again on that job.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "game/actors/game_actor.h"
#include "game/game_proc.h"
#include "game/job_manager.h"
#include "game/management/game_ctrl.h"
#include "game/management/game_state.h"
#include "game/profile_manager.h"
#include "game/weather.h"
#include "game/world/job_data.h"
#include "gamesup/management/item/kdop_link.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/vehicle/physics_vehicle.h"
#include "support/game_loop_steps.h"
#include "support/game_program.h"
#include "support/job_result_screens.h"
#include "support/rig_moves.h"
#include "system/console.h"
#include "system/cvar.h"
#include "system/frame_clock.h"
#include "system/log.h"
#include "zlcore/units/unit_naming.h"
#include "zlcore/units/unit_reader.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

using test::drive;
using test::step_until;

std::string career_weather_profile(const game_ctrl_u& controller)
{
    string_dyn_t name;
    if (const weather_u* weather = controller.weather.get(); weather && weather->flow && weather->flow->current_profile)
        weather->flow->current_profile->get_name(name);
    return name.c_str();
}

size_t career_log_lines(const test::recording_handler_t& log, const std::string& prefix)
{
    size_t count = 0;
    for (const auto& [text, level] : log.messages)
        count += text.rfind(prefix, 0) == 0;
    return count;
}

// Where the depot's first node stands.
vec3_t career_depot_position(const char* name)
{
    const auto* link = dynamic_cast<const kdop_link_u*>(find_unit_by_name(kdop_link_u::link_name(name).c_str()));
    return link && link->item ? link->item->get_node(0)->position_metres() : vec3_t{1e9f, 1e9f, 1e9f};
}

float career_ground_distance(const vec3_t& a, const vec3_t& b) { return std::hypot(a.x - b.x, a.z - b.z); }

class career_drive : public testing::Test {
protected:
    void play_a_career();

    // The drive that "game" brings (the one before has warmed up), through
    // its own warm-up; the loading steps of its load.
    game_ctrl_u* next_drive(game_proc_t* game)
    {
        if (!step_until([&] { return drive(game) != nullptr && drive(game)->warming; }, 40))
            return nullptr;
        game_ctrl_u* controller = drive(game);
        load_steps_ = game->loading_steps_done;
        game->time_scale = 8.0f;
        const bool warmed = step_until([&] { return !controller->warming; }, 20000);
        game->time_scale = 1.0f;
        return warmed ? controller : nullptr;
    }

    test::game_program_t program_;
    uint32_t load_steps_ = 0;
};

using career_drive_death = career_drive;

TEST_F(career_drive_death, a_job_is_left_resumed_delivered_and_followed_by_the_next)
{
    test::expect_drive_in_child([this] { play_a_career(); });
}

void career_drive::play_a_career()
{
    test::recording_handler_t log;
    frame_clock_set_fixed_step(0.05);
    game_proc_t* game = program_.start({"-env", "g_developer=1", "g_detail_veg=0", "g_lang=en"});
    ASSERT_NE(game, nullptr);
    ASSERT_TRUE(step_until([&] { return game->game_mode == GAME_MODE_menu; }, 20));
    ASSERT_TRUE(step_until(test::menu_settled, 400));

    // The profile screen's part: made, chosen for the next start, active.
    const uint32_t id = game->profile_manager.create_profile("Tester");
    ASSERT_EQ(id, 1u);
    cvar_set_value(find_cvar("g_profile"), "1");
    ASSERT_TRUE(game->profile_manager.switch_profile(id));
    ASSERT_TRUE(game->job_manager);

    // The jobs screen's part: a box trailer from depot_a to depot_b in the
    // rain, no uglier than that, accepted.
    owner_ptr_t<job_data_u> offer;
    offer.move_assign(create_default_unit<job_data_u>());
    ASSERT_TRUE(offer);
    offer->start_name.assign_cstr("depot_a");
    offer->end_name.assign_cstr("depot_b");
    offer->cargo_name.assign_cstr("cargo.boxes");
    offer->truck_name.assign_cstr("truck.sample");
    offer->start_time = 600;
    offer->reward = 500;
    offer->weather_profile_name.assign_cstr("sample.rain");
    offer->weather_uglier_constraint = 0.2f;
    owner_ptr_t<unit_base_t> held = std::move(offer);
    auto& offers = game->job_manager->job_list;
    offers.clear();
    ASSERT_TRUE(offers.append_move(offers.count() - 1, std::move(held)));
    game->job_manager->accept_job(game->job_world(nullptr), 0);

    game_ctrl_u* first = next_drive(game);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(load_steps_, 10u);
    ASSERT_TRUE(first->actor && first->actor->truck && first->actor->trailer && first->weather);
    const vec3_t start_at = first->actor->truck->get_placement().position;
    EXPECT_LT(career_ground_distance(start_at, career_depot_position("depot_a")), 1.0f);
    // The job's weather, and nothing harder than it allows.
    EXPECT_EQ(career_weather_profile(*first), "sample.rain");
    EXPECT_FLOAT_EQ(first->weather->ptrans_max, 0.7f);

    // Driven off, and left through the pause menu's "save and quit".
    test::move_rig_and_settle(*game, *first->actor.get(), 3.0f, 225.0f);
    const vec3_t left_at = first->actor->truck->get_placement().position;
    ASSERT_TRUE(first->save_progress());
    post_command(command_queue_game, "exit");
    ASSERT_TRUE(step_until([&] { return game->game_mode == GAME_MODE_menu; }, 20));
    // The menu took up the chosen profile again, and its career from disk.
    EXPECT_EQ(career_log_lines(log, "Active profile switched to [ID=01, index=00, name=\"Tester\"]."), 2u);
    ASSERT_TRUE(game->job_manager && game->job_manager->active_job);
    EXPECT_STREQ(game->job_manager->active_job->end_name.c_str(), "depot_b");

    // "game" from the console resumes the drive where it was left.
    const size_t times_set = career_log_lines(log, "[weather] Time set to ");
    post_command(command_queue_game, "game");
    game_ctrl_u* resumed = next_drive(game);
    ASSERT_NE(resumed, nullptr);
    ASSERT_TRUE(resumed->actor && resumed->actor->truck && resumed->actor->trailer && resumed->weather);
    EXPECT_EQ(load_steps_, 10u);
    EXPECT_LT(career_ground_distance(resumed->actor->truck->get_placement().position, left_at), 0.5f);
    EXPECT_TRUE(resumed->game_state->trailer_connected);
    EXPECT_EQ(career_weather_profile(*resumed), "sample.rain");
    EXPECT_FALSE(resumed->weather->initialising);
    EXPECT_EQ(career_log_lines(log, "[weather] Time set to "), times_set);

    // The HUD shows over the drive. Beside depot_b the delivery opens the
    // debriefing over the frame's picture; its end books the job (points,
    // new offers, a profile without a running drive) and returns to the
    // main menu.
    game_actor_hud_u& hud = *resumed->actor->hud;
    ASSERT_TRUE(hud.hud_window);
    EXPECT_TRUE(hud.hud_window->visible);
    test::move_rig_and_settle(*game, *resumed->actor.get(), 3.0f, 255.0f);
    ASSERT_TRUE(step_until([&] { return !hud.delivery_prompt().empty(); }, 20));
    test::press_activate();
    ASSERT_TRUE(step_until([] { return test::shown_result_screen() != nullptr; }, 200));
    EXPECT_NE(dynamic_cast<debriefing_hdl_u*>(test::shown_result_screen()->handler()), nullptr);
    EXPECT_TRUE(game->job_manager->active_job) << "booked as the debriefing ends";
    ASSERT_TRUE(test::finish_debriefing());
    EXPECT_TRUE(step_until([&] { return drive(game) == nullptr && game->game_mode == GAME_MODE_menu; }, 200));
    job_manager_u& jobs = *game->job_manager.get();
    EXPECT_EQ(jobs.active_job.get(), nullptr);
    EXPECT_GT(jobs.get_location_progress("location.default")->exp_points, 0u);
    ASSERT_GT(jobs.job_list.count(), 0u);

    owner_ptr_t<game_state_u> left;
    left.move_assign(load_profile_unit_tree<game_state_u>(&game->profile_manager));
    ASSERT_TRUE(left);
    EXPECT_EQ(left->truck.get(), nullptr);

    // The next job begins a drive of its own at its start depot: the way
    // back from depot_b when it is offered, where the first was delivered.
    uint32_t pick = 0;
    for (uint32_t i = 0; i < jobs.job_list.count(); ++i)
        if (std::strcmp(jobs.offer_at(i)->start_name.c_str(), "depot_b") == 0)
            pick = i;
    const std::string next_start = jobs.offer_at(pick)->start_name.c_str();
    jobs.accept_job(game->job_world(nullptr), pick);
    game_ctrl_u* second = next_drive(game);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(second->actor && second->actor->truck);
    const vec3_t next_at = second->actor->truck->get_placement().position;
    EXPECT_LT(career_ground_distance(next_at, career_depot_position(next_start.c_str())), 1.0f) << next_start;
    ASSERT_TRUE(game->job_manager->active_job);

    const uint32_t points = jobs.get_location_progress("location.default")->exp_points;
    const std::string next_end = game->job_manager->active_job->end_name.c_str();
    for (const auto& [text, level] : log.messages)
        EXPECT_NE(level, LOG_ERROR) << text;
    program_.stop();

    // The next start comes up with the chosen profile's career and resumes
    // the job it began.
    game = program_.start({"-env", "g_detail_veg=0"});
    ASSERT_NE(game, nullptr);
    ASSERT_TRUE(step_until([&] { return game->game_mode == GAME_MODE_menu; }, 20));
    EXPECT_EQ(game->profile_manager.active_profile_id, 1u);
    ASSERT_TRUE(game->job_manager && game->job_manager->active_job);
    EXPECT_EQ(game->job_manager->get_location_progress("location.default")->exp_points, points);
    EXPECT_STREQ(game->job_manager->active_job->end_name.c_str(), next_end.c_str());
    post_command(command_queue_game, "game");
    game_ctrl_u* again = next_drive(game);
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(again->actor && again->actor->truck);
    EXPECT_LT(career_ground_distance(again->actor->truck->get_placement().position, next_at), 0.5f);
    program_.stop();
}

}  // namespace
}  // namespace zarel
