/*
 * Names the attributes of the showroom's units for the unit system and keeps both models of a
 * showroom vehicle at its hookup's placement.
 */
#include "game/actors/showroom_units.h"

#include "gamesup/vehicle/owned_vehicle.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

// The models are not listed as attributes, so destroy_attributes lets them go itself.
ZL_UNIT_ATTRIBUTES(showroom_vehicle_u, "showroom_vehicle", ZL_ATTR(truck_data))
ZL_UNIT_ATTRIBUTES(showroom_data_u, "showroom_data", ZL_ATTR(intro_length), ZL_ATTR(camera_speed),
                   ZL_ATTR(near_plane), ZL_ATTR(far_plane))
ZL_UNIT_ATTRIBUTES(driver_data_u, "driver_data", ZL_ATTR(name))

void showroom_vehicle_u::destroy_attributes()
{
    for (owner_ptr_t<model_object_u>& model : models)
        model.reset();
    destroy_unit_table(&descriptor, this);
    placed_hookup_u::destroy_attributes();
}

unit_base_t* showroom_vehicle_u::clone() const { return clone_unit_of_class(&descriptor, this); }

void showroom_vehicle_u::update_hookup(const hookup_map_t&)
{
    const placement_t& at = hookup_world_placement(node);
    // Either model may be missing; the other is still placed.
    if (model_object_u* body = models[0].get())
        body->node.set_world_placement(at);
    if (model_object_u* second = models[1].get())
        second->node.set_world_placement(at);
}

}  // namespace zarel
