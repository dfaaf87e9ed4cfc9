// A cut plane: a map item laid along a chain of nodes that hides whatever
// lies wholly on the far side of it from the camera.
//
// Stand-in: the chain and the camera side are kept, but the partition of the
// plane is not built yet, so point_side answers 0 (outside) for every point
// and only items without nodes are hidden. The map-file record and the
// editor hooks come with the cut planes.
#pragma once

#include <cstdint>

#include "gamesup/management/item/kdop_item.h"

namespace zarel {

class cut_plane_item_u : public kdop_item_u {
    ZL_UNIT_CLASS_CUSTOM(cut_plane_item_u, kdop_item_u)

    void destroy_attributes() override;
    unit_base_t* clone() const override;

    kdop_item_type_t get_type() const override { return KIT_cut_plane; }
    const char* get_type_name() const override { return "Cut plane"; }
    uint32_t get_tree_index() const override { return 2; }
    uint32_t get_node_count() const override { return nodes.count(); }
    node_item_u* get_node(uint32_t index) const override;
    void attach_nodes(node_item_u* start, node_item_u* end) override;

    // +1 or -1 for the side of the chain a point lies on, 0 outside the
    // chain's end caps.
    int32_t point_side(const vec3_t& point) const;

    link_array_t<node_item_u> nodes;
    // The side the camera was on at the last view pass; -1 until then.
    int32_t camera_side = -1;
};

}  // namespace zarel
