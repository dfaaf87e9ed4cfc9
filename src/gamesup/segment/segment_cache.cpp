#include "gamesup/segment/segment_cache.h"

#include "gamesup/management/item/kdop_item.h"
#include "gamesup/segment/segment.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(segment_cache_base_u, "segment_cache_base")
ZL_UNIT_ATTRIBUTES(segment_cache_u, "segment_cache")
ZL_UNIT_ATTRIBUTES(segment_cache_cube_u, "segment_cache_cube")

void segment_cache_base_u::destroy_attributes()
{
    forget_all();
    unit_base_t::destroy_attributes();
}

unit_base_t* segment_cache_base_u::clone() const { return clone_unit_of_class(&descriptor, this); }
unit_base_t* segment_cache_u::clone() const { return clone_unit_of_class(&descriptor, this); }
unit_base_t* segment_cache_cube_u::clone() const { return clone_unit_of_class(&descriptor, this); }

bool segment_cache_base_u::render_items(r_draw_context_t*) { return false; }
void segment_cache_base_u::notify_items_for_view(r_draw_context_t*) {}
void segment_cache_base_u::refill_buffers() {}

bool segment_cache_base_u::add_item(kdop_item_u* item)
{
    return cached_.try_emplace(item, link_ptr_t<kdop_item_u>(item)).second;
}

void segment_cache_base_u::forget_item(const kdop_item_u* item) { cached_.erase(item); }

void segment_cache_base_u::take_detail_pieces_out(kdop_item_u* item)
{
    if (segment_t* segment = item->get_segment())
        segment->flags &= ~SEGF_detail_cached;
}

void segment_cache_base_u::forget_all() { cached_.clear(); }

void segment_cache_u::cache_item(kdop_item_u* item, bool refresh)
{
    if (!item)
        return;
    add_item(item);
    if (refresh)
        if (segment_t* segment = item->get_segment())
            segment->flags |= SEGF_detail_cached;
}

void segment_cache_u::request_item(kdop_item_u* item)
{
    if (!item || is_cached(item))
        return;
    const segment_t* segment = item->get_segment();
    if (segment && (segment->flags & SEGF_ready)) {
        cache_item(item, false);
        return;
    }
    if (queued_.insert(item).second)
        queue_.emplace_back(item);
}

void segment_cache_u::uncache_item(kdop_item_u* item, bool refresh)
{
    if (!item)
        return;
    if (refresh) {
        take_detail_pieces_out(item);
        return;
    }
    forget_item(item);
    if (queued_.erase(item))
        std::erase_if(queue_, [item](const link_ptr_t<kdop_item_u>& queued) { return queued.stored() == item; });
}

void segment_cache_u::update()
{
    std::erase_if(queue_, [this](const link_ptr_t<kdop_item_u>& queued) {
        kdop_item_u* item = queued.get();
        const segment_t* segment = item ? item->get_segment() : nullptr;
        if (item && !(segment && (segment->flags & SEGF_ready)))
            return false;
        queued_.erase(static_cast<const kdop_item_u*>(queued.stored()));
        if (item)
            cache_item(item, false);
        return true;
    });
}

// An item without a segment has nothing to refill.
void segment_cache_u::request_refill(kdop_item_u* item)
{
    if (!item || !item->get_segment())
        return;
    refills_.emplace_back(item);
}

void segment_cache_u::forget_all()
{
    queue_.clear();
    queued_.clear();
    refills_.clear();
    segment_cache_base_u::forget_all();
}

void segment_cache_cube_u::uncache_item(kdop_item_u* item, bool refresh)
{
    if (!item)
        return;
    if (refresh)
        take_detail_pieces_out(item);
    else
        forget_item(item);
}

void segment_cache_cube_u::add_segment(segment_t* segment)
{
    if (segment && (segment->flags & SEGF_ready))
        if (kdop_item_u* item = segment->owner.get())
            add_item(item);
}

}  // namespace zarel
