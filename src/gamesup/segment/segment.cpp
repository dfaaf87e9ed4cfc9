#include "gamesup/segment/segment.h"

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/segment/segment_cache.h"
#include "system/log.h"
#include "system/timer.h"
#include "system/worker_pool.h"

namespace zarel {

namespace {

// What the visual step builds for an item; none for kinds without segment
// geometry of their own.
uint32_t segment_kind_of(const kdop_item_u* item)
{
    switch (item->get_type()) {
    case KIT_buildings:
        return SEGMENT_buildings;
    case KIT_road:
        return item->item_flags & 0x10000 ? SEGMENT_terrain : SEGMENT_road;
    case KIT_prefab:
        return SEGMENT_prefab;
    case KIT_model:
        return SEGMENT_model;
    default:
        return SEGMENT_none;
    }
}

segment_builder_t default_builder;
segment_builder_t* builder = &default_builder;

}  // namespace

bool segment_builder_t::build_visual(segment_t& segment, kdop_item_u*)
{
    segment.flags |= SEGF_visual_done;
    return true;
}

void segment_builder_t::build_second_pass(segment_t& segment, kdop_item_u*)
{
    segment.flags |= SEGF_second_pass_done;
}

bool segment_builder_t::build_collision(segment_t& segment, kdop_item_u*)
{
    segment.flags |= SEGF_collision;
    return true;
}

void set_segment_builder(segment_builder_t* replacement)
{
    builder = replacement ? replacement : &default_builder;
}

segment_builder_t& current_segment_builder() { return *builder; }

segment_t::segment_t(bool is_pooled) : pooled(is_pooled) {}

segment_t::~segment_t()
{
    free_geometry();
    links[0].unlink();
}

segment_collision_list_t& segment_t::collision_list()
{
    static segment_collision_list_t list;
    return list;
}

void segment_t::reset()
{
    free_geometry();
    neighbours.clear();
    owner.reset();
    packet.reset();
    kind = SEGMENT_none;
    origin[0] = origin[1] = origin[2] = 0;
    centre = {};
    last_use_us = 0;
    flags = 0;
}

bool segment_t::build_visual(kdop_item_u* item)
{
    const uint32_t wanted = segment_kind_of(item);
    if (wanted == SEGMENT_none)
        return false;
    kind = wanted;
    return builder->build_visual(*this, item);
}

void segment_t::build_second_pass(kdop_item_u* item) { builder->build_second_pass(*this, item); }

bool segment_t::build_collision(kdop_item_u* item)
{
    if (!builder->build_collision(*this, item))
        return false;
    flags |= SEGF_collision;
    collision_list().push_front(this);
    return true;
}

void segment_t::create_collision_boxes() { flags |= SEGF_physics_boxes; }

bool segment_t::jobs_finished() const
{
    if (!job)
        return true;
    const uint8_t state = job->current_state();
    return state == JOB_DONE || state == JOB_IDLE;
}

void segment_t::free_geometry()
{
    if (!jobs_finished()) {
        log_warning("[segment] Performance warning: pending segment task!");
        // A job a worker has taken cannot be called back: wait for it.
        if (!job->cancel())
            job->wait();
    }
    job = nullptr;
    pieces.clear();
    has_extra_piece = false;
    extra_piece = {};
    flags &= ~(SEGF_collision | SEGF_physics_boxes);
    links[1].unlink();
}

void segment_t::release_geometry()
{
    free_geometry();
    if (!(flags & SEGF_detached))
        if (kdop_item_u* item = owner.get())
            item->leave_view();
}

void segment_t::set_shown(bool shown)
{
    if (bool(flags & SEGF_shown) == shown)
        return;
    if (shown)
        flags |= SEGF_shown;
    else
        flags &= ~SEGF_shown;
    kdop_item_u* item = owner.get();
    if (!item)
        return;
    item->on_segment_shown(shown);
    // The cache of the map the segment serves: its pool's, or for a segment
    // in no pool its owner's.
    core_ctrl_u* controller = pool ? pool : item->controller();
    if (controller)
        if (segment_cache_u* cache = controller->segment_cache.get())
            cache->request_item(item);
}

void segment_t::touch() { touch_at(get_time_us()); }

void segment_t::touch_at(uint64_t time_us)
{
    last_use_us = time_us;
    if (pool)
        pool->touch_segment(*this);
}

void segment_t::keep_or_trim(uint64_t now_us)
{
    if (last_use_us + collision_keep_us >= now_us) {
        collision_list().push_front(this);
        return;
    }
    flags &= ~(SEGF_collision | SEGF_physics_boxes);
    links[1].unlink();
}

void segment_t::draw(r_draw_context_t*) {}

void segment_t::drop_pieces_above_class(uint32_t limit)
{
    uint32_t kept = 0;
    for (uint32_t i = 0; i < pieces.count(); ++i)
        if (pieces[i].part_class <= limit)
            pieces[kept++] = pieces[i];
    pieces.set_count(kept);
}

}  // namespace zarel
