/*
 * Keeps the world placements of a tree in step with the local ones on demand. Changes only lower
 * validity down the subtree; update_world later climbs through the invalid ancestors and composes
 * back down from the top. Since an invalid node has only invalid descendants, invalidate can stop
 * wherever it meets one.
 */
#include "zlcore/math/placement_node.h"

#include "zlcore/math/quat.h"

namespace zarel {

placement_node_t::placement_node_t()
    : matrix{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}
{
}

placement_node_t* placement_node_t::update_world()
{
    if (!parent) {
        world_placement = local_placement;
        validity = 1;
        return this;
    }
    if (parent->validity < 1)
        parent->update_world();
    const placement_t& above = parent->world_placement;
    world_placement.orientation = above.orientation;
    quat_multiply(world_placement.orientation, local_placement.orientation);
    world_placement.position = above.position + quat_rotate_vector(above.orientation, local_placement.position);
    validity = 1;
    return this;
}

void placement_node_t::invalidate()
{
    if (validity < 1)
        return;
    validity = 0;
    for (placement_node_t* child = first_child; child; child = child->next_sibling)
        child->invalidate();
}

void placement_node_t::mark_subtree()
{
    // Raising validity first gets past the early return in invalidate, so the children are visited
    // even if this node was already invalid.
    validity = 1;
    invalidate();
}

void placement_node_t::set_parent(placement_node_t* new_parent)
{
    mark_subtree();
    if (new_parent == parent)
        return;
    unlink_from_parent();
    if (new_parent) {
        parent = new_parent;
        next_sibling = new_parent->first_child;
        new_parent->first_child = this;
    }
}

void placement_node_t::unlink_from_parent()
{
    if (parent) {
        // link is the address of the pointer that leads to this node, so the first child needs no
        // case of its own.
        placement_node_t** link = &parent->first_child;
        while (*link && *link != this)
            link = &(*link)->next_sibling;
        if (*link)
            *link = next_sibling;
    }
    parent = nullptr;
    next_sibling = nullptr;
}

void placement_node_t::detach()
{
    mark_subtree();
    if (parent)
        unlink_from_parent();
    placement_node_t* child = first_child;
    while (child) {
        // Read before the child's links are cleared, or the walk would end at the first child.
        placement_node_t* next = child->next_sibling;
        child->parent = nullptr;
        child->next_sibling = nullptr;
        child = next;
    }
    first_child = nullptr;
}

void placement_node_t::set_world_placement(const placement_t& world)
{
    placement_t local = world;
    if (parent) {
        if (parent->validity < 1)
            parent->update_world();
        const placement_t& above = parent->world_placement;
        local.orientation = quat_conjugate(above.orientation);
        quat_multiply(local.orientation, world.orientation);
        // With an unrotated parent at x = 10 and a wanted world x of 13, the local x is 3.
        local.position = quat_rotate_vector_inverse(above.orientation, world.position - above.position);
    }
    mark_subtree();
    local_placement = local;
}

}  // namespace zarel
