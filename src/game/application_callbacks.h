// The game's application callbacks, which the program's entry registers: the
// modules in their start and stop order.
#pragma once

#include "system/engine_services.h"

namespace zarel {

bool game_init_callback();
void game_shutdown_callback();
// The services above the foundation, each at its point of the start-up and
// the shutdown.
engine_services_t game_engine_services();

}  // namespace zarel
