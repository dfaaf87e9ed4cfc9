// The job result screens over their sample scripts, in a drive paused as
// the HUD pauses it: the debriefing's five stages and their times, the
// counting of the time and of the damage (at most every 0.05 s, in the
// penalty colour when late), the bar's width and colour, the distance of a
// truck whose odometer is below the job's; what either screen books, posts
// and lowers as it hides; the failed screen's texts; a debriefing script
// without most of its views.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "game/actors/game_actor.h"
#include "game/screens/debriefing_hdl.h"
#include "game/screens/gas_station_hud.h"
#include "game/screens/mission_failed_hdl.h"
#include "sound/sound_system.h"
#include "support/job_result_screens.h"
#include "support/menu_screens_fixture.h"
#include "ui/text_common.h"
#include "ui/text_view.h"

namespace zarel {
namespace {

// Frames of 1/64 s add up exactly: a stage of 0.5 s is 32 of them.
constexpr float frame_dt = 1.0f / 64.0f;

class job_result_screens_test : public test::menu_screens_fixture {
protected:
    job_result_screens_test()
        : menu_screens_fixture({&debriefing_hdl_u::descriptor, &mission_failed_hdl_u::descriptor,
                                &gas_station_hud_u::descriptor, &game_actor_u::descriptor})
    {
    }
    void SetUp() override
    {
        menu_screens_fixture::SetUp();
        add_active_profile(1, "Anna");
        drive_ = start_drive();
        game_->game_mode = GAME_MODE_drive;
    }
    // The active job, and the game minutes the drive took.
    void take_job(uint32_t reward, uint32_t time_limit, uint32_t minutes)
    {
        game_->job_manager.move_assign(create_default_unit<job_manager_u>());
        job_manager_u& jobs = *game_->job_manager.get();
        jobs.location.assign_cstr("loc.a");
        jobs.job_list.set_count(1);
        jobs.job_list[0].move_assign(create_default_unit<job_data_u>());
        jobs.job_list.at(0)->reward = reward;
        jobs.job_list.at(0)->time_limit = time_limit;
        jobs.active_job.assign(jobs.job_list.at(0));
        drive_->game_state->game_duration = minutes;
    }
    // The screen opened as the HUD opens it: the drive paused, the pointer
    // shown.
    template <typename T>
    T* open(const char* path, const char* name, const char* window_class, uint32_t flags)
    {
        game_->command_queue().lines.clear();
        for (int32_t& counter : game_->pause_counts)
            counter = 1;
        sound_set_active_group(10);
        T* screen = load_screen<T>(path, name, window_class, flags);
        if (screen)
            screen->open();
        return screen;
    }
    debriefing_hdl_u* open_debriefing()
    {
        return open<debriefing_hdl_u>("/ui/debriefing.kul", "debriefing", "debriefing", 4);
    }
    std::string value(uint32_t id) const
    {
        const ui::view_u* view = screen_ ? screen_->find_view_by_id(id, false) : nullptr;
        if (const auto* templated = dynamic_cast<const ui::text_common_u*>(view))
            return templated->get_value();
        if (const auto* text = dynamic_cast<const ui::text_u*>(view))
            return text->text.c_str();
        return "<no view>";
    }
    bool visible(uint32_t id) const
    {
        const ui::view_u* view = screen_->find_view_by_id(id, false);
        return view && view->is_visible();
    }
    float width(uint32_t id) const
    {
        const ui::ui_rect_t at = screen_->find_view_by_id(id, false)->coords();
        return at.right - at.left;
    }
    // Each new value of the view while the frames run, with the time since
    // the screen was shown.
    struct change_t {
        float at;
        std::string value;
    };
    std::vector<change_t> run_watching(base_menu_hdl_u& screen, uint32_t id, float until, float& clock)
    {
        std::vector<change_t> changes;
        for (; clock < until; clock += frame_dt) {
            frames(screen, frame_dt, frame_dt);
            const std::string now = value(id);
            if (changes.empty() || changes.back().value != now)
                changes.push_back({clock + frame_dt, now});
        }
        return changes;
    }

    game_ctrl_u* drive_ = nullptr;
};

const char* const hours = " @@ui_hours_short@@ ";
const char* const minutes_word = " @@ui_minutes_short@@";

// Each group appears at its stage's time with its progress value; with
// damage below 0.05 the points follow the damage after 0.5 s. The drive
// has no truck, so its odometer (0) is below the job's: no distance.
TEST_F(job_result_screens_test, the_stages_reveal_their_groups_in_time)
{
    take_job(1000, 200, 135);
    debriefing_hdl_u* screen = open_debriefing();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(value(debriefing_hdl_u::progress_view), "0.0");
    EXPECT_EQ(sound_active_group(), debriefing_hdl_u::menu_sound_group);
    const uint32_t groups[] = {100, 200, 300, 400, 500};
    for (uint32_t id : groups)
        EXPECT_FALSE(visible(id)) << id;
    std::map<uint32_t, int> appeared;  // the frame a group appeared in
    std::map<uint32_t, std::string> progress;
    for (int frame = 1; frame <= 6 * 64; ++frame) {
        frames(*screen, frame_dt, frame_dt);
        for (uint32_t id : groups)
            if (visible(id) && !appeared.count(id)) {
                appeared[id] = frame;
                progress[id] = value(debriefing_hdl_u::progress_view);
            }
    }
    EXPECT_EQ(appeared, (std::map<uint32_t, int>{{100, 32}, {200, 64}, {300, 96}, {400, 224}, {500, 256}}));
    EXPECT_EQ(progress,
              (std::map<uint32_t, std::string>{{100, "0.25"}, {200, "0.40"}, {300, "0.56"}, {400, "0.71"}, {500, "1.00"}}));
    EXPECT_EQ(screen->stage, 5);
    EXPECT_EQ(screen->stage_timer, 0.0f);
    EXPECT_EQ(value(debriefing_hdl_u::distance_text), "0 mi");
    EXPECT_EQ(value(debriefing_hdl_u::reward_text), "1000");
    EXPECT_EQ(value(debriefing_hdl_u::points_text), "@@ui_points_total@@ 1000");
}

// Without a job manager, or without an active job, the results are zeros.
TEST_F(job_result_screens_test, no_active_job_shows_zeros)
{
    for (const bool with_manager : {false, true}) {
        game_->job_manager.reset();
        if (with_manager)
            game_->job_manager.move_assign(create_default_unit<job_manager_u>());
        drive_->game_state->game_duration = 90;
        debriefing_hdl_u* screen = open_debriefing();
        ASSERT_NE(screen, nullptr);
        frames(*screen, 6.0f, frame_dt);
        EXPECT_EQ(value(debriefing_hdl_u::distance_text), "0 mi") << with_manager;
        EXPECT_EQ(value(debriefing_hdl_u::reward_text), "0") << with_manager;
        EXPECT_EQ(value(debriefing_hdl_u::points_text), "@@ui_points_total@@ 0") << with_manager;
        EXPECT_EQ(value(debriefing_hdl_u::time_penalty_text), "FF61b6e7|---") << with_manager;
        EXPECT_EQ(value(debriefing_hdl_u::damage_penalty_text), "FF61b6e7|---") << with_manager;
        ui::hide_window(screen_.get());
    }
}

// The distance driven with the job, in whole miles; a truck odometer below
// the job's is no distance rather than some four billion kilometres.
TEST_F(job_result_screens_test, the_distance_is_in_miles_and_never_wraps)
{
    struct case_t {
        uint32_t truck, job, miles;
    };
    const case_t cases[] = {
        {93851, 93751, 62}, {93751, 93751, 0}, {93750, 93751, 0}, {0, 4000000000u, 0}, {4000000000u, 0, 2485484838u},
    };
    for (const case_t& c : cases)
        EXPECT_EQ(debriefing_hdl_u::driven_miles(c.truck, c.job), c.miles) << c.truck << " " << c.job;
}

// 135 game minutes count up from 0 h 0 min to 2 h 15 min, each number in
// two places, the texts at least 0.05 s apart; late (a limit of 100
// minutes) the whole count is in the penalty colour and the penalty shows
// 1.5 s after the time appeared.
TEST_F(job_result_screens_test, the_time_counts_up_in_the_colour_of_its_penalty)
{
    struct case_t {
        uint32_t time_limit;
        const char* colour;
        const char* penalty;
    };
    const case_t cases[] = {
        {200, "FF61b6e7", "FF61b6e7|---"},
        {100, "FF0000C9", "FF0000C9|-259"},
    };
    for (const case_t& c : cases) {
        take_job(1000, c.time_limit, 135);
        debriefing_hdl_u* screen = open_debriefing();
        ASSERT_NE(screen, nullptr);
        float clock = 0.0f;
        frames(*screen, 1.5f, frame_dt);
        clock = 1.5f;
        EXPECT_EQ(value(debriefing_hdl_u::time_text), "FF61b6e7| ");
        EXPECT_EQ(value(debriefing_hdl_u::time_penalty_text), "FF61b6e7| ");
        const std::vector<change_t> counted = run_watching(*screen, debriefing_hdl_u::time_text, 3.1f, clock);
        ASSERT_GE(counted.size(), 10u) << c.time_limit;
        EXPECT_EQ(counted.front().value, std::string(c.colour) + "| 0" + hours + " 0" + minutes_word);
        EXPECT_EQ(counted.back().value, std::string(c.colour) + "| 2" + hours + "15" + minutes_word);
        for (size_t i = 1; i < counted.size(); ++i) {
            EXPECT_GE(counted[i].at - counted[i - 1].at, 0.05f - 1e-4f) << i;
            EXPECT_EQ(counted[i].value.compare(0, 9, std::string(c.colour) + "|"), 0) << counted[i].value;
        }
        // The final time and the penalty come together, 1.5 s in (the
        // frame after: the count reads the timer before it runs down).
        EXPECT_NEAR(counted.back().at, 3.0f + frame_dt, 1e-3f);
        EXPECT_EQ(value(debriefing_hdl_u::time_penalty_text), c.penalty) << c.time_limit;
        ui::hide_window(screen_.get());
    }
}

// Damage 0.25 counts the 200-unit bar down to 150 units in the blend of
// blue and red; below 0.05 the final bar and the penalty show as the group
// appears and the points half a second later.
TEST_F(job_result_screens_test, the_damage_bar_shrinks_to_the_undamaged_share)
{
    struct case_t {
        float damage;
        float width;
        const char* colour;
        const char* percent;
        const char* penalty;
        int points_frame;  // the frame the points appear in
    };
    const case_t cases[] = {
        {0.25f, 150.0f, "FF4888ED", "25", "FF0000C9|-250", 352},
        {0.02f, 196.0f, "FF5FB2E7", "2", "FF0000C9|-20", 256},
        {0.0f, 200.0f, "FF61B6E7", "0", "FF61b6e7|---", 256},
    };
    for (const case_t& c : cases) {
        take_job(1000, 200, 100);
        debriefing_hdl_u* screen = open_debriefing();
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(width(debriefing_hdl_u::damage_bar), 200.0f);
        // The drive has no truck to read: the damage is the one reported.
        screen->damage = c.damage;
        frames(*screen, 3.5f, frame_dt);
        ASSERT_TRUE(visible(debriefing_hdl_u::damage_group));
        float clock = 3.5f;
        if (c.damage < debriefing_hdl_u::small_damage) {
            frames(*screen, frame_dt, frame_dt);
            EXPECT_EQ(value(debriefing_hdl_u::damage_bar), c.colour) << c.damage;
            EXPECT_EQ(value(debriefing_hdl_u::damage_penalty_text), c.penalty) << c.damage;
            clock += frame_dt;
        } else {
            const std::vector<change_t> bar = run_watching(*screen, debriefing_hdl_u::damage_bar, 4.5f, clock);
            ASSERT_GE(bar.size(), 10u);
            EXPECT_EQ(bar.front().value, "FF61B6E7");
            for (size_t i = 1; i + 1 < bar.size(); ++i)
                EXPECT_GE(bar[i].at - bar[i - 1].at, 0.05f - 1e-4f) << i;
            EXPECT_EQ(value(debriefing_hdl_u::damage_penalty_text), "FF61b6e7| ");
        }
        int frame = int(std::lround(clock * 64.0f));
        while (!visible(debriefing_hdl_u::points_group) && frame < 6 * 64) {
            frames(*screen, frame_dt, frame_dt);
            ++frame;
        }
        EXPECT_EQ(frame, c.points_frame) << c.damage;
        EXPECT_EQ(width(debriefing_hdl_u::damage_bar), c.width) << c.damage;
        EXPECT_EQ(value(debriefing_hdl_u::damage_bar), c.colour) << c.damage;
        EXPECT_EQ(value(debriefing_hdl_u::damage_percent), c.percent) << c.damage;
        EXPECT_EQ(value(debriefing_hdl_u::damage_penalty_text), c.penalty) << c.damage;
        ui::hide_window(screen_.get());
    }
}

TEST_F(job_result_screens_test, the_bar_colour_runs_from_blue_to_red)
{
    const std::pair<float, const char*> cases[] = {{0.0f, "FF61B6E7"}, {0.25f, "FF4888ED"}, {1.0f, "FF0000FF"}};
    for (const auto& [f, colour] : cases) {
        char text[16];
        debriefing_hdl_u::damage_colour(f, text);
        EXPECT_STREQ(text, colour) << f;
    }
}

// Either button ends the drive as the screen hides: the pause the HUD
// raised is lowered and the drive's sounds come back. Restart changes no
// job; back to the menu books it delivered or failed, except in a map
// preview, and posts "exit" with the job screens' mode.
TEST_F(job_result_screens_test, hiding_restarts_or_books_the_job_and_leaves)
{
    struct case_t {
        bool debriefing;
        uint32_t button;
        int32_t mode;
        std::deque<std::string> posted;
        uint32_t finished, failed;
        int32_t mode_after;
    };
    const case_t cases[] = {
        {true, debriefing_hdl_u::menu_button, GAME_MODE_drive, {"exit"}, 1, 0, GAME_MODE_job_screens},
        {true, debriefing_hdl_u::restart_button, GAME_MODE_drive, {"game"}, 0, 0, GAME_MODE_drive},
        {true, debriefing_hdl_u::menu_button, GAME_MODE_preview, {"exit"}, 0, 0, GAME_MODE_preview},
        {false, mission_failed_hdl_u::menu_button, GAME_MODE_drive, {"exit"}, 0, 1, GAME_MODE_job_screens},
        {false, mission_failed_hdl_u::restart_button, GAME_MODE_drive, {"game"}, 0, 0, GAME_MODE_drive},
        {false, mission_failed_hdl_u::menu_button, GAME_MODE_preview, {"exit"}, 0, 0, GAME_MODE_preview},
    };
    for (const case_t& c : cases) {
        const std::string name = std::string(c.debriefing ? "debriefing " : "failed ") + std::to_string(c.button) +
                                 " mode " + std::to_string(c.mode);
        take_job(1000, 200, 100);
        game_->game_mode = c.mode;
        base_menu_hdl_u* screen =
            c.debriefing
                ? static_cast<base_menu_hdl_u*>(open_debriefing())
                : open<mission_failed_hdl_u>("/ui/mission_failed.kul", "mfailed", "mfailed", 0);
        ASSERT_NE(screen, nullptr) << name;
        frames(*screen, 1.0f);
        EXPECT_EQ(test::shown_result_screen(), screen_.get()) << name;
        EXPECT_TRUE(click(screen_.get(), c.button)) << name;
        EXPECT_TRUE(posted().empty()) << name;
        frames(*screen, 0.5f);
        EXPECT_EQ(test::shown_result_screen(), nullptr) << name;
        EXPECT_EQ(posted(), c.posted) << name;
        const location_progress_u* progress = game_->job_manager->get_location_progress("loc.a");
        EXPECT_EQ(progress->finished_job_count, c.finished) << name;
        EXPECT_EQ(progress->failed_job_count, c.failed) << name;
        EXPECT_EQ(game_->job_manager->active_job.get() != nullptr, c.finished + c.failed == 0) << name;
        EXPECT_EQ(game_->game_mode, c.mode_after) << name;
        EXPECT_EQ(std::vector<int32_t>(std::begin(game_->pause_counts), std::end(game_->pause_counts)),
                  std::vector<int32_t>(4, 0))
            << name;
        EXPECT_EQ(sound_active_group(), 10) << name;
    }
}

// Shown, the screen takes the first reason the HUD recorded for the job.
// Each fail reason's row: title, picture and description; a code outside
// 0 to 8 is logged and leaves the texts.
TEST_F(job_result_screens_test, the_failed_screen_shows_the_row_of_its_reason)
{
    drive_->actor.move_assign(create_default_unit<game_actor_u>());
    ASSERT_TRUE(drive_->actor && drive_->actor->hud);
    drive_->actor->hud->set_fail_reason(FAIL_ice_break);
    drive_->actor->hud->set_fail_reason(FAIL_overturn);
    mission_failed_hdl_u* screen = open<mission_failed_hdl_u>("/ui/mission_failed.kul", "mfailed", "mfailed", 0);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(value(mission_failed_hdl_u::title_view), "@@ui_mfailed_title_icebreak@@");
    EXPECT_EQ(value(mission_failed_hdl_u::picture_view), "ice_break");
    EXPECT_EQ(value(mission_failed_hdl_u::description_view), "@@ui_mfailed_desc_icebreak@@");
    struct case_t {
        int32_t reason;
        const char* title;
        const char* picture;
        const char* description;
    };
    const case_t cases[] = {
        {0, "@@ui_mfailed_title_nofuel@@", "no_fuel", "@@ui_mfailed_desc_nofuel@@"},
        {6, "@@ui_mfailed_title_slavetrlost@@", "slave_trailer_lost", "@@ui_mfailed_desc_slavetrlost@@"},
        {8, "@@ui_mfailed_title_stuck@@", "got_stuck", "@@ui_mfailed_desc_stuck_snow@@"},
        {9, "@@ui_mfailed_title_stuck@@", "got_stuck", "@@ui_mfailed_desc_stuck_snow@@"},
        {-1, "@@ui_mfailed_title_stuck@@", "got_stuck", "@@ui_mfailed_desc_stuck_snow@@"},
    };
    for (const case_t& c : cases) {
        screen->set_fail_reason_texts(c.reason);
        EXPECT_EQ(value(mission_failed_hdl_u::title_view), c.title) << c.reason;
        EXPECT_EQ(value(mission_failed_hdl_u::picture_view), c.picture) << c.reason;
        EXPECT_EQ(value(mission_failed_hdl_u::description_view), c.description) << c.reason;
    }
    EXPECT_TRUE(log_.has("[ui] The mission failed screen has no texts for the fail reason 9.", LOG_ERROR));
    for (int32_t reason = 0; reason < mission_failed_hdl_u::reason_count; ++reason)
        EXPECT_NE(mission_failed_hdl_u::reason_texts(reason), nullptr) << reason;
}

// A debriefing script with only its panel and the menu button: one error
// line names the missing views as it loads, the stages run through without
// them, and without an active job the screen books nothing and leaves.
TEST_F(job_result_screens_test, a_script_without_the_result_views_still_ends_the_drive)
{
    test::write_text_file(folder_ / "partial.kul", R"(KulNunit
{
ui::window : .window {
	coords_l: 0
	coords_r: 1024
	coords_t: 768
	coords_b: 0
	window_handler: .handler
	my_children[]: .v0
}
debriefing_hdl : .handler {
}
ui::group : .v0 {
	id: 10
	coords_l: 272
	coords_r: 752
	coords_t: 584
	coords_b: 184
	my_children[]: .v1
}
ui::button_common : .v1 {
	id: 1100
	coords_l: 520
	coords_r: 736
	coords_t: 240
	coords_b: 208
}
}
)");
    game_->job_manager.move_assign(create_default_unit<job_manager_u>());
    debriefing_hdl_u* screen = open<debriefing_hdl_u>("/home/partial.kul", "debriefing", "debriefing", 4);
    ASSERT_NE(screen, nullptr);
    const auto debriefing_lines = [this] {
        std::vector<std::string> lines;
        for (const std::string& line : log_.above_info())
            if (line.find("debriefing") != std::string::npos)
                lines.push_back(line);
        return lines;
    };
    const std::vector<std::string> expected = {"[ui] The debriefing window lacks the views 50, 100, 101, 200, 201, "
                                               "300, 301, 302, 400, 401, 402, 403, 500, 501, 1000; the results they "
                                               "show are left out."};
    EXPECT_EQ(debriefing_lines(), expected);
    frames(*screen, 6.0f, frame_dt);
    EXPECT_EQ(screen->stage, 5);
    EXPECT_EQ(screen->points, 0u);
    EXPECT_EQ(screen->bar_width, 0.0f);
    EXPECT_TRUE(click(screen_.get(), debriefing_hdl_u::menu_button));
    frames(*screen, 0.5f);
    EXPECT_EQ(posted(), std::deque<std::string>{"exit"});
    EXPECT_EQ(game_->game_mode, GAME_MODE_job_screens);
    EXPECT_EQ(debriefing_lines(), expected);
}

}  // namespace
}  // namespace zarel
