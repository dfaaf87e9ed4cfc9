// The game's console commands. Each but "quit" is a method of the game
// process, called through a static record on the game's queue (1): it runs
// once a frame while the window is active and may ask to be called again
// with a state of its own.
#pragma once

#include <cstdint>
#include <span>

#include "system/console.h"

namespace zarel {

class game_proc_t;

struct proc_command_t : console_command_t {
    int32_t (game_proc_t::*method)(command_context_t& context) = nullptr;
};

// Phase 1 registers, 2 unregisters, other values leave the list alone. The
// engine-side process's: "quit", "pause", "warp", "g_mode", "g_msaa",
// "g_path", "g_ui_recache", "screenshot".
void register_core_game_commands(int32_t phase);
// The game's: "game", "preview", "exit", "edit", "g_time", "cheat",
// "set_no_col", "set_left_hand", "set_right_hand", and the editor's
// selection commands with them.
void register_game_commands(int32_t phase);

// The records in registration order.
std::span<console_command_t* const> core_game_command_records();
std::span<console_command_t* const> game_command_records();

}  // namespace zarel
