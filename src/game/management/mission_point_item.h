// A mission point: the depot on one node that the map links by name
// ("kdop_link." + name) for the career's jobs. Only the active job's
// destination (the target) shows its symbol and, when the truck stops
// within 6 m with no trailer or a coupled one, offers the delivery.
#pragma once

#include "game/management/activation_item.h"
#include "zlcore/units/token.h"

namespace zarel {

class mission_point_item_u : public activation_item_u {
    ZL_UNIT_CLASS_CUSTOM(mission_point_item_u, activation_item_u)

    static constexpr const char* link_prefix = "kdop_link.";
    // Squared metres: 6 m.
    static constexpr float deliver_distance_squared = 36.0f;
    static constexpr uint32_t editor_colour = 0xFF77F77F;

    mission_point_item_u() = default;
    // The link goes with the item.
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    // Kind 19, the header, the name token, the node index; loading makes
    // the link.
    bool save(file_t* file, const map_write_context_t& context) override;
    bool load(file_t* file, map_read_context_t& context) override;
    kdop_item_type_t get_type() const override { return KIT_mission_point; }
    const char* get_type_name() const override { return "Mission Point"; }
    uint32_t get_tree_index() const override { return 1; }
    uint32_t get_node_count() const override { return 1; }
    node_item_u* get_node(uint32_t index) const override;
    void set_node(uint32_t index, node_item_u* node) override;
    void attach_nodes(node_item_u* start, node_item_u* end) override;
    void update_bounds(bool full) override;
    // A line from 1 m above the node along its direction.
    void draw_editor(r_draw_context_t* view) override;
    void update() override;
    // Only the target joins the active list.
    void prepare(bool over_budget) override;
    void draw(r_draw_context_t* view) override;
    // The name.
    void copy_properties(const kdop_item_u* other) override;
    void init_after_load(map_read_context_t& context) override;

    // The name (and its link) as the editor and the map tool set it.
    void set_name(token_t value);
    // The editor's property dialog; nothing for the defaults.
    int32_t edit_properties(bool defaults) override;

    link_ptr_t<node_item_u> node;
    token_t name{};
    owner_ptr_t<kdop_link_u> link;
    // The active job's destination; set by the job manager, never saved.
    bool target = false;
    vec3_t node_position{0.0f, 0.0f, 0.0f};
    bool in_range = false;
};

}  // namespace zarel
