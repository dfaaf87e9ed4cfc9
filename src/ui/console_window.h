// The console window's variables: "g_console" opens the console window at
// the start, "g_minicon" the small one (both "0", saved with the game's
// settings). The window itself comes with its own script.
#pragma once

#include <cstdint>

namespace zarel {

// Phase 1 registers, 2 unregisters, other values leave them alone.
void register_console_window_cvars(int32_t phase);

}  // namespace zarel
