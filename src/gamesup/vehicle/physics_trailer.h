// The trailer as a rigid body: a chassis body carrying the collision of its
// model and cargo, wheel bodies hung on sprung joints, a support sphere that
// stands in for the landing legs while it is parked, and a ball joint to the
// towing vehicle while it is coupled. It draws its chassis, cargo and wheel
// models, probes the ground under itself and keeps the shared vehicle state.
// The player's and the traffic trailer refine it.
#pragma once

#include <cstdint>
#include <memory>

#include "gamesup/vehicle/vehicle_shared.h"
#include "model/anim_ctrl.h"
#include "model/model_hookup.h"

namespace zarel {

class core_ctrl_u;
class kdop_item_u;
class model_object_u;
class r_draw_context_t;
class trailer_vehicle_data_u;
struct vehicle_particle_state_t;

// Collision groups of the trailer's shapes and of its ground probe.
inline constexpr uint32_t trailer_chassis_group = 4;
inline constexpr uint32_t trailer_support_group = 5;
inline constexpr uint32_t trailer_wheel_group = 12;
inline constexpr uint32_t trailer_hit_group = 1;
inline constexpr int32_t trailer_ground_query_group = 24;
inline constexpr float trailer_chassis_mass = 800.8f;
inline constexpr float trailer_wheel_body_mass = 100.0f;
inline constexpr float trailer_wheel_stiffness = 50080.0f;
inline constexpr float trailer_wheel_damping = 2504.0f;
inline constexpr float trailer_probe_interval = 0.3f;

class physics_trailer_u : public vehicle_shared_u {
    ZL_UNIT_CLASS_CUSTOM(physics_trailer_u, vehicle_shared_u)

    void destroy_attributes() override;
    unit_base_t* clone() const override;

    // Builds the trailer in the scene for the owned vehicle; the map (may be
    // null) takes the collision areas and gives the scene of the ground
    // probe. False, with a logged line naming the definition, when nothing
    // could be built: no trailer definition or scene, a wheel radius not
    // above 0, a chassis model that does not load, or a refused chassis
    // body. Every operation that needs a body then does nothing.
    virtual bool init(physics_scene_t* in_scene, core_vehicle_u* vehicle, core_ctrl_u* map);
    // Places the models relative to the view and submits them.
    virtual void update_models(r_draw_context_t& view, bool draw_wheels);
    // Two hooks the trailers of this layer leave empty.
    virtual void on_game_event(int32_t event) { (void)event; }
    virtual void on_game_state(int32_t state) { (void)state; }
    // The traffic trailer follows its towing vehicle's hook here.
    virtual void move_tow_point(const vec3_t& hook, float dt)
    {
        (void)hook;
        (void)dt;
    }
    // False when the trailer uncoupled because it tipped over.
    virtual bool check_upright() { return true; }
    virtual bool check_ready() { return true; }
    virtual void connect(physics_actor_t* towing, const vec3_t& hook_world);
    // Also gives the towing vehicle's springs back the weight on its hook.
    virtual void disconnect();
    // The towing vehicle's springs take the weight this trailer puts on its
    // hook (at the vehicle's thook_position), so that it does not sit on its
    // stops; disconnect gives it back. Null only gives back.
    void rest_on(vehicle_shared_u* towing);
    // Newtons on the hook at rest: the trailer's virtual front pair, 0 for a
    // trailer standing on front wheels of its own.
    float hook_load() const;
    // Called once, at the first contact of the chassis with a group-1 shape.
    virtual void on_hit() {}
    // One physics sub-step; the chassis body's step listener calls it.
    virtual void physics_step();

    void set_placement(const placement_t& placement) override;
    bool is_attached() const override { return coupling_joint != nullptr; }
    uint32_t get_wheel_count() const override;
    kdop_item_u* get_ground_item() const override;
    placement_t get_history_wheel_placement(uint32_t wheel) const override;
    void set_history_wheel_placement(uint32_t wheel, const placement_t* placement) override;
    void reset_centre_of_mass() override { centre_of_mass_offset = {0.0f, 0.6f, 0.0f}; }

    // The per-frame update: the shared effect flags, the wheels' drawn
    // spin, the map's collision around the chassis, the ground probe every
    // 0.3 s, the second model's and the cargo's animations.
    void update_effects(const core_ctrl_u* map, float dt) override;
    void set_actors_enabled(bool enabled);
    void advance_wheels(float dt);
    void probe_ground();

    // The wheel body a drawn wheel follows (front wheels first); at or past
    // the body count for a wheel that has none.
    uint32_t wheel_actor_index(uint32_t wheel) const;

    uint8_t flag_a = 0;
    link_ptr_t<kdop_item_u> ground_item;
    uint8_t flag_b = 0;
    uint8_t hit = 0;
    float probe_timer = 0.0f;
    std::unique_ptr<physics_joint_t> coupling_joint;
    link_ptr_t<vehicle_shared_u> towing_vehicle;
    // Drawn in place of the chassis model when the wheels are not drawn.
    owner_ptr_t<model_object_u> alternative_body;
    owner_array_t<model_object_u> wheel_models;
    vec3_t hook_offset{0.0f, 0.0f, 0.0f};
    // Degrees, kept in (-360, 360).
    float wheel_spin = 0.0f;
    uint32_t chassis_group = trailer_chassis_group;
    float side_correction_factor = 1.0f;
    float side_correction_speed = 0.8f;
    float tuning_a = 0.002f;
    float tuning_b = -0.05f;
    std::unique_ptr<physics_shape_t> support_shape;
    bool drawn = false;
    // One wheel body per wheel; otherwise a left and a right body stand in
    // for every wheel.
    bool per_wheel_actors = true;

    owner_ptr_t<model_object_u> chassis_model;
    owner_ptr_t<model_object_u> second_model;
    int32_t second_animation = -1;
    owner_ptr_t<model_object_u> cargo_model;
    // Plays the cargo's own animations; only with a live cargo model that
    // has some.
    owner_ptr_t<anim_ctrl_u> cargo_animator;
    placement_t cargo_offset;
    link_ptr_t<trailer_vehicle_data_u> trailer_definition;
    // The map this trailer stands in: collision areas and the probe's scene.
    core_ctrl_u* controller = nullptr;
    // What the vehicle particle hookups read.
    std::unique_ptr<vehicle_particle_state_t> particle_state;

protected:
    // The scene the map's collision lives in: the map's, else the trailer's.
    physics_scene_t* map_scene() const;
    // The chassis shapes' contacts; the derived trailers put their own
    // listener in and call this.
    void on_chassis_contact(const physics_shape_t& a, const physics_shape_t& b);
    void set_chassis_contact_listener(physics_contact_listener_t listener);
    std::string definition_name() const;
    void show_braces(bool parked);

private:
    bool load_models(const trailer_vehicle_data_u& data, core_vehicle_u& vehicle);
    void create_physics(const trailer_vehicle_data_u& data, const core_vehicle_u& vehicle);
    void create_wheel(uint32_t index, float radius);
    hookup_map_t hookup_bindings() const;
    bool wheel_index_reported = false;
};

// The hook in the world: placement position + rotation x hook offset.
vec3_t physics_trailer_hook_position(const physics_trailer_u& trailer);
// Midway between the last two wheel bodies, turned as the chassis.
placement_t physics_trailer_axle_centre(const physics_trailer_u& trailer);

}  // namespace zarel
