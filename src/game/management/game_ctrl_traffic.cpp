// The drive's traffic and the road network it is handed: roads and prefabs
// join it once their segments are ready and leave it with their segments.
#include "game/actors/game_traffic.h"
#include "game/management/game_ctrl.h"
#include "gamesup/management/item/core_prefab_item.h"
#include "gamesup/management/item/core_road_item.h"

namespace zarel {

namespace {

// The kind tag is compared before the cast, so a null item or one of another kind gives null and
// the callers below simply skip it.
template <typename item_t>
item_t* as(kdop_item_u* item, kdop_item_type_t kind)
{
    return item && item->get_type() == kind ? dynamic_cast<item_t*>(item) : nullptr;
}

}  // namespace

core_traffic_u* game_ctrl_u::get_traffic() const { return traffic.get(); }

void game_ctrl_u::create_traffic(const location_u* location)
{
    owner_ptr_ret_t<traffic_u> made = create_default_unit<traffic_u>();
    traffic.adopt(made);
    // When the unit cannot be made, traffic stays null and the register and unregister calls do
    // nothing.
    if (!traffic)
        return;
    traffic->controller = this;
    traffic->configure(location);
}

void game_ctrl_u::register_road(kdop_item_u* road)
{
    // A road with bit 0x400000 set in its flags stops here; a null road does too, before its flags
    // are read.
    if (!road || !road_carries_traffic(road->item_flags))
        return;
    if (core_road_item_u* item = as<core_road_item_u>(road, KIT_road); item && traffic)
        traffic->add_road_item(item);
}

void game_ctrl_u::unregister_road(kdop_item_u* road)
{
    // The flag is not tested on the way out, so a road that register_road turned away still
    // reaches remove_road_item.
    if (core_road_item_u* item = as<core_road_item_u>(road, KIT_road); item && traffic)
        traffic->remove_road_item(item);
}

void game_ctrl_u::register_prefab(kdop_item_u* prefab)
{
    if (core_prefab_item_u* item = as<core_prefab_item_u>(prefab, KIT_prefab); item && traffic)
        traffic->add_prefab_item(item);
}

void game_ctrl_u::unregister_prefab(kdop_item_u* prefab)
{
    if (core_prefab_item_u* item = as<core_prefab_item_u>(prefab, KIT_prefab); item && traffic)
        traffic->remove_prefab_item(item);
}

}  // namespace zarel
