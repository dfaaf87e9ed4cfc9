#include "game/loading_screen.h"

#include <algorithm>

#include "sound/sound_system.h"

namespace zarel {

namespace {
bool shown = false;
float progress = 0.0f;
}  // namespace

void game_loading_screen_show()
{
    shown = true;
    progress = 0.0f;
}

void game_loading_screen_hide() { shown = false; }
bool game_loading_screen_shown() { return shown; }
float game_loading_progress() { return progress; }

void game_loading_step(uint64_t current, uint64_t total)
{
    if (!shown)
        return;
    // No total is no progress to show, rather than a division by zero.
    const double ratio = total ? double(current) / double(total) : 0.0;
    progress = float(std::clamp(ratio, 0.0, 1.0));
    // The sounds go on while the map loads.
    sound_update();
}

}  // namespace zarel
