#include "gamesup/management/item/kdop_segment_item.h"

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/fixed_point.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/management/item_editor.h"
#include "gamesup/segment/segment.h"
#include "gamesup/segment/segment_builders.h"
#include "gamesup/segment/segment_cache.h"
#include "gamesup/segment/vegetation_detail.h"
#include "system/log.h"
#include "system/timer.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES_ABSTRACT(kdop_segment_item_u, "kdop_segment_item")

namespace {

// Planes of a box made from vertices lie this far outside them; an item
// with no vertex reaches this far around its first node.
constexpr float segment_bounds_margin = 0.5f;
constexpr float empty_item_reach = 50.0f;

bool cache_locked(const core_ctrl_u& controller)
{
    return controller.segment_cache && controller.segment_cache->suspended;
}

// The ten planes only: the box's words are the tree's.
void store_bounds(kdop_item_u& item, const kdop_bounds_t& box)
{
    for (int axis = 0; axis < 5; ++axis) {
        item.bounds.minima[axis] = box.minima[axis];
        item.bounds.maxima[axis] = box.maxima[axis];
    }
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
    if (held && !(held->flags & SEGF_private)) {
        // The pieces leave the caches while the segment still names its item
        // (the queue of the main cache holds items); the item is going, so it
        // is not told its segment left the view.
        if (held->pool)
            held->pool->uncache_segment(held);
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

bool kdop_segment_item_u::compute_kdop_from_segment(const segment_t& segment, kdop_item_u& item)
{
    kdop_bounds_t box;
    bool any = false;
    for (const segment_data_t& piece : segment.pieces) {
        if (piece.indices.count() == 0)
            continue;
        for (const segment_vertex_t& vertex : piece.vertices)
            kdop_bounds_t::add_point(box, vertex.position);
        any = any || piece.vertices.count() != 0;
    }
    if (any) {
        kdop_bounds_t::widen(box, segment_bounds_margin);
        kdop_bounds_t::translate(box, fixed_to_metres(segment.origin));
        store_bounds(item, box);
        return true;
    }
    const core_ctrl_u* controller = item.controller();
    log_error("Empty item: %u", controller ? controller->get_item_index(&item) : item.item_index());
    if (item.get_node_count() != 0)
        if (const node_item_u* node = item.get_node(0)) {
            kdop_bounds_t around;
            kdop_bounds_t::add_point(around, node->position_metres());
            kdop_bounds_t::widen(around, empty_item_reach);
            store_bounds(item, around);
        }
    return false;
}

// Over budget nothing new starts (no segment taken, no step begun); a
// rebuild after an edit runs its steps to the end in the call that starts
// them.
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
        while (!(segment->flags & SEGF_visual_done)) {
            segment->wait_for_job();
            if (!segment->build_visual(this))
                return;
        }
    }
    if (!(runtime_flags & IRF_rebuild_quick)) {
        while (!(segment->flags & SEGF_second_pass_done)) {
            if (over_budget && !rebuilding)
                return;
            // A second step that cannot be done would fail again at once:
            // the rebuild waits for the next call rather than spin here.
            if (runtime_flags & IRF_rebuild_full)
                segment->wait_for_job();
            if (!segment->build_second_pass(this) || !(runtime_flags & IRF_rebuild_full))
                return;
        }
    }
    finish_segment(*controller);
}

// The segment's last use is stamped only by collision requests: what a view
// keeps is decided by the view boxes, the shapes by the requests.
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
    segment->move_to_front();
    if (!(segment->flags & SEGF_all_cached) || !controller.segment_cache)
        return;
    if (overlaps_view_box(*this, controller)) {
        if (!(segment->flags & SEGF_detail_cached) && segment->pieces.count() > 0)
            controller.segment_cache->cache_item(this, true);
    } else if (segment->flags & SEGF_detail_cached) {
        segment_drop_detail_pieces(*segment);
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

// The visual step's loop spins on the main thread until the workers have run
// its job, which the synchronous flag puts on the high-priority list.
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
    segment->touch(controller->prepare_clock());
    segment->move_to_front();
    if (!(segment->flags & SEGF_collision)) {
        segment->flags |= SEGF_synchronous;
        while (!(segment->flags & SEGF_visual_done)) {
            segment->wait_for_job();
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
        segment_add_box_shapes(*segment);
}

bool kdop_segment_item_u::keep_segment_for_rebuild(bool full)
{
    segment_t* held = segment;
    if (!held)
        return false;
    core_ctrl_u* owner = controller();
    if (item_editor_t* editor = owner ? owner->get_item_editor() : nullptr)
        editor->add_changed_item(this);
    runtime_flags &= ~(IRF_rebuild_full | IRF_rebuild_quick);
    runtime_flags |= (full ? IRF_rebuild_full : IRF_rebuild_quick) | IRF_bounds_from_segment;
    // The release ends the segment's jobs first and tells the item its
    // geometry went (leave_view), which lets go of the segment.
    held->release_geometry();
    held->reset();
    segment = held;
    held->owner.assign(this);
    return true;
}

segment_t* kdop_segment_item_u::build_on_scratch_segment()
{
    core_ctrl_u* owner = controller();
    if (!owner)
        return nullptr;
    segment_t* scratch = owner->make_scratch_segment();
    while (!(scratch->flags & SEGF_visual_done)) {
        scratch->wait_for_job();
        if (!scratch->build_visual(this))
            break;
    }
    return scratch;
}

segment_t* kdop_segment_item_u::measure_with_scratch_segment()
{
    segment_t* scratch = build_on_scratch_segment();
    if (scratch)
        compute_kdop_from_segment(*scratch, *this);
    return scratch;
}

}  // namespace zarel
