// What a controller loads for its location: the vehicle definitions, the
// storages, the cargo and the loading screen's step count. Without a
// location the vehicle files are the fixed ones the sample world ships.
#include <cstring>
#include <string>

#include "game/management/base_ctrl.h"
#include "game/management/game_data.h"
#include "game/world/cargo_data.h"
#include "game/world/location.h"
#include "gamesup/management/core_resource_server.h"
#include "gamesup/vehicle/owned_vehicle.h"
#include "gamesup/vehicle/physics_data.h"
#include "gamesup/vehicle/sound_group_data.h"
#include "gamesup/vehicle/vehicle_data.h"
#include "gamesup/vehicle/vehicle_storage.h"
#include "zlcore/units/unit_reader.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

namespace {

// A list of a location's file, emptied first; an empty name reads nothing.
template <typename T>
void reload_list(owner_array_t<T>& list, const string_dyn_t& path)
{
    list.clear();
    if (path.length())
        load_filtered_unit_array(path.c_str(), list);
}

// A new storage in place of the old one, filled from the file when the
// location names one.
void reload_storage(owner_ptr_t<vehicle_storage_u>& storage, const string_dyn_t& path,
                    const unit_descriptor_t* vehicle_class)
{
    owner_ptr_ret_t<vehicle_storage_u> made = create_default_unit<vehicle_storage_u>();
    storage.reset();
    storage.adopt(made);
    if (storage && path.length())
        storage->load_file(path.c_str(), vehicle_class);
}

}  // namespace

uint32_t base_ctrl_u::read_loading_count(const char* location_name)
{
    if (!location_name || !*location_name)
        return default_loading_count;
    const char* dot = std::strchr(location_name, '.');
    const std::string path = std::string("/def/loading_") + (dot ? dot + 1 : location_name) + ".kul";
    owner_ptr_t<loading_count_data_u> steps;
    owner_ptr_ret_t<loading_count_data_u> read = load_unit_tree<loading_count_data_u>(path.c_str());
    steps.adopt(read);
    return steps ? steps->load_count : default_loading_count;
}

// The location's own interiors, alterations and road cracks between the
// shared files. The upgrades and add-ons follow the accessories they fit.
void base_ctrl_u::load_vehicle_definitions(const location_u* location)
{
    if (!location) {
        core_ctrl_u::load_vehicle_definitions();
        return;
    }
    chassis.clear();
    load_unit_directory(chassis, &chasis_data_u::descriptor, "/def/vehicle/chasis");
    sound_groups.clear();
    load_unit_directory(sound_groups, &sound_group_data_u::descriptor, "/def/vehicle/sound");
    vehicle_definitions.clear();
    load_filtered_unit_array("/def/vehicle/pacejka/pacejka.kul", vehicle_definitions);
    reload_list(interiors, location->interiors_storage);
    load_filtered_unit_array("/def/vehicle/transmission_names.kul", vehicle_definitions);
    accessories.clear();
    load_filtered_unit_array("/def/vehicle/accessories.kul", accessories);
    upgrades.clear();
    load_filtered_unit_array("/def/vehicle/upgrade.kul", upgrades);
    upgrade_addons.clear();
    load_filtered_unit_array("/def/vehicle/upgrade_addon.kul", upgrade_addons);
    reload_list(prefab_alterations, location->prefab_alteration_storage);
    if (location->road_cracks && resource_server && resource_server->road)
        resource_server->road->road_cracks.assign(location->road_cracks);
    vehicle_defaults.clear();
    load_filtered_unit_array("/def/vehicle/vehicle_defaults.kul", vehicle_defaults);
}

// The map's city items name their cities: every city the data has is there
// before the map loads, whatever the location.
void base_ctrl_u::load_location_storages(const location_u* location)
{
    if (!location) {
        load_vehicle_storages(false);
    } else {
        const unit_descriptor_t* trailers = &trailer_vehicle_data_u::descriptor;
        const unit_descriptor_t* traffic = &traffic_vehicle_data_u::descriptor;
        reload_storage(truck_storage, location->trucks_storage, &driveable_vehicle_data_u::descriptor);
        reload_storage(trailer_storage, location->trailers_storage, trailers);
        reload_list(cargo, location->cargo_storage);
        reload_list(special_cargo, location->special_cargo_storage);
        reload_storage(traffic_trailer_storage, location->traffic_trailers_storage, trailers);
        reload_storage(traffic_car_storage, location->traffic_cars_storage, traffic);
        reload_storage(traffic_truck_storage, location->traffic_trucks_storage, traffic);
    }
    load_cities();
}

void base_ctrl_u::load_cities()
{
    if (resource_server) {
        resource_server->cities.clear();
        load_unit_directory(resource_server->cities, &city_data_u::descriptor, "/def/city");
    }
}

}  // namespace zarel
