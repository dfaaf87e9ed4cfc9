// A prefab item: one prefabricated piece of road network (a crossroads, a
// roundabout, a road end) placed on up to four map nodes, built from its
// prefab definition, driving traffic vehicles along the definition's curves.
//
// Stand-in: only what the roads' lanes and the route search call is here.
// The four node slots; no definition, so no entry curve for any lane (a
// vehicle that reaches the prefab ends its route), a route plan and an
// announcement that do nothing and no reason to wait. The item factory does
// not make prefabs yet, and the map file has no record of them.
#pragma once

#include <cstdint>

#include "gamesup/management/item/kdop_segment_item.h"

namespace zarel {

class core_prefab_item_u : public kdop_segment_item_u {
    ZL_UNIT_CLASS_CUSTOM(core_prefab_item_u, kdop_segment_item_u)

    static constexpr uint32_t node_slot_count = 4;

    void destroy_attributes() override;
    unit_base_t* clone() const override;

    kdop_item_type_t get_type() const override { return KIT_prefab; }
    const char* get_type_name() const override { return "Prefab"; }
    uint32_t get_tree_index() const override { return 0; }
    // Every slot counts until the definition gives the node count.
    uint32_t get_node_count() const override { return node_slot_count; }
    // A slot past the four is a broken contract.
    node_item_u* get_node(uint32_t index) const override;
    void set_node(uint32_t index, node_item_u* node) override;
    // The start node becomes node 0, the prefab its forward item; the end
    // node is not used.
    void attach_nodes(node_item_u* start, node_item_u* end) override;

    // A vehicle on the prefab has no curve to drive yet: its route ends.
    void ai_advance_vehicle(core_traffic_vehicle_t* vehicle, float dt) override;
    void ai_precache_vehicle(core_traffic_vehicle_t* vehicle) override;
    // Curves carry no lateral offset.
    void ai_fill_vehicle_offsets(core_traffic_vehicle_t* vehicle) override;
    void ai_update_next_curves(core_traffic_vehicle_t* vehicle) override;
    // The yield table comes with the prefab traffic.
    void ai_announce_vehicle(core_traffic_vehicle_t* vehicle) override;

    // The curve a vehicle arriving on its lane enters by; -1 none.
    int32_t entry_curve(const core_traffic_vehicle_t& vehicle) const;
    // The route through the prefab of a vehicle on the road before it.
    void plan_route(core_traffic_vehicle_t& vehicle);
    // The curves and items after the entry curve, into the vehicle's first
    // list of items ahead.
    void collect_items_ahead(core_traffic_vehicle_t& vehicle, int32_t curve);
    // Whether the vehicle must wait before the prefab.
    bool wait_test(const core_traffic_vehicle_t& vehicle) const;

    link_ptr_t<node_item_u> nodes[node_slot_count];
};

}  // namespace zarel
