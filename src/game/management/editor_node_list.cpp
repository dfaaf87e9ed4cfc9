/*
 * Grows and shrinks a node list at its tail, keeping the list, the controller that makes and
 * removes the nodes, and each new node's forward link to the owner in step. The controller is
 * asked of the owner on each call, and nothing is kept between calls.
 */
#include "game/management/editor_node_list.h"

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/fixed_point.h"
#include "gamesup/management/item/node_item.h"

namespace zarel {

node_item_u* append_editor_node(link_array_t<node_item_u>& nodes, kdop_item_u& owner)
{
    core_ctrl_u* controller = owner.controller();
    const uint32_t count = nodes.count();
    node_item_u* last = count ? nodes.at(count - 1) : nullptr;
    if (!controller || !last)
        return nullptr;
    const int32_t at[3] = {fixed_moved(last->position[0], editor_node_step), last->position[1], last->position[2]};
    node_item_u* added = controller->append_node(at);
    if (!added)
        return nullptr;
    added->direction = last->direction;
    // The controller already holds the new node here, so when the list cannot grow the node is
    // removed again, or it would stay behind in no list.
    if (!nodes.set_count(count + 1)) {
        controller->remove_node(added);
        return nullptr;
    }
    nodes[count].assign(added);
    added->forward_item.assign(&owner);
    return added;
}

bool remove_last_editor_node(link_array_t<node_item_u>& nodes, kdop_item_u& owner)
{
    const uint32_t count = nodes.count();
    if (count <= editor_least_nodes)
        return false;
    // Taken before the slot is reset and cut off, because the node is still needed below to drop
    // its forward link and remove it.
    node_item_u* last = nodes.at(count - 1);
    nodes[count - 1].reset();
    nodes.set_count(count - 1);
    if (last) {
        last->forward_item.reset();
        if (core_ctrl_u* controller = owner.controller())
            controller->remove_node(last);
    }
    return true;
}

}  // namespace zarel
