// Moving and turning the selected nodes and the items on them. A prefab
// moves as one block, so moving one of its nodes moves all of them and,
// through shared nodes, every prefab chained to it; roads and the other
// kinds follow their nodes through the neighbourhood update.
//
// The node work mark (0x80000000) is set and cleared within one operation:
// no node carries it between operations.
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/editor/core_editor.h"
#include "gamesup/management/editor/edit_camera.h"
#include "gamesup/management/editor/editor_data.h"
#include "gamesup/management/item/core_prefab_item.h"
#include "gamesup/management/item/model_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/physics/physics_queries.h"
#include "system/log.h"
#include "zlcore/math/quat.h"

namespace zarel {

namespace {

constexpr uint32_t work_mark = 0x80000000u;
constexpr int32_t ground_filter = 0x18;

// Callers add in 64 bits first and clamp the sum, so a node pushed past the edge of the coordinate
// range stays at the edge, where 32-bit arithmetic would overflow.
int32_t clamp_to_int32(int64_t value)
{
    if (value > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}

// Metres to 1/256 m, truncated; NaN moves nothing and the huge saturate.
int32_t truncated_cells(float metres)
{
    // 1.503 m is 384.768 cells and becomes 384; -0.01 m is -2.56 and becomes -2, since truncation
    // goes toward zero. The limits are tested before the cast because converting an out-of-range
    // double to an integer is undefined.
    const double cells = double(metres) * 256.0;
    if (std::isnan(cells))
        return 0;
    if (cells >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (cells <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return int32_t(cells);
}

core_prefab_item_u* live_prefab(kdop_item_u* item)
{
    return item && item->get_type() == KIT_prefab && unit_class_is_kind_of(item, &core_prefab_item_u::descriptor)
               ? static_cast<core_prefab_item_u*>(item)
               : nullptr;
}

bool is_live_prefab(const kdop_item_u* item) { return item && item->get_type() == KIT_prefab; }

}  // namespace

void lerp_position(const int32_t a[3], const int32_t b[3], int32_t w, int32_t out[3])
{
    // A weight of 256 takes all of b, 0 all of a. Both factors drop their low four bits, which
    // together divide by 256: with w 128, a 0 and b 1000 the sum is 8 * 62 + 8 * 0 = 496, so the
    // result is coarser than a cell.
    for (int axis = 0; axis < 3; ++axis)
        out[axis] = clamp_to_int32(int64_t(w >> 4) * (b[axis] >> 4) + int64_t((256 - w) >> 4) * (a[axis] >> 4));
}

// A walk with a stack of its own: a chain of prefabs in a map may be as long
// as the map, too deep for the call stack.
void core_editor_u::mark_move_group(node_item_u* node)
{
    std::vector<node_item_u*> pending;
    pending.push_back(node);
    while (!pending.empty()) {
        node_item_u* current = pending.back();
        pending.pop_back();
        // Nodes shared by two prefabs can be queued twice, and chains of prefabs can close into a
        // ring. The mark ends both.
        if (!current || (current->flags & work_mark))
            continue;
        current->flags |= work_mark;
        for (kdop_item_u* item : {current->forward_item.get(), current->backward_item.get()}) {
            if (!item || item->get_type() != KIT_prefab)
                continue;
            for (uint32_t i = 0; i < item->get_node_count(); ++i) {
                node_item_u* member = item->get_node(i);
                if (!member || (member->flags & work_mark))
                    continue;
                // A member that touches a prefab is queued unmarked, because the check after the
                // pop would skip a marked one and its other prefab would not be followed. Members
                // without a prefab have nothing to follow and are marked here.
                if (is_live_prefab(member->forward_item.get()) || is_live_prefab(member->backward_item.get()))
                    pending.push_back(member);
                else
                    member->flags |= work_mark;
            }
        }
    }
}

void core_editor_u::move_marked_nodes(const int32_t offset[3])
{
    core_ctrl_u* controller = map_ctrl.get();
    if (!controller)
        return;
    for (uint32_t i = 0; i < controller->nodes.count(); ++i) {
        node_item_u* node = controller->nodes.at(i);
        if (!node || !(node->flags & work_mark))
            continue;
        node->flags &= ~work_mark;
        for (int axis = 0; axis < 3; ++axis)
            node->position[axis] = clamp_to_int32(int64_t(node->position[axis]) + offset[axis]);
        // Clearing pending tells the callers' loops that this selected node has moved with a
        // group; without it, two selected nodes of one prefab would move the prefab twice.
        if (selection_item_t* record = selection_record(node))
            record->pending = false;
    }
}

float core_editor_u::move_node_vertically(node_item_u* node, float dh, uint32_t mode)
{
    if (!node)
        return 0.0f;
    // The returned height is the plain sum, while the node moves by whole cells: from 1.5 m, a dh
    // of 0.003 gives 1.503, but its 0.768 cells truncate to 0 and the node stays.
    const float height = float(node->position[1]) * (1.0f / 256.0f) + dh;
    mark_move_group(node);
    const int32_t offset[3] = {0, truncated_cells(dh), 0};
    move_marked_nodes(offset);
    update_around_node(node, mode);
    new_node_height = height;
    return height;
}

void core_editor_u::nudge_selection(int32_t steps_x, int32_t steps_z)
{
    if (selection.empty())
        return;
    const float step = top_camera ? top_camera->grid_step : 0.0f;
    // With a grid step of 0.5 m, three steps make 1.5 m, or 384 cells. Without a top camera the
    // step is 0 and nothing moves.
    const int32_t offset[3] = {truncated_cells(float(step * float(steps_x))), 0,
                               truncated_cells(float(step * float(steps_z)))};
    for (selection_item_t& record : selection)
        record.pending = true;
    // A node moved with an earlier record's group has its pending cleared.
    for (size_t i = 0; i < selection.size(); ++i) {
        if (!selection[i].pending)
            continue;
        mark_move_group(selection[i].node.get());
        move_marked_nodes(offset);
    }
    // The updates have a loop of their own so that they see all selected groups at their final
    // places.
    for (size_t i = 0; i < selection.size(); ++i)
        update_around_node(selection[i].node.get(), 1);
}

void core_editor_u::raise_selection(bool up)
{
    if (selection.empty())
        return;
    const float step = top_camera ? top_camera->grid_step : 0.0f;
    const float d = up ? step : -step;
    for (selection_item_t& record : selection)
        record.pending = true;
    for (size_t i = 0; i < selection.size(); ++i)
        if (selection[i].pending)
            move_node_vertically(selection[i].node.get(), d, 0);
}

void core_editor_u::finish_vertical_move()
{
    if (selection.empty())
        return;
    for (selection_item_t& record : selection)
        record.pending = true;
    // A move by 0 m changes no height, but marking and moving still clear pending across the
    // group, so one update with mode 1 serves a whole chain of prefabs.
    for (size_t i = 0; i < selection.size(); ++i)
        if (selection[i].pending)
            move_node_vertically(selection[i].node.get(), 0.0f, 1);
}

void core_editor_u::turn_selected_items(const vec3_t& axis, bool positive)
{
    const vec3_t v = positive ? axis : -axis;
    // x and y change places: the axis (0, 1, 0) becomes the steps (1, 0, 0), or (-1, 0, 0) when
    // positive is false.
    const vec3_t steps{v.y, v.x, v.z};
    for (size_t i = 0; i < selection.size(); ++i) {
        node_item_u* node = selection[i].node.get();
        // An item is reached through the node it lies forward of, so selecting both ends of a road
        // does not turn it twice.
        kdop_item_u* item = node ? node->forward_item.get() : nullptr;
        if (!item)
            continue;
        item->rotate(steps, active_node.get());
        update_around_node(node, 0);
    }
}

void core_editor_u::finish_turn()
{
    for (size_t i = 0; i < selection.size(); ++i)
        update_around_node(selection[i].node.get(), 1);
}

void core_editor_u::drop_selection_to_ground()
{
    core_ctrl_u* controller = map_ctrl.get();
    if (selection.empty() || !controller)
        return;
    save_undo(1);
    for (size_t i = 0; i < selection.size(); ++i) {
        node_item_u* node = selection[i].node.get();
        if (!node)
            continue;
        const vec3_t at = node->position_metres();
        // The collision must be there before the ray is cast. The ray starts 100 m above the node
        // and is 300 m long, so it finds ground down to 200 m below the node.
        controller->build_collision_around(at, {30.0f, 600.0f, 30.0f}, true);
        physics_ray_collision_t hit;
        const vec3_t above = at + vec3_t{0.0f, 100.0f, 0.0f};
        const bool hits = controller->physics_scene &&
                          physics_scene_ray_test(*controller->physics_scene, ground_filter, above, {0.0f, -1.0f, 0.0f},
                                                 300.0f, hit);
        if (!hits) {
            log_error(" Ray test failed ! ( %u )", controller->get_node_index(node));
            continue;
        }
        // A hit at 12.503 m gives 3200.768 cells, truncated to 3200, or 12.5 m. After a miss this
        // line is skipped and the node keeps its height.
        node->position[1] = truncated_cells(hit.position.y);
        update_around_node(node, 1);
    }
    controller->rebuild_kdop_trees();
}

void core_editor_u::rotate_node_quarter(const int32_t centre[3], node_item_u* node)
{
    if (!node)
        return;
    // Both coordinates are read before either is written, since the new z needs the old x. About a
    // centre at 0, the point (256, 0) goes to (0, 256) and from there to (-256, 0).
    const int64_t x = node->position[0];
    const int64_t z = node->position[2];
    // Through a float of metres, as the turn has always rounded.
    const float across = float(z - centre[2]) / 256.0f;
    node->position[0] = clamp_to_int32(centre[0] + int64_t(truncated_cells(-across)));
    node->position[2] = clamp_to_int32(centre[2] + (x - centre[0]));
    const vec3_t d = node->direction;
    node->direction = {-d.z, d.y, d.x};
}

// A node shared by two prefabs that both turn is turned once: the work mark
// records the nodes turned so far.
bool core_editor_u::rotate_selection_quarter()
{
    core_ctrl_u* controller = map_ctrl.get();
    if (selection.size() < 2 || !controller)
        return false;
    save_undo(6);
    int32_t low[3], high[3];
    for (int axis = 0; axis < 3; ++axis) {
        low[axis] = std::numeric_limits<int32_t>::max();
        high[axis] = std::numeric_limits<int32_t>::min();
    }
    for (selection_item_t& record : selection) {
        record.pending = true;
        if (const node_item_u* node = record.node.get())
            for (int axis = 0; axis < 3; ++axis) {
                low[axis] = std::min(low[axis], node->position[axis]);
                high[axis] = std::max(high[axis], node->position[axis]);
            }
    }
    int32_t centre[3];
    lerp_position(low, high, 128, centre);

    std::vector<node_item_u*> turned;
    auto turn_once = [&](node_item_u* node) {
        if (!node || (node->flags & work_mark))
            return;
        rotate_node_quarter(centre, node);
        node->flags |= work_mark;
        turned.push_back(node);
    };
    for (size_t i = 0; i < selection.size(); ++i) {
        if (!selection[i].pending)
            continue;
        node_item_u* node = selection[i].node.get();
        if (!node)
            continue;
        core_prefab_item_u* front = live_prefab(node->forward_item.get());
        core_prefab_item_u* back = live_prefab(node->backward_item.get());
        if (!front && !back) {
            // A model holds a rotation of its own, which turning the node does not change, so it
            // is turned here as well.
            if (kdop_item_u* item = node->forward_item.get();
                item && item->get_type() == KIT_model && unit_class_is_kind_of(item, &model_item_u::descriptor))
                static_cast<model_item_u*>(item)->rotation.y -= 90.0f;
            turn_once(node);
            selection[i].pending = false;
            continue;
        }
        // Both prefabs at the node turn whole. Clearing pending for all their members keeps
        // another selected node of the same prefab from turning it a second time.
        for (core_prefab_item_u* prefab : {front, back}) {
            if (!prefab)
                continue;
            // Taken in unsigned 16 bits, the value wraps at the edge of its type: 45 becomes -45,
            // and -32768 becomes 32678.
            prefab->rotation_2 = int16_t(uint16_t(uint16_t(prefab->rotation_2) - 90u));
            for (uint32_t k = 0; k < prefab->get_node_count(); ++k) {
                node_item_u* member = prefab->get_node(k);
                turn_once(member);
                if (selection_item_t* record = selection_record(member))
                    record->pending = false;
            }
        }
    }
    for (node_item_u* node : turned)
        node->flags &= ~work_mark;

    // The items' bounds follow from their turned nodes, so they are renewed after the last turn
    // and before the trees are rebuilt.
    for (size_t i = 0; i < selection.size(); ++i)
        if (node_item_u* node = selection[i].node.get())
            if (kdop_item_u* item = node->forward_item.get())
                item->update_bounds(true);
    controller->rebuild_kdop_trees();
    modified = true;
    return true;
}

void core_editor_u::turn_start_placement(float direction)
{
    core_ctrl_u* controller = map_ctrl.get();
    if (!controller)
        return;
    // With a speed of 2, a direction of -1 takes 2 degrees off the x angle. Without editor data a
    // direction of 1 adds 1 degree.
    const float speed = editor_data ? editor_data->startpos_rotate_speed : 1.0f;
    vec3_t angles = quat_to_euler_degrees(controller->start_placement.orientation);
    angles.x += speed * direction;
    controller->start_placement.orientation = quat_from_euler_degrees(angles);
}

}  // namespace zarel
