// The collision of buildings items.
#include "gamesup/segment/segment.h"
#include "gamesup/segment/segment_builders.h"

namespace zarel {

bool segment_build_buildings_collision(segment_t& segment, kdop_item_u*)
{
    segment.flags |= SEGF_collision;
    return true;
}

}  // namespace zarel
