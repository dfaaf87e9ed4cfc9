// One traffic vehicle as the road and prefab items move it along their
// lanes and curves, and as the traffic manager keeps it in the vehicle chain
// of its lane or curve.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gamesup/management/item/traffic_light_timer.h"
#include "zlcore/math/quat.h"
#include "zlcore/units/unit_ptr.h"

namespace zarel {

class core_traffic_u;
class core_vehicle_u;
class kdop_item_u;
class model_inst_u;
class node_item_u;
class physics_actor_dynamic_t;
class physics_joint_t;
class physics_shape_t;
class physics_trailer_traffic_u;
class sound_u;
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

// Where the player's truck, or one of its trailers, lies on the map as the
// traffic sees it: its front, middle and rear, each with its lane coordinate
// on the item below. Only the lane values whose bit is in flags are read.
struct obstacle_info_t {
    static constexpr uint8_t first_valid = 0x2;
    static constexpr uint8_t second_valid = 0x1;
    static constexpr uint8_t third_valid = 0x4;

    vec3_t points[3] = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    float lanes[3] = {0.0f, 0.0f, 0.0f};
    link_ptr_t<kdop_item_u> item;
    uint8_t flags = first_valid | second_valid | third_valid;
};

class core_traffic_vehicle_t {
public:
    // No vehicle: the end of a chain, a free link.
    static constexpr uint32_t none = 0xFFFFFFFFu;
    // Brake flags (speed_flags): bit 0 the vehicle brakes (its speed is
    // above the target), bit 1 the current prefab curve caps the cruise speed
    // at speed_cap.
    static constexpr uint32_t braking = 0x1;
    static constexpr uint32_t speed_capped = 0x2;
    // What the drive step found ahead this frame.
    enum state_t : int32_t {
        state_free = 0,
        state_following = 1,
        state_wreck = 2,
        state_red_light = 3,
        state_yielding = 4,
        state_stop_at_end = 5,
        state_waiting = 6,
    };
    // speed_class
    enum speed_class_t : int32_t { class_regular = 0, class_highway = 1, class_city = 2 };
    // lights
    static constexpr uint32_t light_head = 0x1;
    static constexpr uint32_t light_brake = 0x2;
    static constexpr uint32_t light_left_blinker = 0x4;
    static constexpr uint32_t light_right_blinker = 0x8;
    // The sides of indicators[].
    static constexpr uint32_t indicator_left = 0;
    static constexpr uint32_t indicator_right = 1;
    // What moves the vehicle: the items along its curve, the physics as a
    // wreck, or nothing until it is put back on its lane.
    enum mode_t : uint32_t { mode_driving = 0, mode_crashed = 1, mode_recovering = 2 };

    // The record owns its body, wheels and model: it moves, it is not
    // copied.
    core_traffic_vehicle_t();
    core_traffic_vehicle_t(core_traffic_vehicle_t&&) noexcept;
    core_traffic_vehicle_t& operator=(core_traffic_vehicle_t&&) noexcept;
    virtual ~core_traffic_vehicle_t();

    // Back to a fresh record that keeps its slot: off every chain and item,
    // standing, driving, marked for removal until a spawn clears it, with
    // its body, model, sounds and trailer let go. The temper is the
    // manager's to draw (core_traffic_u::reset_vehicle): a record has no
    // generator of its own.
    virtual void reset();
    // The cruise speed for the current item, lane and vehicle (its
    // precache asks for it), from the speed class's band.
    virtual void update_cruise_speed();
    // The speed the vehicle drives towards: its cruise speed with the bonus
    // of an overtake.
    virtual void update_target_speed() { target_speed = cruise_speed + speed_bonus; }
    // The body's forward vector; the game's record answers its direction.
    virtual vec3_t get_direction() const;
    virtual float get_speed() const { return 0.0f; }
    // --- the wreck (traffic_crash.cpp, traffic_recovery.cpp) ---
    // Hazard lights, standing, handed to the physics at the next crash step.
    virtual void enter_crash();
    // True when the vehicle drives again; a refusal sets the wait before
    // the next attempt.
    virtual bool try_recover();
    // Called by the items' precache while the wait state is 2.
    virtual void resume() {}

    // --- the drive step (traffic_drive_step.cpp) ---
    // Once a frame after the advance: what lies ahead, the target speed,
    // then a lane decision.
    void drive_step(core_traffic_u& traffic, float dt);
    // The nearest obstacle of the frame wins; an equal one keeps the first.
    void note_obstacle(float dist_sq, float size_sq, float obstacle_v, int32_t new_state);
    void check_curve_end_and_leader(core_traffic_u& traffic);
    // The squared distance to p when p lies in the forward cone (narrower
    // beyond 15 m) and nearer than the obstacle already found, else -1.
    float obstacle_in_cone(const vec3_t& p) const;
    void check_obstacles(core_traffic_u& traffic, float dt);
    void yield_to_player(const vec3_t& p, float lane_value, bool on_prefab_record, core_traffic_u& traffic,
                         float dt);
    void check_vehicles_ahead(core_traffic_u& traffic);
    void check_traffic_light();
    void check_intersection(core_traffic_u& traffic);
    void check_lane_change_clearance(core_traffic_u& traffic);
    // The target speed that stops the vehicle short of its obstacle.
    // scaled_dt: the frame time the game runs at.
    void brake_for_obstacle(float scaled_dt);
    void integrate_speed(float dt);

    // --- lane changes (traffic_lane_change.cpp) ---
    // given: the vehicle to make room for or to pass, none for the
    // vehicles behind and ahead.
    void decide_lane_change(core_traffic_u& traffic, float dt, uint32_t given);
    bool can_change_lane(core_traffic_u& traffic, int32_t target_lane);
    bool change_lane(core_traffic_u& traffic, int32_t target_lane);
    // --- presentation (traffic_presentation.cpp) ---
    // The four light bits by the driver's clock, the fog, the brake timer
    // and the blink phase; a changed bit shows or hides its model part.
    void update_lights(core_traffic_u& traffic, float dt);
    // The light parts of the bits given shown or hidden as the lights word
    // says; nothing without a live model. A new model instance takes the
    // word with every bit.
    void show_light_parts(uint32_t which = light_head | light_brake | light_left_blinker | light_right_blinker);
    void update_wheel_angle(float dt);
    // 0 beyond the far limit (far_sq, 10 % either way to change), 1 beyond
    // 50 m, 2 beyond 40 m, else 3.
    void update_detail_level(float distance_sq, float far_sq);
    // True when the wreck lies still: a body slow enough is put to sleep.
    bool settle_crashed_body();
    void crash_step(core_traffic_u& traffic, float dt);
    void recovery_step(float dt);
    // The wreck's wheels and joints, then the body and its shapes, each
    // before what it hangs on.
    void release_crash_physics();
    void release_body();
    // The wheel, hitch and wheel-size locators of the vehicle data's models:
    // six wheel positions are always appended, (0, -1, 0) for a missing one
    // (traffic_wheel_locators.cpp).
    void find_wheel_locators();
    // The engine and horn stopped and destroyed: the sound system's list
    // would keep them otherwise.
    void release_sounds();
    // Put at t of its current item as if it had driven there: offsets,
    // curve, a step of 0.01 s, announced to the item; at its target speed.
    void place_on_curve(float at_t);

    // A lane coordinate rounded half away from zero; 0 for one that is
    // not a number or lies far off any road.
    static int32_t round_lane(float value);
    bool has_trailer() const;
    bool has_hazard_lights() const { return indicators[indicator_left] && indicators[indicator_right]; }
    // A non-zero code: a prefab leads the vehicle through a junction.
    bool has_route_code() const { return route[0] || route[1] || route[2] || route[3]; }

    // The nodes where the current curve starts and ends.
    link_ptr_t<node_item_u> previous_node;
    link_ptr_t<node_item_u> next_node;
    link_ptr_t<kdop_item_u> current_item;
    // The vehicle's number in the manager's table; the table's last slot
    // stands for the player's vehicle; the low byte names the vehicle in a
    // prefab's yield table.
    uint32_t slot_index = 0;
    // The manager whose table holds the record (set by its init); the
    // wreck's steps draw from its generator and ask it about the player.
    core_traffic_u* traffic = nullptr;
    // The chain of the vehicle's lane or curve: the vehicle in front, the
    // vehicle behind.
    uint32_t ahead = none;
    uint32_t behind = none;
    // The vehicle being overtaken, and the seconds the manoeuvre has left.
    uint32_t overtaken = none;
    float overtake_timer = 0.0f;
    // The slot of the vehicle this one follows on its lane, -1 none.
    int32_t followed_vehicle = -1;
    // On a road the lane: positive from the start node to the end node, 1
    // nearest the centre line; on prefabs the current curve index.
    int32_t lane = 0;
    int32_t next_curve = -1;
    // The junction code the prefabs keep: low nibble curves to drive, high
    // nibble curves driven; exit lane class; entry node index; exit node
    // index. All zero: no junction ahead.
    uint8_t route[4] = {0, 0, 0, 0};
    // The two turn indicators; the player's are copied from the truck every
    // frame.
    uint8_t indicators[2] = {0, 0};
    float distance = 0.0f;
    // On a transition curve: the distance on the target lane where it ends.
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
    // The vehicle must stop at the end of its curve (the prefab ahead).
    uint8_t must_wait = 0;
    uint8_t reverse = 0;
    // On a lane change's transition curve.
    uint8_t lane_change_active = 0;
    // The driver's temperament in [0, 1]: the gap kept, the lane band, the
    // wish to keep outwards.
    float temper = 0.0f;
    // Radians the body leans from accelerating and braking.
    float pitch = 0.0f;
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
    // m/s2 while braking for an obstacle: less in the city.
    float brake_decel = 12.0f;
    // The brake flags above.
    uint32_t speed_flags = 0;
    uint32_t mode = mode_driving;
    int32_t state = state_free;
    float obstacle_dist_sq = 0.0f;
    float obstacle_speed = 1000.0f;
    // The squared room kept before the obstacle.
    float obstacle_size_sq = 0.0f;
    // The wreck's physics is built at the next crash step.
    uint8_t crash_pending = 0;
    // Seconds the vehicle still waits: after a stop curve, in drive state 6.
    float stop_timer = 0.0f;
    // Set when the vehicle may take the curves a prefab's random choice
    // avoids.
    uint8_t wants_avoided_curves = 0;
    // 2: stopped, to resume at the next precache.
    int32_t wait_state = 0;
    // The light phase in which the vehicle may pass the end of its curve,
    // -1 none, and the clock read.
    int32_t traffic_light_index = -1;
    link_ptr_t<traffic_light_timer_u> traffic_light;
    // What lies ahead: route_ahead, the next prefab's curves and the items
    // after them; crossings, the curves that meet the current one.
    static constexpr uint32_t route_ahead = 0;
    static constexpr uint32_t crossings = 1;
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
    owner_ptr_t<model_inst_u> model;
    // The game's: the far model where the definition has one, and one
    // instance per wheel locator.
    owner_ptr_t<model_inst_u> low_detail_model;
    std::vector<owner_ptr_t<model_inst_u>> wheel_models;
    // 0 (not shown) to 3 (nearest), from the squared camera distance.
    uint32_t detail = 0;
    float camera_dist_sq = 3.4028235e38f;
    // The squared length, a trailer's included; -1 until known.
    float length_sq = -1.0f;
    float lane_change_cooldown = 0.0f;
    // Bit 3: wet tyres in the rain.
    uint32_t flags = 0;
    // The lit light parts above.
    uint32_t lights = 0;
    float brake_light_timer = 0.0f;
    int32_t speed_class = class_regular;
    link_ptr_t<sound_u> engine_sound;
    link_ptr_t<sound_u> horn_sound;
    // The body and the wreck's wheels.
    std::vector<std::unique_ptr<physics_shape_t>> body_shapes;
    std::unique_ptr<physics_actor_dynamic_t> body;
    std::vector<std::unique_ptr<physics_shape_t>> wheel_shapes;
    std::vector<std::unique_ptr<physics_actor_dynamic_t>> wheel_actors;
    std::vector<std::unique_ptr<physics_joint_t>> wheel_joints;
    // The model's wheel locators; in the player's record the world
    // positions of the truck's first four wheels.
    std::vector<vec3_t> wheel_positions;
    uint32_t wheel_count = 0;
    float wheel_radius = 1.0f;
    // Degrees in [0, 360), whichever way the wheels turn.
    float wheel_angle = 0.0f;
    vec3_t hitch_offset{0.0f, 0.0f, 0.0f};
    // The body's box: width, height, length.
    vec3_t size{0.0f, 0.0f, 0.0f};
    link_ptr_t<physics_trailer_traffic_u> trailer;
    // The game's vehicle the trailer was built from.
    link_ptr_t<core_vehicle_u> trailer_vehicle;
    // Seen in the last view the game drew.
    bool visible = false;
    // Only in the player's record: the truck and each trailer.
    std::vector<obstacle_info_t> obstacles;
    // Seconds before a wreck tries to get back on its lane.
    float crash_timer = 0.0f;
};

}  // namespace zarel
