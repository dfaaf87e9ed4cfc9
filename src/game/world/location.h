// The playable locations of the career: a map with its daylight, traffic,
// storage files and job settings, read from "/def/location_storage.kul" by
// the game's resource server; and the groups of interchangeable prefabs a
// location may name.
#pragma once

#include <cstdint>

#include "zlcore/units/resource_unit.h"
#include "zlcore/units/unit_class.h"

namespace zarel {

class job_manager_data_u;
class weather_flow_u;

// Sun, moon and daylight settings that the weather and sky read of the
// current location.
class location_params_u : public unit_t {
    ZL_UNIT_CLASS_CUSTOM(location_params_u, unit_t)

    location_params_u() = default;
    // The flow goes with the unit; a clone starts without one.
    void destroy_attributes() override;
    unit_base_t* clone() const override;
    // Every number must be finite.
    bool on_loaded() override;

    // Minutes of the day.
    uint32_t daylight_start = 0;
    uint32_t daylight_stop = 0;
    float sun_inclination = 0.0f;
    float sun_scale_base = 1.0f;
    float sun_halo_scale_base = 1.0f;
    float sun_overbright_scale_base = 1.0f;
    float moon_scale_base = 1.0f;
    float moon_halo_scale_base = 1.0f;
    float sun_scale_max = 1.0f;
    float sun_halo_scale_min = 1.0f;
    float sun_overbright_scale_min = 1.0f;
    float moon_scale_max = 1.0f;
    float moon_halo_scale_min = 1.0f;
    float truck_reflection_sun_scale = 2.0f;
    float water_reflection_sun_scale = 2.0f;

    // Not a key and never saved: loading the location's weather flow fills
    // it, and the weather takes the flow out of it.
    owner_ptr_t<weather_flow_u> flow;
};

class location_u : public location_params_u {
    ZL_UNIT_CLASS(location_u, location_params_u)

    // "nil" in a file: the traffic keeps its own number.
    static constexpr uint32_t traffic_default_count = 0xFFFFFFFFu;

    // The numbers must be finite, the offers' speed above 0 (their time
    // limits divide by it) and the menu camera's path one direction per
    // position.
    bool on_loaded() override;

    // A localisation key.
    string_dyn_t name;
    string_dyn_t map_path;
    float time_compression_coef = 1.0f;
    float city_time_compression_coef = 1.0f;
    float fake_slow_down = 1.0f;
    string_dyn_t interiors_storage;
    string_dyn_t trucks_storage;
    string_dyn_t trailers_storage;
    string_dyn_t traffic_trucks_storage;
    string_dyn_t traffic_trailers_storage;
    string_dyn_t traffic_cars_storage;
    string_dyn_t cargo_storage;
    // Not loaded when empty.
    string_dyn_t special_cargo_storage;
    string_dyn_t prefab_alteration_storage;
    // The unit name of the location's weather flow.
    string_dyn_t weather_flow;
    // km/h.
    uint32_t recommended_speed = 100;
    // km/h.
    float ai_highway_speed_min = 100.0f;
    float ai_highway_speed_max = 150.0f;
    float ai_regular_speed_min = 75.0f;
    float ai_regular_speed_max = 95.0f;
    float ai_city_speed_min = 40.0f;
    float ai_city_speed_max = 55.0f;
    uint32_t ai_vehicle_count = traffic_default_count;
    // Metres.
    float min_spawn_trailer_distance = 12.0f;
    float min_spawn_car_gap_distance = 60.0f;
    float min_spawn_actor_city_distance = 70.0f;
    float min_spawn_actor_distance = 100.0f;
    float min_spawn_distance_vehicle_city = 120.0f;
    float min_spawn_distance_vehicle = 250.0f;
    // World x, z to the road map view.
    vec2_t world_to_ui_coef = {1.0f, 1.0f};
    vec2_t world_to_ui_offs = {1.0f, 1.0f};
    owner_ptr_t<job_manager_data_u> progress_data;
    resource_tie_t<resource_unit_u> road_cracks;
    token_t menu_truck_placement;
    string_dyn_t menu_truck_truck;
    string_dyn_t menu_truck_cargo;
    array_dyn_t<vec3_t> menu_cam_pos;
    array_dyn_t<vec3_t> menu_cam_dir;
    float menu_cam_speed = 0.0f;
};

// Prefab model names: a prefab of the map placed with the first is replaced
// by a random member of the group when a drive starts.
class prefab_alteration_data_u : public unit_t {
    ZL_UNIT_CLASS(prefab_alteration_data_u, unit_t)

    array_dyn_t<token_t> alteration;
};

}  // namespace zarel
