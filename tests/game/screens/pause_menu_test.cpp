// The pause menu over a drive and the pause notice, over their sample
// scripts: the end-the-drive box's three answers to what is saved, posted
// and set; a box refused because another is on screen; restart answered
// No; resume; the notice's blink and its sound group.
#include "game/screens/pause_menu_hdl.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/screens/credits_hdl.h"
#include "game/screens/options_menu_hdl.h"
#include "game/screens/pause_hdl.h"
#include "sound/sound_system.h"
#include "support/menu_screens_fixture.h"
#include "zlcore/units/unit_reader.h"

namespace zarel {
namespace {

class pause_menu_test : public test::menu_screens_fixture {
protected:
    pause_menu_test()
        : menu_screens_fixture({&closing_sub_window_hdl_u::descriptor, &options_menu_hdl_u::descriptor,
                                &credits_hdl_u::descriptor, &pause_menu_hdl_u::descriptor,
                                &pause_hdl_u::descriptor})
    {
    }
    void SetUp() override
    {
        menu_screens_fixture::SetUp();
        add_active_profile(1, "Anna");
        drive_ = start_drive();
        drive_->game_state->game_time = 777.0f;
    }
    // A drive with an active job, paused as the HUD pauses it, and the menu
    // opened over it.
    pause_menu_hdl_u* pause_drive()
    {
        std::filesystem::remove_all(folder_ / "profile01");
        game_->command_queue().lines.clear();
        game_->game_mode = GAME_MODE_drive;
        game_->job_manager.move_assign(create_default_unit<job_manager_u>());
        job_manager_u& jobs = *game_->job_manager.get();
        jobs.location.assign_cstr("loc.a");
        jobs.job_list.set_count(1);
        jobs.job_list[0].move_assign(create_default_unit<job_data_u>());
        jobs.active_job.assign(jobs.job_list.at(0));
        for (int32_t& counter : game_->pause_counts)
            counter = 1;
        if (!menu_)
            menu_ = load_screen<pause_menu_hdl_u>("/ui/pause_menu.kul", "pause", "menu", 0);
        if (!menu_)
            return nullptr;
        menu_->open();
        frames(*menu_, 0.4f);
        return menu_;
    }
    std::vector<int32_t> counts() const { return {std::begin(game_->pause_counts), std::end(game_->pause_counts)}; }
    // The game time of the profile's saved drive; -1 without the file.
    float saved_game_time() const
    {
        if (!fs_file_exists("/home/profile01/game_state.kul"))
            return -1.0f;
        owner_ptr_t<game_state_u> state;
        owner_ptr_ret_t<game_state_u> read = load_unit_tree<game_state_u>("/home/profile01/game_state.kul");
        state.adopt(read);
        return state ? state->game_time : -2.0f;
    }

    game_ctrl_u* drive_ = nullptr;
    pause_menu_hdl_u* menu_ = nullptr;
};

// Save & quit saves the drive as it is and leaves for the menu; Abandon
// fails the job (a fresh drive saved) and leaves with mode 2; Cancel stays
// paused in the menu with everything as it was.
TEST_F(pause_menu_test, the_end_of_drive_answers_save_fail_or_stay)
{
    struct case_t {
        uint32_t button;
        float saved_time;  // -1: nothing saved
        uint32_t failed_jobs;
        int32_t mode;
        bool leaves;
    };
    const case_t cases[] = {
        {msgbox_hdl_u::first_button, 777.0f, 0, GAME_MODE_drive, true},
        {msgbox_hdl_u::second_button, game_state_u::default_game_time, 1, GAME_MODE_job_screens, true},
        {msgbox_hdl_u::third_button, -1.0f, 0, GAME_MODE_drive, false},
    };
    for (const case_t& c : cases) {
        pause_menu_hdl_u* menu = pause_drive();
        ASSERT_NE(menu, nullptr);
        click(screen_.get(), pause_menu_hdl_u::end_drive_button);
        EXPECT_TRUE(menu->quit_box_pending);
        frames(*menu, 0.3f);
        EXPECT_EQ(box_->msgbox_kind, msgbox_hdl_u::kind_save_quit);
        answer_box(c.button);
        frames(*menu, 0.6f);
        job_manager_u& jobs = *game_->job_manager.get();
        EXPECT_FLOAT_EQ(saved_game_time(), c.saved_time) << c.button;
        EXPECT_EQ(jobs.get_location_progress("loc.a")->failed_job_count, c.failed_jobs) << c.button;
        EXPECT_EQ(jobs.active_job.get() != nullptr, c.failed_jobs == 0) << c.button;
        EXPECT_EQ(game_->game_mode, c.mode) << c.button;
        EXPECT_EQ(posted(), c.leaves ? std::deque<std::string>{"exit"} : std::deque<std::string>{}) << c.button;
        EXPECT_EQ(ui::window_shown(screen_.get()), !c.leaves) << c.button;
        const std::vector<int32_t> left = c.leaves ? std::vector<int32_t>(4, 0) : std::vector<int32_t>(4, 1);
        EXPECT_EQ(counts(), left) << c.button;
        EXPECT_FALSE(menu->quit_box_pending);
        EXPECT_FALSE(checked(screen_.get(), pause_menu_hdl_u::end_drive_button)) << c.button;
        if (ui::window_shown(screen_.get()))
            ui::hide_window(screen_.get());
    }
}

// Another question on screen: the end-the-drive box is not waited for, and
// that box's second answer (Close) abandons nothing.
TEST_F(pause_menu_test, a_box_refused_for_another_on_screen_never_abandons_the_job)
{
    pause_menu_hdl_u* menu = pause_drive();
    ASSERT_NE(menu, nullptr);
    put_other_box();
    click(screen_.get(), pause_menu_hdl_u::end_drive_button);
    EXPECT_FALSE(menu->quit_box_pending);
    EXPECT_TRUE(log_.has_prefix("[menu] The message box is busy"));
    answer_box(msgbox_hdl_u::second_button);
    frames(*menu, 0.6f);
    EXPECT_TRUE(game_->job_manager->active_job);
    EXPECT_EQ(game_->game_mode, GAME_MODE_drive);
    EXPECT_TRUE(posted().empty());
    EXPECT_TRUE(ui::window_shown(screen_.get()));
    EXPECT_FALSE(checked(screen_.get(), pause_menu_hdl_u::end_drive_button));
}

// Restart answered No keeps the drive paused in the menu; Yes restarts it
// from a fresh state with "game". Resume (and ESC) lower the pause and go
// back to the drive's sounds without leaving it.
TEST_F(pause_menu_test, restart_no_stays_paused_and_resume_returns_to_the_drive)
{
    pause_menu_hdl_u* menu = pause_drive();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(sound_active_group(), pause_menu_hdl_u::menu_sound_group);
    click(screen_.get(), pause_menu_hdl_u::restart_button);
    frames(*menu, 0.3f);
    answer_box(msgbox_hdl_u::third_button);
    frames(*menu, 0.6f);
    EXPECT_TRUE(ui::window_shown(screen_.get()));
    EXPECT_EQ(counts(), (std::vector<int32_t>{1, 1, 1, 1}));
    EXPECT_TRUE(posted().empty());

    click(screen_.get(), pause_menu_hdl_u::restart_button);
    frames(*menu, 0.3f);
    answer_box(msgbox_hdl_u::first_button);
    frames(*menu, 0.6f);
    EXPECT_EQ(posted(), std::deque<std::string>{"game"});
    EXPECT_FLOAT_EQ(saved_game_time(), game_state_u::default_game_time);
    EXPECT_FALSE(menu->exit_to_menu);

    for (const bool by_key : {false, true}) {
        menu = pause_drive();
        ASSERT_NE(menu, nullptr);
        if (by_key)
            EXPECT_TRUE(key(screen_.get(), 1));
        else
            click(screen_.get(), pause_menu_hdl_u::resume_button);
        frames(*menu, 0.4f);
        EXPECT_FALSE(ui::window_shown(screen_.get())) << by_key;
        EXPECT_EQ(counts(), (std::vector<int32_t>{0, 0, 0, 0})) << by_key;
        EXPECT_TRUE(posted().empty()) << by_key;
        EXPECT_EQ(sound_active_group(), pause_menu_hdl_u::drive_sound_group) << by_key;
    }
}

// The notice shows for 0.75 s, hides for 0.5 s, and so on; only the pause
// group sounds while it is up, and the group before comes back after.
TEST_F(pause_menu_test, the_pause_notice_blinks_three_quarters_on_half_off)
{
    pause_hdl_u* notice = load_screen<pause_hdl_u>("/ui/pause.kul", "pause", "overlay", 12);
    ASSERT_NE(notice, nullptr);
    sound_set_active_group(10);
    ui::show_window(screen_.get());
    EXPECT_EQ(sound_active_group(), pause_hdl_u::pause_sound_group);
    const ui::view_u* view = screen_->find_view_by_id(pause_hdl_u::notice_view, false);
    ASSERT_NE(view, nullptr);
    // Each change of the notice, at the frame it came in; frames of 1/64 s
    // add up exactly: 0.75 s is 48 of them, 0.5 s 32.
    std::vector<std::pair<int, bool>> changes;
    bool was = view->visible;
    EXPECT_TRUE(was);
    for (int frame = 1; frame <= 170; ++frame) {
        notice->step(1.0f / 64.0f);
        if (view->visible != was)
            changes.emplace_back(frame, view->visible);
        was = view->visible;
    }
    const std::vector<std::pair<int, bool>> expected = {{48, false}, {80, true}, {128, false}, {160, true}};
    EXPECT_EQ(changes, expected);
    ui::hide_window(screen_.get());
    EXPECT_EQ(sound_active_group(), 10);
}

}  // namespace
}  // namespace zarel
