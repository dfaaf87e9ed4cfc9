// Map nodes: the points items are placed on. A node has an exact position in
// 1/256 m, so that nodes that meet are equal and large maps keep their
// precision, a heading, and counted links to the item that ends at it
// (backward) and the one that begins at it (forward). Items link their nodes
// and nodes their items: both stay alive until the controller drops both.
#pragma once

#include <cstdint>

#include "gamesup/management/fixed_point.h"
#include "gamesup/management/item/kdop_item.h"

namespace zarel {

class node_item_u : public unit_base_t {
    ZL_UNIT_CLASS(node_item_u, unit_base_t)

    // The record of map versions above 600; older ones store the position
    // as float metres, and those below 600 add a byte after the flags.
    static constexpr uint32_t record_size = 36;

    node_item_u();

    // Position, direction and flags.
    virtual void copy_from(const node_item_u* other);
    virtual bool save(file_t* file, const map_write_context_t& context) const;
    // Item indices in the record are this file's: the context places them
    // after its item index base.
    virtual bool load(file_t* file, map_read_context_t& context);
    // The editor's node dialog; answers its result.
    virtual int32_t edit_properties(int32_t unused);

    vec3_t position_metres() const { return fixed_to_metres(position); }
    // The node's position in the controller's node array, 24 bits.
    uint32_t node_index() const { return index_; }
    void set_node_index(uint32_t index) { index_ = index & 0xFFFFFF; }

    int32_t position[3] = {0, 0, 0};
    vec3_t direction{0.0f, 0.0f, -1.0f};
    link_ptr_t<kdop_item_u> backward_item;
    link_ptr_t<kdop_item_u> forward_item;
    uint32_t flags = 0;

private:
    // A whole record of versions above 600, at hand.
    bool load_record(const uint8_t* record, map_read_context_t& context);

    uint32_t index_ = 0;

public:
    // The route search's working fields; never saved.
    float route_distance = 0.0f;
    float route_cost = 0.0f;
    float route_estimate = 0.0f;
    link_ptr_t<node_item_u> route_parent;
    // From a process-wide counter of its own: the route search's closed set
    // tells nodes apart by it.
    uint32_t serial;
};

}  // namespace zarel
