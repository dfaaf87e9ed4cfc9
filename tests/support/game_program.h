// The whole program started from a test as `trovik` starts it, with its home
// in a temporary folder and on SDL's offscreen video driver, and stopped
// again: the game asked to quit, its processes run out, the application
// stopped.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "game/actors/game_actor.h"
#include "game/application_callbacks.h"
#include "game/game_proc.h"
#include "game/management/game_ctrl.h"
#include "game/management/menu_ctrl.h"
#include "game/screens/intro_screen_hdl.h"
#include "support/game_loop_steps.h"
#include "support/temp_folder.h"
#include "system/application.h"
#include "system/console.h"
#include "system/frame_clock.h"
#include "system/process.h"

namespace zarel::test {

class game_program_t {
public:
    game_program_t() = default;
    game_program_t(const game_program_t&) = delete;
    game_program_t& operator=(const game_program_t&) = delete;
    ~game_program_t() { stop(); }

    // The program's start with these words after its own path (TROVIK_EXE).
    // The callbacks are set here, in the process that runs the program: a
    // death test's parent never starts it, so never stops it to let them go.
    // The display is the one the reference frames were taken in: 800 x 600
    // in a window without multisampling (a player's first start takes the
    // desktop's size in full screen).
    game_proc_t* start(std::initializer_list<const char*> options)
    {
        set_application_callbacks(game_init_callback, game_shutdown_callback);
        set_engine_services(game_engine_services());
        // The intro runs on wall time: here five seconds go by at each of its
        // frames, so it is over in a few.
        intro_screen_hdl_u::clock_us = [] {
            static uint64_t now = 0;
            return now += 5'000'000;
        };
        words_ = {program_path_.c_str(), "-env", "r_mode=800x600x32x0", "r_fullscreen=0", "r_msaa=1"};
        words_.insert(words_.end(), options.begin(), options.end());
        application_start(uint32_t(words_.size()), words_.data());
        started_ = true;
        return static_cast<game_proc_t*>(find_process("game"));
    }

    // Nothing when the program is not running.
    void stop()
    {
        if (!started_)
            return;
        if (find_process("game"))
            post_command(command_queue_game, "quit");
        step_until([] { return false; }, 200);
        application_stop();
        intro_screen_hdl_u::clock_us = nullptr;
        started_ = false;
    }

    const temp_folder_t& home() const { return home_; }
    // The program's folder becomes the working folder, from which the data
    // ("../../base.vkp", "../../base") is found: a test that writes into the
    // base folder starts the program from a tree of its own.
    void set_program_path(std::string path) { program_path_ = std::move(path); }

private:
    std::string program_path_ = TROVIK_EXE;
    std::vector<const char*> words_;
    bool started_ = false;
    temp_folder_t home_;
    scoped_env_t home_env_{"HOME", home_.path().c_str()};
    scoped_env_t config_env_{"XDG_CONFIG_HOME", nullptr};
    scoped_env_t driver_{"SDL_VIDEODRIVER", "offscreen"};
};

// The sample world's preview started from the main menu, as a player does,
// with frames of frame_seconds and the warm-up run at eight times the clock
// (the time scale is left at 8): its drive, or null when a step never came.
inline game_ctrl_u* start_warmed_sample_preview(game_program_t& program, game_proc_t*& game, double frame_seconds)
{
    frame_clock_set_fixed_step(frame_seconds);
    game = program.start({"-env", "g_detail_veg=0"});
    if (!game)
        return nullptr;
    if (!step_until([&] { return dynamic_cast<menu_ctrl_u*>(game->active_controller.get()) != nullptr; }, 200))
        return nullptr;
    if (!post_command(command_queue_game, "preview sample"))
        return nullptr;
    if (!step_until([&] { return drive(game) != nullptr; }, 200))
        return nullptr;
    game_ctrl_u* controller = drive(game);
    game->time_scale = 8.0f;
    if (!step_until([&] { return !controller->warming; }, 20000))
        return nullptr;
    return controller;
}

// The program started with the options (a preview drive's), with frames of
// frame_seconds: its drive once the actor has a truck and the warm-up has
// run at eight times the clock, the clock set back to 1; null when a step
// never came.
inline game_ctrl_u* start_warmed_drive(game_program_t& program, game_proc_t*& game, double frame_seconds,
                                       std::initializer_list<const char*> options)
{
    frame_clock_set_fixed_step(frame_seconds);
    game = program.start(options);
    if (!game || !step_until([&] { return drive(game) != nullptr; }, 20))
        return nullptr;
    game_ctrl_u* controller = drive(game);
    if (!controller->actor || !controller->actor->truck)
        return nullptr;
    game->time_scale = 8.0f;
    if (!step_until([&] { return !controller->warming; }, 20000))
        return nullptr;
    game->time_scale = 1.0f;
    return controller;
}

// Runs a whole drive in a child that starts the program afresh and leaves
// with its verdict as its exit code. A forked child of a process whose earlier
// tests opened a GL context has none of the driver's threads, and its first
// read-back waits for them for ever; and the driver's threads (llvmpipe's
// among them) are still winding down when the program has ended, where the
// leak checker's scan at a normal exit sometimes trips over one of them.
inline void expect_drive_in_child(const std::function<void()>& drive)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            drive();
            // The child's failures are on stdout, which _Exit would not flush.
            std::fflush(stdout);
            std::_Exit(testing::Test::HasFailure() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace zarel::test
