#include "gamesup/traffic/core_traffic.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(core_traffic_u, "core_traffic")

void core_traffic_u::unlink_vehicle_from_item(core_traffic_vehicle_t&) {}

void core_traffic_u::link_vehicle_to_item(core_traffic_vehicle_t&, int32_t, kdop_item_u*) {}

core_traffic_vehicle_t* core_traffic_u::get_vehicle(uint32_t) const { return nullptr; }

void core_traffic_u::link_vehicle_to_road_lane(kdop_item_u*, core_traffic_vehicle_t&, int32_t) {}

void core_traffic_u::add_road_item(kdop_item_u*) {}

bool core_traffic_u::remove_road_item(kdop_item_u*) { return false; }

void core_traffic_u::add_prefab_item(kdop_item_u*) {}

bool core_traffic_u::remove_prefab_item(kdop_item_u*) { return false; }

}  // namespace zarel
