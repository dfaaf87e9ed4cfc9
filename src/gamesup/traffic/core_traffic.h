// The traffic manager: one per drive. It owns the slots of the traffic
// vehicles (the game's subclass holds the records), keeps the road network's
// index of road groups and prefab curves with the vehicle chain of every lane
// and curve, and runs the vehicles every frame: removal, spawning, the
// advance along the items' curves, distances and the per-vehicle steps.
//
// The bodies and wrecks are empty steps in their places for now.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "gamesup/traffic/core_traffic_vehicle.h"
#include "zlcore/math/mt_random.h"
#include "zlcore/units/unit_class.h"

namespace zarel {

class car_colors_u;
class core_ctrl_u;
class core_prefab_item_u;
class core_road_item_u;
class physics_actor_t;
class physics_scene_t;
class physics_shape_t;
class physics_trailer_traffic_u;

// One AI vehicle slot's car: an index into the controller's traffic car
// storage.
struct model_pool_object_t {
    static constexpr uint32_t unset = 0xFFFFFFFFu;
    uint32_t data_index = unset;
};

// The traffic's settings from the location, with the defaults of a drive
// without one. Speeds in m/s, distances in metres, daylight in minutes of
// the day.
struct traffic_settings_t {
    float highway_speed_min = 27.777f;
    float highway_speed_max = 41.666f;
    float regular_speed_min = 20.8333f;
    float regular_speed_max = 26.3888f;
    float city_speed_min = 11.111f;
    float city_speed_max = 15.277f;
    float trailer_spawn_spacing = 12.0f;
    float car_spawn_gap = 40.0f;
    // The slot of the player's record: the count of AI vehicles.
    uint32_t ai_vehicle_count = 100;
    uint32_t daylight_start = 387;
    uint32_t daylight_end = 1161;
};

class core_traffic_u : public unit_t {
    ZL_UNIT_CLASS_CUSTOM(core_traffic_u, unit_t)

    // The active vehicles' bodies and sounds go while the drive's physics
    // world and the sound system are still there: the manager itself may
    // outlive them while links hold it.
    // A subclass calls it before it lets its records go.
    void destroy_attributes() override;
    unit_base_t* clone() const override { fatal_abstract_clone(&descriptor); }

    static constexpr uint32_t none = core_traffic_vehicle_t::none;
    // The table ends at 100 records, the last the player's.
    static constexpr uint32_t max_vehicles = 100;
    // Lanes -4 to 4 per road, kept at index lane + 4; lane 0 holds nobody.
    static constexpr int32_t max_lane = 4;
    static constexpr uint32_t lane_slots = 2 * max_lane + 1;
    // The body's centre above the placement point.
    static constexpr float body_height = 0.55f;
    // Shape groups the contact handlers tell bodies by.
    static constexpr uint32_t player_group = 1;
    static constexpr uint32_t wreck_wheel_group = 5;
    static constexpr uint32_t car_body_group = 6;
    static constexpr uint32_t wreck_body_group = 7;
    static constexpr uint32_t truck_body_group = 26;
    static constexpr float truck_pick_seconds = 65.0f;
    static constexpr uint32_t truck_pick_count = 4;
    // The model pool has a record for every AI slot there can be.
    static constexpr uint32_t model_pool_size = 99;
    // The sound group of the traffic's engines and horns.
    static constexpr int32_t vehicle_sound_group = 10;

    using curve_t = traffic_curve_t;
    // The front and the last vehicle of one lane or curve.
    struct chain_t {
        uint32_t head = none;
        uint32_t tail = none;
    };
    // The road items of one road id, driven as one stretch between prefabs,
    // ordered so that each item leads on to the items after it.
    struct road_group_t {
        uint32_t road_id = 0;
        std::vector<link_ptr_t<core_road_item_u>> items;
        chain_t lanes[lane_slots];
        float total_lane_length = 0.0f;
        uint32_t vehicle_count = 0;
    };
    // One prefab item: a chain for each of its AI curves.
    struct prefab_entry_t {
        link_ptr_t<core_prefab_item_u> item;
        std::vector<chain_t> curves;
        uint32_t vehicle_count = 0;
    };

    core_traffic_u();
    ~core_traffic_u() override;

    // --- the manager (core_traffic.cpp) ---
    // The slot tables for count slots, the last the player's; the car
    // colours, the model pool and the first truck picks.
    virtual void init(uint32_t count);
    virtual void update(float dt);
    // What the game supplies.
    virtual void generate_trailer(core_traffic_vehicle_t& vehicle, bool physical) = 0;
    virtual void choose_model_instance(core_traffic_vehicle_t& vehicle, bool outer_lane) = 0;
    virtual void create_model_instance(core_traffic_vehicle_t& vehicle) = 0;
    virtual void update_scene_light(core_traffic_vehicle_t& vehicle) = 0;
    // The record of the slot; an index outside the table is a broken
    // contract.
    virtual core_traffic_vehicle_t& get_vehicle(uint32_t index) = 0;
    virtual void update_actor_traffic_vehicle() = 0;
    virtual void build_model_pool();
    virtual void notify_player_contact(core_traffic_vehicle_t& vehicle, bool first);
    // A free slot made into a fresh vehicle, none without one; the slot is
    // not yet on any chain.
    uint32_t spawn_vehicle(bool outer_lane);
    // The slot freed again; an index that is not active changes nothing.
    void despawn_vehicle(uint32_t index);
    // Four truck types drawn from the controller's traffic trucks; with
    // none the picks stay as they are.
    void pick_truck_types();
    void update_vehicles(float dt);
    void remove_rejected();
    // Keeps the player's record on the network: registered with the items
    // it stands on, between its neighbours of the lane at a junction, off
    // the road on lane 0 or beyond the lane tables (traffic_actor_slot.cpp).
    void update_actor_vehicle();
    // The map item under a point: a 5 m ray down from 1 m above it, null
    // when it meets no map item's shape.
    kdop_item_u* find_item_below(const vec3_t& position) const;
    // A fresh record with its driver's temper drawn from the seeded rng.
    void reset_vehicle(core_traffic_vehicle_t& vehicle);
    // The one spawn attempt of a frame: the new vehicle's slot, or none.
    uint32_t try_spawn();
    void update_distances();
    void update_engine_sound(core_traffic_vehicle_t& vehicle);
    // The pool from the traffic car storage's allowed counts, shuffled with
    // rng; with no car that may drive it stays empty and nothing spawns
    // (traffic_model_pool.cpp).
    void fill_model_pool();
    // The pool in definition order from each definition's allowed_count
    // (unlimited_count for no limit, 0 for none): limited ones first, the
    // unlimited ones sharing the rest. Without an unlimited definition the
    // limited ones take turns over the rest; limited counts stop at the
    // pool's size. Empty when no definition may be used.
    static std::vector<model_pool_object_t> plan_model_pool(const std::vector<uint32_t>& allowed_counts);
    // The storage index of the slot's car; unset outside the pool.
    uint32_t pool_data_index(uint32_t slot) const
    {
        return slot < model_pool.size() ? model_pool[slot].data_index : model_pool_object_t::unset;
    }
    // The engine and horn of the vehicle's definition, replacing any it had
    // (traffic_vehicle_sounds.cpp).
    void create_vehicle_sounds(core_traffic_vehicle_t& vehicle);

    // The last slot stands for the player's vehicle.
    bool is_player_slot(uint32_t slot_index) const { return slot_count != 0 && slot_index == slot_count - 1; }
    uint32_t actor_slot() const { return settings.ai_vehicle_count; }

    // --- bodies and wrecks (traffic_body.cpp, traffic_crash.cpp) ---
    // A new body from the vehicle data's collision, of 1000 kg, told to the
    // contact handler of a driving vehicle or (driving false) of a parked
    // one; without a physics world the vehicle has none.
    void create_vehicle_body(core_traffic_vehicle_t& vehicle, bool driving);
    // The body of a driving vehicle at its placement, raised body_height
    // along the vehicle's up axis, moving with it.
    void place_vehicle_body(core_traffic_vehicle_t& vehicle);
    // A driving vehicle's body touched something (handler of driving
    // bodies): another vehicle or the player's truck makes wrecks.
    virtual void on_contact_begin(physics_shape_t& a, physics_shape_t& b);
    // A parked vehicle's body touched something.
    virtual void on_contact_touch(physics_shape_t& a, physics_shape_t& b);
    // Four wheels on joints under the wreck's body.
    void create_crash_physics(core_traffic_vehicle_t& vehicle);
    // After every solver step of a wreck's wheel: rolling slows down.
    void damp_crashed_body(physics_actor_t& wheel);
    // The record of the manager's table whose body the shape is, null for
    // any other shape.
    core_traffic_vehicle_t* vehicle_of_body(const physics_shape_t& shape);
    static bool is_driving_body(const physics_shape_t& shape);

    // --- spawning (traffic_spawn.cpp) ---
    // The least crowded road group with an item near the camera, null
    // without one.
    road_group_t* find_spawn_road();
    int32_t pick_spawn_lane(const road_group_t& group);
    // An item of the group near the camera, null without one.
    core_road_item_u* pick_spawn_item(const road_group_t& group);
    // A vehicle put in the largest gap of the lane on the item, unless it
    // would be seen or stand too close to something: its slot, or none.
    uint32_t spawn_on_road(road_group_t& group, int32_t lane, core_road_item_u* item);
    // The player's truck never hides a new vehicle from the camera; the
    // game knows which shapes are the truck's. None here.
    virtual bool is_player_truck_shape(const physics_shape_t& shape) const;
    // Whether something solid lies on the sight line from the camera to the
    // point: the line starts half the least view distance out and stops
    // radius short of the point. The player's truck and boxes with a side
    // below 1.5 m hide nothing.
    bool spawn_point_hidden(physics_scene_t& scene, const vec3_t& camera, const vec3_t& point, float radius) const;

    // --- the road network (core_traffic_network.cpp) ---
    // Roads without traffic (flag 0x400000) and roads whose look has lanes
    // outside 0 to 4 stay out.
    void add_road_item(core_road_item_u* item);
    bool remove_road_item(core_road_item_u* item);
    void add_prefab_item(core_prefab_item_u* item);
    bool remove_prefab_item(core_prefab_item_u* item);
    // Whether a vehicle going along the lane's direction meets b after a.
    bool is_reachable(core_road_item_u* a, core_road_item_u* b, bool forward) const;
    void link_vehicle_to_road(core_traffic_vehicle_t& vehicle, core_road_item_u* item, int32_t lane, float t);
    bool append_vehicle_to_lane(core_traffic_vehicle_t& vehicle, core_road_item_u* item, int32_t lane);
    bool link_vehicle_to_item(core_traffic_vehicle_t& vehicle, int32_t curve, kdop_item_u* prefab);
    void unlink_vehicle_from_item(core_traffic_vehicle_t& vehicle);
    void unlink_vehicle(uint32_t index);
    void insert_vehicle_before(core_traffic_vehicle_t& a, core_traffic_vehicle_t& b);
    void insert_vehicle_after(core_traffic_vehicle_t& a, core_traffic_vehicle_t& b);
    road_group_t* find_road_group(uint32_t road_id);
    prefab_entry_t* find_prefab_entry(const kdop_item_u* item);
    // The chain of a road's lane or a prefab's curve, null when there is
    // none.
    chain_t* road_lane(uint32_t road_id, int32_t lane);
    chain_t* prefab_curve(const kdop_item_u* item, int32_t curve);
    void advance_chained_vehicles(float dt);
    // The items' name for append_vehicle_to_lane.
    void link_vehicle_to_road_lane(kdop_item_u* road, core_traffic_vehicle_t& vehicle, int32_t lane);

private:
    chain_t* chain_of(const core_traffic_vehicle_t& vehicle, uint32_t** count);
    size_t walk_bound(size_t group_items) const;
    // Every vehicle of the chain marked for the next removal pass.
    void mark_for_removal(const chain_t& chain);
    void advance_vehicle(core_traffic_vehicle_t& vehicle, float dt);
    void refresh_actor_slot();

public:
    // The controller that made the manager: its storages, weather and
    // player. It owns the manager, so it outlives it; a counted link would
    // hold the controller alive through its own member.
    core_ctrl_u* controller = nullptr;
    owner_ptr_t<car_colors_u> car_colors;
    bool enabled = true;
    std::unique_ptr<mt_random_t> rng;
    std::vector<road_group_t> road_groups;
    std::vector<prefab_entry_t> prefab_entries;
    // Per AI slot, its car; empty when no car may drive.
    std::vector<model_pool_object_t> model_pool;
    std::vector<uint32_t> free_slots;
    std::vector<uint32_t> active;
    uint32_t free_count = 0;
    uint32_t active_count = 0;
    // A wreck's slot -> the slot of what it hit.
    std::map<uint32_t, uint32_t> crash_partners;
    float blink_clock = 0.0f;
    uint32_t sound_cursor = 0;
    uint32_t trailer_count = 0;
    std::unique_ptr<mt_random_t> rng2;
    std::vector<link_ptr_t<traffic_vehicle_data_u>> truck_picks;
    float truck_pick_timer = truck_pick_seconds;
    float horn_timer = 20.0f;
    float detail_far_sq = 360000.0f;
    float spawn_min_view_sq = 62500.0f;
    float spawn_min_actor_sq = 10000.0f;
    // The traffic trailers in the world, for the spawn spacing; the game
    // takes a trailer out when it goes.
    std::vector<physics_trailer_traffic_u*> trailers;
    traffic_settings_t settings;
    // The slot count given to init: the location's vehicle count + 1.
    uint32_t slot_count = 0;
};

}  // namespace zarel
