// Stepping the whole program's main loop from a test: until a condition
// holds, or for seconds of game time, and the drive the game process runs.
#pragma once

#include "game/game_proc.h"
#include "game/management/game_ctrl.h"
#include "system/process.h"
#include "ui/window_manager.h"

namespace zarel::test {

// Steps of the main loop until the condition holds; false when the program
// ended or the limit passed first.
template <typename condition_t>
bool step_until(condition_t done, int limit)
{
    for (int i = 0; i < limit; ++i) {
        if (done())
            return true;
        if (scheduler_tick() == 0)
            return false;
    }
    return done();
}

// The game process's drive, null while it has none.
inline game_ctrl_u* drive(game_proc_t* game)
{
    core_ctrl_u* controller = game ? game->active_controller.get() : nullptr;
    return controller ? dynamic_cast<game_ctrl_u*>(controller) : nullptr;
}

// The menu's load is over and a page waits for the player: the main page,
// the jobs page or the language choice. A job accepted before that is
// driven twice, by the accept and by the load's end.
inline bool menu_settled()
{
    return ui::ui_find_window("menu", "main", true) || ui::ui_find_window("menu", "jobs", true) ||
           ui::ui_find_window("selection", "language", true);
}

// Frames for seconds of game time, however long the frames really are.
inline void game_seconds(const game_proc_t& game, float seconds)
{
    for (float passed = 0.0f; passed < seconds; passed += float(game.frame_time) * game.time_scale)
        if (scheduler_tick() == 0)
            return;
}

}  // namespace zarel::test
