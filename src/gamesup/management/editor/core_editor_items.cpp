// Creating, deleting and splitting map items, and the neighbourhood update
// that nearly every editing operation ends with.
#include <cmath>
#include <vector>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/editor/core_editor.h"
#include "gamesup/management/fixed_point.h"
#include "gamesup/management/item/buildings_item.h"
#include "gamesup/management/item/core_prefab_item.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/management/item/node_item.h"
#include "system/log.h"

namespace zarel {

namespace {

// Flag of a node at which an item begins. delete_selection finds the items to delete through it,
// and split_road_item sets it on the new middle node.
constexpr uint32_t node_start = 0x1;
// Set only while update_marked_items gathers nodes, and taken off again in the same call. It
// shares its value with item_spawned, but that one lives in item_flags and this one in a node's
// flags.
constexpr uint32_t node_work_mark = 0x80000000u;
constexpr uint32_t item_spawned = 0x80000000u;
// Kept in runtime_flags: mark_items_around sets it and update_marked_items clears it, so the two
// calls belong together.
constexpr uint32_t item_update_mark = 0x1;
constexpr uint32_t kind_road = KIT_road;
constexpr uint32_t kind_buildings = KIT_buildings;
constexpr uint32_t kind_prefab = KIT_prefab;
// The snapshot codes tell save_undo which operation is recorded. A deletion is recorded before the
// map changes, a creation or split after it.
constexpr uint32_t snapshot_created = 2;
constexpr uint32_t snapshot_deleted = 3;
constexpr uint32_t snapshot_split = 8;

bool is_kind(const kdop_item_u* item, uint32_t kind) { return item && uint32_t(item->get_type()) == kind; }

// The index of the item in the controller's array, or -1.
int64_t index_of(const core_ctrl_u& controller, const kdop_item_u* item)
{
    for (uint32_t i = 0; i < controller.items.count(); ++i)
        if (controller.items.at(i) == item)
            return i;
    return -1;
}

// Drops the first matching entry only and returns at once, since the erased entry can no longer be
// used to step to the next one.
void remove_from(item_link_list_t& list, const kdop_item_u* item)
{
    for (auto* entry = list.first(); entry; entry = list.next(entry))
        if (entry->element.stored() == item) {
            list.erase(entry);
            return;
        }
}

// Roads and buildings rows are the kinds a chain of nodes smooths.
bool is_segment_kind(const kdop_item_u* item) { return uint32_t(item->get_type()) <= kind_prefab - 1; }

}  // namespace

// Kinds without a default give null, which create_item hands on to copy_properties as it is.
kdop_item_u* core_editor_u::get_default_item(uint32_t kind) const
{
    switch (kind) {
    case KIT_buildings: return default_buildings.get();
    case KIT_road: return default_road.get();
    case KIT_prefab: return default_prefab.get();
    case KIT_model: return default_model.get();
    case KIT_map_overlay: return default_map_overlay.get();
    case KIT_sound: return default_sound.get();
    default: return nullptr;
    }
}

void core_editor_u::edit_default_item()
{
    switch (creation_kind) {
    case KIT_buildings:
    case KIT_road:
    case KIT_prefab:
    case KIT_model:
    case KIT_sound:
        // A default item stands in no map: it has no controller to find
        // this editor by, so the editor opens its dialog itself.
        if (kdop_item_u* item = get_default_item(creation_kind))
            open_item_dialog_of(*item, true);
        break;
    default: break;
    }
}

// Returns the new item's index, or -1 with the map unchanged. The second node may be null, for an
// item that stands on one node; the same node twice is refused.
int32_t core_editor_u::create_item(node_item_u* a, node_item_u* b, uint32_t kind)
{
    core_ctrl_u* controller = map_ctrl.get();
    if (!controller || !a || a == b)
        return -1;
    // A prefab takes the forward link of its first node, so that link has to be free.
    if (kind == kind_prefab && a->forward_item)
        return -1;
    if (b && b->forward_item)
        return -1;
    // Taken before the append, this count is the index the new item gets at the end of the array,
    // and it is the value returned.
    const uint32_t n = controller->items.count();
    owner_ptr_ret_t<kdop_item_u> made = controller->new_item(kind);
    if (!made.get()) {
        log_error("[Editor] No item of kind %u can be created; nothing is created.", kind);
        return -1;
    }
    // In the map before the copy: the signs a road or prefab copies are
    // made by its controller, and a sign without one cannot be built.
    kdop_item_u* item = controller->append_item(made);
    if (!item)
        return -1;
    // Kinds outside 1 to 20 skip the lookup of a default and copy from null.
    item->copy_properties(kind >= 1 && kind <= 20 ? get_default_item(kind) : nullptr);
    item->attach_nodes(a, b);
    save_undo(snapshot_created, item);
    // The new item changes the directions at its nodes, so its neighbours are updated in full
    // before the trees are rebuilt from them.
    update_around_node(a, 1);
    controller->rebuild_kdop_trees();
    return int32_t(n);
}

// Takes the item out of the controller's lists and array but leaves the links of its nodes alone.
// Callers that want the nodes cleaned up use delete_item_and_free_nodes, and check_linkage sweeps
// up nodes in its own last pass.
void core_editor_u::delete_item(kdop_item_u* item)
{
    core_ctrl_u* controller = map_ctrl.get();
    if (!controller || !item)
        return;
    // The flag says whether the item stands in visible_items, so the list is searched only when it
    // is set, and both are changed together.
    if (item->runtime_flags & IRF_visible) {
        remove_from(controller->visible_items, item);
        item->runtime_flags &= ~IRF_visible;
    }
    remove_from(controller->cut_planes, item);
    controller->remove_active(item);
    const int64_t at = index_of(*controller, item);
    // The array entry goes last, because the steps above still need the item itself.
    if (at >= 0)
        controller->items.remove(uint32_t(at));
}

// Unlinks the item from each of its nodes, deletes it, then removes the nodes that no other item
// holds. A node shared with a neighbour stays, with its link to that neighbour intact. The trees
// are not rebuilt here; the caller does it once after a whole batch.
void core_editor_u::delete_item_and_free_nodes(kdop_item_u* item)
{
    core_ctrl_u* controller = map_ctrl.get();
    if (!controller || !item)
        return;
    std::vector<node_item_u*> free_nodes;
    const uint32_t count = item->get_node_count();
    for (uint32_t j = 0; j < count; ++j) {
        node_item_u* n = item->get_node(j);
        if (!n)
            continue;
        if (j == 0 && (n->flags & node_start)) {
            // A prefab held backward at the start node now leaves it forward.
            if (is_kind(n->backward_item.get(), kind_prefab)) {
                // A node with a single prefab holds it by the forward link, so the link changes
                // sides and the direction turns round, (0, 0, 1) becoming (0, 0, -1). The forward
                // test below then finds the prefab, not the deleted item, and leaves the link in
                // place.
                n->forward_item.assign(n->backward_item.get());
                n->backward_item.reset();
                n->direction = {-n->direction.x, -n->direction.y, -n->direction.z};
            }
            n->flags &= ~node_start;
        }
        if (n->forward_item.get() == item)
            n->forward_item.reset();
        if (n->backward_item.get() == item)
            n->backward_item.reset();
        // Tested after both resets, so only a node that this item alone was holding is collected.
        if (!n->forward_item && !n->backward_item)
            free_nodes.push_back(n);
    }
    // Held while the item goes: its nodes may be its only owners' links.
    std::vector<link_ptr_t<node_item_u>> held(free_nodes.begin(), free_nodes.end());
    delete_item(item);
    for (const link_ptr_t<node_item_u>& n : held)
        if (node_item_u* node = n.get())
            controller->remove_node(node);
}

// Deletes the items that begin at the selected nodes. A selected node that is only the end of an
// item deletes nothing.
void core_editor_u::delete_selection()
{
    core_ctrl_u* controller = map_ctrl.get();
    if (!controller || selection.empty())
        return;
    // Recorded while the selection and its items still stand, since both are gone by the end.
    save_undo(snapshot_deleted);
    std::vector<link_ptr_t<kdop_item_u>> doomed;
    // Keeps each item once in the list, as a prefab's spawned item could be reached by more than
    // one way.
    auto add = [&](kdop_item_u* item) {
        for (const link_ptr_t<kdop_item_u>& held : doomed)
            if (held.get() == item)
                return;
        doomed.emplace_back(item);
    };
    for (const selection_item_t& record : selection) {
        const node_item_u* node = record.node.get();
        if (!node || !(node->flags & node_start))
            continue;
        kdop_item_u* forward = node->forward_item.get();
        // A spawned item is not deleted on its own account; it goes when its prefab is in the
        // selection.
        if (!forward || (forward->item_flags & item_spawned))
            continue;
        add(forward);
        if (auto* prefab = dynamic_cast<core_prefab_item_u*>(forward)) {
            std::vector<kdop_item_u*> spawned;
            prefab->get_spawned_items(spawned);
            for (kdop_item_u* each : spawned)
                if (each)
                    add(each);
        }
    }
    // The selection is emptied before any node is removed, so no record outlives its node. The
    // doomed list holds its own links and does not need it.
    clear_selection();
    // Each link is read afresh, which skips an item that an earlier deletion already took along.
    for (const link_ptr_t<kdop_item_u>& held : doomed)
        if (kdop_item_u* item = held.get())
            delete_item_and_free_nodes(item);
    controller->rebuild_kdop_trees();
    modified = true;
}

namespace {

// The middle of a road's or buildings row's curve, in metres.
bool curve_middle(kdop_item_u* item, vec3_t& point)
{
    // The curve functions also return a tangent; the split needs only the point and drops it.
    vec3_t tangent{};
    if (auto* road = dynamic_cast<core_road_item_u*>(item)) {
        if (!road->has_curve())
            return false;
        road->curve_midpoint(point, tangent);
        return true;
    }
    if (auto* row = dynamic_cast<buildings_item_u*>(item)) {
        if (!row->get_node(0) || !row->get_node(1))
            return false;
        row->curve_midpoint(point, tangent);
        return true;
    }
    return false;
}

}  // namespace

// The item keeps its first node and now ends at a new middle node, and a second item runs from
// there to the old end: A-B becomes A-M and M-B. Links are changed only after every step that can
// fail, and a failure after the node was made removes it again.
void core_editor_u::split_road_item(kdop_item_u* item)
{
    core_ctrl_u* controller = map_ctrl.get();
    if (!controller || !item || item->get_node_count() < 2)
        return;
    const uint32_t kind = uint32_t(item->get_type());
    if (kind != kind_road && kind != kind_buildings)
        return;
    vec3_t p{};
    if (!curve_middle(item, p))
        return;
    node_item_u* e = item->get_node(1);
    if (!e)
        return;
    // Always a node of its own: a node of another item near the middle
    // would have its links overwritten.
    const int32_t at[3] = {metres_to_fixed(p.x), metres_to_fixed(p.y), metres_to_fixed(p.z)};
    node_item_u* m = controller->append_node(at);
    if (!m)
        return;
    owner_ptr_ret_t<kdop_item_u> made = controller->new_item(kind);
    if (!made.get()) {
        log_error("[Editor] No item of kind %u can be created; the item is not split.", kind);
        controller->remove_node(m);
        return;
    }
    // In the map before the copy, as in create_item; a full map leaves the
    // item whole.
    kdop_item_u* second = controller->append_item(made);
    if (!second) {
        controller->remove_node(m);
        return;
    }
    // Copied before the nodes are set, so the second half has the look of the first and then gets
    // ends of its own.
    second->copy_properties(item);
    m->forward_item.assign(second);
    m->backward_item.assign(item);
    m->flags |= node_start;
    // The old end is now reached by the second half; its forward link, and with it whatever
    // follows, is untouched.
    e->backward_item.assign(second);
    second->set_node(0, m);
    second->set_node(1, e);
    item->set_node(1, m);
    save_undo(snapshot_split, second);
    // The middle node links both halves, so an update around it rebuilds each with its new ends.
    update_around_node(m, 1);
    controller->rebuild_kdop_trees();
    clear_selection();
}

void core_editor_u::split_buildings_item(kdop_item_u* item) { split_road_item(item); }

// Marks the items near the node, then refreshes what was marked. Mode 0 is the quick refresh for a
// drag, any other value the full one.
void core_editor_u::update_around_node(node_item_u* node, uint32_t mode)
{
    if (!node)
        return;
    const kdop_item_u* backward = node->backward_item.get();
    const kdop_item_u* forward = node->forward_item.get();
    // An absent item counts as a segment here. Only when something like a prefab touches the node
    // itself does the walk include such items.
    const bool segments_only = !((backward && !is_segment_kind(backward)) || (forward && !is_segment_kind(forward)));
    mark_items_around(node, 0, segments_only);
    // The forward item is refreshed once before the directions are worked out, and again with the
    // other marked items.
    if (kdop_item_u* item = node->forward_item.get())
        item->update_bounds(mode != 0);
    update_marked_items(mode);
}

// Walks from node to item to far node, at depths 0 to 3, so along a chain of roads four items on
// each side are marked. Marked items are walked again when met again; the depth limit alone ends
// the recursion, in closed loops too.
void core_editor_u::mark_items_around(node_item_u* node, uint32_t depth, bool segments_only)
{
    if (!node || depth > 3)
        return;
    for (kdop_item_u* item : {node->backward_item.get(), node->forward_item.get()}) {
        if (!item || (segments_only && !is_segment_kind(item)))
            continue;
        // A marked item was walked from here already: its neighbours are
        // reached at this depth or nearer.
        item->runtime_flags |= item_update_mark;
        const uint32_t count = item->get_node_count();
        for (uint32_t j = 0; j < count; ++j) {
            node_item_u* other = item->get_node(j);
            if (other && other != node)
                mark_items_around(other, depth + 1, segments_only);
        }
    }
}

// Works in two passes, first the directions of the nodes on marked segments, then the bounds of
// every marked item. The order matters because a full update makes a segment again and must find
// the directions of both its ends settled.
void core_editor_u::update_marked_items(uint32_t mode)
{
    core_ctrl_u* controller = map_ctrl.get();
    if (!controller)
        return;
    std::vector<node_item_u*> marked_nodes;
    for (uint32_t i = 0; i < controller->items.count(); ++i) {
        kdop_item_u* item = controller->items.at(i);
        if (!item || !(item->runtime_flags & item_update_mark) || !is_segment_kind(item))
            continue;
        const uint32_t count = item->get_node_count();
        for (uint32_t j = 0; j < count; ++j)
            if (node_item_u* n = item->get_node(j); n && !(n->flags & node_work_mark)) {
                // The mark keeps a node shared by two segments from being queued twice.
                n->flags |= node_work_mark;
                marked_nodes.push_back(n);
            }
    }
    for (node_item_u* n : marked_nodes) {
        // Cleared before the tests that skip a node, so none leaves this loop with the mark still
        // on.
        n->flags &= ~node_work_mark;
        const kdop_item_u* forward = n->forward_item.get();
        const kdop_item_u* backward = n->backward_item.get();
        // A prefab's node keeps the direction the prefab gives it.
        if ((forward && !is_segment_kind(forward)) || (backward && !is_segment_kind(backward)))
            continue;
        // The direction is the normalised sum of the unit chords of the two items at the node, so
        // long and short neighbours weigh the same. Chords (1, 0, 0) and (0, 0, 1) add up to (1,
        // 0, 1), which gives about (0.71, 0, 0.71).
        vec3_t s{0.0f, 0.0f, 0.0f};
        for (const kdop_item_u* item : {forward, backward}) {
            if (!item || item->get_node_count() < 2)
                continue;
            const node_item_u* from = item->get_node(0);
            const node_item_u* to = item->get_node(1);
            if (!from || !to)
                continue;
            const vec3_t chord = to->position_metres() - from->position_metres();
            const float length = std::sqrt(chord.x * chord.x + chord.y * chord.y + chord.z * chord.z);
            // An item whose ends coincide has no chord direction and would divide by zero, so it
            // adds nothing.
            if (length > 0.0f)
                s = s + vec3_t{chord.x / length, chord.y / length, chord.z / length};
        }
        const float length = std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z);
        // One chord gives length 1 and passes. Two chords give less than 0.5 once they turn by
        // more than about 151 degrees; the sum then says little, and the node keeps its old
        // direction.
        if (length > 0.5f)
            n->direction = {s.x / length, s.y / length, s.z / length};
    }
    for (uint32_t i = 0; i < controller->items.count(); ++i) {
        kdop_item_u* item = controller->items.at(i);
        if (!item || !(item->runtime_flags & item_update_mark))
            continue;
        // Clearing the mark here leaves nothing behind for the next update to pick up.
        item->runtime_flags &= ~item_update_mark;
        // Full: bounds, length and the segment made again; quick during a
        // drag.
        item->update_bounds(mode != 0);
    }
}

}  // namespace zarel
