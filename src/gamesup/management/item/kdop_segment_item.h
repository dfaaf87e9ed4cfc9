// The base of the map items whose look is generated geometry (roads,
// prefabs, buildings, model items): each owns at most one segment from the
// controller's pool and walks it, within the view's time budget, from taken
// through the visual step and the second pass to ready and shown; an edit
// asks for a rebuild that runs in one call; destroying the item gives the
// segment back.
#pragma once

#include <cstdint>

#include "gamesup/management/item/kdop_item.h"

namespace zarel {

class core_ctrl_u;

enum segment_item_runtime_flag_t : uint32_t {
    IRF_rebuild_full = 0x100,           // the next prepare runs every step to the end
    IRF_rebuild_quick = 0x200,          // the next prepare skips the second pass
    IRF_bounds_from_segment = 0x400,    // the 10-DOP is taken from the ready segment
    IRF_segment_rebuild_mask = 0x700,
};

class kdop_segment_item_u : public kdop_item_u {
    ZL_UNIT_CLASS_CUSTOM(kdop_segment_item_u, kdop_item_u)

    // Gives a segment that is not private back to the pool.
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    segment_t* get_segment() const override { return segment; }
    void prepare(bool over_budget) override;
    // At once, for items near vehicles (the synchronous collision request):
    // the visual step run to its end, then the collision step; a road
    // marked "No collision" takes no segment. Stamps the segment's last use.
    void build_collision() override;
    // The segment is there and shown.
    bool segment_ready() const override;
    // Once each time the segment becomes ready, before its pieces are
    // cached.
    virtual void on_segment_ready();

    // The pool lets go of a segment: the item no longer points at it.
    void forget_segment(const segment_t* freed)
    {
        if (segment == freed)
            segment = nullptr;
    }

    // The item's 10-DOP from the vertices of the segment's pieces that have
    // indices, widened by 0.5 m. Without any: "Empty item: N" (the item
    // index), a box of 50 m around node 0 (an item without nodes keeps its
    // box) and false.
    static bool compute_kdop_from_segment(const segment_t& segment, kdop_item_u& item);

    static constexpr uint32_t no_collision_flag = 0x4000000;

    segment_t* segment = nullptr;

protected:
    // An edit's rebuild (the prefab's; the road does the same in its own
    // update_bounds): an item with a segment keeps it, emptied (its jobs
    // ended first), for the next prepare to rebuild whole or without the
    // second pass, and joins the editor's changed items; false without one.
    bool keep_segment_for_rebuild(bool full);
    // Without a segment: the controller's scratch segment with the item's
    // visual step built and the bounds taken from it; null without a
    // controller. The caller lets go of the scratch segment's owner.
    segment_t* measure_with_scratch_segment();
    // The controller's scratch segment with the item's visual step built to
    // its end (or its first refusal); null without a controller. The caller
    // lets go of the scratch segment's owner.
    segment_t* build_on_scratch_segment();

private:
    void give_back_segment();
    // The ready segment's pass: shown or hidden, kept, cached.
    void prepare_ready(core_ctrl_u& controller);
    void finish_segment(core_ctrl_u& controller);
};

// The item's bounds against the controller's near view box, axis by axis.
bool overlaps_view_box(const kdop_item_u& item, const core_ctrl_u& controller);

}  // namespace zarel
