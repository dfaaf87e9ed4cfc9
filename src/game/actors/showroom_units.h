// The showroom's units that travel with the parked cars in the game's type
// list: the hookup that holds a dealer's truck in a showroom model, the
// showroom's settings and the list of driver names. Only the hookup does
// anything yet; the other two are read from their files.
#pragma once

#include "gamesup/hookup/hookup_node.h"
#include "model/model_object.h"
#include "zlcore/units/unit_ptr.h"

namespace zarel {

class core_vehicle_u;

class showroom_vehicle_u : public placed_hookup_u {
    ZL_UNIT_CLASS_CUSTOM(showroom_vehicle_u, placed_hookup_u)

    void destroy_attributes() override;
    unit_base_t* clone() const override;

    // The truck's body where the locator is, and its second model (the
    // wheels' holder) hung at the same placement.
    void update_hookup(const hookup_map_t& map) override;

    link_ptr_t<core_vehicle_u> truck_data;
    owner_ptr_t<model_object_u> models[2];
};

class showroom_data_u : public unit_t {
    ZL_UNIT_CLASS(showroom_data_u, unit_t)

    float intro_length = 0.0f;
    float camera_speed = 0.0f;
    float near_plane = 0.0f;
    float far_plane = 0.0f;
};

class driver_data_u : public unit_t {
    ZL_UNIT_CLASS(driver_data_u, unit_t)

    array_dyn_t<string_dyn_t> name;
};

}  // namespace zarel
