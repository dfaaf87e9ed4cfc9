// The vehicle storages and definitions the controller loads for a drive.
//
// The storages and the defaults load by their classes; the other lists
// take every unit of their files until their classes come.
#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/core_resource_server.h"
#include "gamesup/vehicle/game_material.h"
#include "gamesup/vehicle/owned_vehicle.h"
#include "gamesup/vehicle/physics_data.h"
#include "gamesup/vehicle/sound_group_data.h"
#include "gamesup/vehicle/vehicle_data.h"
#include "gamesup/vehicle/vehicle_storage.h"
#include "zlcore/units/unit_reader.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

// The new unit is placed in the storage before its file is read, so load_file fills a unit the
// controller already owns. If no unit could be made, the load is skipped. The result of load_file
// is not looked at here.
void core_ctrl_u::load_vehicle_storage(owner_ptr_t<vehicle_storage_u>& storage, const char* path,
                                       const unit_descriptor_t* vehicle_class)
{
    owner_ptr_ret_t<vehicle_storage_u> made = create_default_unit<vehicle_storage_u>();
    storage.adopt(made);
    if (storage)
        storage->load_file(path, vehicle_class);
}

// With trailers_only set, only trailer_storage is loaded and the other four storages stay as they
// were. Both trailer storages take trailer_vehicle_data_u, and both traffic storages take
// traffic_vehicle_data_u.
void core_ctrl_u::load_vehicle_storages(bool trailers_only)
{
    const unit_descriptor_t* trailers = &trailer_vehicle_data_u::descriptor;
    const unit_descriptor_t* traffic = &traffic_vehicle_data_u::descriptor;
    load_vehicle_storage(trailer_storage, "/vehicle/trailer_eu/trailer_storage.kul", trailers);
    if (trailers_only)
        return;
    load_vehicle_storage(truck_storage, "/vehicle/truck/truck_storage.kul", &driveable_vehicle_data_u::descriptor);
    load_vehicle_storage(traffic_trailer_storage, "/vehicle/trailer_eu/trailer_traffic_storage.kul", trailers);
    load_vehicle_storage(traffic_car_storage, "/vehicle/ai/traffic_storage.kul", traffic);
    load_vehicle_storage(traffic_truck_storage, "/vehicle/truck/traffic_storage.kul", traffic);
}

void core_ctrl_u::load_vehicle_definitions()
{
    // load_unit_directory appends to its list, so a second load without free_vehicle_data in
    // between would hold the chassis and sound groups twice. Its result is ignored: a directory
    // that can't be listed is logged and the other lists still load.
    load_unit_directory(chassis, &chasis_data_u::descriptor, "/def/vehicle/chasis");
    load_unit_directory(sound_groups, &sound_group_data_u::descriptor, "/def/vehicle/sound");
    // The tyre file and the transmission names share one list, so an index into
    // vehicle_definitions does not tell which of the two a unit came from.
    load_filtered_unit_array("/def/vehicle/pacejka/pacejka.kul", vehicle_definitions);
    load_filtered_unit_array("/def/vehicle/transmission_names.kul", vehicle_definitions);
    load_filtered_unit_array("/vehicle/truck/interior_storage.kul", interiors);
    load_filtered_unit_array("/def/vehicle/accessories.kul", accessories);
    load_filtered_unit_array("/def/vehicle/upgrade.kul", upgrades);
    load_filtered_unit_array("/def/vehicle/upgrade_addon.kul", upgrade_addons);
    load_filtered_unit_array("/def/vehicle/vehicle_defaults.kul", vehicle_defaults);
}

uint32_t core_ctrl_u::get_substance_collision_group(uint32_t substance) const
{
    return substance_collision_group(substance);
}

// Empties everything the two loaders above fill. All five storages are reset whichever of them
// were loaded, so a trailers-only load needs no case of its own.
void core_ctrl_u::free_vehicle_data()
{
    for (owner_array_t<unit_t>* list : {&chassis, &sound_groups, &vehicle_definitions, &interiors, &accessories,
                                        &upgrades, &upgrade_addons})
        list->clear();
    vehicle_defaults.clear();
    for (owner_ptr_t<vehicle_storage_u>* storage : {&trailer_storage, &truck_storage, &traffic_trailer_storage,
                                                    &traffic_car_storage, &traffic_truck_storage})
        storage->reset();
}

}  // namespace zarel
