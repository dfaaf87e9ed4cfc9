#include "game/management/hinge_item.h"

#include "gamesup/management/core_ctrl.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(hinge_item_u, "hinge_item")

void hinge_item_u::destroy_attributes()
{
    destroy_unit_table(&descriptor, this);
    core_hinge_item_u::destroy_attributes();
}

unit_base_t* hinge_item_u::clone() const { return clone_with_properties(this); }

void hinge_item_u::setup_pp()
{
    core_ctrl_u* owner = controller();
    if (owner && model)
        owner->give_world_packets(*model.get(), 0);
}

}  // namespace zarel
