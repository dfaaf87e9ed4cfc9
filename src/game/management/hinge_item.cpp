/*
 * Gives a hinge's model its own list of render parameter packets, built anew on each setup_pp call
 * and let go when the hinge is destroyed.
 */
#include "game/management/hinge_item.h"

#include "model/model_object.h"
#include "render/game_effect_packets.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(hinge_item_u, "hinge_item")

void hinge_item_u::destroy_attributes()
{
    destroy_unit_table(&descriptor, this);
    core_hinge_item_u::destroy_attributes();
    packets.reset();
}

unit_base_t* hinge_item_u::clone() const { return clone_with_properties(this); }

void hinge_item_u::setup_pp()
{
    // Without a model the list already held stays as it is.
    if (!model)
        return;
    packets = make_pp_array();
    rynpp_model_u* model_packet = packets->create_model_packet();
    packets->create_scene_light_packet();
    model->set_parameter_packets(packets, model_packet);
}

}  // namespace zarel
