// The traffic benchmarks' ring road: sixteen nodes (or as many as asked) on
// a circle, each road a chord with the circle's tangents as its node
// directions, all of one road id; and the plain loop that moves the same
// vehicles along the same lane curves at a fixed speed, the benchmarks'
// reference.
#pragma once

#include <cstdint>
#include <vector>

#include "zlcore/math/vec.h"

namespace zarel {

class core_ctrl_u;
class core_road_item_u;
class core_traffic_u;
class road_look_u;

std::vector<core_road_item_u*> build_traffic_ring(core_ctrl_u& controller, road_look_u* look, uint32_t road_count,
                                                  float ring_length);

// One vehicle of the plain loop: its road, its lane's side offset and its
// distance along the road's curve.
struct plain_vehicle_t {
    uint32_t road = 0;
    int32_t lane = 1;
    float offset = 0.0f;
    float distance = 0.0f;
    vec3_t position{0.0f, 0.0f, 0.0f};
    vec3_t direction{0.0f, 0.0f, 0.0f};
};

struct plain_curve_t {
    vec3_t start, start_handle, end, end_handle;
    float length;
};

struct plain_ring_t {
    std::vector<plain_curve_t> forward, backward;
    std::vector<plain_vehicle_t> vehicles;
};

// The ring's lane curves both ways, and the traffic's live vehicles where
// they stand.
plain_ring_t make_plain_ring(const std::vector<core_road_item_u*>& roads, core_traffic_u& traffic);
void plain_ring_frame(plain_ring_t& ring, float speed, float dt);

}  // namespace zarel
