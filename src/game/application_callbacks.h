// The game's application callbacks, which the program's entry registers: the
// modules in their start and stop order.
#pragma once

namespace zarel {

bool game_init_callback();
void game_shutdown_callback();

}  // namespace zarel
