/*
 * Keeps two records of frame time, one as measured and one held between 0.001 and 0.1 seconds. An
 * update reads the timer into the raw record, then hands the difference, or the fixed step, to the
 * advance, which adds it to both totals. The init has to come first: before it, and after the
 * release, the record accessors answer null and an update only logs an error.
 */
#include "system/frame_clock.h"

#include <algorithm>

#include "system/log.h"
#include "system/process.h"
#include "system/system_info.h"

namespace zarel {

namespace {
frame_clock_t* raw_clock = nullptr;
bool paused = false;
double fixed_step = 0.0;
frame_clock_t* clamped_clock = nullptr;
}  // namespace

void frame_clock_init()
{
    frame_clock_release();
    raw_clock = new frame_clock_t;
    clamped_clock = new frame_clock_t;
    // Both times start equal, so the first update measures from this moment and not from zero.
    raw_clock->previous_time = raw_clock->current_time = get_time_us();
    paused = false;
    register_sys_info();

    auto* init = new init_process_t;
    spawn_process(init);
    init->sleep = 1;
}

void frame_clock_advance(double raw_frame_time)
{
    if (!raw_clock || !clamped_clock)
        return;
    raw_clock->frame_time = raw_frame_time;
    raw_clock->total_time += raw_frame_time;
    // A stall of 2 seconds gives 2.0 in the raw record but 0.1 here. The clamped total grows by
    // the clamped value, so the two totals drift apart over a run.
    clamped_clock->frame_time = std::clamp(raw_frame_time, min_frame_time, max_frame_time);
    clamped_clock->total_time += clamped_clock->frame_time;
}

void frame_clock_update()
{
    if (!raw_clock || !clamped_clock) {
        log_error("[sys] sys not initialised!");
        return;
    }
    uint64_t now = get_time_us();
    raw_clock->previous_time = raw_clock->current_time;
    raw_clock->current_time = now;
    // A paused clock keeps reading the timer so that it resumes without a jump.
    if (paused) {
        raw_clock->frame_time = 0.0;
        clamped_clock->frame_time = 0.0;
        return;
    }
    // The unsigned difference is read as signed, so a timer that stepped back gives a small
    // negative time instead of a huge one; the clamped record then takes 0.001.
    frame_clock_advance(fixed_step > 0.0
                            ? fixed_step
                            : double(int64_t(raw_clock->current_time - raw_clock->previous_time)) / 1000000.0);
}

void frame_clock_set_fixed_step(double seconds) { fixed_step = seconds > 0.0 ? seconds : 0.0; }

void frame_clock_set_running(bool running) { paused = !running; }
bool frame_clock_running() { return !paused; }

void frame_clock_release()
{
    delete raw_clock;
    delete clamped_clock;
    raw_clock = clamped_clock = nullptr;
}

const frame_clock_t* raw_frame_clock() { return raw_clock; }
const frame_clock_t* clamped_frame_clock() { return clamped_clock; }
double clamped_frame_time() { return clamped_clock ? clamped_clock->frame_time : 0.0; }

}  // namespace zarel
