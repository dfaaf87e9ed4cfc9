// The two frame clock records (raw and clamped) that the main loop advances
// as the first step of every frame.
#pragma once

#include <cstdint>

#include "system/timer.h"

namespace zarel {

struct frame_clock_t {
    uint64_t previous_time = 0;  // microseconds (raw record only)
    uint64_t current_time = 0;   // microseconds (raw record only)
    double total_time = 0.0;     // seconds
    double frame_time = 0.0;     // seconds
};

constexpr double min_frame_time = 0.001;
constexpr double max_frame_time = 0.1;

// Creates both records, registers "sys_info" and spawns the sleeping "init"
// process.
void frame_clock_init();
void frame_clock_update();
// Advances both records by a given raw frame time; the update reads the timer
// and lands here.
void frame_clock_advance(double raw_frame_time);
void frame_clock_release();
// A test seam: with a step above 0 every update advances by that many
// seconds instead of reading the timer, so a run's frames are the same from
// run to run; 0 goes back to the timer.
void frame_clock_set_fixed_step(double seconds);
// A paused clock gives every process a frame time of 0 (the application
// while its fullscreen window is in the background).
void frame_clock_set_running(bool running);
bool frame_clock_running();

const frame_clock_t* raw_frame_clock();
const frame_clock_t* clamped_frame_clock();
// The frame time every process ticks with (0 before the clock exists).
double clamped_frame_time();

}  // namespace zarel
