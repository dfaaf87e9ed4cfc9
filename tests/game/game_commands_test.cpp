// The game's console commands as state machines: each called as the queue
// calls it, state by state, with the frame's end (the released units'
// destruction) between two calls.
#include "game/game_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "game/game_proc.h"
#include "game/game_variables.h"
#include "game/job_manager.h"
#include "game/world/job_data.h"
#include "game/loading_screen.h"
#include "game/preview_export.h"
#include "game/screens/base_menu_hdl.h"
#include "game/screens/low_framerate_hdl.h"
#include "game/screens/msgbox_hdl.h"
#include "game/management/edit_ctrl.h"
#include "game/management/game_ctrl.h"
#include "game/management/game_state.h"
#include "game/management/menu_ctrl.h"
#include "game/management/showroom_camera.h"
#include "gamesup/management/editor/core_editor.h"
#include "gamesup/management/item/node_item.h"
#include "platform/message_box.h"
#include "render/resource_unit_tie.h"
#include "sound/sound_system.h"
#include "support/native_root.h"
#include "support/null_render_context.h"
#include "support/temp_folder.h"
#include "quiet_map_ctrl.h"
#include "media/radio.h"
#include "sound/sound_unit.h"
#include "system/cvar.h"
#include "ui/button_common.h"
#include "ui/localizer.h"
#include "ufs/fs.h"
#include "ufs/native_device.h"
#include "ui/text_view.h"
#include "ui/ui_event.h"
#include "system/frame_clock.h"
#include "system/log.h"
#include "system/process.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

std::vector<std::string> boxes;
bool record_box(const char* caption, const char* text)
{
    boxes.push_back(std::string(caption) + "|" + text);
    return true;
}

class game_commands_test : public testing::Test {
protected:
    void SetUp() override
    {
        frame_clock_init();
        reset_process_list();
        system_ = new unit_system_t(bank_);
        set_default_unit_system(system_);
        for (const unit_descriptor_t* type : {&game_ctrl_u::descriptor, &edit_ctrl_u::descriptor,
                                              &menu_ctrl_u::descriptor, &game_state_u::descriptor,
                                              &core_editor_u::descriptor, &ui::window_u::descriptor,
                                              &job_manager_u::descriptor, &job_data_u::descriptor,
                                              &location_progress_u::descriptor, &msgbox_hdl_u::descriptor,
                                              &base_menu_hdl_u::descriptor,
                                              &low_framerate_hdl_u::descriptor, &ui::button_common_u::descriptor,
                                              &ui::text_u::descriptor, &radio_u::descriptor,
                                              &showroom_camera_u::descriptor, &node_item_u::descriptor})
            register_unit_type(bank_, type);
        register_core_game_cvars(1);
        register_game_cvars(1);
        register_core_game_commands(1);
        register_game_commands(1);
        // The editor's data holds its start position's model as a resource tie.
        install_render_resource_ties();
        game_ = new game_proc_t;
        ASSERT_TRUE(game_->headless());
        ASSERT_EQ(game_process(), game_);
    }
    void TearDown() override
    {
        delete game_;
        end_frame();
        register_game_commands(2);
        register_core_game_commands(2);
        register_game_cvars(2);
        register_core_game_cvars(2);
        uninstall_render_resource_ties();
        set_default_unit_system(nullptr);
        delete system_;
        reset_process_list();
        frame_clock_release();
    }

    // One call of the command line in the state; the words are split at
    // blanks.
    int32_t call(const std::string& line, int32_t state = -1)
    {
        command_context_t context;
        std::istringstream words(line);
        for (std::string word; words >> word;)
            context.arguments.push_back(word);
        context.command = find_command(context.arguments[0].c_str());
        EXPECT_NE(context.command, nullptr) << line;
        if (!context.command)
            return command_failed;
        context.state = state;
        return context.command->handler(context);
    }

    // Calls again with each state returned, ending every frame, until done or
    // failed; answers the states returned in order.
    std::vector<int32_t> run(const std::string& line, int limit = 10)
    {
        std::vector<int32_t> states;
        int32_t state = -1;
        for (int i = 0; i < limit; ++i) {
            state = call(line, state);
            states.push_back(state);
            end_frame();
            if (state < 0)
                break;
        }
        return states;
    }

    static void end_frame() { run_deferred_unit_destruction(); }

    // A drive without a load: enough for the commands that need one.
    game_ctrl_u* put_drive()
    {
        game_->active_controller.move_assign(create_default_unit<game_ctrl_u>());
        game_->game_mode = GAME_MODE_drive;
        return static_cast<game_ctrl_u*>(game_->active_controller.get());
    }

    static void set(const char* name, const char* value) { cvar_set_value(find_cvar(name), value); }

    unit_bank_t bank_;
    unit_system_t* system_ = nullptr;
    game_proc_t* game_ = nullptr;
    const std::deque<std::string>& posted() const { return game_->command_queue().lines; }
    test::scoped_env_t driver_{"SDL_VIDEODRIVER", nullptr};
    test::scoped_env_t display_{"DISPLAY", nullptr};
    test::scoped_env_t wayland_{"WAYLAND_DISPLAY", nullptr};
    test::recording_handler_t log_;
};

// The records in their registration order, each on the game's queue but
// "quit", which runs at once.
TEST_F(game_commands_test, the_records_in_order_on_their_queues)
{
    const char* core[] = {"quit", "pause", "warp", "g_mode", "g_msaa", "g_path", "g_ui_recache", "screenshot"};
    const char* game[] = {"game", "preview", "exit", "edit", "g_time", "cheat",
                          "set_no_col", "set_left_hand", "set_right_hand"};
    ASSERT_EQ(core_game_command_records().size(), std::size(core));
    ASSERT_EQ(game_command_records().size(), std::size(game));
    for (size_t i = 0; i < std::size(core); ++i) {
        EXPECT_STREQ(core_game_command_records()[i]->name, core[i]);
        EXPECT_EQ(core_game_command_records()[i]->queue_id, i == 0 ? command_queue_immediate : command_queue_game);
    }
    for (size_t i = 0; i < std::size(game); ++i) {
        EXPECT_STREQ(game_command_records()[i]->name, game[i]);
        EXPECT_EQ(game_command_records()[i]->queue_id, command_queue_game);
    }
}

// At start-up (mode 0) "exit" makes the menu in its first call; from a drive
// it waits a frame for the drive to go. The menu goes on with the career
// only after a drive that a job screen ended (mode 2), not after one left
// for the main menu (mode 4).
TEST_F(game_commands_test, exit_brings_the_menu_after_the_old_controller_is_gone)
{
    EXPECT_EQ(run("exit"), (std::vector<int32_t>{command_done}));
    auto* menu = dynamic_cast<menu_ctrl_u*>(game_->active_controller.get());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(game_->game_mode, GAME_MODE_menu);
    EXPECT_EQ(menu->started, 1u);
    EXPECT_FALSE(menu->came_from_drive);

    put_drive();
    end_frame();
    game_->current_map_path = "/map/x.mbd";
    EXPECT_EQ(run("exit"), (std::vector<int32_t>{2, command_done}));
    menu = dynamic_cast<menu_ctrl_u*>(game_->active_controller.get());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(game_->game_mode, GAME_MODE_menu);
    EXPECT_TRUE(game_->current_map_path.empty());
    EXPECT_FALSE(menu->came_from_drive);

    put_drive();
    game_->game_mode = GAME_MODE_job_screens;
    end_frame();
    EXPECT_EQ(run("exit"), (std::vector<int32_t>{2, command_done}));
    menu = dynamic_cast<menu_ctrl_u*>(game_->active_controller.get());
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->came_from_drive);
}

// "exit" in a preview posts "edit" of the previewed map's file name and
// leaves the preview running.
TEST_F(game_commands_test, exit_in_a_preview_posts_edit_of_its_map)
{
    put_drive();
    game_->game_mode = GAME_MODE_preview;
    game_->set_current_map("/map/m");
    EXPECT_EQ(run("exit"), (std::vector<int32_t>{command_done}));
    ASSERT_EQ(posted().size(), 1u);
    EXPECT_EQ(posted().front(), "edit m");
    EXPECT_NE(game_->active_controller.get(), nullptr);
}

// "edit" during a drive answers 1 until the drive is gone, then makes the
// editor in mode 3 with the map's path.
TEST_F(game_commands_test, edit_waits_for_the_drive_then_makes_the_editor)
{
    put_drive();
    end_frame();
    game_->pause_counts[PAUSE_map_cache] = game_->pause_counts[PAUSE_physics] = game_->pause_counts[PAUSE_controller] = 2;
    game_->pause_counts[PAUSE_world_render] = 3;
    EXPECT_EQ(run("edit m"), (std::vector<int32_t>{1, command_done}));
    EXPECT_NE(dynamic_cast<edit_ctrl_u*>(game_->active_controller.get()), nullptr);
    EXPECT_EQ(game_->game_mode, GAME_MODE_editor);
    EXPECT_EQ(game_->current_map_path, "/map/m.mbd");
    EXPECT_EQ(game_->pause_counts[PAUSE_map_cache], 0);
    EXPECT_EQ(game_->pause_counts[PAUSE_controller], 0);
    EXPECT_EQ(game_->pause_counts[PAUSE_world_render], 0);
    // Two words or none: "edit a b" takes the empty name.
    EXPECT_EQ(run("edit a b"), (std::vector<int32_t>{1, command_done}));
    EXPECT_TRUE(game_->current_map_path.empty());
}

// The editor's selection commands reach the selections of the active
// controller's editor with the argument read as the tables say; a wrong
// number of words, or a controller without an editor, does nothing. Each
// is done at once.
TEST_F(game_commands_test, the_editor_commands_pass_their_argument_or_do_nothing)
{
    struct case_t {
        const char* line;
        const char* logged;  // the selection's line; null for none
    };
    const case_t cases[] = {
        {"g_sel_dist middle", "[editor] 0 items of view class 1 selected."},
        {"g_sel_dist far", "[editor] 0 items of view class 2 selected."},
        {"g_sel_dist close", "[editor] 0 items of view class 0 selected."},
        {"g_sel_dist 3", "[editor] 0 items of view class 3 selected."},
        {"g_sel_dist 0x10", "[editor] 0 items of view class 16 selected."},
        {"g_sel_dist", nullptr},
        {"g_sel_dist far 1", nullptr},
        {"g_sel_type 0x10", "[editor] 0 items of type 16 selected."},
        {"g_sel_type 2", "[editor] 0 items of type 2 selected."},
        {"g_sel_type", nullptr},
        {"g_sel_item 010", "[editor] No item 8: the map has 0."},
        {"g_sel_item 1 2", nullptr},
        {"g_item_count anim", "0 of anims (0)"},
        {"g_item_count", nullptr},
    };
    put_drive();
    for (const case_t& c : cases) {
        log_.messages.clear();
        EXPECT_EQ(call(c.line), command_done) << c.line;
        EXPECT_TRUE(log_.messages.empty()) << "in a drive: " << c.line;
    }
    game_->active_controller.move_assign(create_default_unit<edit_ctrl_u>());
    end_frame();
    for (const case_t& c : cases) {
        log_.messages.clear();
        EXPECT_EQ(call(c.line), command_done) << c.line;
        const bool selection_logged = log_.has_prefix("[editor]") || log_.has_prefix("0 of");
        if (c.logged)
            EXPECT_TRUE(log_.has(c.logged, LOG_INFO)) << c.line;
        else
            EXPECT_FALSE(selection_logged) << c.line;
    }
    // "g_sel_dist" also tells its word.
    log_.messages.clear();
    call("g_sel_dist middle");
    EXPECT_TRUE(log_.has("middle", LOG_INFO));
}

// "g_info" tells the editor's map: its items, nodes and segments, and
// nothing with an argument or in a drive.
TEST_F(game_commands_test, g_info_tells_the_three_counts_of_the_editor_map)
{
    const auto counts = [this] {
        std::vector<unsigned> numbers;
        for (const char* label : {"Item count : ", "Node count : ", "Segment count : "})
            for (const auto& [text, level] : log_.messages)
                if (level == LOG_INFO && text.rfind(label, 0) == 0)
                    numbers.push_back(unsigned(std::stoul(text.substr(std::strlen(label)))));
        return numbers;
    };
    put_drive();
    call("g_info");
    EXPECT_TRUE(counts().empty());
    game_->active_controller.move_assign(create_default_unit<edit_ctrl_u>());
    end_frame();
    const int32_t at[3] = {0, 0, 0};
    const int32_t east[3] = {2560, 0, 0};
    game_->active_controller->append_node(at);
    game_->active_controller->append_node(east);
    log_.messages.clear();
    EXPECT_EQ(call("g_info"), command_done);
    EXPECT_EQ(counts(), (std::vector<unsigned>{0, 2, 0}));
    log_.messages.clear();
    call("g_info now");
    EXPECT_TRUE(counts().empty());
}

// A drive whose load is refused (here: without a profile's career neither
// "game" nor "preview" without a map has a location) is dropped and "exit"
// posted, after one frame without a controller.
TEST_F(game_commands_test, a_refused_drive_drops_its_controller_and_posts_exit)
{
    for (const char* line : {"game", "preview"}) {
        game_->command_queue().lines.clear();
        const std::vector<int32_t> states = run(line);
        EXPECT_EQ(states, (std::vector<int32_t>{2, 3, 5, command_failed})) << line;
        // No mode: the posted "exit" brings the menu at once.
        EXPECT_EQ(game_->game_mode, GAME_MODE_none) << line;
        EXPECT_EQ(game_->active_controller.get(), nullptr) << line;
        EXPECT_EQ(core_ctrl_u::current(), nullptr) << line;
        ASSERT_EQ(posted().size(), 1u) << line;
        EXPECT_EQ(posted().front(), "exit");
    }
    EXPECT_TRUE(log_.has("The drive was refused: the career names no location.", LOG_ERROR));
}

TEST_F(game_commands_test, g_time_sets_prints_and_refuses)
{
    EXPECT_EQ(call("g_time set 7"), command_failed);
    EXPECT_TRUE(log_.has("You need to be in the game to be able to use 'g_time' command!", LOG_ERROR));
    game_ctrl_u* drive = put_drive();
    drive->game_state.move_assign(create_default_unit<game_state_u>());
    ASSERT_TRUE(drive->game_state);
    // In turn: 07:00, then 1:30 later, then hour 0x10.
    const struct {
        const char* line;
        float game_time;
    } cases[] = {{"g_time set 7", 420.0f}, {"g_time set +1:30", 510.0f}, {"g_time set 0x10", 960.0f}};
    for (const auto& c : cases) {
        EXPECT_EQ(call(c.line), command_done) << c.line;
        EXPECT_EQ(drive->game_state->game_time, c.game_time) << c.line;
    }
    EXPECT_EQ(call("g_time set"), command_failed);
    EXPECT_TRUE(log_.has("g_time set: Missing <HH:mm> value! (Type 'g_time' to print usage.)", LOG_ERROR));
    EXPECT_EQ(call("g_time nap"), command_failed);
    EXPECT_TRUE(log_.has("g_time: Unknown command 'nap'!", LOG_ERROR));
    EXPECT_EQ(call("g_time"), command_done);
    EXPECT_TRUE(log_.has("    g_time <command> [<value>]\n", LOG_WARNING));
    EXPECT_EQ(call("g_time print"), command_done);
    EXPECT_TRUE(log_.has("Current game time is 16:00.", LOG_INFO));
    EXPECT_EQ(call("g_time warp 3"), command_done);
    EXPECT_EQ(drive->game_time_factor, 3.0f);
    // A factor that is not a finite number changes nothing.
    for (const char* line : {"g_time warp nan", "g_time warp inf", "g_time warp x"})
        EXPECT_EQ(call(line), command_failed) << line;
    EXPECT_EQ(drive->game_time_factor, 3.0f);
    EXPECT_EQ(call("g_time warp"), command_done);
    EXPECT_TRUE(log_.has("Current time warp factor: 3.00.", LOG_INFO));
}

TEST_F(game_commands_test, warp_limits_its_factor_and_refuses_what_is_no_number)
{
    const struct {
        const char* line;
        int32_t result;
        float scale;
    } cases[] = {{"warp 0", command_done, 0.0001f},   {"warp 100", command_done, 60.0f},
                 {"warp 2.5", command_done, 2.5f},    {"warp nan", command_failed, 2.5f},
                 {"warp -inf", command_failed, 2.5f}, {"warp fast", command_failed, 2.5f}};
    for (const auto& c : cases) {
        EXPECT_EQ(call(c.line), c.result) << c.line;
        EXPECT_EQ(game_->time_scale, c.scale) << c.line;
    }
    EXPECT_EQ(call("warp"), command_done);
    EXPECT_TRUE(log_.has("Warp is:  2.50", LOG_INFO));
}

// The three counters move together; twice restores them exactly. The menu
// refuses, so does a drive's warm-up, a covered view and a showroom camera.
TEST_F(game_commands_test, pause_twice_restores_the_counters)
{
    game_->pause_counts[PAUSE_map_cache] = 1;
    game_->pause_counts[PAUSE_physics] = 2;
    game_->pause_counts[PAUSE_controller] = 3;
    owner_ptr_t<ui::window_u> overlay;
    overlay.move_assign(create_default_unit<ui::window_u>());
    game_->pause_window.assign(overlay.get());
    EXPECT_EQ(call("pause"), command_done);
    EXPECT_TRUE(game_->paused);
    EXPECT_EQ(game_->pause_counts[PAUSE_map_cache], 2);
    EXPECT_EQ(game_->pause_counts[PAUSE_controller], 4);
    EXPECT_TRUE(ui::window_shown(overlay.get()));
    EXPECT_EQ(call("pause"), command_done);
    EXPECT_FALSE(game_->paused);
    EXPECT_EQ(game_->pause_counts[PAUSE_map_cache], 1);
    EXPECT_EQ(game_->pause_counts[PAUSE_physics], 2);
    EXPECT_EQ(game_->pause_counts[PAUSE_controller], 3);
    EXPECT_FALSE(ui::window_shown(overlay.get()));

    game_ctrl_u* drive = put_drive();
    drive->warming = true;
    EXPECT_EQ(call("pause"), command_done);
    EXPECT_FALSE(game_->paused);
    drive->warming = false;
    game_->pause_counts[PAUSE_world_render] = 1;
    EXPECT_EQ(call("pause"), command_done);
    EXPECT_FALSE(game_->paused);
    game_->pause_counts[PAUSE_world_render] = 0;
    owner_ptr_t<showroom_camera_u> showroom;
    showroom.move_assign(create_default_unit<showroom_camera_u>());
    drive->set_active_camera(showroom.get());
    EXPECT_EQ(call("pause"), command_done);
    EXPECT_FALSE(game_->paused);
    drive->set_active_camera(nullptr);
    game_->active_controller.move_assign(create_default_unit<menu_ctrl_u>());
    game_->pause_counts[PAUSE_world_render] = 0;
    EXPECT_EQ(call("pause"), command_done);
    EXPECT_FALSE(game_->paused);
    game_->pause_window.reset();
    overlay.reset();
}

// Each usage error with its exact text; without a window the mode change
// fails and goes back, and the failure to go back shows the no-graphics box.
TEST_F(game_commands_test, display_commands_refuse_wrong_words)
{
    const struct {
        const char* line;
        const char* error;
    } cases[] = {
        {"g_mode gl 1280x720x32x60",
         "Unable to change mode - not enough parameters. Usage: g_mode driver device resolution fullscreen [msaa]."},
        {"g_msaa", "Unable to change msaa level - expecting exactly one numeric parameter: g_msaa sample-count"},
        {"g_msaa 2 4", "Unable to change msaa level - expecting exactly one numeric parameter: g_msaa sample-count"},
        {"g_path", "Unable to change path - not enough parameters - usage: g_path path"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(call(c.line), command_failed) << c.line;
        EXPECT_TRUE(log_.has(c.error, LOG_ERROR)) << c.line;
    }
    boxes.clear();
    set_message_box_handler(record_box);
    EXPECT_EQ(call("g_mode gl 1280x720x32x60 0"), command_done);
    EXPECT_TRUE(log_.has("Failed to switch video mode.", LOG_ERROR));
    EXPECT_TRUE(log_.has("Failed to switch back to previous video mode.", LOG_ERROR));
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_STREQ(cvar_value_string(find_cvar("r_mode")), "");
    set_message_box_handler(nullptr);
    const uint32_t resets = ui::view_reset_count();
    EXPECT_EQ(call("g_ui_recache"), command_done);
    EXPECT_EQ(ui::view_reset_count(), resets + 1);
}

// A process whose display takes every mode.
class accepting_game_proc_t : public game_proc_t {
public:
    bool change_video_mode(const display_mode_t& mode) override
    {
        taken.push_back(mode);
        return true;
    }
    std::vector<display_mode_t> taken;
};

TEST_F(game_commands_test, g_mode_stores_its_words_and_keeps_r_msaa_without_a_fifth)
{
    delete game_;
    auto* accepting = new accepting_game_proc_t;
    game_ = accepting;
    set("r_msaa", "2");
    EXPECT_EQ(call("g_mode gl 1280x720x32x60 0"), command_done);
    ASSERT_EQ(accepting->taken.size(), 1u);
    EXPECT_EQ(accepting->taken[0].width, 1280u);
    EXPECT_EQ(accepting->taken[0].height, 720u);
    EXPECT_EQ(accepting->taken[0].full_screen, 0);
    EXPECT_EQ(accepting->taken[0].multisample, 2u);
    EXPECT_STREQ(cvar_value_string(find_cvar("r_mode")), "1280x720x32x60");
    EXPECT_STREQ(cvar_value_string(find_cvar("r_fullscreen")), "0");
    EXPECT_STREQ(cvar_value_string(find_cvar("r_msaa")), "2");
    EXPECT_EQ(call("g_mode gl 800x600 1 8"), command_done);
    EXPECT_STREQ(cvar_value_string(find_cvar("r_msaa")), "8");
    EXPECT_EQ(accepting->taken[1].full_screen, 1);
    EXPECT_EQ(call("g_msaa 0x4"), command_done);
    EXPECT_EQ(accepting->taken[2].multisample, 4u);
    EXPECT_STREQ(cvar_value_string(find_cvar("r_msaa")), "0x4");
}

// "cheat" is on only when "g_developer" begins with "1".
TEST_F(game_commands_test, cheat_follows_the_developer_switch)
{
    put_drive();
    set("g_developer", " 1");
    EXPECT_EQ(call("cheat"), command_done);
    EXPECT_FALSE(log_.has("Usage: cheat <option>", LOG_WARNING));
    set("g_developer", "10");
    EXPECT_EQ(call("cheat"), command_done);
    EXPECT_TRUE(log_.has("Usage: cheat <option>", LOG_WARNING));
    // No actor to heal.
    EXPECT_EQ(call("cheat heal"), command_failed);
    EXPECT_EQ(call("cheat other"), command_done);
    game_->active_controller.reset();
    EXPECT_EQ(call("cheat"), command_failed);
}

// "cheat jobs [max]" has the job manager make new offers, never while a
// job runs; "cheat level x" needs a value and a current location with
// levels. Without a job manager both fail. (The drive here has no career
// data: the generation finds no mission point.)
TEST_F(game_commands_test, cheat_jobs_and_level_reach_the_job_manager)
{
    put_drive();
    set("g_developer", "1");
    job_manager_u* jobs = game_->job_manager.get();
    ASSERT_NE(jobs, nullptr);
    jobs->location.assign_cstr("loc_a");
    const auto generations = [this] {
        return std::count(log_.messages.begin(), log_.messages.end(),
                          std::pair<std::string, int>("No mission point for 'loc_a' location!", LOG_ERROR));
    };
    EXPECT_EQ(call("cheat jobs"), command_done);
    EXPECT_EQ(call("cheat jobs max"), command_done);
    EXPECT_EQ(generations(), 2);
    owner_ptr_t<job_data_u> accepted;
    accepted.move_assign(create_default_unit<job_data_u>());
    jobs->active_job.assign(accepted.get());
    EXPECT_EQ(call("cheat jobs"), command_done);
    EXPECT_EQ(generations(), 2);
    jobs->active_job.reset();

    // A location that is not loaded has no levels.
    EXPECT_EQ(call("cheat level"), command_failed);
    EXPECT_EQ(call("cheat level 2"), command_failed);
    EXPECT_TRUE(log_.has("cheat: the location 'loc_a' has no levels.", LOG_ERROR));
    jobs->location.assign_cstr("");
    EXPECT_EQ(call("cheat level 2"), command_failed);

    game_->job_manager.reset();
    end_frame();
    EXPECT_EQ(call("cheat jobs"), command_failed);
    EXPECT_EQ(call("cheat level 2"), command_failed);
}

// Without the game process every command but "quit" fails.
TEST_F(game_commands_test, without_the_game_process_the_commands_fail)
{
    delete game_;
    game_ = nullptr;
    EXPECT_EQ(call("warp 2"), command_failed);
    EXPECT_EQ(call("exit"), command_failed);
    game_ = new game_proc_t;
}

// The game process's services share this fixture: a headless process
// without a UI manager, so windows count as shown by their own flag.

// A window made in code with its handler attached, as a script's would be.
template <typename H>
ui::window_u* put_window(owner_ptr_t<ui::window_u>& link, H*& handler)
{
    link.move_assign(create_default_unit<ui::window_u>());
    owner_ptr_ret_t<H> made = create_default_unit<H>();
    handler = made.get();
    link->window_handler.move_assign(std::move(made));
    handler->window_link.assign(link.get());
    return link.get();
}

// The message box is refused while its window is missing or shown; a taken
// question fills the box and counts as open while queued, and the next tick
// opens it with the caller's pointer.
TEST_F(game_commands_test, the_message_box_is_filled_then_opened_by_the_next_tick)
{
    EXPECT_FALSE(game_->show_message_box(msgbox_hdl_u::kind_ok_cancel, "t", "b", 2, -1));
    EXPECT_FALSE(game_->message_box_queued);
    msgbox_hdl_u* handler = nullptr;
    ui::window_u* box = put_window(game_->message_box_window, handler);

    EXPECT_TRUE(game_->show_message_box(msgbox_hdl_u::kind_save_quit, "@@ui_confirmation@@", "Really?", 8, 3));
    EXPECT_TRUE(game_->message_box_queued);
    EXPECT_EQ(handler->msgbox_kind, msgbox_hdl_u::kind_save_quit);
    EXPECT_EQ(handler->default_button, 2);
    EXPECT_FALSE(ui::window_shown(box));
    game_->open_queued_message_box();
    EXPECT_FALSE(game_->message_box_queued);
    EXPECT_TRUE(ui::window_shown(box));
    EXPECT_EQ(handler->pointer_index, 3);
    // Shown: refused, and the question on screen stays.
    EXPECT_FALSE(game_->show_message_box(msgbox_hdl_u::kind_close, "t", "b", 8, -1));
    EXPECT_EQ(handler->msgbox_kind, msgbox_hdl_u::kind_save_quit);

    game_->message_box_window.reset();
    EXPECT_FALSE(game_->show_message_box(msgbox_hdl_u::kind_ok_cancel, "t", "b", 2, -1));
}

// The low-framerate dialog opens only in the menu and a drive, and not over
// itself.
TEST_F(game_commands_test, the_low_framerate_dialog_only_in_the_menu_and_a_drive)
{
    low_framerate_hdl_u* handler = nullptr;
    ui::window_u* dialog = put_window(game_->low_framerate_window, handler);
    const struct {
        int32_t mode;
        bool shown;
    } cases[] = {{GAME_MODE_none, false}, {GAME_MODE_menu, true},     {GAME_MODE_editor, false},
                 {GAME_MODE_drive, true}, {GAME_MODE_preview, false}};
    for (const auto& c : cases) {
        game_->game_mode = c.mode;
        game_->show_low_framerate_dialog();
        EXPECT_EQ(ui::window_shown(dialog), c.shown) << c.mode;
        ui::hide_window(dialog);
    }
    // Its toggle stops the warning; a button closes it.
    game_->game_mode = GAME_MODE_menu;
    game_->show_low_framerate_dialog();
    owner_ptr_t<ui::button_common_u> button;
    button.move_assign(create_default_unit<ui::button_common_u>());
    button->id = low_framerate_ignore_toggle;
    const bool checked = true;
    EXPECT_TRUE(handler->on_event(button.get(), ui::UI_MSG_CLICKED, &checked));
    EXPECT_EQ(cvar_get_int(find_cvar("g_ignore_low_fps")), 1);
    button->id = low_framerate_close_button;
    EXPECT_TRUE(handler->on_event(button.get(), ui::UI_MSG_CLICKED, nullptr));
    EXPECT_FALSE(ui::window_shown(dialog));
    game_->low_framerate_window.reset();
}

// A loading screen of 46 steps: its own first step shows an empty fill,
// each step then shows the share done before it, and from step 47 on the
// fill spans the bar. Closed with 0 steps the window goes.
TEST_F(game_commands_test, a_loading_screen_of_46_steps)
{
    // No window: no step is counted.
    game_->loading_step();
    EXPECT_EQ(game_->loading_steps_done, 0u);

    game_->loading_window.move_assign(create_default_unit<ui::window_u>());
    ui::window_u* window = game_->loading_window.get();
    ui::view_u* views[2] = {};
    for (uint32_t i = 0; i < 2; ++i) {
        owner_ptr_ret_t<ui::text_u> made = create_default_unit<ui::text_u>();
        views[i] = made.get();
        views[i]->id = i == 0 ? loading_bar_view : loading_fill_view;
        // The bar is 600 wide; the fill starts at its left edge with none.
        views[i]->coords_l = 212.0f;
        views[i]->coords_r = i == 0 ? 812.0f : 212.0f;
        window->append_child(std::move(made));
    }
    ui::view_u* fill = views[1];
    game_->show_loading_screen(46);
    EXPECT_TRUE(game_->loading_screen_shown());
    EXPECT_EQ(game_->loading_steps_total, 46u);
    EXPECT_EQ(game_->loading_steps_done, 1u);
    EXPECT_EQ(fill->coords_r, 212.0f);
    const struct {
        uint32_t step;  // counted from the screen's own first step
        float right;
    } cases[] = {{2, 212.0f + 600.0f / 46.0f}, {24, 512.0f}, {46, 212.0f + 600.0f * 45.0f / 46.0f},
                 {47, 812.0f},                 {50, 812.0f}};
    uint32_t step = 1;
    for (const auto& c : cases) {
        while (step < c.step) {
            game_->loading_step();
            ++step;
        }
        EXPECT_NEAR(fill->coords_r, c.right, 1e-3f) << c.step;
        EXPECT_EQ(game_->loading_steps_done, c.step);
    }
    // A second screen over the live window starts again from empty.
    game_->show_loading_screen(10);
    EXPECT_EQ(game_->loading_window.get(), window);
    EXPECT_EQ(fill->coords_r, 212.0f);
    game_->show_loading_screen(0);
    EXPECT_FALSE(game_->loading_window);
    EXPECT_FALSE(game_->loading_screen_shown());
}

// The map reader's advances keep their progress, clamped, whether or not a
// loading screen is shown.
TEST(game_loading_step, keeps_the_map_readers_progress_clamped_to_its_ends)
{
    const struct {
        uint64_t current;
        uint64_t total;
        float progress;
    } cases[] = {{5, 10, 0.5f}, {10000, 20000, 0.5f}, {30, 10, 1.0f}, {0, 10, 0.0f}, {3, 0, 0.0f}};
    for (const auto& c : cases) {
        game_loading_step(c.current, c.total);
        EXPECT_EQ(game_loading_progress(), c.progress) << c.current << " / " << c.total;
    }
    EXPECT_FALSE(game_loading_screen_shown());
}

// The preview's texture object: the 40-byte header byte for byte, then the
// image's path as a 64-bit length and its bytes.
TEST(preview_export, the_texture_object_names_the_folders_image)
{
    const std::vector<uint8_t> bytes = preview_texture_object("/home");
    const std::string path = "/home/preview.tga";
    ASSERT_EQ(bytes.size(), 40u + 8u + path.size());
    const struct {
        size_t offset;
        uint8_t value;
    } header[] = {{0, 0x01},  {1, 0x0A},  {2, 0xB1},  {3, 0x70},  {4, 0},  {5, 0},  {6, 0},  {7, 0},
                  {8, 0},     {9, 0},     {10, 0},    {11, 0},    {12, 0}, {13, 0}, {14, 0}, {15, 0},
                  {16, 0},    {17, 0},    {18, 0},    {19, 0},    {20, 0}, {21, 0}, {22, 0}, {23, 0},
                  {24, 2},    {25, 0},    {26, 3},    {27, 3},    {28, 2}, {29, 1}, {30, 2}, {31, 2},
                  {32, 2},    {33, 1},    {34, 0},    {35, 0},    {36, 0}, {37, 1}, {38, 0}, {39, 0}};
    for (const auto& h : header)
        EXPECT_EQ(bytes[h.offset], h.value) << h.offset;
    EXPECT_EQ(bytes[40], path.size());
    for (size_t i = 41; i < 48; ++i)
        EXPECT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(std::string(bytes.begin() + 48, bytes.end()), path);
}

// A controller that counts its draws and keeps the game's viewport it drew
// in, which the drive's draw sets again after its own passes.
class drawn_ctrl_u : public test::quiet_map_ctrl_u {
    ZL_UNIT_CLASS(drawn_ctrl_u, test::quiet_map_ctrl_u)
    void draw(r_draw_context_t*) override
    {
        ++draws;
        if (game_proc_t* game = game_process())
            drawn_in = game->viewport;
    }
    int draws = 0;
    r_view_t drawn_in;
};

}  // namespace

ZL_UNIT_ATTRIBUTES(drawn_ctrl_u, "test_drawn_ctrl")

namespace {

// A context that records the view and answers the read-back with a pattern.
struct read_back_context_t : test::null_render_context_t {
    void set_view(const r_view_t& view) override { views.push_back(view); }
    void read_pixels(uint8_t* out, const r_rect_t& rect) override
    {
        rects.push_back(rect);
        for (size_t i = 0; i < size_t(preview_export_size) * preview_export_size * 3; ++i)
            out[i] = uint8_t(i % 251);
    }
    std::vector<r_view_t> views;
    std::vector<r_rect_t> rects;
};

// The export draws into the 256 x 256 corner, reads it back and writes the
// three files; one that cannot be made (a folder stands in its place) is
// skipped and the next still written. The material is exactly its text.
TEST_F(game_commands_test, the_preview_export_skips_a_file_it_cannot_make)
{
    register_unit_type(bank_, &test::quiet_map_ctrl_u::descriptor);
    register_unit_type(bank_, &drawn_ctrl_u::descriptor);
    test::native_root_t root;
    test::temp_folder_t folder;
    std::filesystem::create_directories(folder / "preview.tga");
    game_->active_controller.move_assign(create_default_unit<drawn_ctrl_u>());
    game_->viewport.right = 1280.0f;
    game_->viewport.top = 800.0f;
    read_back_context_t context;
    export_preview(context, *game_, folder.path().c_str());
    const auto* drawn = static_cast<drawn_ctrl_u*>(game_->active_controller.get());
    EXPECT_EQ(drawn->draws, 1);
    // The draw saw the picture's corner as the game's viewport, and the
    // game has its own back.
    EXPECT_EQ(drawn->drawn_in.right, 256.0f);
    EXPECT_EQ(drawn->drawn_in.top, 256.0f);
    EXPECT_EQ(game_->viewport.right, 1280.0f);
    EXPECT_EQ(game_->viewport.top, 800.0f);
    ASSERT_EQ(context.views.size(), 1u);
    EXPECT_EQ(context.views[0].left, 0.0f);
    EXPECT_EQ(context.views[0].right, 256.0f);
    EXPECT_EQ(context.views[0].top, 256.0f);
    EXPECT_EQ(context.views[0].bottom, 0.0f);
    ASSERT_EQ(context.rects.size(), 1u);
    EXPECT_EQ(context.rects[0].right, 256);
    EXPECT_EQ(context.rects[0].top, 256);

    const std::vector<uint8_t> object = preview_texture_object(folder.path().c_str());
    const std::string written = test::read_text_file(folder / "preview.tobj");
    EXPECT_EQ(written, std::string(object.begin(), object.end()));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "preview.tga"));
    EXPECT_EQ(test::read_text_file(folder / "preview.mat"),
              "material : \"ui\"\n{\n\ttexture : \"preview.tobj\"\n\ttexture_name : \"texture\"\n}\n");
    EXPECT_TRUE(log_.has_prefix("[game] The preview file '"));
    game_->active_controller.reset();
}

// With one language folder it is taken at once and the language window is
// never loaded; with two the player is asked through "/ui/language.kul".
TEST_F(game_commands_test, a_single_language_folder_never_shows_the_language_window)
{
    test::native_root_t root;
    test::temp_folder_t folder;
    native_device_t device(fs_io_system(), folder.path());
    fs_set_root_device(&device);
    folder.put("script/xx/local.def", "def translate { ui_ok:\"Ok\" }\n");
    set("g_lang", "");
    game_->choose_language();
    EXPECT_EQ(std::string(cvar_value_string(find_cvar("g_lang"))), "xx");
    EXPECT_FALSE(game_->language_window);
    EXPECT_FALSE(log_.has_prefix("Failed to load ui script"));

    folder.put("script/yy/local.def", "def translate { ui_ok:\"Yo\" }\n");
    game_->choose_language();
    EXPECT_TRUE(log_.has_prefix("Failed to load ui script '/ui/language.kul'"));
    release_language();
    fs_set_root_device(nullptr);
}

// Playing a second faded sound without a stop keeps the first and drops the
// second: nothing queues, nothing fades.
TEST_F(game_commands_test, a_second_faded_sound_without_a_stop_is_dropped)
{
    const uint32_t before = sound_live_count();
    game_->play_faded_sound("/sound/first.ogg", 0.8f);
    sound_u* first = game_->faded_sound();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->flags & 0xF, 14u);
    EXPECT_EQ(first->group_key, -1);
    EXPECT_FLOAT_EQ(first->volume, 0.8f);
    game_->play_faded_sound("/sound/second.ogg", 0.5f);
    EXPECT_EQ(game_->faded_sound(), first);
    EXPECT_EQ(first->sample_name, "/sound/first.ogg");
    EXPECT_TRUE(game_->queued_faded_sound().empty());
    game_->fade_step(10.0f);
    EXPECT_FLOAT_EQ(first->volume, 0.8f);
    EXPECT_EQ(sound_live_count(), before + 1);
}

// Stop, then play within the 5 s: the volume falls as max(0, 1 - t / 5),
// and the new sound starts in the frame the fade ends, at its own volume;
// the old one is gone, not only stopped (towns come and go all drive long).
TEST_F(game_commands_test, a_sound_played_during_the_fade_out_starts_as_it_ends)
{
    const uint32_t before = sound_live_count();
    game_->play_faded_sound("/sound/first.ogg", 1.0f);
    sound_u* first = game_->faded_sound();
    ASSERT_NE(first, nullptr);
    game_->stop_faded_sound();
    EXPECT_TRUE(game_->fade_pending());
    game_->fade_step(1.0f);
    game_->play_faded_sound("/sound/next.ogg", 0.6f);
    EXPECT_EQ(game_->queued_faded_sound(), "/sound/next.ogg");
    const struct {
        float step;
        float volume;
    } cases[] = {{1.5f, 0.5f}, {2.0f, 0.1f}};
    for (const auto& c : cases) {
        game_->fade_step(c.step);
        ASSERT_EQ(game_->faded_sound(), first);
        EXPECT_NEAR(first->volume, c.volume, 1e-5f) << c.step;
    }
    game_->fade_step(0.5f);
    sound_u* next = game_->faded_sound();
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next, first);
    EXPECT_EQ(next->sample_name, "/sound/next.ogg");
    EXPECT_FLOAT_EQ(next->volume, 0.6f);
    EXPECT_NE(next->flags & SOUND_PLAY_REQUESTED, 0u);
    EXPECT_FALSE(game_->fade_pending());
    EXPECT_EQ(sound_live_count(), before + 1);

    // A stop with nothing queued leaves no sound; a stop during the fade
    // releases at once.
    game_->fade_out_faded_sound();
    game_->fade_step(5.0f);
    EXPECT_EQ(game_->faded_sound(), nullptr);
    EXPECT_EQ(sound_live_count(), before);
    game_->play_faded_sound("/sound/first.ogg", 1.0f);
    game_->stop_faded_sound();
    game_->fade_step(1.0f);
    game_->stop_faded_sound();
    EXPECT_EQ(game_->faded_sound(), nullptr);
    EXPECT_EQ(sound_live_count(), before);
}

// Over the drive's playing radio no faded sound starts.
TEST_F(game_commands_test, no_faded_sound_over_the_drives_radio)
{
    game_ctrl_u* drive = put_drive();
    drive->radio.move_assign(create_default_unit<radio_u>());
    ASSERT_TRUE(drive->radio);
    drive->radio->sound.assign(sound_create("/music/a.ogg", 0, -1));
    drive->radio->sound->play();
    game_->play_faded_sound("/sound/town.ogg", 1.0f);
    EXPECT_EQ(game_->faded_sound(), nullptr);
    drive->radio->sound->stop();
    game_->play_faded_sound("/sound/town.ogg", 1.0f);
    EXPECT_NE(game_->faded_sound(), nullptr);
}

}  // namespace
}  // namespace zarel
