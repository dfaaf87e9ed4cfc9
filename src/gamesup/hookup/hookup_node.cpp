/*
 * Gives hookups their common set-up. The controller is stored first, then the node is hung and
 * placed, and update_hookup runs last, so an override can already use both.
 */
#include "gamesup/hookup/hookup_node.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES_ABSTRACT(placed_hookup_u, "placed_hookup")

void placed_hookup_u::setup_hookup(model_hookup_u* owner, const placement_t& placement, const hookup_map_t& map)
{
    controller = find_hookup_controller(map);
    attach_hookup_node(node, owner, placement);
    update_hookup(map);
}

void attach_hookup_node(placement_node_t& node, model_hookup_u* owner, const placement_t& placement)
{
    placement_node_t* owner_node = owner ? owner->get_placement_node() : nullptr;
    node.invalidate();
    if (owner_node && node.parent != owner_node) {
        node.unlink_from_parent();
        node.set_parent(owner_node);
    }
    node.invalidate();
    node.local_placement = placement;
}

const placement_t& hookup_world_placement(placement_node_t& node)
{
    // A validity below 1 marks a stale world placement, which is recomputed here on demand.
    if (node.validity < 1)
        node.update_world();
    return node.world_placement;
}

void* find_published(const hookup_map_t& map, const unit_descriptor_t* hookup_class, bool* present)
{
    void* const* value = map.value(hookup_class);
    // A class published with a null value gives a null result with present true; an unpublished
    // one gives null with present false.
    if (present)
        *present = value != nullptr;
    return value ? *value : nullptr;
}

}  // namespace zarel
