// A cut plane: a map item laid along a chain of nodes, a vertical wall that
// hides whatever lies wholly on the far side of it from the camera. The
// controller collects the cut planes near the view, each finds the side the
// camera is on, and the controller hides an item whose nodes all lie on the
// other side.
//
// All plane work happens in the x-z plane, relative to the mean of the
// nodes (y is ignored): the chain's segments are partitioned into a 2-D BSP,
// and two cap lines across the chain's ends bound where it has a side.
#pragma once

#include <cstdint>
#include <vector>

#include "gamesup/management/item/cut_plane_bsp.h"
#include "gamesup/management/item/kdop_item.h"

namespace zarel {

// A line a * x + b * z + c; a point with a value of at least 0 lies inside.
struct cut_plane_cap_t {
    float a = 0.0f;
    float b = 0.0f;
    float c = 0.0f;

    float value(float x, float z) const { return a * x + b * z + c; }
};

class cut_plane_item_u : public kdop_item_u {
    ZL_UNIT_CLASS_CUSTOM(cut_plane_item_u, kdop_item_u)

    static constexpr uint32_t chain_colour = 0xff00efff;
    static constexpr uint32_t cap_colour = 0xffe0efff;
    // Half the height of the wall, half the length of an end line, and how
    // far the bounds reach beside the chain's ends (metres).
    static constexpr float half_height = 500.0f;
    static constexpr float cap_half_length = 500.0f;
    static constexpr float side_reach = 250.0f;

    void destroy_attributes() override;
    unit_base_t* clone() const override;

    // Kind 7, its 45-byte header, the node count and the chain's node
    // indices.
    bool save(file_t* file, const map_write_context_t& context) override;
    bool load(file_t* file, map_read_context_t& context) override;
    kdop_item_type_t get_type() const override { return KIT_cut_plane; }
    const char* get_type_name() const override { return "Cut plane"; }
    uint32_t get_tree_index() const override { return 2; }
    uint32_t get_node_count() const override { return nodes.count(); }
    node_item_u* get_node(uint32_t index) const override;
    void set_node(uint32_t index, node_item_u* node) override;
    // The chain starts at the start node and gets a second node of its own
    // 10 m along x; the end node is not used.
    void attach_nodes(node_item_u* start, node_item_u* end) override;
    // A new node 10 m along x from the last one, with the plane as its
    // forward item, at the chain's end; null (nothing changed) without a
    // node to start from or a controller.
    node_item_u* append_node();
    // The last node out of the chain and the controller's node array; only
    // above two nodes. False when nothing was removed.
    bool remove_last_node();
    // With true (the defaults dialog) -1, for there is none; else the "Cut
    // Plane Properties" dialog, refreshed when it is already open.
    int32_t edit_properties(bool defaults) override;
    // The nodes from y -500 to 500 m, and 250 m to both sides of the chain
    // at its two ends; rebuilds the partition.
    void update_bounds(bool full) override;
    void draw_editor(r_draw_context_t* view) override;
    // The side the controller's camera is on.
    void prepare(bool over_budget) override;
    void copy_properties(const kdop_item_u* other) override;
    // The partition within what is left of the map's partition budget.
    void init_after_load(map_read_context_t& context) override;

    // +1 or -1 for the side of the chain a point lies on, 0 outside the
    // chain's end caps or for a chain of fewer than two nodes.
    int32_t point_side(const vec3_t& point) const;
    // Centre, caps and partition from the current nodes; a chain of fewer
    // than two nodes has none of them.
    void rebuild();
    // The same with the partition's work limited; false (no partition) when
    // it would pass the limit. `work` is what the partition spent.
    bool rebuild_within(uint64_t work_limit, uint64_t& work);
    bool is_built() const { return !bsp.empty(); }

    // The nodes in chain order, those no longer live left out.
    std::vector<const node_item_u*> live_chain() const;

    link_array_t<node_item_u> nodes;
    std::vector<cut_plane_bsp_node_t> bsp;
    // Mean x and z of the nodes, metres.
    float centre_x = 0.0f;
    float centre_z = 0.0f;
    cut_plane_cap_t start_cap;
    cut_plane_cap_t end_cap;
    // The side the camera was on at the last view pass; -1 until then.
    int32_t camera_side = -1;
};

}  // namespace zarel
