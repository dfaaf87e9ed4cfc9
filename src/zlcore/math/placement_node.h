// Node of a transform hierarchy: a placement relative to the parent and a
// cached placement in the world, recomputed lazily after a change anywhere
// above. Nodes are members of their owners; the hierarchy never allocates or
// frees them. One thread uses a hierarchy at a time.
//
// Invariant: when a node is invalid, all its descendants are invalid.
#pragma once

#include <cstdint>

#include "zlcore/math/mat_sq.h"
#include "zlcore/math/placement.h"

namespace zarel {

struct placement_node_t {
    placement_t world_placement;  // valid only while validity >= 1
    placement_t local_placement;  // relative to the parent, or to the world for a root
    placement_node_t* parent = nullptr;
    placement_node_t* first_child = nullptr;  // children newest first
    placement_node_t* next_sibling = nullptr;
    int32_t validity = 1;  // below 1: the world placement must be recomputed
    mat4_t matrix;         // the owner's; the node operations leave it alone

    placement_node_t();

    // Recomputes the world placement, bringing invalid ancestors up to date
    // first; readers call it when validity is below 1.
    placement_node_t* update_world();
    // Marks the node and its subtree invalid. An invalid node is left alone
    // with its subtree, which the invariant says is invalid already. Whoever
    // changes a local placement directly calls this.
    void invalidate();
    void set_parent(placement_node_t* new_parent);
    void unlink_from_parent();
    // Takes the node out of the hierarchy, its children becoming roots; the
    // owner calls it when it is destroyed.
    void detach();
    // Sets the local placement so that the world placement becomes `world`.
    void set_world_placement(const placement_t& world);

private:
    // Marks the whole subtree even when the node was invalid already.
    void mark_subtree();
};

}  // namespace zarel
