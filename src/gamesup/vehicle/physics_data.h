// The tunable numbers of the truck simulation: the chassis data a truck
// definition links to, and the game-wide physics definition, the single
// root unit of "/def/vehicle/physics.kul" that the map controller holds
// (steering input, surface friction and rolling resistance). Some chassis
// keys are read by nothing in the vehicle physics; they stay so that the
// files keep them.
#pragma once

#include "zlcore/units/unit_class.h"

namespace zarel {

class chasis_data_u : public unit_t {
    ZL_UNIT_CLASS(chasis_data_u, unit_t)

    float cdrag = 0.0f;
    float front_cfm = 0.0f;
    float front_erp = 0.0f;
    float front_uplift = 0.0f;
    float rear_cfm = 0.0f;
    float rear_erp = 0.0f;
    float rear_uplift = 0.0f;
    float cabin_pitch_stiffness = 1000.0f;
    float cabin_pitch_damping = 2500.0f;
    float cabin_roll_stiffness = 800.0f;
    float cabin_roll_damping = 2000.0f;
    float cabin_mass = 200.0f;
};

// The x coefficients act along a wheel's rolling direction, the y ones
// across it.
class physics_data_u : public unit_t {
    ZL_UNIT_CLASS(physics_data_u, unit_t)

    float steering_speed = 0.4f;
    float steering_back_factor = 0.32f;
    float steering_speed_decrement = 0.5f;
    float steering_speed_opposite = 0.72f;
    float road_friction_dynamic_x = 0.75f;
    float road_friction_dynamic_y = 0.79f;
    float road_friction_static_x = 1.24f;
    float road_friction_static_y = 1.18f;
    float dirt_friction_dynamic_x = 0.4f;
    float dirt_friction_dynamic_y = 0.4f;
    float dirt_friction_static_x = 0.5f;
    float dirt_friction_static_y = 0.5f;
    float grass_friction_dynamic_x = 0.4f;
    float grass_friction_dynamic_y = 0.4f;
    float grass_friction_static_x = 0.5f;
    float grass_friction_static_y = 0.5f;
    float roaddirt_friction_dynamic_x = 0.4f;
    float roaddirt_friction_dynamic_y = 0.4f;
    float roaddirt_friction_static_x = 0.5f;
    float roaddirt_friction_static_y = 0.5f;
    float roadsnow_friction_dynamic_x = 0.2f;
    float roadsnow_friction_dynamic_y = 0.2f;
    float roadsnow_friction_static_x = 0.3f;
    float roadsnow_friction_static_y = 0.3f;
    float snow_friction_dynamic_x = 0.1f;
    float snow_friction_dynamic_y = 0.1f;
    float snow_friction_static_x = 0.2f;
    float snow_friction_static_y = 0.2f;
    float ice_friction_dynamic_x = 0.1f;
    float ice_friction_dynamic_y = 0.1f;
    float ice_friction_static_x = 0.2f;
    float ice_friction_static_y = 0.2f;
    float road_crr = 0.02f;
    float dirt_crr = 0.05f;
    float grass_crr = 0.1f;
    float roaddirt_crr = 0.03f;
    float roadsnow_crr = 0.08f;
    float snow_crr = 0.31f;
    float ice_crr = 0.02f;
};

}  // namespace zarel
