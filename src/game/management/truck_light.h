// A head-light packet that keeps the lights' world placement and derives
// what the effects read (eye-space position and spot direction, the two
// lamps' texture matrices) from the main camera. Every instance is in one
// list, so a camera change brings them all up to date.
#pragma once

#include "render/game_effect_packets.h"
#include "zlcore/collections/lists/elist.h"
#include "zlcore/math/placement.h"

namespace zarel {

class pp_camera_u;

// The lamps sit this far left and right of the light's placement.
constexpr float truck_lamp_offset_m = 0.9f;

class pp_truck_light_u : public rynpp_truck_light_u {
    ZL_UNIT_CLASS_CUSTOM(pp_truck_light_u, rynpp_truck_light_u)

    pp_truck_light_u();
    ~pp_truck_light_u() override;
    // Leaves the list.
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    static void set_placement(pp_truck_light_u* light, const placement_t& placement);
    // From the main camera (the identity at the map's zero point without one).
    static void update_projection(pp_truck_light_u* light);
    // From the given camera; null is the identity at the map's zero point.
    static void update_projection(pp_truck_light_u* light, const pp_camera_u* camera);

    elist_node_t<pp_truck_light_u> links[1];
    // World placement of the lights, looking along its -z.
    placement_t light_placement;
};

using truck_light_list_t = elist_t<pp_truck_light_u, 0>;
// Every live truck light, in creation order.
const truck_light_list_t& truck_lights();

// update_projection for every truck light.
void refresh_truck_lights();

}  // namespace zarel
