// The traffic system's face towards the map: the vehicle record that road and
// prefab items move along their lanes and curves, the entries of a vehicle's
// way ahead, the road chain record and the traffic unit the map controller
// answers.
//
// Stand-in: the traffic system itself is not here yet. The records carry the
// fields the items read and write; the unit knows its slot count and keeps no
// vehicle chains, and no game controller makes one yet, so the controller's
// accessor answers null.
#pragma once

#include <cstdint>
#include <vector>

#include "gamesup/management/item/traffic_light_timer.h"
#include "zlcore/units/unit_class.h"

namespace zarel {

class core_traffic_vehicle_t;
class kdop_item_u;
class node_item_u;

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

    // The last slot stands for the player's vehicle.
    bool is_player_slot(uint32_t slot_index) const { return slot_count != 0 && slot_index == slot_count - 1; }
    // Takes the vehicle off the vehicle chain of its current item or curve,
    // and puts it on a prefab's curve. The chains come with the traffic
    // system; the items set the vehicle's item and curve themselves.
    void unlink_vehicle_from_item(core_traffic_vehicle_t& vehicle);
    void link_vehicle_to_item(core_traffic_vehicle_t& vehicle, int32_t curve, kdop_item_u* prefab);
    // The vehicle of that number, null when there is none: the stand-in
    // keeps no vehicles.
    core_traffic_vehicle_t* get_vehicle(uint32_t number) const;
    // Puts the vehicle on a road lane's vehicle chain.
    void link_vehicle_to_road_lane(kdop_item_u* road, core_traffic_vehicle_t& vehicle, int32_t lane);

    // The road and prefab items whose lanes and curves the vehicles may
    // use, as their segments become ready and go; the stand-in keeps no
    // network, and a removal answers whether the item was in it.
    void add_road_item(kdop_item_u* road);
    bool remove_road_item(kdop_item_u* road);
    void add_prefab_item(kdop_item_u* prefab);
    bool remove_prefab_item(kdop_item_u* prefab);

    // The location's vehicle count + 1.
    uint32_t slot_count = 0;
};

// One entry of a vehicle's list of items and curves ahead.
struct driveable_item_t {
    link_ptr_t<kdop_item_u> item;
    link_ptr_t<kdop_item_u> second;
    // The curve index on a prefab, the lane number on a road.
    int32_t value = 0;
};

class core_traffic_vehicle_t {
public:
    // Speed flags: the speed is held at speed_cap.
    static constexpr uint32_t speed_capped = 0x2;

    virtual ~core_traffic_vehicle_t() = default;
    // The target speed for the current item, recomputed by its precache.
    virtual void recompute_target_speed() {}
    // Called by the items' precache while the wait state is 2.
    virtual void resume() {}

    link_ptr_t<node_item_u> previous_node;
    link_ptr_t<node_item_u> next_node;
    link_ptr_t<kdop_item_u> current_item;
    // The traffic system's last slot stands for the player's vehicle; the
    // low byte names the vehicle in a prefab's yield table.
    uint32_t slot_index = 0;
    // The slot of the vehicle this one follows on its lane, -1 none.
    int32_t followed_vehicle = -1;
    // On a road the lane: positive from the start node to the end node, 1
    // nearest the centre line; on prefabs the current curve index.
    int32_t lane = 0;
    int32_t next_curve = -1;
    // Low nibble curves to drive, high nibble curves driven; exit lane
    // class; entry node index; exit node index.
    uint8_t route[4] = {0, 0, 0, 0};
    // The two turn indicators; the player's are copied from the truck every
    // frame.
    uint8_t indicators[2] = {0, 0};
    float distance = 0.0f;
    float saved_distance = 0.0f;
    float curve_length = 0.0f;
    float t = 0.0f;
    vec3_t position{0.0f, 0.0f, 0.0f};
    // The position when the traffic's update of the frame began.
    vec3_t frame_start_position{0.0f, 0.0f, 0.0f};
    quat_t rotation;
    vec3_t direction{0.0f, 0.0f, 0.0f};
    uint8_t must_wait = 0;
    uint8_t reverse = 0;
    uint8_t lane_change_active = 0;
    // The cubic curve driven now: inner control points start + start handle
    // and end - end handle.
    vec3_t curve_start{0.0f, 0.0f, 0.0f};
    vec3_t curve_end{0.0f, 0.0f, 0.0f};
    vec3_t curve_start_handle{0.0f, 0.0f, 0.0f};
    vec3_t curve_end_handle{0.0f, 0.0f, 0.0f};
    // The lateral offset (metres) as the value pair and the height
    // (centimetres) as the percentage pair, over t.
    core_traffic_u::curve_t offsets;
    // m/s
    float speed = 0.0f;
    float speed_cap = 0.0f;
    uint32_t speed_flags = 0;
    // Seconds the vehicle still stands after a stop curve.
    float stop_timer = 0.0f;
    // Set when the vehicle may take the curves a prefab's random choice
    // avoids.
    uint8_t wants_avoided_curves = 0;
    // 2: stopped, to resume at the next precache.
    int32_t wait_state = 0;
    // The light phase watched at a crossroads, -1 none, and the clock read.
    int32_t traffic_light_index = -1;
    link_ptr_t<traffic_light_timer_u> traffic_light;
    // What lies ahead: the first array the next prefab's curves and the
    // items after them, the second the traffic system's own.
    std::vector<driveable_item_t> items_ahead[2];
    // The vehicle cannot go on; the traffic system removes it.
    uint8_t end_of_route = 0;
    // How deep the hand-overs of one advance go: a step hands its remaining
    // time to the next item, which may hand it on again.
    uint32_t handover_depth = 0;
};

// Per road chain id, the chain's total lane length: the sum of each road's
// length times its look's lane count.
struct traffic_road_chain_t {
    uint32_t chain_id = 0;
    float lane_length = 0.0f;
};

}  // namespace zarel
