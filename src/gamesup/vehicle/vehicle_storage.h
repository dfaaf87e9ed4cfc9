// The vehicle definitions of one storage file (trucks, trailers, traffic
// vehicles), owned together.
//
// Stand-in: every unit of the file is kept; the vehicle definitions among
// them are validated as they arrive.
#pragma once

#include "zlcore/units/unit_class.h"

namespace zarel {

class vehicle_storage_u : public unit_t {
    ZL_UNIT_CLASS_CUSTOM(vehicle_storage_u, unit_t)

    void destroy_attributes() override;
    unit_base_t* clone() const override;

    // Appends the file's units and validates the vehicle definitions among
    // them; false (logged by the unit loader) when the file cannot be read.
    bool load_file(const char* path);

    owner_array_t<unit_t> vehicles;
};

}  // namespace zarel
