/*
 * Reads and writes lists of map nodes as a count followed by one index for each node, and gives
 * bounds-checked access to them. Reading distrusts the count until the remaining file size has
 * been checked, then resolves each record through the map's read context.
 */
#include "game/management/node_list_record.h"

#include "gamesup/management/item/kdop_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/management/map_record_context.h"
#include "system/log.h"
#include "ufs/binary_stream.h"
#include "ufs/file.h"

namespace zarel {

namespace {

constexpr uint32_t node_record_bytes = 4;

}  // namespace

bool read_node_record(file_t* file, map_read_context_t& context, node_item_u*& node)
{
    node = nullptr;
    uint32_t stored = 0;
    if (!context.read_u32(file, stored))
        return false;
    // An index with its top bit set counts as no node: 0xFFFFFFFF becomes -1, and the read
    // succeeds with node null.
    if (int32_t(stored) < 0)
        return true;
    return context.node_from_record(stored, node) && context.link_allowed(node);
}

bool write_node_list(file_t* file, const map_write_context_t& context, const link_array_t<node_item_u>& nodes)
{
    bool ok = file_write_u32(file, nodes.count());
    for (uint32_t i = 0; i < nodes.count(); ++i)
        ok = file_write_u32(file, context.node_index(nodes.at(i))) && ok;
    return ok;
}

bool read_node_list(file_t* file, map_read_context_t& context, link_array_t<node_item_u>& nodes, const char* item)
{
    uint32_t count = 0;
    if (!context.read_u32(file, count))
        return false;
    const uint64_t size = file->get_size();
    const uint64_t position = file->get_position();
    // The comparison keeps the unsigned subtraction from wrapping when the position lies past the
    // end.
    const uint64_t left = size > position ? size - position : 0;
    // The product is taken in 64 bits: a count of 0x40000000 needs 4294967296 bytes, which in 32
    // bits would wrap to 0 and pass.
    if (uint64_t(count) * node_record_bytes > left) {
        log_error("[map] %s's %u nodes cannot fit in the %llu bytes left of the map.", item, count,
                  (unsigned long long)left);
        return false;
    }
    nodes.clear();
    if (!nodes.set_count(count))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        node_item_u* found = nullptr;
        if (!read_node_record(file, context, found))
            return false;
        nodes[i].assign(found);
    }
    return true;
}

node_item_u* node_in_list(const link_array_t<node_item_u>& nodes, uint32_t index)
{
    return index < nodes.count() ? nodes.at(index) : nullptr;
}

void set_node_in_list(link_array_t<node_item_u>& nodes, uint32_t index, node_item_u* node)
{
    if (index < nodes.count())
        nodes[index].assign(node);
}

void start_node_list(link_array_t<node_item_u>& nodes, node_item_u& start, kdop_item_u& owner)
{
    nodes.clear();
    nodes.set_count(1);
    nodes[0].assign(&start);
    // Only the lowest bit is set; the node's other flags stay.
    start.flags |= 1;
    start.forward_item.assign(&owner);
}

}  // namespace zarel
