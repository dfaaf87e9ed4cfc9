// The game's clock as hookups and movers see it: the frame step of the
// clamped frame clock times the game's time scale, which is 0 while the game
// is paused and 1 otherwise.
#pragma once

namespace zarel {

float game_time_scale();
void set_game_paused(bool paused);
// Seconds of game time this frame.
float game_frame_step();

}  // namespace zarel
