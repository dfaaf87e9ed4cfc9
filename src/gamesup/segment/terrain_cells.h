// The terrain beside roads: its slots, the render set-up of its pieces and
// the welds of its rows with the neighbours'.
//
// Stand-in: every side has its base slot only (no stamps), the terrain
// pieces are set up without indices, so they are never drawn, and the welds
// change nothing; the terrain issue completes them in place.
#pragma once

namespace zarel {

class core_road_item_u;
class road_build_data_t;
struct segment_t;

void segment_assign_stamp_slots(const core_road_item_u& road, segment_t& segment, road_build_data_t& data);
void segment_setup_terrain_pieces(segment_t& segment, const road_build_data_t& data, const core_road_item_u& road);
// The end row of road a onto the start row of road b.
void segment_weld_road_seam(core_road_item_u& a, core_road_item_u& b);

}  // namespace zarel
