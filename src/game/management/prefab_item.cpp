#include "game/management/prefab_item.h"

#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(prefab_item_u, "prefab_item")

void prefab_item_u::destroy_attributes()
{
    destroy_unit_table(&descriptor, this);
    core_prefab_item_u::destroy_attributes();
}

unit_base_t* prefab_item_u::clone() const { return clone_with_properties(this); }

}  // namespace zarel
