// The vehicle definitions of one storage file (trucks, trailers or traffic
// vehicles), owned together. Vehicles hold counted links to them, so a
// definition outlives its storage while a vehicle still points to it.
#pragma once

#include "zlcore/units/unit_class.h"

namespace zarel {

class core_vehicle_data_u;

class vehicle_storage_u : public unit_t {
    ZL_UNIT_CLASS_CUSTOM(vehicle_storage_u, unit_t)

    void destroy_attributes() override;
    unit_base_t* clone() const override;

    // Appends the file's units of the class (or derived from it; unresolved
    // references count too) in file order and validates each definition
    // added. False, with nothing added, when the file cannot be opened or
    // read (logged).
    bool load_file(const char* path, const unit_descriptor_t* vehicle_class);

    owner_array_t<core_vehicle_data_u> vehicles;
};

}  // namespace zarel
