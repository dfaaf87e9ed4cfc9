// The controller's segment pool and the day and night switch that walks it.
#include <cmath>

#include "gamesup/management/core_ctrl.h"
#include "system/log.h"

namespace zarel {

segment_t* core_ctrl_u::alloc_segment()
{
    if (segment_count >= segment_limit) {
        log_error("Segment pool exhausted!");
        return nullptr;
    }
    auto* segment = new segment_t(true);
    segment->pool_list = &segment_pool;
    segment_pool.push_back(segment);
    ++segment_count;
    return segment;
}

void core_ctrl_u::free_segment(segment_t* segment)
{
    if (switch_walk == segment)
        switch_walk = segment_pool_list_t::next_of(segment);
    segment_pool_list_t::remove(segment);
    delete segment;
    --segment_count;
}

void core_ctrl_u::free_all_segments()
{
    switch_walk = nullptr;
    while (segment_t* segment = segment_pool.first()) {
        segment_pool_list_t::remove(segment);
        delete segment;
    }
    segment_count = 0;
}

void core_ctrl_u::set_night(bool value)
{
    if (value == night)
        return;
    night = value;
    switch_walk = segment_pool.first();
    switch_rate = segment_count ? float(segment_count) / 20.0f : 1.0f;
}

// ceil(dt x rate) segments a frame, so the whole pool is switched over about
// 20 seconds; terrain keeps its materials by day and night.
void core_ctrl_u::advance_material_switch(float dt)
{
    if (!(switch_rate > 0.0f))
        return;
    const float steps = std::ceil(dt * switch_rate);
    for (float done = 0.0f; done < steps && switch_walk; done += 1.0f) {
        segment_t* segment = switch_walk;
        switch_walk = segment_pool_list_t::next_of(segment);
        if (segment->kind != SEGMENT_terrain)
            switch_segment_materials(segment);
    }
    if (!switch_walk)
        switch_rate = 0.0f;
}

}  // namespace zarel
