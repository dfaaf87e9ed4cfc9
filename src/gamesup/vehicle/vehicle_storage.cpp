#include "gamesup/vehicle/vehicle_storage.h"

#include "gamesup/vehicle/vehicle_data.h"
#include "zlcore/units/unit_reader.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(vehicle_storage_u, "vehicle_storage")

void vehicle_storage_u::destroy_attributes()
{
    vehicles.clear();
    destroy_unit_table(&descriptor, this);
    unit_t::destroy_attributes();
}

unit_base_t* vehicle_storage_u::clone() const { return clone_unit_of_class(&descriptor, this); }

bool vehicle_storage_u::load_file(const char* path, const unit_descriptor_t* vehicle_class)
{
    const uint32_t first = vehicles.count();
    if (!load_filtered_units_of(path, vehicle_class, vehicles))
        return false;
    // Each definition is checked once, as it arrives; a reference that
    // stayed unresolved holds no definition to check.
    for (uint32_t i = first; i < vehicles.count(); ++i) {
        unit_base_t* unit = vehicles[i].get();
        if (unit && unit_class_is_kind_of(unit, &core_vehicle_data_u::descriptor))
            static_cast<core_vehicle_data_u*>(unit)->validate();
    }
    return true;
}

}  // namespace zarel
