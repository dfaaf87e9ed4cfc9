// The game's own truck and trailers: the physical truck the player's actor
// drives, the trailer it pulls and the road train of several trailers. They
// add the scene's packets to the engine's truck and trailer, turn hard
// contacts into camera shake, wear and job failures, decide when a coupled
// trailer comes loose, and join trailers into a train.
#pragma once

#include "gamesup/vehicle/physics_trailer_actor.h"
#include "gamesup/vehicle/physics_vehicle.h"
#include "model/model_packets.h"

namespace zarel {

class game_actor_u;
class model_object_u;
class vehicle_u;

// The model draws with a copy of the scene's packets (the camera's among
// them) and a model packet of its own that keeps it at its placement: a
// model made without packets has no camera to be seen through and is drawn
// nowhere. Nothing without a model or without scene packets.
void give_scene_packets(model_object_u* model, const packet_array_t* scene);

// Contacts of these collision groups are no impacts: 9 is left alone, 10
// ends the job by the other shape's material.
inline constexpr uint32_t contact_ignored_group = 9;
inline constexpr uint32_t contact_failure_group = 10;
// Slower contacts neither shake the camera nor wear the truck.
inline constexpr float contact_impact_speed = 1.38f;
// Each further trailer of a coupled road train adds this to the engine's torque.
inline constexpr float train_torque_per_trailer = 40.0f;
// A trailer tipped further than this has come off the hook.
inline constexpr float coupling_tilt_degrees = 50.0f;
inline constexpr float coupling_range_sq = 1.44f;
// Two trailers of a train folded further than this (108 degrees) part.
inline constexpr float train_fold_radians = 1.8849556f;

struct contact_impact_t {
    float shake = 0.0f;
    float wear = 0.0f;
};
// ((v / 4.16)^3) / 30.55 and v x 0.0004 above the impact speed, else none.
contact_impact_t contact_impact(float speed);
// The angle between two bodies' forward axes (0, 0, -1), in radians.
float forward_angle(const quat_t& a, const quat_t& b);
// The trailer is aligned within the angle and stands within the tilt.
bool coupling_holds(const quat_t& trailer, const quat_t& truck, float max_angle);

class game_physics_vehicle_u : public physics_vehicle_u {
    ZL_UNIT_CLASS_CUSTOM(game_physics_vehicle_u, physics_vehicle_u)
    void destroy_attributes() override;
    unit_base_t* clone() const override;
    // The engine's truck, its models given the map's scene packets.
    bool init(physics_scene_t* in_scene, core_vehicle_u* vehicle, core_ctrl_u* map) override;
    // The models, then whether the truck model hangs any beacon.
    bool load_models() override;
    // Group 9 is left alone, group 10 reported to the player as a failure,
    // anything else an impact by the bodies' speed difference.
    void on_chassis_contact(physics_shape_t& self, physics_shape_t& other, const vec3_t& position,
                            const vec3_t& normal) override;
    // The contact by the two shapes' groups and the speed between them.
    void handle_contact(uint32_t own_group, const physics_shape_t& other, float impact_speed, const vec3_t& position);
    // The engine's stored torque plus the coupled train's bonus. The bonus
    // is kept here rather than in the owned vehicle's engine, so a save
    // while coupled writes the engine's own torque.
    float engine_torque_with_train() const;

    bool has_beacons = false;
    float train_torque_bonus = 0.0f;
    // The actor that drives the truck; none for a display truck.
    game_actor_u* player = nullptr;
};

class game_trailer_actor_u : public physics_trailer_actor_u {
    ZL_UNIT_CLASS_CUSTOM(game_trailer_actor_u, physics_trailer_actor_u)
    void destroy_attributes() override;
    unit_base_t* clone() const override;
    // The engine's trailer, its models given the map's scene packets.
    bool init(physics_scene_t* in_scene, core_vehicle_u* vehicle, core_ctrl_u* map) override;
    // True while the coupling holds: always without a player's truck.
    virtual bool check_coupling() const;
    // The truck's hook within 1.2 m of the trailer's, the coupling holding.
    virtual bool in_coupling_range() const;

    bool is_train = false;
    // The actor whose truck pulls the trailer; none for a traffic trailer.
    game_actor_u* player = nullptr;
};

// Several trailers: this one on the truck's hook, each further one on the
// hook of the one before.
class trailer_train_actor_u : public game_trailer_actor_u {
    ZL_UNIT_CLASS_CUSTOM(trailer_train_actor_u, game_trailer_actor_u)
    trailer_train_actor_u();
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    // This trailer from vehicle 0, each further one from the next vehicle,
    // hung on the one before. False, logged by the trailer, when one cannot
    // be built.
    bool init_train(physics_scene_t* in_scene, const owner_array_t<vehicle_u>& vehicles, core_ctrl_u* map);
    // The own box with every further trailer's length added to z.
    vec3_t get_box_size() const override;
    void update_effects(const core_ctrl_u* map, float dt) override;
    void set_placement(const placement_t& placement) override;
    void update_models(r_draw_context_t& view, bool draw_wheels) override;
    void connect(physics_actor_t* towing, const vec3_t& hook_world) override;
    void disconnect() override;
    // Moves the first trailer and every further one with its hook.
    void move_to(const placement_t& placement);
    // Parts the rear trailer of the first pair folded past 108 degrees;
    // once parted the train stays broken for the drive.
    bool check_connected();

    owner_array_t<game_trailer_actor_u> further;
    bool train_broken = false;

private:
    // Where trailer i's rear hook is (the train itself for -1).
    vec3_t rear_hook(int32_t i) const;
    void hang_further_trailers();
    void spread_axle_loads();
};

}  // namespace zarel
