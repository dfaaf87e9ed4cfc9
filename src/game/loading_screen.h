// The loading screen's progress while a map or a location loads.
//
// Stand-in: there is no loading screen to show yet. The progress is kept so
// that the loaders' steps can be followed; nothing is drawn.
#pragma once

#include <cstdint>

namespace zarel {

void game_loading_screen_show();
void game_loading_screen_hide();
bool game_loading_screen_shown();
// The last progress, 0 to 1.
float game_loading_progress();

// One step of the loading screen: the progress becomes current / total,
// clamped to 0..1, and a frame is drawn. Nothing while no screen is shown.
void game_loading_step(uint64_t current, uint64_t total);

}  // namespace zarel
