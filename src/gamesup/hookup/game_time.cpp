/*
 * Keeps one scale, 0 or 1, that multiplies the clamped frame time, so a paused game steps by zero
 * seconds.
 */
#include "gamesup/hookup/game_time.h"

#include "system/frame_clock.h"

namespace zarel {

namespace {

float time_scale = 1.0f;

}  // namespace

float game_time_scale() { return time_scale; }

void set_game_paused(bool paused) { time_scale = paused ? 0.0f : 1.0f; }

float game_frame_step() { return float(clamped_frame_time()) * time_scale; }

}  // namespace zarel
