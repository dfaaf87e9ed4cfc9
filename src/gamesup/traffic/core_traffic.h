// The traffic system's face towards the map: the vehicle record that road and
// prefab items move along their lanes and curves, the entries of a vehicle's
// way ahead, the road chain record and the traffic unit the map controller
// answers.
//
// Stand-in: the traffic system itself is not here yet. The records carry the
// fields the items read and write; no controller has a traffic system, so
// the controller's accessor answers null.
#pragma once

#include <cstdint>

#include "zlcore/units/unit_class.h"

namespace zarel {

class kdop_item_u;
class node_item_u;

class core_traffic_vehicle_t {
public:
    virtual ~core_traffic_vehicle_t() = default;
    // The target speed for the current item, recomputed by its precache.
    virtual void recompute_target_speed() {}
    // Called by the items' precache while the wait state is 2.
    virtual void resume() {}

    link_ptr_t<node_item_u> previous_node;
    link_ptr_t<node_item_u> next_node;
    link_ptr_t<kdop_item_u> current_item;
    // The traffic system's last slot stands for the player's vehicle.
    uint32_t slot_index = 0;
    // On prefabs the current curve index.
    int32_t lane = 0;
    int32_t next_curve = -1;
    // Low nibble curves to drive, high nibble curves driven; exit lane
    // class; entry node index; exit node index.
    uint8_t route[4] = {0, 0, 0, 0};
    // The player's two turn indicators, copied from the truck every frame.
    uint8_t indicators[2] = {0, 0};
    float distance = 0.0f;
    float saved_distance = 0.0f;
    float curve_length = 0.0f;
    float t = 0.0f;
    vec3_t position{0.0f, 0.0f, 0.0f};
    quat_t rotation;
    vec3_t direction{0.0f, 0.0f, 0.0f};
    uint8_t must_wait = 0;
    uint8_t reverse = 0;
    uint8_t lane_change_active = 0;
    vec3_t curve_start{0.0f, 0.0f, 0.0f};
    vec3_t curve_end{0.0f, 0.0f, 0.0f};
    vec3_t curve_start_handle{0.0f, 0.0f, 0.0f};
    vec3_t curve_end_handle{0.0f, 0.0f, 0.0f};
    // m/s
    float speed = 0.0f;
    float speed_cap = 0.0f;
    uint32_t speed_flags = 0;
};

// One entry of a vehicle's list of items and curves ahead.
struct driveable_item_t {
    link_ptr_t<kdop_item_u> item;
    link_ptr_t<kdop_item_u> second;
    // The curve index on a prefab, the lane number on a road.
    int32_t value = 0;
};

// Per road chain id, the chain's total lane length: the sum of each road's
// length times its look's lane count.
struct traffic_road_chain_t {
    uint32_t chain_id = 0;
    float lane_length = 0.0f;
};

class core_traffic_u : public unit_t {
    ZL_UNIT_CLASS(core_traffic_u, unit_t)

    // A traffic curve's two (rate, base) pairs: a value and a percentage
    // along the curve (curve_value_at, curve_percent_at).
    struct curve_t {
        float rate = 0.0f;
        float base = 0.0f;
        float percent_rate = 0.0f;
        float percent_base = 0.0f;
    };
};

}  // namespace zarel
