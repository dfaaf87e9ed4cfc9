/*
 * Tears down and copies a road item, and finds the geometry raindrop decals draw over it.
 */
#include "game/management/road_item.h"

#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(road_item_u, "road_item")

void road_item_u::destroy_attributes()
{
    // The road's own references go first, before the attribute table and the base class are torn
    // down.
    for (smart_proto_t& proto : raindrop_protos)
        proto.reset();
    destroy_unit_table(&descriptor, this);
    core_road_item_u::destroy_attributes();
}

unit_base_t* road_item_u::clone() const { return clone_with_properties(this); }

r_proto_t* road_item_u::raindrop_proto() const
{
    for (const smart_proto_t& proto : raindrop_protos)
        if (proto.get())
            return proto.get();
    return nullptr;
}

}  // namespace zarel
