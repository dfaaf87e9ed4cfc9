// The records of the career's jobs: a location's levels and job settings,
// its per-route reward factors, its depots (mission points), one job offer
// and the player's progress in a location. Plain data: the job manager
// interprets them. Mission points are read with the locations; offers and
// progress live in the profile's "job_manager.kul".
#pragma once

#include <cstdint>

#include "zlcore/units/unit_class.h"

namespace zarel {

// A reward factor for the routes of regular offers between two mission
// points ("*" for any).
class job_custom_data_u : public unit_t {
    ZL_UNIT_CLASS(job_custom_data_u, unit_t)

    bool on_loaded() override;

    string_dyn_t start;
    string_dyn_t end;
    // 0 takes the route out of the regular offers.
    float reward_coef = 0.0f;
};

// The levels and job settings of a location.
class job_manager_data_u : public unit_t {
    ZL_UNIT_CLASS(job_manager_data_u, unit_t)

    // One name more than thresholds, and a reference distance above 0
    // (offers' points are divided by it).
    bool on_loaded() override;

    array_dyn_t<string_dyn_t> level_name;
    // Experience points: reaching entry i leaves level i.
    array_dyn_t<uint32_t> level_up_limit;
    // Below it offers are short, in daylight and with easy weather.
    uint32_t profi_level_start = 0;
    // Points of an offer as long as reference_distance.
    uint32_t job_points_base = 0;
    // Metres.
    float reference_distance = 1.0f;
    float minimal_job_distance = 1.0f;
    owner_array_t<job_custom_data_u> job_custom_data;
};

// A depot of a location. Its unit name N ties it to the map item linked as
// "kdop_link." + N.
class mission_point_data_u : public unit_t {
    ZL_UNIT_CLASS(mission_point_data_u, unit_t)

    // The location's unit name after its first ".".
    string_dyn_t location;
    string_dyn_t city_name;
    string_dyn_t depot_name;
    // Cargo unit names.
    array_dyn_t<string_dyn_t> produced_cargo;
    array_dyn_t<string_dyn_t> accepted_cargo;
};

// One job offer.
class job_data_u : public unit_t {
    ZL_UNIT_CLASS(job_data_u, unit_t)

    static constexpr uint32_t noon = 720;

    bool on_loaded() override;

    string_dyn_t start_name;
    string_dyn_t end_name;
    string_dyn_t cargo_name;
    string_dyn_t truck_name;
    bool cargo_special = false;
    uint32_t odometer = 93751;
    // 0 to 1; 0 lets the drive draw a level between the game data's limits.
    float fuel_relative = 1.0f;
    // Miles on the location's time-compressed scale.
    uint32_t distance = 0;
    // Minutes.
    uint32_t time_limit = 0;
    // Minutes of the day.
    uint32_t start_time = noon;
    string_dyn_t weather_profile_name;
    float weather_uglier_constraint = 1.0f;
    // Experience points of an on-time, undamaged delivery.
    uint32_t reward = 1;

    // Metres, while the offer is built; not a key, so neither saved nor
    // cloned.
    float route_length = 0.0f;
};

// The player's progress in one location.
class location_progress_u : public unit_t {
    ZL_UNIT_CLASS(location_progress_u, unit_t)

    string_dyn_t location;
    uint32_t exp_points = 0;
    bool unlocked = false;
    int32_t finish_status = 0;
    uint32_t total_job_count = 0;
    uint32_t finished_job_count = 0;
    uint32_t failed_job_count = 0;
    uint32_t time_spent = 0;
    uint32_t odometer = 0;
    uint32_t oversized_loads = 0;
    uint32_t road_trains = 0;
    uint32_t regular_loads = 0;
    uint32_t profi_loads = 0;
    uint32_t elite_loads = 0;
    uint32_t special_loads = 0;
    // Special cargo names still to be offered at this level.
    array_dyn_t<string_dyn_t> special_cargo_pool;
    // Offer generations before the pool is refilled.
    int32_t special_cargo_recycle_delay = 0;
    // Special cargo names delivered, each once.
    array_dyn_t<string_dyn_t> cargo_history;
};

}  // namespace zarel
