// The editor's collision view of a segment: the triangles of its first
// collision piece (the boundary wall of a road, terrain or prefab) as debug
// lines, 0xFF0000FF, or 0xFF00FFFF for a road whose wall is a half step.
// Nothing for an item without a boundary; "Empty segment! (item %d)" for a
// segment without pieces. The drawing of the segment itself is
// segment_t::draw.
#pragma once

namespace zarel {

class kdop_item_u;
class r_draw_context_t;
struct segment_t;

void segment_draw_collision_debug(const segment_t& segment, const kdop_item_u* item, const r_draw_context_t& view);

}  // namespace zarel
