// A services item on one node: kind 0 (the low byte of the item flags) is a
// gas station, whose activation the truck opens by stopping within 4 m and
// closes by driving 4 m away; other kinds show a plain symbol and open
// nothing.
#pragma once

#include "game/management/activation_item.h"

namespace zarel {

class services_item_u : public activation_item_u {
    ZL_UNIT_CLASS_CUSTOM(services_item_u, activation_item_u)

    static constexpr uint32_t gas_station = 0;
    // Squared metres: 4 m.
    static constexpr float arrive_distance_squared = 16.0f;

    services_item_u() = default;
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    // Kind 6, the header, the node index.
    bool save(file_t* file, const map_write_context_t& context) override;
    bool load(file_t* file, map_read_context_t& context) override;
    kdop_item_type_t get_type() const override { return KIT_services; }
    const char* get_type_name() const override { return "Services"; }
    uint32_t get_tree_index() const override { return 1; }
    uint32_t get_node_count() const override { return 1; }
    node_item_u* get_node(uint32_t index) const override;
    void set_node(uint32_t index, node_item_u* node) override;
    void attach_nodes(node_item_u* start, node_item_u* end) override;
    // The node widened by 5 m; the symbol loaded and put at the node.
    void update_bounds(bool full) override;
    void update() override;
    void prepare(bool over_budget) override;
    // Hidden while the truck is at the station.
    void draw(r_draw_context_t* view) override;
    // The item flags.
    void copy_properties(const kdop_item_u* other) override;

    uint32_t kind() const { return item_flags & 0xFF; }
    // The editor's property dialog, for the defaults too.
    int32_t edit_properties(bool defaults) override;
    bool load_kind_symbol();

    link_ptr_t<node_item_u> node;
    bool arrived = false;
};

}  // namespace zarel
