// Console commands of the game.
#pragma once

#include <cstdint>

namespace zarel {

// Phase 1 registers the game's commands, phase 2 unregisters them.
void register_game_commands(int32_t phase);

}  // namespace zarel
