#include "gamesup/vehicle/vehicle_storage.h"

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

bool vehicle_storage_u::load_file(const char* path) { return load_filtered_unit_array(path, vehicles); }

}  // namespace zarel
