#include "gamesup/management/item/cut_plane_item.h"

#include "gamesup/management/item/node_item.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(cut_plane_item_u, "cut_plane_item")

void cut_plane_item_u::destroy_attributes()
{
    nodes.clear();
    destroy_unit_table(&descriptor, this);
    kdop_item_u::destroy_attributes();
}

unit_base_t* cut_plane_item_u::clone() const { return clone_unit_of_class(&descriptor, this); }

node_item_u* cut_plane_item_u::get_node(uint32_t index) const { return static_cast<node_item_u*>(nodes[index].get()); }

// The editor lays cut planes; until it does, nothing attaches nodes here.
void cut_plane_item_u::attach_nodes(node_item_u*, node_item_u*) {}

int32_t cut_plane_item_u::point_side(const vec3_t&) const { return 0; }

}  // namespace zarel
