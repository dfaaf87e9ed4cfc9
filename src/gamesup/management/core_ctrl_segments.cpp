// The controller's segment pool, the day and night switch that walks it, and
// the tables the segment builders read while the controller runs.
#include <cmath>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/item/kdop_segment_item.h"
#include "gamesup/segment/value_noise.h"
#include "gamesup/segment/vegetation_pattern.h"
#include "system/log.h"

namespace zarel {

namespace {

// Freed segments beyond this many are deleted rather than kept for reuse.
constexpr uint32_t max_spare_segments = 256;

}  // namespace

// The pattern tree is built again at every start; one controller runs at a
// time (a change of game mode passes through a frame without one).
void core_ctrl_u::start_segment_tables()
{
    if (!holds_segment_tables_) {
        noise_tables_acquire();
        holds_segment_tables_ = true;
    }
    vegetation_pattern_tree_build();
}

void core_ctrl_u::stop_segment_tables()
{
    if (!holds_segment_tables_)
        return;
    vegetation_pattern_tree_free();
    noise_tables_release();
    holds_segment_tables_ = false;
}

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
        segment = new segment_t();
    }
    segment->pool = this;
    // A segment made while the switch walks the pool is switched like the
    // others; one made after it follows the materials of the time.
    segment->material_generation = switch_walk_running() ? material_generation - 1 : material_generation;
    segment_pool.push_back(segment);
    ++segment_count;
    return segment;
}

// A segment goes back to the pool it came from: any other pool's count and
// list would be broken by it, so that is a fault in the calling code.
void core_ctrl_u::free_segment(segment_t* segment)
{
    if (!segment)
        return;
    if (segment->pool != this)
        ZL_FATAL("A segment was given back to a pool it does not belong to.");
    if (switch_walk == segment)
        switch_walk = segment_pool_list_t::next_of(segment);
    segment_pool_list_t::remove(segment);
    --segment_count;
    // The release takes the pieces out of the caches and tells the item, so
    // the item still names its segment while it runs. After it no item is
    // left pointing at a segment that is gone, private or not.
    kdop_item_u* item = segment->owner.get();
    segment->release_geometry();
    if (item && unit_class_is_kind_of(item, &kdop_segment_item_u::descriptor))
        static_cast<kdop_segment_item_u*>(item)->forget_segment(segment);
    segment->reset();
    segment->pool = nullptr;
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
    scratch_segment_ = std::make_unique<segment_t>();
    scratch_segment_->flags = SEGF_scratch;
    return scratch_segment_.get();
}

void core_ctrl_u::touch_segment(segment_t& segment)
{
    segment_pool.push_front(&segment);
    // Moved to the head, the segment is behind the walk: a segment of the
    // old generation is switched now, or it would keep its old materials.
    if (switch_walk_running())
        switch_stale_segment(segment);
}

void core_ctrl_u::set_night(bool value)
{
    if (value == night)
        return;
    night = value;
    ++material_generation;
    switch_walk = segment_pool.first();
    switch_rate = segment_count ? float(segment_count) / 20.0f : 1.0f;
}

bool core_ctrl_u::switch_walk_running() const { return switch_rate > 0.0f; }

void core_ctrl_u::switch_stale_segment(segment_t& segment)
{
    if (segment.material_generation == material_generation)
        return;
    segment.material_generation = material_generation;
    if (segment.kind != SEGMENT_terrain)
        switch_segment_materials(&segment);
}

// ceil(dt x rate) segments a frame, so the whole pool is switched over about
// 20 seconds; terrain keeps its materials by day and night. Every segment is
// switched once a change: by the walk, or when it is used before the walk
// reaches it (use moves it behind the walk).
void core_ctrl_u::advance_material_switch(float dt)
{
    if (!switch_walk_running())
        return;
    const float steps = std::ceil(dt * switch_rate);
    for (float done = 0.0f; done < steps && switch_walk; done += 1.0f) {
        segment_t* segment = switch_walk;
        switch_walk = segment_pool_list_t::next_of(segment);
        switch_stale_segment(*segment);
    }
    if (!switch_walk)
        switch_rate = 0.0f;
}

}  // namespace zarel
