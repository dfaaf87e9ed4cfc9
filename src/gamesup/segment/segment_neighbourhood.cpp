#include "gamesup/segment/segment_neighbourhood.h"

#include <algorithm>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/item/kdop_segment_item.h"
#include "gamesup/segment/segment.h"
#include "gamesup/segment/segment_build_job.h"

namespace zarel {

segment_neighbourhood_t::segment_neighbourhood_t(kdop_item_u& item, float reach) : bounds(item.bounds), item(&item)
{
    kdop_bounds_t::widen(bounds, reach);
    bounds_set = 1;
    if (core_ctrl_u* controller = item.controller())
        controller->collect_neighbour_copies(*this);
}

// A private segment's job reads its copy's definitions: it is cancelled or
// waited for before any copy goes.
segment_neighbourhood_t::~segment_neighbourhood_t()
{
    for (const std::unique_ptr<segment_t>& segment : private_segments)
        segment->job.reset();
    neighbours.clear();
    private_segments.clear();
    surfaces.destroy();
}

segment_t* segment_neighbourhood_t::add_private_segment(kdop_segment_item_u& copy)
{
    auto made = std::make_unique<segment_t>();
    segment_t* segment = made.get();
    segment->flags = SEGF_private;
    segment->owner.assign(&copy);
    copy.segment = segment;
    private_segments.push_back(std::move(made));
    return segment;
}

void segment_neighbourhood_t::drop_neighbour(uint32_t index)
{
    kdop_item_u* copy = neighbours.at(index);
    segment_t* segment = copy ? copy->get_segment() : nullptr;
    // Its job ends before the copy it reads goes.
    if (segment && (segment->flags & SEGF_private))
        segment->job.reset();
    if (copy && unit_class_is_kind_of(copy, &kdop_segment_item_u::descriptor))
        static_cast<kdop_segment_item_u*>(copy)->segment = nullptr;
    neighbours.remove(index);
    if (!segment)
        return;
    segment->owner.reset();
    const auto owned = std::find_if(private_segments.begin(), private_segments.end(),
                                    [segment](const std::unique_ptr<segment_t>& held) { return held.get() == segment; });
    if (owned != private_segments.end())
        private_segments.erase(owned);
}

}  // namespace zarel
