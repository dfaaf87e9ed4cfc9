// How the editor keeps the map's graph of items and nodes consistent: where
// a new item may begin and end, joining a dragged node onto the node under
// it, splitting a shared node, the directions prefabs give their nodes, and
// the check that repairs the graph by deletion before every rebuild and
// save.
#include <cmath>
#include <string>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/editor/core_editor.h"
#include "gamesup/management/editor/dialog/editor_dialog.h"
#include "gamesup/management/item/buildings_item.h"
#include "gamesup/management/item/core_prefab_item.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/node_item.h"
#include "system/log.h"

namespace zarel {

namespace {

// Tells a node that begins an item from one that only ends it; the joining rules below depend on
// it.
constexpr uint32_t start_node_flag = 0x1;

bool is_start(const node_item_u* node) { return node->flags & start_node_flag; }

// Null gives 0, which is below KIT_road, so an empty link passes the kind comparisons in
// try_join_nodes.
uint32_t kind_of(const kdop_item_u* item) { return item ? uint32_t(item->get_type()) : 0; }

bool is_prefab(const kdop_item_u* item) { return item && item->get_type() == KIT_prefab; }

// The first position of the item's node list holding the node, or -1.
int32_t position_of(const kdop_item_u* item, const node_item_u* node)
{
    // The item is tested in the loop condition, so a null item gives -1 like a node that is not
    // listed.
    for (uint32_t i = 0; item && i < item->get_node_count(); ++i)
        if (item->get_node(i) == node)
            return int32_t(i);
    return -1;
}

// Only segment items other than models may be joined.
bool joinable(const kdop_item_u* item) { return !item || (item->get_tree_index() == 0 && kind_of(item) != KIT_model); }

// Only shows the failed condition; the caller must return by itself before it changes a link.
void broken_join(const char* condition)
{
    const std::string text =
        std::string("[core_editor_u::join_nodes()] Error detected, expect a crash (") + condition + ")";
    editor_warning_box(text.c_str());
}

// The length road and buildings items keep; NaN for the other kinds, which
// then never count as short.
float item_length(const kdop_item_u* item)
{
    if (unit_class_is_kind_of(item, &core_road_item_u::descriptor))
        return static_cast<const core_road_item_u*>(item)->length;
    if (unit_class_is_kind_of(item, &buildings_item_u::descriptor))
        return static_cast<const buildings_item_u*>(item)->length;
    // Any comparison with NaN is false, so the "shorter than the minimum" test in check_linkage
    // keeps such an item.
    return NAN;
}

// Checks the type number and the class before the cast, and gives null for anything else,
// including a null item.
core_road_item_u* live_road(kdop_item_u* item)
{
    return item && item->get_type() == KIT_road && unit_class_is_kind_of(item, &core_road_item_u::descriptor)
               ? static_cast<core_road_item_u*>(item)
               : nullptr;
}

}  // namespace

// A node is refused when both its links are taken, or when some item already lists it as its first
// node. The end of a road with nothing after it may therefore begin the next item.
bool core_editor_u::can_begin_at_node(node_item_u* node) const
{
    if (!node)
        return false;
    if (node->backward_item.get() && node->forward_item.get()) {
        log_trace("item cannot begins at this node.");
        return false;
    }
    // The links alone do not settle it, since an item may begin here without filling both, so the
    // node lists of all items are searched.
    if (const core_ctrl_u* controller = map_ctrl.get())
        for (uint32_t i = 0; i < controller->items.count(); ++i) {
            const kdop_item_u* item = controller->items.at(i);
            if (item && item->get_node_count() > 0 && item->get_node(0) == node) {
                log_trace("item cannot begin at this node.");
                return false;
            }
        }
    return true;
}

// Needs a chain in progress: without chain_node there is no start to measure from, and the answer
// is no.
bool core_editor_u::can_end_at_node(node_item_u* node) const
{
    const node_item_u* start = chain_node.get();
    if (!node || !start)
        return false;
    if (const core_ctrl_u* controller = map_ctrl.get())
        for (uint32_t i = 0; i < controller->items.count(); ++i) {
            const kdop_item_u* item = controller->items.at(i);
            const uint32_t kind = kind_of(item);
            // Only roads and buildings rows block the node, and only by ending there, at position
            // 1 of their list.
            if ((kind == KIT_road || kind == KIT_buildings) && item->get_node_count() > 1 &&
                item->get_node(1) == node) {
                log_trace("item cannot end at this node.");
                return false;
            }
        }
    float squared = 0.0f;
    for (int axis = 0; axis < 3; ++axis) {
        // Subtracted in 64 bits, as two far apart 32-bit positions could overflow, then turned
        // into metres: a difference of 768 is 3 m.
        const float d = float(node->position[axis] - int64_t(start->position[axis])) * (1.0f / 256.0f);
        squared += d * d;
    }
    // Height counts as well, and a distance equal to the minimum is refused. check_linkage deletes
    // roads and buildings whose length falls below the same limit.
    return std::sqrt(squared) > min_item_length;
}

// Returns the first match in array order, not the nearest one, and null when no other node is
// close enough.
node_item_u* core_editor_u::find_coincident_node(node_item_u* node) const
{
    const core_ctrl_u* controller = map_ctrl.get();
    if (!controller || !node)
        return nullptr;
    for (uint32_t i = 0; i < controller->nodes.count(); ++i) {
        node_item_u* other = controller->nodes.at(i);
        if (!other || other == node)
            continue;
        // Only x and z are compared, so a node straight above or below counts as coincident
        // whatever its height.
        const float dx = float(other->position[0] - int64_t(node->position[0])) * (1.0f / 256.0f);
        const float dz = float(other->position[2] - int64_t(node->position[2])) * (1.0f / 256.0f);
        // The limit is on the squared distance, about 0.32 m: along one axis 80 units give 0.098
        // and match, 81 give 0.1001 and do not.
        if (dx * dx + dz * dz < 0.1f)
            return other;
    }
    return nullptr;
}

// Decides whether two nodes may become one and which of them goes. join_nodes removes its first
// argument, so a caller cannot count on either node still being there after a true result.
bool core_editor_u::try_join_nodes(node_item_u* a, node_item_u* b)
{
    if (!a || !b || a == b)
        return false;
    kdop_item_u* a_back = a->backward_item.get();
    kdop_item_u* a_front = a->forward_item.get();
    kdop_item_u* b_back = b->backward_item.get();
    kdop_item_u* b_front = b->forward_item.get();
    if (!joinable(b_front) || !joinable(a_front) || !joinable(a_back))
        return false;
    // The joined node has room for one item on each side, so a node that is already full cannot
    // take part.
    if ((a_back && a_front) || (b_back && b_front))
        return false;
    // Two ends of roads or buildings are never joined.
    if (!is_start(a) && !is_start(b) && kind_of(a_back) <= KIT_road && kind_of(a_front) <= KIT_road &&
        kind_of(b_back) <= KIT_road && kind_of(b_front) <= KIT_road)
        return false;
    // Both nodes would bring an item that begins there, and one node can begin only one.
    if (is_start(a) && is_start(b))
        return false;
    // The start node goes in as the source, because its forward item is what moves over to the
    // other node. When b is the start the arguments change places and a survives.
    if (is_start(a))
        return join_nodes(a, b);
    if (is_start(b))
        return join_nodes(b, a);
    return join_nodes(a, b);
}

// Every case checks its links before it changes one: a broken link is shown
// and leaves the map as it was, since going on would link items to a node
// about to be removed.
bool core_editor_u::join_nodes(node_item_u* src_node, node_item_u* target_node)
{
    core_ctrl_u* controller = map_ctrl.get();
    if (!controller || !src_node || !target_node || src_node == target_node)
        return false;
    // Read before any link changes; it selects the case below and is still needed after the
    // target's forward link has been overwritten.
    kdop_item_u* target_front = target_node->forward_item.get();
    if (is_start(src_node)) {
        kdop_item_u* moved = src_node->forward_item.get();
        if (target_front && target_node->backward_item.get()) {
            broken_join("target_node->backward_item != NULL");
            return false;
        }
        if (!moved) {
            broken_join("src_node->forward_item == NULL");
            return false;
        }
        target_node->flags |= start_node_flag;
        target_node->direction = src_node->direction;
        // The target's own forward item steps back to make room. A target holding prefab P
        // forward, joined by the start of road R, ends up with P backward and R forward.
        if (target_front)
            target_node->backward_item.assign(target_front);
        target_node->forward_item.assign(moved);
        const int32_t i = position_of(moved, src_node);
        // If the item does not list the source node, the target is put in its first place, where
        // an item begins.
        moved->set_node(uint32_t(i < 0 ? 0 : i), target_node);
        // Runs after the links are final, because a prefab now behind a start node gives its
        // direction reversed.
        align_prefab_node_direction(target_node);
    } else if (target_front) {
        if (target_front->get_type() != KIT_prefab) {
            broken_join("target_node->forward_item->get_type() == KIT_prefab");
            return false;
        }
        // The source is no start node here, so its item may hang on either link; the forward one
        // is taken first.
        kdop_item_u* link = src_node->forward_item.get();
        if (!link)
            link = src_node->backward_item.get();
        if (!link) {
            broken_join("src_node->backward_item == NULL");
            return false;
        }
        // The prefab keeps the forward link and the source's item arrives from behind.
        target_node->backward_item.assign(link);
        if (const int32_t i = position_of(link, src_node); i >= 0)
            link->set_node(uint32_t(i), target_node);
    } else {
        // Here the target only ends an item, so its forward side is free and takes the item found
        // at the source.
        kdop_item_u* moved = src_node->forward_item.get();
        if (!target_node->backward_item.get()) {
            broken_join("target_node->backward_item == NULL");
            return false;
        }
        if (!moved) {
            broken_join("src_node->forward_item == NULL");
            return false;
        }
        target_node->forward_item.assign(moved);
        if (const int32_t i = position_of(moved, src_node); i >= 0)
            moved->set_node(uint32_t(i), target_node);
        align_prefab_node_direction(target_node);
    }
    // Deselected while it still exists, so that the selection does not keep a removed node.
    deselect_node(src_node);
    controller->remove_node(src_node);
    return true;
}

// Called for a moved node: joins it to a coincident one where the rules allow, and in most cases
// refreshes the neighbourhood of whichever nodes remain.
void core_editor_u::snap_node(node_item_u* node)
{
    if (!node)
        return;
    // The join may remove the dragged node itself.
    const link_ptr_t<node_item_u> held(node);
    if (node_item_u* other = find_coincident_node(node)) {
        kdop_item_u* front = node->forward_item.get();
        kdop_item_u* back = node->backward_item.get();
        // Here the two nodes are the two ends of one item, and joining them would leave it
        // beginning and ending at the same node. Nothing is joined or updated.
        if ((front && front == other->backward_item.get()) || (back && back == other->forward_item.get()))
            return;
        // try_join_nodes may swap its arguments, so the other node can be the one removed and
        // needs a link as well.
        const link_ptr_t<node_item_u> held_other(other);
        if (try_join_nodes(node, other))
            clear_selection();
        // Also done when the join was refused, as the other node may still be there unchanged.
        if (node_item_u* still = held_other.get())
            update_around_node(still, 1);
    }
    if (node_item_u* still = held.get())
        update_around_node(still, 1);
}

// Gives the item behind the node an end of its own at the same position, while the node keeps the
// forward item. A node with only one side linked is left as it is.
void core_editor_u::disconnect_node(node_item_u* node)
{
    core_ctrl_u* controller = map_ctrl.get();
    if (!controller || !node)
        return;
    kdop_item_u* back = node->backward_item.get();
    if (!back || !node->forward_item.get())
        return;
    const int32_t i = position_of(back, node);
    // Checked before the new node is made, so a back item that does not list this node leaves no
    // stray node behind.
    if (i < 0)
        return;
    node_item_u* split = controller->append_node(node->position);
    if (!split)
        return;
    split->direction = node->direction;
    split->backward_item.assign(back);
    back->set_node(uint32_t(i), split);
    node->backward_item.reset();
    if (is_prefab(back)) {
        // A prefab alone on a node is held by the forward link, so it changes sides and the
        // direction turns with it, as when delete_item_and_free_nodes frees such a node.
        split->forward_item.assign(back);
        split->backward_item.reset();
        split->direction = -split->direction;
    }
    align_prefab_node_direction(split);
    // Both nodes now have fewer items than before, so each asks its remaining prefab, if it has
    // one, for the direction again.
    align_prefab_node_direction(node);
}

// Leaves nodes without a prefab alone. With prefabs on both sides the backward one is read last
// and its direction stands.
void core_editor_u::align_prefab_node_direction(node_item_u* node)
{
    if (!node)
        return;
    if (kdop_item_u* front = node->forward_item.get(); is_prefab(front))
        if (unit_class_is_kind_of(front, &core_prefab_item_u::descriptor))
            node->direction = static_cast<core_prefab_item_u*>(front)->get_node_direction(node);
    if (kdop_item_u* back = node->backward_item.get(); is_prefab(back))
        if (unit_class_is_kind_of(back, &core_prefab_item_u::descriptor)) {
            const vec3_t direction = static_cast<core_prefab_item_u*>(back)->get_node_direction(node);
            // A start node points away from the item behind it, so the prefab's direction is
            // reversed: (0, 0, 1) is stored as (0, 0, -1).
            node->direction = is_start(node) ? -direction : direction;
        }
}

// The order of the passes matters: the first two delete items without touching their nodes, and
// the third then removes the nodes left without an owner. Numbering and trees come last, over what
// remains.
void core_editor_u::check_linkage()
{
    core_ctrl_u* controller = map_ctrl.get();
    if (!controller)
        return;

    // Pass 1: roads and buildings too short to build.
    for (uint32_t i = 0; i < controller->items.count();) {
        kdop_item_u* item = controller->items.at(i);
        const uint32_t kind = kind_of(item);
        // Written as a negated "less than" so that an unknown length, NaN, keeps the item. The
        // index moves on only for kept items, because after a deletion another item takes the same
        // place.
        if ((kind != KIT_road && kind != KIT_buildings) || !(item_length(item) < min_item_length)) {
            ++i;
            continue;
        }
        if (kind == KIT_road)
            log_error("Road item # %u is too small and will be deleted ...", i);
        else
            log_error("Buildings item # %u is too small and will be deleted ...", i);
        node_item_u* first = item->get_node_count() > 0 ? item->get_node(0) : nullptr;
        if (is_selected(first)) {
            // The selection lets go of the node and the open dialog is closed before the item is
            // deleted.
            deselect_node(first);
            close_dialog();
        }
        delete_item(item);
        if (controller->items.count() > i && controller->items.at(i) == item)
            ++i;  // not deleted: never loop on it
    }

    // Pass 2: items whose nodes do not link back to them.
    for (uint32_t j = 0; j < controller->items.count();) {
        kdop_item_u* item = controller->items.at(j);
        node_item_u* broken = nullptr;
        for (uint32_t k = 0; item && k < item->get_node_count() && !broken; ++k) {
            node_item_u* node = item->get_node(k);
            // Either link is enough, since an item may hold its node from the front or from the
            // back. One node that links back by neither condemns the item.
            if (node && node->forward_item.get() != item && node->backward_item.get() != item)
                broken = node;
        }
        if (!broken) {
            ++j;
            continue;
        }
        log_error("Item %u has inconsistent linkage", j);
        if (is_selected(broken)) {
            deselect_node(broken);
            close_dialog();
        }
        delete_item(item);
        if (controller->items.count() > j && controller->items.at(j) == item)
            ++j;
    }

    // Pass 3: nodes no item holds, or held by an item that does not list
    // them.
    auto remove_node_at = [&](uint32_t m) {
        // Takes an index, not a node, and shifts what follows; the loop below therefore stays at m
        // after each call.
        node_item_u* node = controller->nodes.at(m);
        if (is_selected(node)) {
            deselect_node(node);
            close_dialog();
        }
        controller->nodes.remove(m);
    };
    for (uint32_t m = 0; m < controller->nodes.count();) {
        node_item_u* node = controller->nodes.at(m);
        if (!node) {
            ++m;
            continue;
        }
        kdop_item_u* back = node->backward_item.get();
        kdop_item_u* front = node->forward_item.get();
        if (!back && !front) {
            log_info("Node %u was orphaned and removed.", m);
            remove_node_at(m);
            continue;
        }
        bool removed = false;
        for (kdop_item_u* item : {back, front}) {
            if (!item || position_of(item, node) >= 0)
                continue;
            // With two items on the node its removal would harm the one that may be sound, so it
            // is only reported and kept. With a single link it is removed.
            if (back && front) {
                const std::string text = "node (" + std::to_string(m) + ") <--> item linkage inconsistency !";
                editor_warning_box(text.c_str());
                continue;
            }
            log_info("Node %u was icorrectly connected and removed.", m);
            remove_node_at(m);
            removed = true;
            // The node is gone, so the loop must not test the other link against it.
            break;
        }
        if (!removed)
            ++m;
    }
    // Removals have moved later nodes down, so the index each node stores is written again.
    for (uint32_t m = 0; m < controller->nodes.count(); ++m)
        if (node_item_u* node = controller->nodes.at(m))
            node->set_node_index(m);

    controller->rebuild_kdop_trees();
}

// Reports only and changes nothing in the map. A mismatch between two ordinary roads shows up from
// both sides: road 5 with 2 lanes before road 6 with 4 is told as "next" for 5 and as "prev" for
// 6.
void core_editor_u::check_road_lanes()
{
    const core_ctrl_u* controller = map_ctrl.get();
    if (!controller)
        return;
    for (uint32_t i = 0; i < controller->items.count(); ++i) {
        const core_road_item_u* road = live_road(controller->items.at(i));
        if (!road || (road->item_flags & ROAD_terrain_only))
            continue;
        const int32_t lanes = road->lane_count();
        const node_item_u* start = road->start_node();
        const node_item_u* end = road->end_node();
        // Neighbours are found through the shared nodes: the road behind the start node and the
        // road ahead of the end node. Anything there that is not a road gives null and is not
        // compared.
        const core_road_item_u* previous = start ? live_road(start->backward_item.get()) : nullptr;
        const core_road_item_u* next = end ? live_road(end->forward_item.get()) : nullptr;
        if (previous && previous->lane_count() != lanes) {
            log_error("Bad road item (%zu)!!! Burn it!! it has %d lanes, but the prev item has %d!", size_t(i), lanes,
                      previous->lane_count());
            editor_warning_box("Wrong road look connection lane count doesn't match !");
        }
        if (next && next->lane_count() != lanes) {
            log_error("Bad road item (%zu)!!! Burn it!! it has %d lanes, but the next item has %d!", size_t(i), lanes,
                      next->lane_count());
            editor_warning_box("Wrong road look connection lane count doesn't match !");
        }
    }
}

}  // namespace zarel
