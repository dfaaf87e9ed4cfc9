#include "gamesup/management/item/core_prefab_item.h"

#include "gamesup/management/item/node_item.h"
#include "gamesup/traffic/core_traffic.h"
#include "system/log.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(core_prefab_item_u, "core_prefab_item")

void core_prefab_item_u::destroy_attributes()
{
    for (link_ptr_t<node_item_u>& node : nodes)
        node.reset();
    destroy_unit_table(&descriptor, this);
    kdop_segment_item_u::destroy_attributes();
}

unit_base_t* core_prefab_item_u::clone() const { return clone_unit_of_class(&descriptor, this); }

node_item_u* core_prefab_item_u::get_node(uint32_t index) const
{
    if (index >= node_slot_count)
        ZL_FATAL("Index outside array boundaries.");
    return nodes[index].get();
}

void core_prefab_item_u::set_node(uint32_t index, node_item_u* node)
{
    if (index >= node_slot_count)
        ZL_FATAL("Index outside array boundaries.");
    nodes[index].assign(node);
}

void core_prefab_item_u::attach_nodes(node_item_u* start, node_item_u*)
{
    if (!start)
        return;
    nodes[0].assign(start);
    start->flags |= 1;
    start->forward_item.assign(this);
}

void core_prefab_item_u::ai_advance_vehicle(core_traffic_vehicle_t* vehicle, float)
{
    vehicle->end_of_route = 1;
}

void core_prefab_item_u::ai_precache_vehicle(core_traffic_vehicle_t*) {}
void core_prefab_item_u::ai_fill_vehicle_offsets(core_traffic_vehicle_t*) {}

void core_prefab_item_u::ai_update_next_curves(core_traffic_vehicle_t* vehicle)
{
    for (std::vector<driveable_item_t>& ahead : vehicle->items_ahead)
        ahead.clear();
}

void core_prefab_item_u::ai_announce_vehicle(core_traffic_vehicle_t*) {}

int32_t core_prefab_item_u::entry_curve(const core_traffic_vehicle_t&) const { return -1; }
void core_prefab_item_u::plan_route(core_traffic_vehicle_t&) {}
void core_prefab_item_u::collect_items_ahead(core_traffic_vehicle_t&, int32_t) {}
bool core_prefab_item_u::wait_test(const core_traffic_vehicle_t&) const { return false; }

}  // namespace zarel
