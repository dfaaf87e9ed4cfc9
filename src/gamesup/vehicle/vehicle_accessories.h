// The buyable parts an owned vehicle carries (engine, transmission, brakes,
// tyres, head lights, hood, visual add-ons and the hookups on their slots),
// all derived from vehicle_accessory_u, with the tyre coefficient sets and
// the gears' display names they link to. Keys that nothing in the vehicle
// physics reads stay, so that the files keep them.
#pragma once

#include "model/model_desc.h"
#include "render/resource_unit.h"
#include "zlcore/units/unit_class.h"

namespace zarel {

class vehicle_accessory_u : public unit_t {
    ZL_UNIT_CLASS(vehicle_accessory_u, unit_t)

    vehicle_accessory_u();

    string_dyn_t name;
    uint32_t price = 0;
    // 0 new, 1 worn out.
    float wear = 0.0f;
    array_dyn_t<string_dyn_t> suitable_vehicles;
    array_dyn_t<string_dyn_t> info;
};

// Tyre formula coefficients.
class pacejka_data_u : public unit_t {
    ZL_UNIT_CLASS(pacejka_data_u, unit_t)

    array_dyn_t<float> a;
};

// One display name per entry of a transmission's ratios.
class transmission_names_u : public unit_t {
    ZL_UNIT_CLASS(transmission_names_u, unit_t)

    array_dyn_t<string_dyn_t> ratios;
};

class vehicle_engine_accessory_u : public vehicle_accessory_u {
    ZL_UNIT_CLASS(vehicle_engine_accessory_u, vehicle_accessory_u)

    float torque = 0.0f;
    // The front wheels are driven instead of the rear ones.
    bool front_wheel_engine = false;
};

class vehicle_transmission_accessory_u : public vehicle_accessory_u {
    ZL_UNIT_CLASS(vehicle_transmission_accessory_u, vehicle_accessory_u)

    float differential_ratio = 1.0f;
    float rpm_limit = 2000.0f;
    // Entry 0 the reverse gear, then the forward gears.
    array_dyn_t<float> ratios;
    link_ptr_t<transmission_names_u> transmission_names;
};

class vehicle_brakes_accessory_u : public vehicle_accessory_u {
    ZL_UNIT_CLASS(vehicle_brakes_accessory_u, vehicle_accessory_u)

    float torque = 0.0f;
    // The front wheels' share of the torque.
    float balance = 0.5f;
};

class vehicle_tire_accessory_u : public vehicle_accessory_u {
    ZL_UNIT_CLASS(vehicle_tire_accessory_u, vehicle_accessory_u)

    link_ptr_t<pacejka_data_u> pacejka_longitudinal;
    link_ptr_t<pacejka_data_u> pacejka_lateral;
};

class vehicle_head_lights_accessory_u : public vehicle_accessory_u {
    ZL_UNIT_CLASS(vehicle_head_lights_accessory_u, vehicle_accessory_u)

    float reflectors_distance = 0.9f;
    // Files give the directions; a file that does not leaves them straight.
    vec3_t left_rot{0.0f, 0.0f, 0.0f};
    vec3_t right_rot{0.0f, 0.0f, 0.0f};
    vec3_t hi_beam_color{6.0f, 6.0f, 6.0f};
    vec3_t low_beam_color{3.0f, 3.0f, 3.0f};
    float volume_length = 0.0f;
    float volume_radius = 0.0f;
    resource_tie_t<resource_unit_u> hi_beam_mask;
    resource_tie_t<resource_unit_u> low_beam_mask;
};

// The part the hood's wear goes to.
class vehicle_hood_accessory_u : public vehicle_accessory_u {
    ZL_UNIT_CLASS(vehicle_hood_accessory_u, vehicle_accessory_u)
};

class vehicle_addon_accessory_u : public vehicle_accessory_u {
    ZL_UNIT_CLASS(vehicle_addon_accessory_u, vehicle_accessory_u)

    vehicle_addon_accessory_u();

    token_t addon_group;
    // The chassis model's locator the exterior model hangs on.
    token_t locator_name;
    resource_tie_t<model_desc_u> exterior_model;
    resource_tie_t<model_desc_u> interior_model;
    token_t look;
    token_t variant;
    // Locators of the add-on model that take hookups, and for each, by
    // index, the name of its vehicle_hookup_accessory_u unit.
    array_dyn_t<token_t> slot_name;
    array_dyn_t<string_dyn_t> slot_hookup;
};

// A model on an add-on's slot.
class vehicle_hookup_accessory_u : public vehicle_accessory_u {
    ZL_UNIT_CLASS(vehicle_hookup_accessory_u, vehicle_accessory_u)

    vehicle_hookup_accessory_u();

    resource_tie_t<model_desc_u> model;
    token_t look;
    token_t variant;
};

}  // namespace zarel
