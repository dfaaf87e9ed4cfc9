// The traffic benchmarks' ring road: sixteen nodes (or as many as asked) on
// a circle, each road a chord with the circle's tangents as its node
// directions, all of one road id.
#pragma once

#include <cstdint>
#include <vector>

namespace zarel {

class core_ctrl_u;
class core_road_item_u;
class road_look_u;

std::vector<core_road_item_u*> build_traffic_ring(core_ctrl_u& controller, road_look_u* look, uint32_t road_count,
                                                  float ring_length);

}  // namespace zarel
