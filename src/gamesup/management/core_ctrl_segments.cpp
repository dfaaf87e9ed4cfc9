// The controller's segment pool and the day and night switch that walks it.
#include <cmath>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/item/kdop_segment_item.h"
#include "system/log.h"

namespace zarel {

namespace {

// Freed segments beyond this many are deleted rather than kept for reuse.
constexpr uint32_t max_spare_segments = 256;

}  // namespace

segment_t* core_ctrl_u::alloc_segment()
{
    if (segment_count >= segment_limit) {
        log_error("Segment pool exhausted!");
        return nullptr;
    }
    segment_t* segment = spare_segments_.first();
    if (segment) {
        segment_pool_list_t::remove(segment);
        --spare_count_;
    } else {
        segment = new segment_t(true);
    }
    segment->pool_list = &segment_pool;
    segment_pool.push_back(segment);
    ++segment_count;
    return segment;
}

void core_ctrl_u::free_segment(segment_t* segment)
{
    if (!segment)
        return;
    if (switch_walk == segment)
        switch_walk = segment_pool_list_t::next_of(segment);
    segment_pool_list_t::remove(segment);
    --segment_count;
    // No item is left pointing at a segment that is gone, detached or not.
    if (kdop_item_u* item = segment->owner.get())
        if (unit_class_is_kind_of(item, &kdop_segment_item_u::descriptor))
            static_cast<kdop_segment_item_u*>(item)->forget_segment(segment);
    segment->release_geometry();
    segment->reset();
    if (spare_count_ < max_spare_segments) {
        spare_segments_.push_back(segment);
        ++spare_count_;
    } else {
        delete segment;
    }
}

void core_ctrl_u::free_all_segments()
{
    switch_walk = nullptr;
    while (segment_t* segment = segment_pool.first())
        free_segment(segment);
    while (segment_t* spare = spare_segments_.first()) {
        segment_pool_list_t::remove(spare);
        delete spare;
    }
    spare_count_ = 0;
    segment_count = 0;
    scratch_segment_.reset();
}

segment_t* core_ctrl_u::make_scratch_segment()
{
    scratch_segment_ = std::make_unique<segment_t>(false);
    scratch_segment_->flags = SEGF_scratch;
    return scratch_segment_.get();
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
