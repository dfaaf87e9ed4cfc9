// The node list that the parking and the animated model items keep: its map
// file records (one node, a u32, negative for none; the list, a u32 count and
// then one node record a node) and the access both items share.
#pragma once

#include "zlcore/units/unit_ptr.h"

namespace zarel {

class file_t;
class kdop_item_u;
class map_read_context_t;
class map_write_context_t;
class node_item_u;

// Null for a negative record, else one of this file's nodes through the
// checked look-up; false (logged) for an index outside them or a node linked
// too often already.
bool read_node_record(file_t* file, map_read_context_t& context, node_item_u*& node);

bool write_node_list(file_t* file, const map_write_context_t& context, const link_array_t<node_item_u>& nodes);

// The count comes from the file: a list that cannot fit in the bytes left of
// it is refused with a line naming the item (`item`, as "A parking item"),
// before anything is allocated; so is a node record the checked look-up
// refuses.
bool read_node_list(file_t* file, map_read_context_t& context, link_array_t<node_item_u>& nodes, const char* item);

// Null outside the list.
node_item_u* node_in_list(const link_array_t<node_item_u>& nodes, uint32_t index);
// Nothing outside the list.
void set_node_in_list(link_array_t<node_item_u>& nodes, uint32_t index, node_item_u* node);
// A new item's list starts with the start node alone, which it owns going
// forward (flag 1).
void start_node_list(link_array_t<node_item_u>& nodes, node_item_u& start, kdop_item_u& owner);

}  // namespace zarel
