// The cargo catalogue of a location: what a job carries (on the truck, with
// its trailer or as a road train), who may haul it and how often it is
// offered; a special cargo carries the fixed job it belongs to. Read from
// the unit files the location's cargo_storage and special_cargo_storage
// name.
#pragma once

#include <cstdint>

#include "zlcore/units/unit_class.h"

namespace zarel {

class cargo_item_u;
class cargo_trailer_item_u;
class core_vehicle_data_u;

// The fixed job of a special cargo.
class cargo_special_params_u : public unit_t {
    ZL_UNIT_CLASS(cargo_special_params_u, unit_t)

    // A job needs its truck, both mission points and its weather.
    bool on_loaded() override;

    string_dyn_t truck_name;
    string_dyn_t start_point;
    string_dyn_t end_point;
    float reward_coef = 1.0f;
    // The truck starts with a low tank.
    bool refuel = false;
    // Minutes of the day.
    uint32_t start_time = 0;
    string_dyn_t weather_profile_name;
    // In [0, 1]; negative takes the level's allowance.
    float weather_uglier_constraint = -1.0f;
};

class cargo_data_u : public unit_t {
    ZL_UNIT_CLASS(cargo_data_u, unit_t)

    // The preview's camera offsets of a file that gives none, by the number
    // of trailers: none, one, a road train.
    static constexpr vec3_t preview_offset_truck = {0.5f, -0.2f, 13.0f};
    static constexpr vec3_t preview_offset_trailer = {2.8f, 0.0f, 19.0f};
    static constexpr vec3_t preview_offset_road_train = {-4.4f, -3.2f, 21.8f};

    // Clamps the rareness to [0, 1] and fills an unwritten preview offset;
    // only a number that is not finite fails.
    bool on_loaded() override;

    string_dyn_t name;
    owner_ptr_t<cargo_item_u> truck_cargo;
    // One entry per trailer; more than one makes a road train.
    owner_array_t<cargo_trailer_item_u> items;
    float fragility = 0.0f;
    uint32_t weight = 0;
    bool detachable = true;
    bool oversized = false;
    float reward_coef = 1.0f;
    link_array_t<core_vehicle_data_u> suitable_truck;
    // Set for special cargo.
    owner_ptr_t<cargo_special_params_u> special_cargo_params;
    // First level of a regular offer; the level a special cargo belongs to.
    uint32_t level = 0;
    // Offer weight, 0 to 1.
    float rareness_ratio = 1.0f;
    vec3_t ui_preview_offset = {0.0f, 0.0f, 0.0f};
};

}  // namespace zarel
