#include "game/management/road_item.h"

#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(road_item_u, "road_item")

void road_item_u::destroy_attributes()
{
    destroy_unit_table(&descriptor, this);
    core_road_item_u::destroy_attributes();
}

unit_base_t* road_item_u::clone() const { return clone_with_properties(this); }

}  // namespace zarel
