// The whole chain a player goes through the menu, in the whole program: the
// first start asks for the language ("de" answered in its window, the menu
// waiting only while that window shows), the main page over the sample map;
// a profile made as the profile screen makes it, the jobs page listing the
// offers after Continue (Escape goes back), the first accepted and driven;
// "exit" to the menu and "game" typed into the console to resume; traffic about the
// truck, the delivery beside the destination booked; "exit" and "quit". The
// next start takes the profile and its career back: the main page over the
// career's location, and the jobs page lists the offers saved.
#include <SDL.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/actors/game_actor.h"
#include "game/actors/game_vehicles.h"
#include "game/game_proc.h"
#include "game/job_manager.h"
#include "game/management/game_ctrl.h"
#include "game/management/menu_ctrl.h"
#include "game/profile_career.h"
#include "game/screens/jobs_menu_hdl.h"
#include "game/screens/lang_sel_hdl.h"
#include "game/screens/main_menu_hdl.h"
#include "game/screens/missions_hdl.h"
#include "ui/list.h"
#include "game/world/job_data.h"
#include "gamesup/camera/debug_camera.h"
#include "game/actors/game_traffic.h"
#include "platform/native_window.h"
#include "sound/sound_system.h"
#include "support/game_loop_steps.h"
#include "support/game_program.h"
#include "support/job_result_screens.h"
#include "support/menu_chain_steps.h"
#include "support/rig_moves.h"
#include "support/sdl_events.h"
#include "system/console.h"
#include "system/cvar.h"
#include "system/frame_clock.h"
#include "system/log.h"
#include "system/oswindow.h"
#include "ui/button_common.h"
#include "ui/console_window.h"
#include "ui/localizer.h"
#include "ui/ui_event.h"
#include "ui/window_manager.h"

namespace zarel {
namespace {

using test::click;
using test::drive;
using test::menu_of;
using test::next_drive;
using test::shown_window;
using test::step_until;

uint32_t game_window_id() { return platform_window_id(render_window()->handle); }

// One key pressed and let go, a frame for each.
void tap(SDL_Scancode key)
{
    const uint32_t window = game_window_id();
    test::push_sdl_key(window, true, key);
    step_until([] { return false; }, 1);
    test::push_sdl_key(window, false, key);
    step_until([] { return false; }, 1);
}

void type_letters(const std::string& letters)
{
    for (char c : letters)
        tap(SDL_Scancode(SDL_SCANCODE_A + (c - 'a')));
}

// The rows of the offers the job offers page lists.
std::vector<std::string> listed_offers()
{
    std::vector<std::string> rows;
    ui::window_u* page = shown_window("jobs_page", "missions");
    auto* list = page ? dynamic_cast<ui::list_u*>(page->find_view_by_id(missions_hdl_u::offer_text_list, false))
                      : nullptr;
    for (int32_t i = 0; list && i < list->row_count(); ++i) {
        ui::list_item_t item;
        item.mask = ui::LIST_FIELD_TEXT;
        if (list->get_item(i, item))
            rows.push_back(item.row.text);
    }
    return rows;
}

// An offer's row as the page writes it.
std::string offer_row(const job_data_u& offer)
{
    std::string row;
    missions_hdl_u::offer_row_text(offer, row);
    return row;
}

// What the offers page should list of the career's offers.
std::vector<std::string> career_offers(const job_manager_u& jobs)
{
    std::vector<std::string> rows;
    std::string row;
    for (uint32_t i = 0; i < jobs.job_list.count(); ++i)
        if (missions_hdl_u::offer_row_text(*jobs.job_list.at(i), row))
            rows.push_back(row);
    return rows;
}

class menu_career_chain : public testing::Test {
protected:
    void play_through_the_menu();

    test::game_program_t program_;
};

using menu_career_chain_death = menu_career_chain;

TEST_F(menu_career_chain_death, from_the_language_choice_through_a_delivery_to_the_next_start)
{
    test::expect_drive_in_child([this] { play_through_the_menu(); });
}

void menu_career_chain::play_through_the_menu()
{
    test::recording_handler_t log;
    frame_clock_set_fixed_step(0.05);
    // No language yet: the first start asks.
    game_proc_t* game = program_.start({"-env", "g_detail_veg=0", "g_console=1"});
    ASSERT_NE(game, nullptr);
    ASSERT_TRUE(step_until([&] { return shown_window("selection", "language") != nullptr; }, 400));
    // The menu waits while the choice is open.
    step_until([] { return false; }, 10);
    EXPECT_EQ(shown_window("menu", "main"), nullptr);
    ASSERT_TRUE(menu_of(game) && menu_of(game)->waiting_for_language);

    ui::window_u* languages = shown_window("selection", "language");
    auto* chooser = dynamic_cast<lang_sel_hdl_u*>(languages->handler());
    ASSERT_NE(chooser, nullptr);
    // Two languages: the next one after English is German.
    ASSERT_EQ(chooser->languages.size(), 2u);
    ASSERT_TRUE(click("selection", "language", lang_sel_next_button));
    EXPECT_EQ(std::string(cvar_value_string(find_cvar("g_lang"))), "de");
    ASSERT_TRUE(click("selection", "language", lang_sel_close_button));
    // The process keeps its window, hidden: that no longer holds the menu.
    EXPECT_EQ(game->language_window.get(), languages);
    ASSERT_TRUE(step_until([] { return shown_window("menu", "main") != nullptr; }, 3));
    EXPECT_FALSE(menu_of(game)->waiting_for_language);
    EXPECT_EQ(std::string(cvar_value_string(find_cvar("g_lang"))), "de");
    EXPECT_STREQ(localize("@@ui_cancel@@"), "Abbrechen");

    // The main page over the sample map: the parked road train, the camera
    // flying, the menu's sound group.
    menu_ctrl_u* menu = menu_of(game);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(game->game_mode, GAME_MODE_menu);
    EXPECT_EQ(sound_active_group(), menu_ctrl_u::menu_sound_group);
    EXPECT_GT(menu->items.count(), 0u);
    EXPECT_TRUE(menu->truck_body);
    EXPECT_EQ(menu->trailers.count(), 2u);
    const vec3_t eye_before = menu->camera->get_placement().position;
    test::game_seconds(*game, 1.0f);
    EXPECT_GT(vec3_length(menu->camera->get_placement().position - eye_before), 0.5f);

    // The profile screen's part: made, chosen for the next start, active,
    // and the menu's scene started for its career.
    const uint32_t id = game->profile_manager.create_profile("Tester");
    ASSERT_EQ(id, 1u);
    cvar_set_value(find_cvar("g_profile"), "1");
    ASSERT_TRUE(game->profile_manager.switch_profile(id));
    ASSERT_TRUE(game->job_manager);
    job_manager_u* jobs = game->job_manager.get();
    EXPECT_STREQ(jobs->location.c_str(), "location.default");
    // A new career has its location to unlock first, which the travel page
    // does: the sample world's one location. Its offers then come from a
    // seed whose first offer goes from depot_a to depot_b.
    jobs->get_location_progress("location.default")->unlocked = true;
    jobs->seed(3);
    menu->start_game();
    ASSERT_GT(jobs->job_list.count(), 0u);
    ASSERT_STREQ(jobs->offer_at(0)->start_name.c_str(), "depot_a");
    ASSERT_STREQ(jobs->offer_at(0)->end_name.c_str(), "depot_b");
    ASSERT_TRUE(step_until([&] { return !game->loading_screen_shown() && test::menu_settled(); }, 400));
    ASSERT_NE(shown_window("menu", "main"), nullptr);

    // Continue without a job or truck: the main page slides away and the
    // jobs page lists the offers; Escape goes back to the main page.
    ASSERT_TRUE(click("menu", "main", main_menu_hdl_u::continue_button));
    ASSERT_TRUE(step_until([] { return shown_window("menu", "jobs") != nullptr; }, 20));
    EXPECT_EQ(shown_window("menu", "main"), nullptr);
    EXPECT_EQ(listed_offers(), career_offers(*jobs));
    // Escape presses back, which then leaves as the window slides away.
    tap(SDL_SCANCODE_ESCAPE);
    EXPECT_TRUE(step_until([] { return shown_window("menu", "jobs") == nullptr; }, 120));
    ASSERT_NE(shown_window("menu", "main"), nullptr);
    ASSERT_TRUE(click("menu", "main", main_menu_hdl_u::continue_button));
    ASSERT_TRUE(step_until([] { return shown_window("menu", "jobs") != nullptr; }, 20));

    // The first accepted: "game" starts its drive at depot_a.
    ASSERT_TRUE(click("jobs_page", "missions", missions_hdl_u::accept_button));
    ASSERT_TRUE(step_until([&] { return jobs->active_job.get() != nullptr; }, 20));
    const std::string accepted = offer_row(*jobs->active_job.get());
    game_ctrl_u* first = next_drive(game);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(game->game_mode, GAME_MODE_drive);
    ASSERT_TRUE(first->actor && first->actor->truck);

    // "exit" from the drive returns to the menu, which stays there (only a
    // job screen's end drives on): "game" typed into the console resumes it.
    post_command(command_queue_game, "exit");
    ASSERT_TRUE(step_until([&] { return menu_of(game) != nullptr; }, 40));
    EXPECT_EQ(game->game_mode, GAME_MODE_menu);
    EXPECT_FALSE(menu_of(game)->came_from_drive);
    ASSERT_TRUE(game->console && game->console->window);
    tap(SDL_SCANCODE_GRAVE);
    ASSERT_TRUE(ui::window_shown(game->console->window.get()));
    type_letters("game");
    tap(SDL_SCANCODE_RETURN);
    game_ctrl_u* resumed = next_drive(game);
    ASSERT_NE(resumed, nullptr);
    tap(SDL_SCANCODE_GRAVE);
    EXPECT_FALSE(ui::window_shown(game->console->window.get()));
    jobs = game->job_manager.get();
    ASSERT_TRUE(jobs && jobs->active_job);
    EXPECT_EQ(offer_row(*jobs->active_job.get()), accepted);
    ASSERT_TRUE(resumed->actor && resumed->actor->truck && resumed->actor->hud);

    // The game's traffic comes about the truck.
    ASSERT_TRUE(resumed->traffic);
    EXPECT_TRUE(step_until([&] { return resumed->traffic->active_count > 0; }, 2000));

    // Beside depot_b and stopped, the delivery opens the debriefing, whose
    // end books and pays it and leaves as a job screen (mode 2): after a
    // drive without a job the menu opens the jobs page.
    test::move_rig_and_settle(*game, *resumed->actor.get(), 3.0f, 255.0f);
    game_actor_hud_u& hud = *resumed->actor->hud;
    ASSERT_TRUE(step_until([&] { return !hud.delivery_prompt().empty(); }, 20));
    test::press_activate();
    ASSERT_TRUE(step_until([] { return test::shown_result_screen() != nullptr; }, 200));
    ASSERT_TRUE(test::finish_debriefing());
    EXPECT_EQ(jobs->active_job.get(), nullptr);
    const uint32_t points = jobs->get_location_progress("location.default")->exp_points;
    EXPECT_GT(points, 0u);
    ASSERT_GT(jobs->job_list.count(), 0u);
    ASSERT_TRUE(step_until([&] { return menu_of(game) != nullptr; }, 40));
    ASSERT_TRUE(step_until([] { return shown_window("menu", "jobs") != nullptr; }, 400));
    const std::vector<std::string> saved_offers = career_offers(*game->job_manager.get());
    EXPECT_EQ(listed_offers(), saved_offers);
    for (const auto& [text, level] : log.messages)
        EXPECT_NE(level, LOG_ERROR) << text;
    program_.stop();

    // The next start: the chosen profile and its career, the main page over
    // its location in German, and the jobs page lists the offers saved.
    game = program_.start({"-env", "g_detail_veg=0"});
    ASSERT_NE(game, nullptr);
    ASSERT_TRUE(step_until([&] { return menu_of(game) && menu_of(game)->started && test::menu_settled(); }, 400));
    EXPECT_EQ(shown_window("selection", "language"), nullptr);
    EXPECT_STREQ(localize("@@ui_cancel@@"), "Abbrechen");
    ASSERT_NE(shown_window("menu", "main"), nullptr);
    EXPECT_EQ(game->profile_manager.active_profile_id, 1u);
    ASSERT_TRUE(game->job_manager);
    EXPECT_STREQ(game->job_manager->location.c_str(), "location.default");
    EXPECT_EQ(game->job_manager->get_location_progress("location.default")->exp_points, points);
    EXPECT_GT(menu_of(game)->items.count(), 0u);
    EXPECT_TRUE(menu_of(game)->truck_body);
    EXPECT_EQ(career_offers(*game->job_manager.get()), saved_offers);
    ASSERT_TRUE(click("menu", "main", main_menu_hdl_u::continue_button));
    ASSERT_TRUE(step_until([] { return shown_window("menu", "jobs") != nullptr; }, 20));
    EXPECT_EQ(listed_offers(), saved_offers);
    program_.stop();
}

}  // namespace
}  // namespace zarel
