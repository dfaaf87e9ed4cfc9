// The whole program started from a benchmark as `trovik` starts it: a
// temporary home, the offscreen video driver and the null sound driver, as
// the drive tests have them.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <iterator>

#include "game/application_callbacks.h"
#include "system/application.h"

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

}  // namespace zarel::bench
