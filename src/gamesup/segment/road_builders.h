// The parts of the road builder that its visual step and its mesh job call:
// the surface, kerbs and lines (on the worker), the joint piece, the cracks
// and the seams with the neighbours (on the main thread).
#pragma once

#include <cstdint>

namespace zarel {

class core_road_item_u;
class road_build_data_t;
struct segment_t;

// One step of the second pass (steps 2 to 8: neighbourhood, vegetation,
// detail vegetation, signs); without signs it ends after step 5.
bool road_second_pass_step(segment_t& segment, core_road_item_u& road, bool with_signs);
// Main thread, when the mesh job is done.
void road_build_joint(segment_t& segment, const road_build_data_t& data);
void road_build_cracks(segment_t& segment, const road_build_data_t& data);
// Once the visual step is done: the terrain rows welded with the live
// roads ahead and behind whose visual step is done, and their cached
// geometry refilled.
void segment_fix_neighbour_seams(core_road_item_u& road);

}  // namespace zarel
