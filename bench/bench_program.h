// The whole program started from a benchmark as `trovik` starts it: a
// temporary home, the offscreen video driver and the null sound driver, as
// the drive tests have them.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include <benchmark/benchmark.h>

#include "game/application_callbacks.h"
#include "game/game_proc.h"
#include "game/management/game_ctrl.h"
#include "system/application.h"
#include "system/console.h"
#include "system/process.h"

namespace zarel::bench {

// The home template (ending in XXXXXX) becomes the program's home; false,
// with nothing started, when no such folder can be made.
template <size_t N>
bool start_program(char* home, const char* const (&words)[N])
{
    if (!mkdtemp(home))
        return false;
    setenv("HOME", home, 1);
    unsetenv("XDG_CONFIG_HOME");
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("ALSOFT_DRIVERS", "null", 1);
    set_application_callbacks(game_init_callback, game_shutdown_callback);
    set_engine_services(game_engine_services());
    application_start(uint32_t(N), words);
    return true;
}

// The game process's drive once the program made it (a few steps at most),
// or null.
inline game_ctrl_u* started_drive(game_proc_t*& game)
{
    game = static_cast<game_proc_t*>(find_process("game"));
    const auto drive_of = [&] {
        core_ctrl_u* controller = game ? game->active_controller.get() : nullptr;
        return controller ? dynamic_cast<game_ctrl_u*>(controller) : nullptr;
    };
    for (int i = 0; i < 20 && !drive_of(); ++i)
        scheduler_tick();
    return drive_of();
}

// Quits the program (unless it is gone), lets its processes run out, and
// removes its home.
inline void stop_program(const char* home)
{
    if (find_process("game")) {
        post_command(command_queue_game, "quit");
        for (int i = 0; i < 200 && scheduler_tick() != 0; ++i) {
        }
    }
    application_stop();
    std::filesystem::remove_all(home);
}

// Starts the program with `words` (a preview drive) and answers its drive
// once `ready` accepts it; otherwise the benchmark is skipped with the
// reason, the program stopped, and null answered.
template <size_t N, typename Ready>
game_ctrl_u* start_preview_drive(benchmark::State& state, char* home, const char* const (&words)[N],
                                 game_proc_t*& game, Ready ready)
{
    if (!start_program(home, words)) {
        state.SkipWithError("no temporary home");
        return nullptr;
    }
    game_ctrl_u* drive = started_drive(game);
    if (!drive || !ready(*drive)) {
        state.SkipWithError("the preview drive did not start with what the benchmark needs");
        stop_program(home);
        return nullptr;
    }
    return drive;
}

template <size_t N>
game_ctrl_u* start_preview_drive(benchmark::State& state, char* home, const char* const (&words)[N],
                                 game_proc_t*& game)
{
    return start_preview_drive(state, home, words, game, [](const game_ctrl_u&) { return true; });
}

}  // namespace zarel::bench
