// The buildings builder: building models bent along the item's curve.
//
// Stand-in: the visual step takes the kind and finishes with no geometry;
// the job function does nothing.
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/segment/segment.h"
#include "gamesup/segment/segment_builders.h"

namespace zarel {

bool segment_build_buildings(segment_t& segment, kdop_item_u* item)
{
    if (segment.build_step == 0) {
        segment.kind = SEGMENT_buildings;
        segment.owner.assign(item);
        segment.flags |= SEGF_visual_done;
    }
    ++segment.build_step;
    return true;
}

void segment_job_buildings_mesh(segment_t&, kdop_item_u*, segment_build_data_t*) {}

}  // namespace zarel
