// The segment caches: the shared vertex and index buffers into which the
// pieces of shown segments are gathered for drawing, one for the views and
// one for the reflection cube.
//
// Stand-in: no buffers yet. The caches keep which items they hold, accept
// and forget them by the rules the map items rely on, and draw nothing.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "zlcore/units/unit_class.h"

namespace zarel {

class kdop_item_u;
class r_draw_context_t;
struct segment_t;

class segment_cache_base_u : public unit_base_t {
    ZL_UNIT_CLASS_CUSTOM(segment_cache_base_u, unit_base_t)

    // Forgets every item before the unit dies.
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    // Adds the cached pieces to the view's render list; false when nothing
    // was added.
    virtual bool render_items(r_draw_context_t* view);
    virtual void notify_items_for_view(r_draw_context_t* view);
    virtual void refill_buffers();

    bool is_cached(const kdop_item_u* item) const { return cached_.count(item) != 0; }
    uint32_t cached_count() const { return uint32_t(cached_.size()); }

protected:
    // False when the item was cached already.
    bool add_item(kdop_item_u* item);
    void forget_item(const kdop_item_u* item);
    // The item's detail pieces leave the cache; the rest stay.
    void take_detail_pieces_out(kdop_item_u* item);
    virtual void forget_all();

private:
    // The link keeps the key's unit in memory while it is listed.
    std::unordered_map<const kdop_item_u*, link_ptr_t<kdop_item_u>> cached_;
};

class segment_cache_u : public segment_cache_base_u {
    ZL_UNIT_CLASS_CUSTOM(segment_cache_u, segment_cache_base_u)

    unit_base_t* clone() const override;

    // Adds the item's segment pieces once; with refresh, its detail pieces
    // too (the item overlaps the detail box).
    void cache_item(kdop_item_u* item, bool refresh);
    // Nothing for null or an item already cached; caches at once when the
    // item's segment is ready, else queues the item until it is.
    void request_item(kdop_item_u* item);
    // With refresh only the item's detail pieces leave; without, the whole
    // item is forgotten.
    void uncache_item(kdop_item_u* item, bool refresh);
    // The per-frame work: queued items whose segment became ready join.
    void update();
    // The item's geometry changed after it was cached (a seam weld moved its
    // terrain rows). Stand-in: the request is recorded; the refill of the
    // shared buffers comes with the caches that hold them.
    void request_refill(kdop_item_u* item);
    const std::vector<link_ptr_t<kdop_item_u>>& refill_requests() const { return refills_; }

    bool is_queued(const kdop_item_u* item) const { return queued_.count(item) != 0; }
    uint32_t queued_count() const { return uint32_t(queue_.size()); }

    // Set by the reflection cube pass around its walk of the segment tree.
    bool cube_pass = false;
    // While set, segment items leave their segments' shown bit as it is.
    uint8_t locked = 0;

protected:
    void forget_all() override;

private:
    std::vector<link_ptr_t<kdop_item_u>> queue_;
    std::vector<link_ptr_t<kdop_item_u>> refills_;
    std::unordered_set<const kdop_item_u*> queued_;
};

class segment_cache_cube_u : public segment_cache_base_u {
    ZL_UNIT_CLASS_CUSTOM(segment_cache_cube_u, segment_cache_base_u)

    unit_base_t* clone() const override;

    void uncache_item(kdop_item_u* item, bool refresh);
    // A complete segment's pieces join the cube cache.
    void add_segment(segment_t* segment);
};

}  // namespace zarel
