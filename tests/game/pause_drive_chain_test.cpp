// A career's drive left through the pause menu and taken up again, in the
// whole program started headless: the first start opens the profile screen
// over the main menu, where a profile is made and chosen; an offer is
// accepted (as the offers page's Accept does) and driven; the help key shows
// the job's information, filled, over the drive; the pause menu (opened through its
// handler, as the HUD will open it on ESC) ends the drive with "Save & quit",
// which saves it and leaves for the main menu, where it stays; "Continue"
// resumes the saved drive with the same job.
#include <gtest/gtest.h>

#include <string>

#include "game/game_proc.h"
#include "game/job_manager.h"
#include "game/management/game_ctrl.h"
#include "game/management/game_state.h"
#include "game/management/menu_ctrl.h"
#include "game/profile_career.h"
#include "game/profile_manager.h"
#include "game/screens/main_menu_hdl.h"
#include "game/screens/missions_hdl.h"
#include "game/screens/msgbox_hdl.h"
#include "game/screens/pause_menu_hdl.h"
#include "game/screens/profile_select_hdl.h"
#include "game/world/job_data.h"
#include "support/game_loop_steps.h"
#include "support/menu_chain_steps.h"
#include "support/game_program.h"
#include "support/sdl_events.h"
#include "system/console.h"
#include "system/oswindow.h"
#include "platform/native_window.h"
#include "system/frame_clock.h"
#include "ui/button.h"
#include "ui/input_line.h"
#include "ui/list.h"
#include "ui/ui_event.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"

namespace zarel {
namespace {

using test::click;
using test::drive;
using test::menu_of;
using test::next_drive;
using test::shown_window;
using test::step_until;

class pause_drive_chain : public testing::Test {
protected:
    void save_and_continue();

    test::game_program_t program_;
};

using pause_drive_chain_death = pause_drive_chain;

TEST_F(pause_drive_chain_death, save_and_quit_from_the_pause_menu_then_continue_resumes_the_drive)
{
    test::expect_drive_in_child([this] { save_and_continue(); });
}

void pause_drive_chain::save_and_continue()
{
    frame_clock_set_fixed_step(0.05);
    game_proc_t* game = program_.start({"-env", "g_lang=en", "g_detail_veg=0"});
    ASSERT_NE(game, nullptr);

    // No profile yet: the main menu opens the profile screen, which asks
    // for a name.
    ASSERT_TRUE(step_until([] { return shown_window("profile", "profile") != nullptr; }, 400));
    ui::window_u* profiles = shown_window("profile", "profile");
    auto* screen = dynamic_cast<profile_select_hdl_u*>(profiles->handler());
    ASSERT_NE(screen, nullptr);
    auto* name = dynamic_cast<ui::inputline_u*>(profiles->find_view_by_id(profile_select_hdl_u::name_input, false));
    ASSERT_NE(name, nullptr);
    name->set_text("Tester");
    ASSERT_TRUE(click(profiles, profile_select_hdl_u::ok_button));
    ASSERT_EQ(game->profile_manager.profiles.count(), 1u);
    ASSERT_TRUE(click(profiles, profile_select_hdl_u::ok_button));
    ASSERT_TRUE(step_until([&] { return game->profile_manager.active_profile_id != 0; }, 40));
    ASSERT_TRUE(game->job_manager);
    job_manager_u* jobs = game->job_manager.get();

    // The travel page would unlock the sample world's one location; its
    // offers then come from a fixed seed.
    jobs->get_location_progress("location.default")->unlocked = true;
    jobs->seed(3);
    ASSERT_NE(menu_of(game), nullptr);
    menu_of(game)->start_game();
    ASSERT_GT(jobs->job_list.count(), 0u);
    ASSERT_TRUE(step_until([&] { return !game->loading_screen_shown() && test::menu_settled(); }, 400));

    // The first offer accepted, as the offers page's Accept does it, is
    // driven.
    jobs->accept_job(game->job_world(&menu_of(game)->job_routes()), 0);
    ASSERT_TRUE(jobs->active_job);
    const std::string accepted = jobs->active_job->cargo_name.c_str() + std::string(" ") +
                                 jobs->active_job->start_name.c_str() + " " + jobs->active_job->end_name.c_str();
    game_ctrl_u* first = next_drive(game);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->game_state);

    // The help key shows the job's information over the drive, with the
    // accepted job in its detail: its cargo, both places and the distance.
    const uint32_t window = platform_window_id(render_window()->handle);
    test::push_sdl_key(window, true, SDL_SCANCODE_F1);
    step_until([] { return false; }, 1);
    test::push_sdl_key(window, false, SDL_SCANCODE_F1);
    ui::window_u* info = nullptr;
    ASSERT_TRUE(step_until([&] { return (info = shown_window("assignment", "info")) != nullptr; }, 100));
    test::game_seconds(*game, 0.5f);
    auto* details = dynamic_cast<ui::list_u*>(info->find_view_by_id(missions_hdl_u::detail_list, false));
    ASSERT_NE(details, nullptr);
    EXPECT_GE(details->row_count(), 4);
    // Back leads to the pause menu, and Resume back to the drive.
    ASSERT_TRUE(click(info, missions_hdl_u::back_button));
    ASSERT_TRUE(step_until([] { return shown_window("menu", "pause") != nullptr; }, 100));
    test::game_seconds(*game, 0.5f);
    ASSERT_TRUE(click(shown_window("menu", "pause"), pause_menu_hdl_u::resume_button));
    ASSERT_TRUE(step_until([&] { return game->pause_counts[0] == 0; }, 100));

    // The pause menu over the drive, paused as the HUD pauses it.
    owner_ptr_t<ui::window_u> pause;
    pause.move_assign(load_ui_script("pause", "menu", 0, "/ui/pause_menu.kul"));
    ASSERT_TRUE(pause);
    auto* menu = dynamic_cast<pause_menu_hdl_u*>(pause->handler());
    ASSERT_NE(menu, nullptr);
    for (int32_t& counter : game->pause_counts)
        ++counter;
    menu->open();
    test::game_seconds(*game, 0.5f);
    ASSERT_TRUE(ui::window_shown(pause.get()));
    const float paused_at = first->game_state->game_time;

    // End the drive: "Save & quit".
    ASSERT_TRUE(click(pause.get(), pause_menu_hdl_u::end_drive_button));
    ui::window_u* box = game->message_box_window.get();
    ASSERT_TRUE(step_until([&] { return ui::window_shown(box); }, 20));
    ASSERT_TRUE(click(box, msgbox_hdl_u::first_button));
    ASSERT_TRUE(step_until([&] { return menu_of(game) != nullptr; }, 80));
    EXPECT_EQ(game->game_mode, GAME_MODE_menu);
    owner_ptr_ret_t<game_state_u> read = load_profile_unit_tree<game_state_u>(&game->profile_manager);
    owner_ptr_t<game_state_u> saved;
    saved.adopt(read);
    ASSERT_TRUE(saved && saved->truck);
    EXPECT_NEAR(saved->game_time, paused_at, 0.01f);
    // Its truck holds the textures of its lights, which go with the program.
    saved.reset();

    // The main menu stays after its loading; nothing drives on by itself.
    ASSERT_TRUE(step_until([&] { return !game->loading_screen_shown() && test::menu_settled(); }, 400));
    test::game_seconds(*game, 1.0f);
    EXPECT_EQ(drive(game), nullptr);
    ASSERT_NE(shown_window("menu", "main"), nullptr);

    // Continue resumes the saved drive with its job.
    ASSERT_TRUE(click(shown_window("menu", "main"), main_menu_hdl_u::continue_button));
    ASSERT_TRUE(step_until([&] { return drive(game) != nullptr; }, 400));
    game_ctrl_u* resumed = drive(game);
    ASSERT_TRUE(resumed->game_state);
    EXPECT_NEAR(resumed->game_state->game_time, paused_at, 1.0f);
    ASSERT_TRUE(next_drive(game));
    jobs = game->job_manager.get();
    ASSERT_TRUE(jobs && jobs->active_job);
    EXPECT_EQ(jobs->active_job->cargo_name.c_str() + std::string(" ") + jobs->active_job->start_name.c_str() + " " +
                  jobs->active_job->end_name.c_str(),
              accepted);
    // The window goes (with the preview of its job information) while the
    // program still runs its frames, as the HUD's windows go with the drive.
    pause.reset();
    post_command(command_queue_game, "exit");
    ASSERT_TRUE(step_until([&] { return menu_of(game) != nullptr; }, 80));
    program_.stop();
}

}  // namespace
}  // namespace zarel
