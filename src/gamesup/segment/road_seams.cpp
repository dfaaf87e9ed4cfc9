// The seams of a finished road with the roads and prefabs at its ends:
// their terrain rows are welded to this road's, and their cached geometry
// refilled.
#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/segment/road_builders.h"
#include "gamesup/segment/segment.h"
#include "gamesup/segment/segment_builders.h"
#include "gamesup/segment/segment_cache.h"
#include "gamesup/segment/terrain_cells.h"

namespace zarel {

namespace {

// A welded road's terrain slots take its grid again; a prefab's node pieces
// are each their own (segment_copy_terrain_vertices leaves them).
void refill(core_road_item_u& road, kdop_item_u& neighbour, segment_t& segment)
{
    segment_copy_terrain_vertices(segment);
    if (core_ctrl_u* controller = road.controller(); controller && controller->segment_cache)
        controller->segment_cache->request_refill(&neighbour);
}

void fix_seam(core_road_item_u& road, kdop_item_u* neighbour, bool ahead)
{
    if (!neighbour || !neighbour->is_live())
        return;
    segment_t* segment = neighbour->get_segment();
    if (!segment || !(segment->flags & SEGF_visual_done))
        return;
    if (auto* other = dynamic_cast<core_road_item_u*>(neighbour)) {
        if (ahead)
            segment_weld_road_seam(road, *other);
        else
            segment_weld_road_seam(*other, road);
        refill(road, *other, *segment);
    } else if (neighbour->get_type() == KIT_prefab) {
        prefab_fix_terrain_seams(*neighbour);
        refill(road, *neighbour, *segment);
    }
}

}  // namespace

void segment_fix_neighbour_seams(core_road_item_u& road)
{
    const segment_t* own = road.get_segment();
    if (!own || !(own->flags & SEGF_visual_done))
        return;
    if (const node_item_u* end = road.end_node())
        fix_seam(road, end->forward_item.get(), true);
    if (const node_item_u* start = road.start_node())
        fix_seam(road, start->backward_item.get(), false);
}

}  // namespace zarel
