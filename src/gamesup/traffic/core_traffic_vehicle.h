// One traffic vehicle as the road and prefab items move it along their
// lanes and curves, and as the traffic manager keeps it in the vehicle chain
// of its lane or curve.
#pragma once

#include <cstdint>
#include <vector>

#include "gamesup/management/item/traffic_light_timer.h"
#include "zlcore/math/quat.h"
#include "zlcore/units/unit_ptr.h"

namespace zarel {

class core_traffic_u;
class kdop_item_u;
class node_item_u;
class physics_trailer_traffic_u;
class traffic_vehicle_data_u;

// A traffic curve's two (rate, base) pairs: a value and a percentage along
// the curve (curve_value_at, curve_percent_at).
struct traffic_curve_t {
    float rate = 0.0f;
    float base = 0.0f;
    float percent_rate = 0.0f;
    float percent_base = 0.0f;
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
    // No vehicle: the end of a chain, a free link.
    static constexpr uint32_t none = 0xFFFFFFFFu;
    // Speed flags: the speed is held at speed_cap.
    static constexpr uint32_t speed_capped = 0x2;
    // What moves the vehicle: the items along its curve, the physics as a
    // wreck, or nothing until it is put back on its lane.
    enum mode_t : uint32_t { mode_driving = 0, mode_crashed = 1, mode_recovering = 2 };

    core_traffic_vehicle_t() = default;
    core_traffic_vehicle_t(const core_traffic_vehicle_t&) = default;
    core_traffic_vehicle_t& operator=(const core_traffic_vehicle_t&) = default;
    virtual ~core_traffic_vehicle_t() = default;

    // Back to a fresh record that keeps its slot: off every chain and item,
    // standing, driving, not marked.
    virtual void reset();
    // The target speed for the current item, recomputed by its precache.
    virtual void recompute_target_speed() {}
    // Called by the items' precache while the wait state is 2.
    virtual void resume() {}

    // The speed the vehicle drives towards: its cruise speed with the bonus
    // of an overtake.
    void update_target_speed() { target_speed = cruise_speed + speed_bonus; }
    // The per-frame steps that the drive step, the crashes and the
    // presentation fill in; until then the vehicle keeps its speed, and has
    // no lights, wheels or wreck to look after.
    void drive_step(core_traffic_u& traffic, float dt);
    void integrate_speed(float dt);
    void update_lights(core_traffic_u& traffic, float dt);
    void update_wheel_angle(float dt);
    void update_detail_level(float distance_sq);
    void settle_crashed_body();
    void find_wheel_locators();
    // Put at t of its current item as if it had driven there: offsets,
    // curve, a step of 0.01 s, announced to the item; at its target speed.
    void place_on_curve(float at_t);

    link_ptr_t<node_item_u> previous_node;
    link_ptr_t<node_item_u> next_node;
    link_ptr_t<kdop_item_u> current_item;
    // The vehicle's number in the manager's table; the table's last slot
    // stands for the player's vehicle; the low byte names the vehicle in a
    // prefab's yield table.
    uint32_t slot_index = 0;
    // The chain of the vehicle's lane or curve: the vehicle in front, the
    // vehicle behind.
    uint32_t ahead = none;
    uint32_t behind = none;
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
    // Where the body is: the placement copied each frame.
    vec3_t physics_position{0.0f, 0.0f, 0.0f};
    quat_t physics_rotation;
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
    traffic_curve_t offsets;
    // m/s
    float speed = 0.0f;
    float target_speed = 0.0f;
    float cruise_speed = 0.0f;
    float speed_bonus = 0.0f;
    float speed_cap = 0.0f;
    uint32_t speed_flags = 0;
    uint32_t mode = mode_driving;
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
    // The vehicle cannot go on: the manager's next removal pass despawns it.
    uint8_t remove = 0;
    // Moved along its curve this frame; cleared by the manager's pass.
    uint8_t advanced = 0;
    // How deep the hand-overs of one advance go: a step hands its remaining
    // time to the next item, which may hand it on again.
    uint32_t handover_depth = 0;

    link_ptr_t<traffic_vehicle_data_u> vehicle_data;
    // Seconds until the visual model is made, and whether it is.
    float model_delay = 0.0f;
    uint8_t has_model = 0;
    // 0 (not shown) to 3 (nearest), from the squared camera distance.
    uint32_t detail = 0;
    float camera_dist_sq = 0.0f;
    float length_sq = 0.0f;
    float lane_change_cooldown = 0.0f;
    // Bit 3: wet tyres in the rain.
    uint32_t flags = 0;
    // The body's bounding box: width, height, length.
    vec3_t size{0.0f, 0.0f, 0.0f};
    // Where a trailer hangs on, in the vehicle's frame.
    vec3_t hitch_offset{0.0f, 0.0f, 0.0f};
    // The game's trailer, which it owns; null without one.
    physics_trailer_traffic_u* trailer = nullptr;
};

}  // namespace zarel
