// A buildings item: a row of buildings along the curve between two map
// nodes. It keeps a building scheme, the curve's length and a seed, and
// generates from them which building model stands at each place along the
// curve, the looks of its parts and a few variation values; the buildings
// builder lays the row out, stretched to fill the curve.
#pragma once

#include <cstdint>
#include <vector>

#include "gamesup/hookup/model_hookups.h"
#include "gamesup/management/item/kdop_segment_item.h"
#include "gamesup/world/building_defs.h"
#include "zlcore/math/placement.h"

namespace zarel {

class core_resource_server_u;
class model_template_u;

class buildings_item_u : public kdop_segment_item_u {
    ZL_UNIT_CLASS_CUSTOM(buildings_item_u, kdop_segment_item_u)

    // Record forms: before the first two spare words after the node
    // indices; before the second a scheme index and two spare words after
    // the length; before the third one packed u32 a building; before the
    // fourth a model token without look bytes.
    static constexpr uint32_t node_spare_version = 507;
    static constexpr uint32_t token_record_version = 600;
    static constexpr uint32_t model_token_version = 608;
    static constexpr uint32_t look_bytes_version = 609;
    // Node indices above this leave the slot as it was.
    static constexpr uint32_t max_node_record = 399999;
    // The editor's "No Acc" box: two parts a building instead of three.
    static constexpr uint32_t no_acc_flag = 0x1;
    // A building that overshoots the curve by more than this share of its
    // width is left out.
    static constexpr float overshoot_share = 0.65f;

    buildings_item_u();
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    // The server's first building scheme; without any the item keeps none
    // (logged) and generates no building.
    void take_default_definitions(const core_resource_server_u* server);

    bool save(file_t* file, const map_write_context_t& context) override;
    // The form of the context's version. A scheme or building model that
    // cannot be found is left out (logged); a node index outside the file's
    // nodes, a link past the reference limit, a count past the file or a
    // failed read answer false.
    bool load(file_t* file, map_read_context_t& context) override;
    kdop_item_type_t get_type() const override { return KIT_buildings; }
    const char* get_type_name() const override { return "Buildings"; }
    uint32_t get_tree_index() const override { return 0; }
    uint32_t get_node_count() const override { return 2; }
    // A slot past the two is a broken contract.
    node_item_u* get_node(uint32_t index) const override;
    void set_node(uint32_t index, node_item_u* node) override;
    // The nodes, a seed from the item count, the length, then the row.
    void attach_nodes(node_item_u* start, node_item_u* end) override;
    // Dialog 113 (defaults) or 110 (properties); answers 0.
    int32_t edit_properties(bool defaults) override;
    // The length and the row again, then the geometry at once.
    void update_bounds(bool full) override;
    void update() override;
    void draw(r_draw_context_t* view) override;
    // One visual step on the segment, which the item then lets go of.
    void build_segment_data(segment_t* segment) override;
    void leave_view() override;
    // From another buildings item only; nodes and hookups stay.
    void copy_properties(const kdop_item_u* other) override;
    // With the preload switch, the templates of the models the row uses.
    void init_after_load(map_read_context_t& context) override;

    // The row from scheme, seed, length and nodes.
    void generate();
    // A clone of the locator's hookup set up at the placement; nothing when
    // the locator names no hookup.
    void add_hookup(model_template_u* model_template, uint32_t locator, const placement_t& at);

    // The node curve at its middle, as a road's between the same nodes:
    // the point and the unit tangent (zero without both nodes).
    void curve_midpoint(vec3_t& point, vec3_t& tangent) const;
    // The parts of each building the row uses.
    uint32_t part_count() const;

    link_ptr_t<building_scheme_u> scheme;
    link_ptr_t<node_item_u> nodes[2];
    float length = 0.0f;
    uint32_t seed = 0;
    // Bits 0-7 the model's index in the server's list, then one look byte
    // a part.
    std::vector<uint32_t> buildings;
    // One 0-3 (0-4 for the third part) value a part.
    std::vector<uint32_t> variations;
    float stretch = 1.0f;
    owner_array_t<model_hookup_u> hookups;

private:
    const core_resource_server_u* server() const;
    // The server's index of a building model, -1 when it is not listed.
    static int32_t model_index(const core_resource_server_u* definitions, const building_model_u* model);
    bool same_scheme(const kdop_item_u* item) const;
};

}  // namespace zarel
