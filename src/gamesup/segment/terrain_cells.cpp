#include "gamesup/segment/terrain_cells.h"

#include "gamesup/segment/road_build_data.h"

namespace zarel {

void segment_assign_stamp_slots(const core_road_item_u&, segment_t&, road_build_data_t& data)
{
    data.right_base_slot = 0;
    data.left_base_slot = data.right_terrain_quads ? 1 : 0;
    data.slot_count = (data.right_terrain_quads ? 1 : 0) + (data.left_terrain_quads ? 1 : 0);
}

void segment_setup_terrain_pieces(segment_t&, const road_build_data_t&, const core_road_item_u&) {}

void segment_weld_road_seam(core_road_item_u&, core_road_item_u&) {}

}  // namespace zarel
