// The truck's rigid-body model: a chassis body, an optional cabin body hung
// on it by a limited joint, and one small body per wheel on a vertical
// slider. The truck works out its suspension, tyre, drive, brake, rolling
// and drag forces itself once per physics step and applies them to the
// bodies; it keeps the odometer, fuel and wear of the owned vehicle, its
// visual models and the dashboard values the cab shows.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "gamesup/vehicle/vehicle_shared.h"
#include "model/anim_ctrl.h"
#include "model/model_hookup.h"

namespace zarel {

class chasis_data_u;
class core_ctrl_u;
class driveable_vehicle_data_u;
class kdop_item_u;
class model_object_u;
class physics_data_u;
class r_draw_context_t;
class vehicle_brakes_accessory_u;
class vehicle_engine_accessory_u;
class vehicle_hood_accessory_u;
class vehicle_tire_accessory_u;
class vehicle_transmission_accessory_u;
struct vehicle_particle_state_t;

// Engine speeds of the fixed torque curve, in rpm.
inline constexpr float engine_lower_torque_rpm = 1150.0f;
inline constexpr float engine_upper_torque_rpm = 2300.0f;
inline constexpr float engine_idle_rpm = 575.0f;
inline constexpr float engine_automatic_target_rpm = 1725.0f;

// Collision groups of the truck's shapes and of its ground queries.
inline constexpr uint32_t truck_chassis_group = 1;
inline constexpr uint32_t truck_wheel_group = 3;
inline constexpr uint32_t truck_cabin_group = 5;
inline constexpr int32_t truck_ground_query_group = 24;

// The fixed torque curve over engine speed (rpm).
float engine_torque(float rpm);

// The tyre coefficients and rolling resistance of a surface code (16 to 21
// have their own; every other code drives as road).
struct surface_parameters_t {
    friction_surface_t friction;
    float crr = 0.02f;
};
surface_parameters_t select_surface(const physics_data_u& data, int32_t surface_code);

class physics_vehicle_u : public vehicle_shared_u {
    ZL_UNIT_CLASS_CUSTOM(physics_vehicle_u, vehicle_shared_u)

    static constexpr uint32_t needle_count = 8;
    // Needle indices: oil_psi, water_temp, battery, oil_temp, tachometer,
    // air_psi, fuel, generic (gauges 1 to 5 and 7 to 9).
    static constexpr uint32_t needle_oil_psi = 0;
    static constexpr uint32_t needle_water_temp = 1;
    static constexpr uint32_t needle_battery = 2;
    static constexpr uint32_t needle_oil_temp = 3;
    static constexpr uint32_t needle_tachometer = 4;
    static constexpr uint32_t needle_air_psi = 5;
    static constexpr uint32_t needle_fuel = 6;
    static constexpr uint32_t needle_generic = 7;
    static constexpr uint32_t lever_count = 9;

    physics_vehicle_u();
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    void update_bounding_box() override;
    void update_effects(const core_ctrl_u* controller, float dt) override;
    void set_placement(const placement_t& placement) override;
    int32_t get_gear() const override { return gear; }
    kdop_item_u* get_ground_item() const override;
    placement_t get_cabin_placement() const override;
    vec3_t get_cabin_camera_offset() const override;
    vec3_t get_interior_offset() const override;
    uint32_t get_wheel_count() const override { return uint32_t(wheel_angular_velocity.size()); }
    placement_t get_history_wheel_placement(uint32_t wheel) const override;
    // The truck records its wheels but cannot play them back.
    void set_history_wheel_placement(uint32_t wheel, const placement_t* placement) override;
    void reset_centre_of_mass() override { centre_of_mass_offset = {0.0f, 0.6f, 0.0f}; }

    // Builds the truck in the scene for the owned vehicle; the controller
    // (may be null) gives the surface table, the odometer factor and the
    // map's collision. False, with a logged line naming the definition,
    // when the vehicle lacks what a truck needs (nothing is built then) or
    // the scene refused the chassis body (the truck has no bodies).
    virtual bool init(physics_scene_t* in_scene, core_vehicle_u* vehicle, core_ctrl_u* map);
    virtual void create_addons(core_vehicle_u* vehicle);
    // One physics sub-step; the chassis body's step listener calls it.
    virtual void physics_step();
    // Places every model relative to the view's origin and submits it;
    // nothing when neither the chassis nor the cabin can be seen.
    virtual void update_models(r_draw_context_t& view);
    virtual void on_kilometre(uint32_t kilometres) { (void)kilometres; }
    virtual void bind_model_variables_chassis(bool blink);
    virtual void bind_model_variables();
    virtual void on_color_changed(uint32_t color, bool default_look)
    {
        (void)color;
        (void)default_look;
    }
    virtual void create_physics();
    virtual bool spring_brakes_applied() const;
    virtual void on_chassis_contact(physics_shape_t& self, physics_shape_t& other, const vec3_t& position,
                                    const vec3_t& normal)
    {
        (void)self, (void)other, (void)position, (void)normal;
    }
    // False when the definition's model gives no live instance.
    virtual bool load_models();

    // The driver's steering input; turns the front wheels, each axle's
    // first-served wheel a little more than its partner.
    void set_steering(float x);
    bool can_start_engine() const;
    // Spreads a blow over the parts; a missing part takes none.
    void add_wear(float amount);
    // Cabin shapes into the ghost group or back.
    void set_collision_ghost(bool on);
    // Puts the truck on whatever lies under it (within 20 m from 1 m up).
    void place_on_ground();
    // The map item and its group under the chassis, when the ray finds one.
    void probe_ground();

    // Draws the condition value from the engine, transmission and tyre wear
    // (a missing part counts as unworn).
    void draw_condition();
    // The engine's 15-bit generator as 0..1; tests put their own in.
    static float (*random_unit)();

    // Steps of physics_step that stand on their own: the odometer and fuel,
    // the cabin's spring and damper, the hold at standstill.
    void count_distance();
    void apply_cabin_torques();
    void hold_at_standstill();

    // Models and the dashboard.
    placement_t get_wheel_placement(uint32_t wheel) const;
    bool set_part_light(uint32_t mask, token_t part);
    bool clear_part_light(uint32_t mask, token_t part);
    static void switch_model_part(model_object_u* model, bool on, token_t part);
    void set_color(const vec4_t& color);
    void update_dashboard();

    // Engine and drivetrain.
    float drive_torque();
    // The drive falls off towards the governed speed, and pushes back past it.
    float rev_factor() const;
    // The drive torque one driven wheel gets in a step, with the power factor.
    float driven_wheel_torque(uint32_t rear_wheels);
    float engine_braking_torque() const;
    float wheel_brake_torque(uint32_t wheel) const;
    void update_engine_speed();
    void integrate_clutch();
    float matched_engine_speed(int32_t new_gear) const;
    bool shift_to(int32_t new_gear);
    float gear_ratio(int32_t of_gear) const;

    // The accessories as their classes; an unbound proxy reads as missing.
    vehicle_engine_accessory_u* engine_part() const;
    vehicle_transmission_accessory_u* transmission_part() const;
    vehicle_brakes_accessory_u* brakes_part() const;
    vehicle_tire_accessory_u* tyres_part() const;
    vehicle_hood_accessory_u* hood_part() const;
    // The definition's chassis data; the class defaults without a live one.
    const chasis_data_u& chassis_data() const;

    uint8_t game_flag = 1;
    owner_ptr_t<model_object_u> chassis_model;
    owner_ptr_t<model_object_u> cargo_model;
    // Plays the cargo's own animations; only with a live cargo model that has some.
    owner_ptr_t<anim_ctrl_u> cargo_animator;
    vec3_t cargo_offset{0.0f, 0.0f, 0.0f};
    owner_ptr_t<model_object_u> cabin_model;
    owner_ptr_t<model_object_u> wiper_model;
    owner_ptr_t<model_object_u> interior_hood_model;
    owner_array_t<model_object_u> addon_models;
    owner_array_t<model_object_u> hookup_models;
    link_ptr_t<driveable_vehicle_data_u> vehicle_definition;
    link_ptr_t<vehicle_transmission_accessory_u> transmission;
    link_ptr_t<vehicle_engine_accessory_u> engine;
    link_ptr_t<vehicle_brakes_accessory_u> brakes;
    link_ptr_t<vehicle_tire_accessory_u> tyres;
    link_ptr_t<vehicle_hood_accessory_u> hood;
    vec3_t front_point{0.0f, 0.0f, 0.0f};
    std::array<float, needle_count> needles{};
    std::array<float, needle_count> needle_targets{};
    float steering_wheel = 0.0f;
    std::array<float, lever_count> levers{};
    std::array<float, lever_count> lever_targets{};
    owner_array_t<model_object_u> front_wheel_models;
    owner_array_t<model_object_u> rear_wheel_models;
    float power_factor = 1.0f;
    uint32_t driven_wheel_count = 0;
    std::unique_ptr<physics_actor_dynamic_t> cabin_body;
    std::vector<std::unique_ptr<physics_shape_t>> cabin_shapes;
    std::unique_ptr<physics_joint_t> cabin_joint;
    vec3_t cabin_offset{0.0f, 3.0f, -2.0f};
    float previous_cabin_roll = 0.0f;
    float previous_cabin_pitch = 0.0f;
    float steering = 0.0f;
    float throttle = 0.0f;
    float smoothed_throttle = 0.0f;
    float clutch = 1.0f;
    float clutch_rate = 0.0f;
    float service_brake = 0.0f;
    float auxiliary_brake = 0.0f;
    float parking_brake = 0.0f;
    int32_t gear = 0;
    // Wheels below this index are front wheels (the definition's front count).
    uint32_t front_wheel_count = 0;
    std::vector<float> steering_angles;
    float engine_rpm = 0.0f;
    std::vector<float> wheel_angular_velocity;
    std::vector<float> wheel_spin;
    std::vector<uint8_t> wheel_driven;
    uint8_t engine_running = 0;
    float wheel_inertia = 0.0f;
    link_ptr_t<kdop_item_u> ground_item;
    int32_t ground_group = 0;
    float condition = 1.0f;
    uint8_t ghost = 0;
    // The dashboard's air reserve (0..1), its refill flag, the brake factor
    // and the sequencer of the random needle targets.
    float air_reserve = 1.0f;
    uint8_t air_refill = 0;
    float brake_factor = 140.0f;
    float sequencer_timer = 1.0f;
    uint32_t sequencer_step = 0;
    // The map this truck drives on: surfaces, odometer factor, collision.
    core_ctrl_u* controller = nullptr;
    // The surface record of the current step.
    friction_surface_t surface;
    // The chassis data's class defaults, for a definition without a live link.
    owner_ptr_t<chasis_data_u> default_chassis;
    // What the vehicle particle hookups read.
    std::unique_ptr<vehicle_particle_state_t> particle_state;

private:
    float step_length() const;
    float forward_velocity() const;
    bool check_definition(const core_vehicle_u& vehicle);
    void create_wheel_bodies(const core_vehicle_data_u& data);
    void create_chassis_shapes(const driveable_vehicle_data_u& data, const core_vehicle_u& vehicle);
    void create_cabin(const driveable_vehicle_data_u& data);
    void create_suspensions();
    void drive();
    void on_wheel_contact(physics_shape_t& self, physics_shape_t& other, const vec3_t& normal);
    hookup_map_t hookup_bindings(bool blink) const;
};

}  // namespace zarel
