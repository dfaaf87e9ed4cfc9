// The editor's growing and shrinking of the node list that the parking and
// the animated model items keep.
#pragma once

#include <cstdint>

#include "zlcore/units/unit_ptr.h"

namespace zarel {

class kdop_item_u;
class node_item_u;

// How far a new node lies along x from the last one (1/256 m): 10 m.
inline constexpr int32_t editor_node_step = 2560;
// The editor keeps at least this many nodes in such a list.
inline constexpr uint32_t editor_least_nodes = 2;

// A new node of the owner's controller at the last node's position moved
// 10 m along x, with the owner as its forward item, appended to the list.
// Null (logged by the controller) when no node can be made, or without a
// controller or a last node.
node_item_u* append_editor_node(link_array_t<node_item_u>& nodes, kdop_item_u& owner);
// Only above two nodes: the last one leaves the list and is removed from
// the owner's controller. False when nothing was removed.
bool remove_last_editor_node(link_array_t<node_item_u>& nodes, kdop_item_u& owner);

}  // namespace zarel
