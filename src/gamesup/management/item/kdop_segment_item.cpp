#include "gamesup/management/item/kdop_segment_item.h"

#include "gamesup/management/core_ctrl.h"
#include "gamesup/segment/segment.h"
#include "gamesup/segment/segment_cache.h"
#include "system/log.h"
#include "system/timer.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES_ABSTRACT(kdop_segment_item_u, "kdop_segment_item")

namespace {

bool cache_locked(const core_ctrl_u& controller)
{
    return controller.segment_cache && controller.segment_cache->locked;
}

}  // namespace

bool overlaps_view_box(const kdop_item_u& item, const core_ctrl_u& controller)
{
    const kdop_bounds_t& box = controller.near_view_box;
    for (int axis = 0; axis < 5; ++axis) {
        if (box.maxima[axis] < item.bounds.minima[axis])
            return false;
        if (box.minima[axis] > item.bounds.maxima[axis])
            return false;
    }
    return true;
}

void kdop_segment_item_u::destroy_attributes()
{
    segment_t* held = segment;
    segment = nullptr;
    if (held && !(held->flags & SEGF_detached)) {
        // The item is going: it is not told its segment left the view.
        held->owner.reset();
        if (held->pool)
            held->pool->free_segment(held);
    }
    destroy_unit_table(&descriptor, this);
    kdop_item_u::destroy_attributes();
}

unit_base_t* kdop_segment_item_u::clone() const { fatal_abstract_clone(&descriptor); }

bool kdop_segment_item_u::segment_ready() const { return segment && (segment->flags & SEGF_shown); }

void kdop_segment_item_u::on_segment_ready() {}

void kdop_segment_item_u::give_back_segment()
{
    segment_t* held = segment;
    segment = nullptr;
    if (held && held->pool)
        held->pool->free_segment(held);
}

void kdop_segment_item_u::compute_kdop_from_segment(const segment_t& segment, kdop_item_u& item)
{
    if (segment.pieces.count() == 0) {
        log_error("Empty item: %u", item.item_index());
        return;
    }
    const vec3_t origin{float(segment.origin[0]) / 256.0f, float(segment.origin[1]) / 256.0f,
                        float(segment.origin[2]) / 256.0f};
    kdop_bounds_t bounds;
    for (uint32_t i = 0; i < segment.pieces.count(); ++i) {
        const segment_piece_t& piece = segment.pieces[i];
        const vec3_t centre = origin + piece.centre_offset;
        const vec3_t r{piece.radius, piece.radius, piece.radius};
        kdop_bounds_t::add_bounds(bounds, kdop_bounds_t::of_box(centre - r, centre + r));
    }
    for (int axis = 0; axis < 5; ++axis) {
        item.bounds.minima[axis] = bounds.minima[axis];
        item.bounds.maxima[axis] = bounds.maxima[axis];
    }
}

void kdop_segment_item_u::prepare(bool over_budget)
{
    core_ctrl_u* controller = this->controller();
    if (!controller)
        return;
    if (!(runtime_flags & IRF_active)) {
        controller->add_active(this);
        runtime_flags |= IRF_active;
    }
    if (!segment) {
        if (over_budget || controller->cut_planes_hide(this))
            return;
        segment = controller->alloc_segment();
        if (!segment)
            return;
        segment->owner.assign(this);
        if (!segment->build_visual(this))
            give_back_segment();
        return;
    }
    if (segment->flags & SEGF_ready) {
        prepare_ready(*controller);
        return;
    }
    // An item with a rebuild flag finishes within this call, budget or not.
    const bool rebuilding = runtime_flags & (IRF_rebuild_full | IRF_rebuild_quick);
    if (!(segment->flags & SEGF_visual_done)) {
        if (over_budget && !rebuilding)
            return;
        if (!segment->build_visual(this)) {
            give_back_segment();
            return;
        }
        if (!rebuilding)
            return;
        while (!(segment->flags & SEGF_visual_done))
            if (!segment->build_visual(this))
                return;
    }
    if (!(runtime_flags & IRF_rebuild_quick)) {
        while (!(segment->flags & SEGF_second_pass_done)) {
            if (over_budget && !rebuilding)
                return;
            segment->build_second_pass(this);
            if (!(runtime_flags & IRF_rebuild_full))
                return;
        }
    }
    finish_segment(*controller);
}

void kdop_segment_item_u::prepare_ready(core_ctrl_u& controller)
{
    if (controller.cut_planes_hide(this)) {
        if ((segment->flags & SEGF_shown) && !cache_locked(controller)) {
            segment->flags &= ~SEGF_shown;
            on_segment_shown(false);
            if (controller.segment_cache)
                controller.segment_cache->request_item(this);
        }
        return;
    }
    if (!(segment->flags & SEGF_shown) && !cache_locked(controller))
        segment->set_shown(true);
    segment->touch_at(controller.prepare_clock());
    if (!(segment->flags & SEGF_drawn) || !controller.segment_cache)
        return;
    if (overlaps_view_box(*this, controller)) {
        if (!(segment->flags & SEGF_pieces_changed) && segment->pieces.count() > 0)
            controller.segment_cache->cache_item(this, true);
    } else if (segment->flags & SEGF_pieces_changed) {
        controller.segment_cache->uncache_item(this, true);
        if (controller.segment_cache_cube)
            controller.segment_cache_cube->uncache_item(this, true);
    }
}

void kdop_segment_item_u::finish_segment(core_ctrl_u& controller)
{
    if (runtime_flags & IRF_bounds_from_segment)
        compute_kdop_from_segment(*segment, *this);
    runtime_flags &= ~IRF_segment_rebuild_mask;
    segment->flags |= SEGF_ready;
    if (!cache_locked(controller) && !(segment->flags & SEGF_shown)) {
        segment->flags |= SEGF_shown;
        on_segment_shown(true);
        if (controller.segment_cache)
            controller.segment_cache->request_item(this);
    }
    on_segment_ready();
    if (segment && controller.segment_cache)
        controller.segment_cache->cache_item(this, false);
}

void kdop_segment_item_u::build_collision()
{
    if (get_type() == KIT_road && (item_flags & no_collision_flag))
        return;
    core_ctrl_u* controller = this->controller();
    if (!controller)
        return;
    if (!segment) {
        segment = controller->alloc_segment();
        if (!segment)
            return;
        segment->owner.assign(this);
        segment->flags |= SEGF_synchronous;
    }
    segment->touch_at(controller->prepare_clock());
    if (!(segment->flags & SEGF_collision)) {
        segment->flags |= SEGF_synchronous;
        while (!(segment->flags & SEGF_visual_done)) {
            if (!segment->build_visual(this)) {
                give_back_segment();
                return;
            }
        }
        if (!segment->build_collision(this))
            return;
        segment->flags &= ~SEGF_synchronous;
    }
    if ((segment->flags & SEGF_ready) && !(segment->flags & SEGF_physics_boxes))
        segment->create_collision_boxes();
}

}  // namespace zarel
