// The truck's rigid-body model. This first form holds the driver inputs,
// the engine and drivetrain state and the accessory links that the engine
// operations and the gearboxes work on; bodies, models and the dashboard
// come with the rest of the truck.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "gamesup/vehicle/vehicle_shared.h"

namespace zarel {

class driveable_vehicle_data_u;
class vehicle_brakes_accessory_u;
class vehicle_engine_accessory_u;
class vehicle_hood_accessory_u;
class vehicle_tire_accessory_u;
class vehicle_transmission_accessory_u;

// Engine speeds of the fixed torque curve, in rpm.
inline constexpr float engine_lower_torque_rpm = 1150.0f;
inline constexpr float engine_upper_torque_rpm = 2300.0f;
inline constexpr float engine_idle_rpm = 575.0f;
inline constexpr float engine_automatic_target_rpm = 1725.0f;

// The fixed torque curve over engine speed (rpm).
float engine_torque(float rpm);

class physics_vehicle_u : public vehicle_shared_u {
    ZL_UNIT_CLASS_CUSTOM(physics_vehicle_u, vehicle_shared_u)

    static constexpr uint32_t needle_count = 8;
    static constexpr uint32_t needle_air_psi = 7;
    static constexpr uint32_t lever_count = 9;

    void destroy_attributes() override;
    unit_base_t* clone() const override;

    int32_t get_gear() const override { return gear; }
    uint32_t get_wheel_count() const override { return uint32_t(wheel_angular_velocity.size()); }
    // The truck records its wheels but cannot play them back.
    void set_history_wheel_placement(uint32_t wheel, const placement_t* placement) override;
    void reset_centre_of_mass() override { centre_of_mass_offset = {0.0f, 0.6f, 0.0f}; }

    virtual bool spring_brakes_applied() const;

    // The driver's steering input; turns the front wheels, each axle's
    // first-served wheel a little more than its partner.
    void set_steering(float x);
    bool can_start_engine() const;
    // Spreads a blow over the parts; a missing part takes none.
    void add_wear(float amount);

    // Draws the condition value from the engine, transmission and tyre wear
    // (a missing part counts as unworn).
    void draw_condition();
    // The engine's 15-bit generator as 0..1; tests put their own in.
    static float (*random_unit)();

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

    uint8_t game_flag = 1;
    const driveable_vehicle_data_u* vehicle_definition = nullptr;
    vehicle_transmission_accessory_u* transmission = nullptr;
    vehicle_engine_accessory_u* engine = nullptr;
    vehicle_brakes_accessory_u* brakes = nullptr;
    vehicle_tire_accessory_u* tyres = nullptr;
    vehicle_hood_accessory_u* hood = nullptr;
    vec3_t front_point{0.0f, 0.0f, 0.0f};
    std::array<float, needle_count> needles{};
    std::array<float, needle_count> needle_targets{};
    float steering_wheel = 0.0f;
    std::array<float, lever_count> levers{};
    std::array<float, lever_count> lever_targets{};
    float power_factor = 1.0f;
    uint32_t driven_wheel_count = 0;
    // Wheels below this index are front wheels (the definition's front count).
    uint32_t front_wheel_count = 0;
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
    std::vector<float> steering_angles;
    float engine_rpm = 0.0f;
    std::vector<float> wheel_angular_velocity;
    std::vector<float> wheel_spin;
    std::vector<uint8_t> wheel_driven;
    uint8_t engine_running = 0;
    float wheel_inertia = 0.0f;
    int32_t ground_group = 0;
    float condition = 1.0f;
    uint8_t ghost = 0;

private:
    float step_length() const;
    float forward_velocity() const;
};

}  // namespace zarel
