/*
 * Binds the location classes to their unit file keys, manages the weather flow that a location
 * holds outside those keys, and validates a location once it is loaded. Checks run from the base
 * class outwards: location_params_u tests the numbers, then location_u tests the speed and the
 * menu camera path. The first failed check returns false, and the later ones are not run.
 */
#include "game/world/location.h"

#include "game/world/finite_keys.h"
#include "game/world/job_data.h"
#include "system/log.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

// The flow member has no entry here, so the code driven by this table does not know of it;
// destroy_attributes has to release it by itself.
ZL_UNIT_ATTRIBUTES(location_params_u, "location_params", ZL_ATTR(daylight_start), ZL_ATTR(daylight_stop),
                   ZL_ATTR(sun_inclination), ZL_ATTR(sun_scale_base), ZL_ATTR(sun_halo_scale_base),
                   ZL_ATTR(sun_overbright_scale_base), ZL_ATTR(moon_scale_base), ZL_ATTR(moon_halo_scale_base),
                   ZL_ATTR(sun_scale_max), ZL_ATTR(sun_halo_scale_min), ZL_ATTR(sun_overbright_scale_min),
                   ZL_ATTR(moon_scale_max), ZL_ATTR(moon_halo_scale_min), ZL_ATTR(truck_reflection_sun_scale),
                   ZL_ATTR(water_reflection_sun_scale))

ZL_UNIT_ATTRIBUTES(location_u, "location", ZL_ATTR(name), ZL_ATTR(map_path), ZL_ATTR(time_compression_coef),
                   ZL_ATTR(city_time_compression_coef), ZL_ATTR(fake_slow_down), ZL_ATTR(interiors_storage),
                   ZL_ATTR(trucks_storage), ZL_ATTR(trailers_storage), ZL_ATTR(traffic_trucks_storage),
                   ZL_ATTR(traffic_trailers_storage), ZL_ATTR(traffic_cars_storage), ZL_ATTR(cargo_storage),
                   ZL_ATTR(special_cargo_storage), ZL_ATTR(prefab_alteration_storage), ZL_ATTR(weather_flow),
                   ZL_ATTR(recommended_speed), ZL_ATTR(ai_highway_speed_min), ZL_ATTR(ai_highway_speed_max),
                   ZL_ATTR(ai_regular_speed_min), ZL_ATTR(ai_regular_speed_max), ZL_ATTR(ai_city_speed_min),
                   ZL_ATTR(ai_city_speed_max), ZL_ATTR(ai_vehicle_count), ZL_ATTR(min_spawn_trailer_distance),
                   ZL_ATTR(min_spawn_car_gap_distance), ZL_ATTR(min_spawn_actor_city_distance),
                   ZL_ATTR(min_spawn_actor_distance), ZL_ATTR(min_spawn_distance_vehicle_city),
                   ZL_ATTR(min_spawn_distance_vehicle), ZL_ATTR(world_to_ui_coef), ZL_ATTR(world_to_ui_offs),
                   ZL_ATTR(progress_data), ZL_ATTR(road_cracks), ZL_ATTR(menu_truck_placement),
                   ZL_ATTR(menu_truck_truck), ZL_ATTR(menu_truck_cargo), ZL_ATTR(menu_cam_pos), ZL_ATTR(menu_cam_dir),
                   ZL_ATTR(menu_cam_speed))

ZL_UNIT_ATTRIBUTES(prefab_alteration_data_u, "prefab_alteration_data", ZL_ATTR(alteration))

void location_params_u::destroy_attributes()
{
    flow.reset();
    destroy_unit_table(&descriptor, this);
    // The base class comes last, after this class's own members and table are done with.
    unit_t::destroy_attributes();
}

unit_base_t* location_params_u::clone() const { return clone_unit_of_class(&descriptor, this); }

bool location_params_u::on_loaded() { return unit_floats_finite(this); }

bool location_u::on_loaded()
{
    // This one call also covers the float keys that location_u adds, because the check starts from
    // the unit's actual class and climbs to its parents. A new float key therefore needs only its
    // ZL_ATTR entry to be tested.
    if (!location_params_u::on_loaded())
        return false;
    string_dyn_t unit_name;
    get_name(unit_name);
    // The member defaults to 100, so leaving the key out passes; a zero has to be set explicitly.
    if (recommended_speed == 0) {
        log_error("The location '%s' has no recommended_speed: its offers' time limits divide by it.",
                  unit_name.c_str());
        return false;
    }
    // Two positions with one direction are rejected, while two empty lists match and mean no
    // camera path.
    if (menu_cam_pos.count() != menu_cam_dir.count()) {
        log_error("The location '%s' has %u menu_cam_pos entries but %u menu_cam_dir entries.", unit_name.c_str(),
                  menu_cam_pos.count(), menu_cam_dir.count());
        return false;
    }
    return true;
}

}  // namespace zarel
