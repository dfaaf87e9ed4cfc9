// A model item: one static model from a model definition standing on a map
// node, with a look, a rotation and a scale. The model builder draws the
// geometry into the item's segment; the item keeps the placement, runs the
// hookups the model's locators name (lamps, blinking lights, parked cars,
// particles) under its own placement node, and answers the editor.
#pragma once

#include <cstdint>

#include "gamesup/hookup/model_hookups.h"
#include "gamesup/management/item/kdop_segment_item.h"
#include "gamesup/world/model_defs.h"
#include "zlcore/math/placement.h"
#include "zlcore/math/placement_node.h"

namespace zarel {

class core_resource_server_u;
class model_template_u;

class model_item_u : public kdop_segment_item_u {
    ZL_UNIT_CLASS_CUSTOM(model_item_u, kdop_segment_item_u)

    // Before this map version the definition and the look are indices.
    static constexpr uint32_t token_record_version = 600;
    // The editor's "Left-hand traffic" box: parked cars get the item.
    static constexpr uint32_t left_hand_traffic_flag = 0x1;

    model_item_u();
    // The hookups go, the placement node leaves its tree, then the links.
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    // The server's first model definition and the name of its model's
    // look 0; without any the item keeps none (logged) and builds nothing.
    void take_default_definitions(const core_resource_server_u* server);

    bool save(file_t* file, const map_write_context_t& context) override;
    // The form of the context's version. A definition that cannot be found
    // leaves the link empty (logged); a node index outside the file's nodes,
    // a link past the reference limit or a failed read answer false.
    bool load(file_t* file, map_read_context_t& context) override;
    kdop_item_type_t get_type() const override { return KIT_model; }
    const char* get_type_name() const override { return "Model"; }
    uint32_t get_tree_index() const override { return 0; }
    // The stored byte minus one, or with 0 stored the definition's
    // distance type.
    uint32_t get_view_class() const override;
    uint32_t get_node_count() const override { return 1; }
    node_item_u* get_node(uint32_t) const override { return node.get(); }
    void set_node(uint32_t, node_item_u* replacement) override { node.assign(replacement); }
    // The start node becomes the item's, with the item as its forward item.
    void attach_nodes(node_item_u* start, node_item_u* end) override;
    void draw_preview(r_draw_context_t* view) override;
    // The next or previous definition that has a model, wrapping around;
    // one round at most.
    void step_definition(bool forward) override;
    // Dialog 114 (defaults) or 105 (properties); answers 0.
    int32_t edit_properties(bool defaults) override;
    // Angles (heading, pitch, roll) in degrees added to the rotations about
    // Y, X and Z; the item's own node turns with it.
    void rotate(const vec3_t& angles_degrees, node_item_u* node) override;
    void update_bounds(bool full) override;
    void update() override;
    void leave_view() override;
    void draw(r_draw_context_t* view) override;
    // Particle sets emit only while the segment is shown.
    void on_segment_shown(bool shown) override;
    // From another model item only; node and hookups stay.
    void copy_properties(const kdop_item_u* other) override;
    // Placement; bounds grown to the definition's shadow; with the preload
    // switch the look's template.
    void init_after_load(map_read_context_t& context) override;

    // Position from the node, orientation from the rotations.
    void update_placement();
    // Hookups of the template's locators, their positions scaled.
    void create_hookups(model_template_u* model_template, const vec3_t& scale_by);
    void set_hookup_parameters(hookup_map_t& map);
    // Bounds grown so that they hold the definition's shadow.
    void grow_bounds_to_shadow();

    link_ptr_t<model_def_u> definition;
    token_t look;
    link_ptr_t<node_item_u> node;
    // Degrees about X (pitch), Y (heading) and Z (roll), as stored.
    vec3_t rotation{0.0f, 0.0f, 0.0f};
    vec3_t scale{1.0f, 1.0f, 1.0f};
    placement_t placement;
    owner_array_t<model_hookup_u> hookups;
    placement_node_t placement_node;
};

}  // namespace zarel
