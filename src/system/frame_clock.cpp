#include "system/frame_clock.h"

#include <algorithm>

#include "system/log.h"
#include "system/process.h"
#include "system/system_info.h"

namespace zarel {

namespace {
frame_clock_t* raw_clock = nullptr;
frame_clock_t* clamped_clock = nullptr;
}  // namespace

void frame_clock_init()
{
    frame_clock_release();
    raw_clock = new frame_clock_t;
    clamped_clock = new frame_clock_t;
    raw_clock->previous_time = raw_clock->current_time = get_time_us();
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
    frame_clock_advance(double(int64_t(raw_clock->current_time - raw_clock->previous_time)) / 1000000.0);
}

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
