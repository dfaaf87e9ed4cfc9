// A parking place: a row of nodes the map links by name
// ("kdop_link.parking." + name). A truck stopping within 6 m of its first
// node starts the HUD's parking activation, which ends once the truck is
// 6 m away again. Nothing is parked at it yet: the HUD only records the
// activation.
#pragma once

#include "game/management/activation_item.h"
#include "zlcore/units/token.h"

namespace zarel {

class parking_item_u : public activation_item_u {
    ZL_UNIT_CLASS_CUSTOM(parking_item_u, activation_item_u)

    static constexpr const char* link_prefix = "kdop_link.parking.";
    // Squared metres: 6 m.
    static constexpr float activation_distance_squared = 36.0f;
    // Squared metres: within 250 m of the camera the item is near.
    static constexpr float near_distance_squared = 62500.0f;
    static constexpr float blink_period = 5.0f;
    static constexpr uint32_t editor_colour = 0xFF77F77F;
    // The nodes the editor adds to a new parking place, 10 m apart.
    static constexpr uint32_t editor_added_nodes = 10;

    parking_item_u() = default;
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    // Kind 13, the header, the name token, the node count and each node's
    // index. A count that the bytes left in the file cannot hold fails the
    // load before anything is made for it.
    bool save(file_t* file, const map_write_context_t& context) override;
    bool load(file_t* file, map_read_context_t& context) override;
    kdop_item_type_t get_type() const override { return KIT_parking; }
    const char* get_type_name() const override { return "Parking"; }
    uint32_t get_tree_index() const override { return 1; }
    uint32_t get_node_count() const override { return nodes.count(); }
    node_item_u* get_node(uint32_t index) const override;
    void set_node(uint32_t index, node_item_u* node) override;
    // The start node and, with a controller, ten more 10 m apart along x,
    // the second moved 45 m back along x and 10 m along -z.
    void attach_nodes(node_item_u* start, node_item_u* end) override;
    // Every node widened by 5 m; the symbol at the first node.
    void update_bounds(bool full) override;
    // A line along each node's direction.
    void draw_editor(r_draw_context_t* view) override;
    void update() override;
    void prepare(bool over_budget) override;
    // The symbol unless the activation runs.
    void draw(r_draw_context_t* view) override;
    void copy_properties(const kdop_item_u* other) override;
    void init_after_load(map_read_context_t& context) override;

    void set_name(token_t value);
    // The editor's property dialog; nothing for the defaults.
    int32_t edit_properties(bool defaults) override;
    // The editor's new last node, 10 m along x from the last one.
    node_item_u* append_node();
    // The editor's removal of the last node (from the map too), refused at
    // two nodes or fewer.
    bool remove_last_node();

    link_array_t<node_item_u> nodes;
    token_t name{};
    owner_ptr_t<kdop_link_u> link;
    vec3_t first_node_position{0.0f, 0.0f, 0.0f};
    bool active = false;
    float blink_timer = 0.0f;
};

}  // namespace zarel
