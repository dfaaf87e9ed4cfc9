// Pointer editing: the three entry points the HUD's view area calls, the
// click and drag actions of each editing mode, the mode and kind setters
// and two small helpers.
#include <cmath>
#include <cstdio>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/editor/core_editor.h"
#include "gamesup/management/editor/edit_camera.h"
#include "gamesup/management/editor/dialog/sign_dialog.h"
#include "gamesup/management/editor/editor_hud_hdl.h"
#include "gamesup/management/fixed_point.h"
#include "gamesup/management/item/core_prefab_item.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/management/item/sign_item.h"
#include "gamesup/segment/segment.h"
#include "input/input_events.h"
#include "input/input_triggers.h"
#include "system/log.h"
#include "ui/ui_view.h"
#include "zlcore/math/math_kernels.h"

namespace zarel {

namespace {

// Each modifier mask covers two bits and is tested with a plain AND, so either bit counts as held:
// modifiers of 0x10 and of 0x20 both pass for mod_ctrl.
constexpr uint32_t mod_shift = 0x03;
constexpr uint32_t mod_alt = 0x0C;
constexpr uint32_t mod_ctrl = 0x30;
// The buttons' bits as the input system numbers them (middle before
// right), so that the middle button pans and the right one splits.
constexpr uint32_t button_left = 1u << pointer_button_left;
constexpr uint32_t button_right = 1u << pointer_button_right;
constexpr uint32_t button_middle = 1u << pointer_button_middle;
// Tested on a node's flags; delete_click refuses a node without it.
constexpr uint32_t node_item_start = 0x1;
// Tested on an item's item_flags; properties_click still selects the node of such an item but
// opens no properties for it.
constexpr uint32_t spawned_flag = 0x80000000u;
// Tested on a road's item_flags; add_sign_click puts no sign on a road that has it.
constexpr uint32_t terrain_only_flag = 0x10000u;

// The kind of a node's forward item, 0 without one.
uint32_t forward_kind(const node_item_u* node)
{
    // Zero stands for both "no node" and "no item", so callers can pass a null node and set_mode
    // can read a result above zero as "the node is in use".
    const kdop_item_u* item = node ? node->forward_item.get() : nullptr;
    return item ? uint32_t(item->get_type()) : 0;
}
uint32_t backward_kind(const node_item_u* node)
{
    const kdop_item_u* item = node ? node->backward_item.get() : nullptr;
    return item ? uint32_t(item->get_type()) : 0;
}
// The kinds that are built click by click as a chain. new_item_click takes over the height of an
// open chain end only if the item there is one of these.
bool chain_kind(uint32_t kind) { return kind == KIT_road || kind == KIT_buildings; }

int32_t truncate_cells(double metres)
{
    const double cells = metres * 256.0;
    // NaN has to be caught first: it fails both range tests below and would reach the cast, which
    // is undefined for it. The range tests clamp for the same reason, as a double outside int32_t
    // can't be cast either.
    if (std::isnan(cells))
        return 0;
    if (cells >= 2147483647.0)
        return INT32_MAX;
    if (cells <= -2147483648.0)
        return INT32_MIN;
    return int32_t(cells);
}

// The class is checked before the static_cast, so a null camera or one of another class gives
// null; callers test the result rather than the camera.
edit_camera_u* as_edit_camera(core_camera_u* camera)
{
    return camera && unit_class_is_kind_of(camera, &edit_camera_u::descriptor) ? static_cast<edit_camera_u*>(camera)
                                                                               : nullptr;
}

bool vertical_move_held()
{
    const input_impulse_t* alt = input_find_impulse("edit_alt");
    return alt && alt->value > 0.0f;
}

}  // namespace

bool core_editor_u::in_top_camera() const
{
    const core_ctrl_u* controller = map_ctrl.get();
    return controller && top_camera && controller->get_active_camera() == top_camera.get();
}

// Gives null when there is no HUD window, it has no handler or the handler is of another class, so
// each caller tests the result and goes on without the HUD.
editor_hud_hdl_u* core_editor_u::hud_handler() const
{
    ui::window_u* window = hud_window.get();
    ui::handler_u* handler = window ? window->window_handler.get() : nullptr;
    return handler && unit_is_kind_of(handler, &editor_hud_hdl_u::descriptor) ? static_cast<editor_hud_hdl_u*>(handler)
                                                                               : nullptr;
}

// Works in a fixed order: find what is hovered, move the cursor, then pan or run the current
// mode's drag step, which reads that cursor. on_button_down gets no coordinates of its own and
// relies on the hover, cursor and pointer values left here.
void core_editor_u::on_pointer_move(float x, float y)
{
    core_ctrl_u* controller = map_ctrl.get();
    if (!controller)
        return;
    edit_camera_u* camera = as_edit_camera(controller->get_active_camera());
    if (in_top_camera()) {
        // During a sign drag the hovered node is not picked again. A sign can only be hovered
        // while no node is, so hover_node stays empty and the cursor follows the pointer instead
        // of jumping onto nodes that it passes.
        if (!active_sign)
            hover_node.assign(pick_node(x, y, active_node.get()));
        // Nodes win over signs: a sign is looked for only where no node was hit, and a hit node
        // clears the hovered sign, so a click has one target at most.
        if (!hover_node) {
            link_ptr_t<kdop_item_u> owner;
            hover_sign.assign(pick_sign(x, y, active_sign.get(), owner));
            hover_sign_owner.assign(hover_sign ? owner.get() : nullptr);
        } else {
            hover_sign.reset();
            hover_sign_owner.reset();
        }
    }
    // Starts from the present cursor, so that without an edit camera the cursor keeps its place
    // instead of taking unset values.
    int32_t point[3] = {cursor_position[0], cursor_position[1], cursor_position[2]};
    if (camera)
        camera->screen_to_world(x, y, fixed_to_metres(cursor_position[1]), point);
    // The HUD gets the point before the cursor is pulled onto a hovered node, so it shows the
    // pointer's own place and not the node's.
    if (editor_hud_hdl_u* hud = hud_handler())
        hud->show_position(point, mode == EM_height);
    for (int i = 0; i < 3; ++i)
        cursor_position[i] = point[i];
    // Takes the node's exact cells, so that clicks, measured lengths and drag starts refer to the
    // node itself and not to a point near it.
    if (const node_item_u* node = hover_node.get())
        for (int i = 0; i < 3; ++i)
            cursor_position[i] = node->position[i];

    if (panning) {
        // Both pointer positions are projected at height 0 through the camera as it stands now, so
        // the camera's own shift since the press cancels out in the difference. The camera goes
        // the opposite way to the pointer: with a camera start of 5000, a start of 1000 and a now
        // of 1256, it lands on 4744, one metre back. Its height stays as it was at the press.
        if (camera && top_camera) {
            int32_t start[3], now[3];
            camera->screen_to_world(pan_start_pointer[0], pan_start_pointer[1], 0.0f, start);
            camera->screen_to_world(x, y, 0.0f, now);
            const int32_t cells[3] = {pan_start_camera[0] + start[0] - now[0], pan_start_camera[1],
                                      pan_start_camera[2] + start[2] - now[2]};
            top_camera->set_position(fixed_to_metres(cells));
        }
        pointer_position[0] = x;
        pointer_position[1] = y;
        // Leaving here keeps the mode actions, the status update and the rectangle selection from
        // running during a pan.
        return;
    }

    switch (mode) {
    case EM_new_item:
        // Shows the length only once a chain has its start. With the start at the origin and the
        // cursor at cells (768, 0, 1024), that is 3 m and 4 m, the distance is 5.00 m; a
        // length_scale of 2 would add 10.00 m in brackets.
        if (creation_kind <= KIT_road && chain_state == 1 && chain_node) {
            if (editor_hud_hdl_u* hud = hud_handler()) {
                const vec3_t d = fixed_to_metres(cursor_position) - chain_node->position_metres();
                const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
                char text[64];
                std::snprintf(text, sizeof text, "Len:%.2fm (%.2fm)", double(length), double(length * length_scale));
                hud->show_status(text);
            }
        }
        break;
    case EM_move_item:
        // The active node and sign are set by a left press and cleared on release, so moving the
        // pointer without a press drags nothing.
        if (active_node)
            drag_selection(vertical_move_held());
        if (active_sign)
            drag_sign();
        break;
    case EM_brush:
        find_stamp_cell();
        break;
    case EM_height:
        if (active_node)
            height_step(y);
        break;
    case EM_rotate_x:
    case EM_rotate_y:
    case EM_rotate_z: {
        // A full unit of pointer y stands for 360, rounded to a whole number: a move of 0.25 gives
        // 90. Only the change since the last event counts, which is why drag_pointer_y follows the
        // pointer after each step.
        const float a = std::nearbyint((y - drag_pointer_y) * 360.0f);
        vec3_t angles{0.0f, 0.0f, 0.0f};
        if (mode == EM_rotate_x)
            angles.y = a;
        else if (mode == EM_rotate_y)
            angles.x = a;
        else
            angles.z = a;
        turn_step(angles);
        drag_pointer_y = y;
        break;
    }
    default:
        break;
    }
    // Stored last, after the mode's step; the next button press uses it as the place of the click.
    pointer_position[0] = x;
    pointer_position[1] = y;
    update_status();
    if (rect_active)
        select_in_rectangle();
}

// Applies the cursor's change since the last step, not since the press, to the selected nodes.
// Advancing drag_start at the end is what keeps the same distance from being added again on the
// next event.
void core_editor_u::drag_selection(bool vertical)
{
    int32_t d[3] = {cursor_position[0] - drag_start[0], cursor_position[1] - drag_start[1],
                    cursor_position[2] - drag_start[2]};
    // Without the vertical key the height change is dropped. A move that differs in height alone
    // then counts as no move, and neither saves an undo step nor marks the map as modified.
    if (!vertical)
        d[1] = 0;
    if (d[0] == 0 && d[1] == 0 && d[2] == 0)
        return;
    // Saved just before the first real change, then switched off until on_button_up arms it again,
    // so a whole drag makes one undo step and a click without movement makes none here.
    if (undo_pending) {
        save_undo(1);
        undo_pending = false;
    }
    // All records are flagged before the first group moves, and the flag is read again for each
    // record in the loop. A record whose flag was cleared in the meantime is skipped, so it isn't
    // moved a second time by the same step.
    for (selection_item_t& record : selection)
        record.pending = true;
    for (size_t i = 0; i < selection.size(); ++i) {
        if (!selection[i].pending)
            continue;
        node_item_u* node = selection[i].node.get();
        mark_move_group(node);
        move_marked_nodes(d);
        update_around_node(node, 0);
    }
    status_shows_item = false;
    for (int i = 0; i < 3; ++i)
        drag_start[i] = cursor_position[i];
    modified = true;
}

// The difference only tells whether the cursor moved; the sign is placed from the cursor's
// absolute position, on the curve between the road's two nodes. Only signs owned by a road follow
// the pointer this way.
void core_editor_u::drag_sign()
{
    const int32_t d[3] = {cursor_position[0] - drag_start[0], cursor_position[1] - drag_start[1],
                          cursor_position[2] - drag_start[2]};
    if (d[0] == 0 && d[1] == 0 && d[2] == 0)
        return;
    sign_item_u* sign = active_sign.get();
    kdop_item_u* owner = active_sign_owner.get();
    if (sign && owner && owner->get_type() == KIT_road) {
        core_road_item_u* road = static_cast<core_road_item_u*>(owner);
        node_item_u* a = road->get_node(0);
        node_item_u* b = road->get_node(1);
        if (a && b) {
            sign->snap_to_curve(sign_curve_t::between_nodes(*a, *b, road->length), fixed_to_metres(cursor_position));
            // The sign's new place can change what the road covers, so its bounds are worked out
            // again after the snap.
            road->update_bounds(true);
        }
    }
    for (int i = 0; i < 3; ++i)
        drag_start[i] = cursor_position[i];
    modified = true;
}

// Turns pointer travel into height at ten to one: a y change of 0.1 passes 1.0 to each move. Like
// the other drags it works on the change since the last event and saves undo once per drag.
void core_editor_u::height_step(float y)
{
    if (undo_pending) {
        save_undo(1);
        undo_pending = false;
    }
    for (selection_item_t& record : selection)
        record.pending = true;
    // Starts with the cursor's height, so that the cursor keeps it if no record gets moved;
    // otherwise the height returned by the last move becomes the cursor's.
    float height = fixed_to_metres(cursor_position[1]);
    for (size_t i = 0; i < selection.size(); ++i)
        if (selection[i].pending)
            height = move_node_vertically(selection[i].node.get(), (y - drag_pointer_y) * 10.0f, 0);
    cursor_position[1] = truncate_cells(height);
    drag_pointer_y = y;
}

// Turns the active node's forward item about that node, and the active sign if there is one.
// Unlike the move and height drags it doesn't go through the selection.
void core_editor_u::turn_step(const vec3_t& angles)
{
    node_item_u* node = active_node.get();
    if (kdop_item_u* item = node ? node->forward_item.get() : nullptr) {
        if (undo_pending) {
            save_undo(5);
            undo_pending = false;
        }
        item->rotate(angles, node);
        update_around_node(node, 0);
    }
    // The sign takes the first two angles exchanged: a turn of (0, 90, 0) reaches it as (90, 0,
    // 0).
    if (sign_item_u* sign = active_sign.get())
        sign->rotate({angles.y, angles.x, angles.z});
}

// Handles the press in order of priority: the middle button, the right button, a waiting paste,
// then the left button's action for the mode. What is left may start a selection rectangle.
// Outside the top camera a press does nothing.
void core_editor_u::on_button_down(uint32_t button, uint32_t modifiers)
{
    if (!in_top_camera())
        return;
    if (button == button_middle) {
        // In import mode the middle button imports at the origin instead of panning, while the
        // left button imports at the cursor.
        if (mode == EM_import) {
            const int32_t none[3] = {0, 0, 0};
            import_map(none);
            return;
        }
        // Pointer and camera are stored as a pair; on_pointer_move computes each pan position from
        // these two and never changes them, so errors don't add up over a long pan.
        pan_start_pointer[0] = pointer_position[0];
        pan_start_pointer[1] = pointer_position[1];
        top_camera->position_cells(pan_start_camera);
        panning = true;
        return;
    }
    if (button == button_right) {
        node_item_u* node = hover_node.get();
        if (kdop_item_u* item = node ? node->forward_item.get() : nullptr) {
            if (item->get_type() == KIT_road)
                split_road_item(item);
            else if (item->get_type() == KIT_buildings)
                split_buildings_item(item);
        }
        return;
    }
    // A waiting paste takes the click before any mode sees it, so the same press can't also
    // create, move or delete something.
    if (paste_pending) {
        paste();
        return;
    }
    if (button == button_left) {
        // Assigned even when nothing is hovered, so a press on empty ground clears the node from
        // an earlier press.
        active_node.assign(hover_node.get());
        if (hover_sign)
            active_sign.assign(hover_sign.get());
        active_sign_owner.assign(hover_sign_owner.get());
        switch (mode) {
        case EM_new_item:
            new_item_click(modifiers);
            break;
        case EM_move_item:
            move_item_click(modifiers);
            break;
        case EM_delete:
            delete_click();
            break;
        case EM_item_properties:
            properties_click(modifiers, false);
            break;
        case EM_node_properties:
            properties_click(modifiers, true);
            break;
        case EM_place_start:
            // The start follows the press at once and is set again on release, so after pressing,
            // moving and letting go it is the release point that counts.
            if (core_ctrl_u* controller = map_ctrl.get())
                controller->start_placement.position = fixed_to_metres(cursor_position);
            modified = true;
            break;
        case EM_import:
            import_map(cursor_position);
            modified = true;
            break;
        case EM_brush:
            // Shift edits the cell's stamp, Ctrl takes it away.
            if (modifiers & mod_shift)
                edit_stamp();
            else
                place_stamp((modifiers & mod_ctrl) != 0);
            modified = true;
            break;
        case EM_height:
            if (node_item_u* node = hover_node.get()) {
                active_node.assign(node);
                // Ctrl adds the node to the selection, and height_step then moves all selected
                // nodes; without it this node alone is moved.
                if (!(modifiers & mod_ctrl))
                    clear_selection();
                select_node(node);
                drag_pointer_y = pointer_position[1];
            }
            break;
        case EM_rotate_x:
        case EM_rotate_y:
        case EM_rotate_z:
            // Turning acts on one node, so Ctrl doesn't extend the selection here as it does for
            // height.
            clear_selection();
            select_node(active_node.get());
            drag_pointer_y = pointer_position[1];
            break;
        case EM_sign_add:
            add_sign_click();
            modified = true;
            break;
        default:
            break;
        }
    }
    // In these modes a click builds, deletes, imports or paints, so it never opens a selection
    // rectangle.
    if (mode == EM_new_item || mode == EM_delete || mode == EM_import || mode == EM_brush) {
        rect_active = false;
        return;
    }
    // A press on a node or sign belongs to that target; only a press on empty ground goes on to
    // the rectangle.
    if (hover_node || hover_sign)
        return;
    // Alt and Ctrl keep the present selection, since the rectangle then takes away from it or adds
    // to it. A plain press starts afresh.
    if (!(modifiers & (mod_alt | mod_ctrl)))
        clear_selection();
    rect_deselect = (modifiers & mod_alt) ? 1 : 0;
    rect_start[0] = cursor_position[0];
    rect_start[1] = truncate_cells(height_at(fixed_to_metres(cursor_position[0]), fixed_to_metres(cursor_position[2])));
    rect_start[2] = cursor_position[2];
    rect_active = true;
}

// Unlike the press, the release isn't tied to the top camera, so a pan or drag begun there still
// ends after the camera has changed.
void core_editor_u::on_button_up(uint32_t button)
{
    if (button == button_middle) {
        panning = false;
        return;
    }
    // Arms the undo step for the next drag; the drag steps save only while this is set.
    undo_pending = true;
    const bool drag_mode = (mode == EM_move_item && button == button_left && active_node) ||
                           mode == EM_height || mode == EM_rotate_x || mode == EM_rotate_y || mode == EM_rotate_z;
    // The tree rebuild is left to the end of the drag rather than done at each pointer move, and
    // comes after the snap so that it sees the node's last position.
    if (drag_mode) {
        if (node_item_u* node = active_node.get())
            snap_node(node);
        if (core_ctrl_u* controller = map_ctrl.get())
            controller->rebuild_kdop_trees();
        modified = true;
    } else if (mode == EM_place_start && button == button_left) {
        clear_selection();
        if (core_ctrl_u* controller = map_ctrl.get())
            controller->start_placement.position = fixed_to_metres(cursor_position);
        modified = true;
    }
    // Clearing these is what stops on_pointer_move from dragging on after the button is up.
    active_node.reset();
    active_sign.reset();
    active_sign_owner.reset();
    rect_active = false;
}

// Roads and buildings form a chain: with chain_state 0 a click sets the start node, with 1 it
// builds an item from there to the clicked node, which then becomes the next start. Three clicks
// in a row thus make two items. A prefab and the remaining kinds need a single click.
void core_editor_u::new_item_click(uint32_t)
{
    if (creation_kind == KIT_buildings || creation_kind == KIT_road) {
        if (chain_state == 0) {
            chain_node.assign(node_at_cursor());
            node_item_u* node = chain_node.get();
            if (!node || !can_begin_at_node(node)) {
                chain_node.reset();
            } else {
                chain_state = 1;
                // When the chain begins at the open back end of a road or buildings item, new
                // nodes take over that node's height, so the new piece continues level with the
                // old one.
                if (!node->backward_item && chain_kind(forward_kind(node))) {
                    new_node_height = fixed_to_metres(node->position[1]);
                    cursor_position[1] = node->position[1];
                }
            }
        } else {
            node_item_u* n = node_at_cursor();
            bool made = false;
            if (n && can_end_at_node(n)) {
                // The mirror case of the start: the clicked node ends an existing chain and has
                // nothing ahead, so its height is taken over before the item is built.
                if (!n->forward_item && chain_kind(backward_kind(n))) {
                    new_node_height = fixed_to_metres(n->position[1]);
                    cursor_position[1] = n->position[1];
                }
                // create_item reports failure with a negative number; zero counts as success.
                made = create_item(chain_node.get(), n, creation_kind) >= 0;
            }
            if (!made) {
                // The chain is cleared before the loose node is dropped, because drop_loose_node
                // spares the node that chain_node holds. In the other order a second click on a
                // bare start node would leave it standing.
                chain_node.reset();
                chain_state = 0;
                // A node made for the refused end holds nothing.
                drop_loose_node(n);
            } else {
                // The end serves as the next start, so building goes on without another click
                // there, unless nothing may begin at this node; then the chain ends.
                chain_node.assign(n);
                if (!can_begin_at_node(n)) {
                    chain_state = 0;
                    chain_node.reset();
                }
            }
        }
    } else if (creation_kind == KIT_prefab) {
        chain_node.assign(node_at_cursor());
        if (node_item_u* node = chain_node.get()) {
            if (!can_begin_at_node(node) || create_item(node, nullptr, creation_kind) < 0)
                drop_loose_node(node);
        }
        chain_node.reset();
        chain_state = 0;
    } else if (core_ctrl_u* controller = map_ctrl.get()) {
        // A fresh node even where one stands already: one-node items never
        // share their node.
        node_item_u* node = controller->append_node(cursor_position);
        if (node && create_item(node, nullptr, creation_kind) < 0)
            drop_loose_node(node);
        chain_state = 0;
    }
    modified = true;
}

// Removes a node only if no item uses it on either side and it isn't the start of the chain in
// progress. A null node is accepted, so callers may pass the result of a failed lookup.
void core_editor_u::drop_loose_node(node_item_u* node)
{
    core_ctrl_u* controller = map_ctrl.get();
    if (!controller || !node || node->forward_item || node->backward_item || node == chain_node.get())
        return;
    controller->remove_node(node);
}

void core_editor_u::move_item_click(uint32_t modifiers)
{
    node_item_u* node = active_node.get();
    if (!node)
        return;
    // The stored pointer goes onto the node, so that the drag starts there.
    if (const edit_camera_u* camera = map_ctrl ? as_edit_camera(map_ctrl->get_active_camera()) : nullptr) {
        const vec3_t p = node->position_metres();
        const float in[4] = {p.x, p.y, p.z, 1.0f};
        float clip[4];
        math_kernels.mat4_transform_vec4(clip, in, &camera->view_projection(), 1, sizeof(clip), sizeof(in));
        // Only a node in front of the camera has a usable projection. A clip position with x 2, y
        // -1 and w 4 gives the pointer (0.5, -0.25); with w at zero or below, the pointer stays as
        // it was.
        if (clip[3] > 0.0f) {
            pointer_position[0] = clip[0] / clip[3];
            pointer_position[1] = clip[1] / clip[3];
        }
    }
    // The base for drag_selection's first difference. The cursor was pulled onto the hovered node
    // by the last pointer move, so the drag is measured from the node.
    for (int i = 0; i < 3; ++i)
        drag_start[i] = cursor_position[i];
    // Ctrl is tested first and wins over Shift: it adds to the selection, while Shift cuts the
    // node loose from its neighbours and then drags it alone.
    if (modifiers & mod_ctrl) {
        select_node(node);
    } else if (modifiers & mod_shift) {
        disconnect_node(node);
        clear_selection();
        select_node(node);
    } else {
        clear_selection();
        select_node(node);
        drag_pointer_y = pointer_position[1];
    }
}

// Deletes only from an item's start node, so a click on a node where items merely end does
// nothing. The selection is reduced to this node first, because delete_selection works on all that
// is selected.
void core_editor_u::delete_click()
{
    node_item_u* node = active_node.get();
    if (!node || !node->forward_item || !(node->flags & node_item_start))
        return;
    clear_selection();
    select_node(node);
    delete_selection();
}

void core_editor_u::properties_click(uint32_t modifiers, bool node_properties)
{
    // A clicked sign comes before the node in both properties modes. The dialog is given the owner
    // and the sign's index, so the index is looked up in the list of the road or prefab; it stays
    // -1 for other owners or an unlisted sign, and no dialog opens.
    if (sign_item_u* sign = active_sign.get()) {
        kdop_item_u* owner = active_sign_owner.get();
        const owner_array_t<sign_item_u>* signs = nullptr;
        if (owner && owner->get_type() == KIT_road)
            signs = &static_cast<core_road_item_u*>(owner)->signs;
        else if (owner && owner->get_type() == KIT_prefab)
            signs = &static_cast<core_prefab_item_u*>(owner)->signs;
        int32_t index = -1;
        for (uint32_t i = 0; signs && i < signs->count(); ++i)
            if (signs->at(i) == sign)
                index = int32_t(i);
        // Let go before the dialog opens, so that pointer moves don't go on treating the sign as
        // being dragged.
        active_sign.reset();
        active_sign_owner.reset();
        if (owner && index >= 0)
            open_sign_dialog(*this, *owner, index);
        modified = true;
        return;
    }
    node_item_u* node = active_node.get();
    if (!node)
        return;
    drag_pointer_y = pointer_position[1];
    core_ctrl_u* controller = map_ctrl.get();
    if (node_properties) {
        if (node->edit_properties(0) > 0) {
            update_around_node(node, 1);
            if (controller)
                controller->rebuild_kdop_trees();
            modified = true;
        }
        return;
    }
    // Ctrl toggles the node. A plain click on a node that is already selected leaves the whole
    // selection in place; on another node it replaces it.
    if (modifiers & mod_ctrl) {
        if (is_selected(node))
            deselect_node(node);
        else
            select_node(node);
    } else if (!is_selected(node)) {
        clear_selection();
        select_node(node);
    }
    kdop_item_u* item = node->forward_item.get();
    if (!item || (item->item_flags & spawned_flag))
        return;
    // A result of 2 also makes the item the model for new ones of its kind. As 2 is above zero,
    // the update and the rebuild below run in that case too.
    const int32_t result = item->edit_properties(false);
    if (result == 2)
        set_as_defaults(item);
    if (result > 0) {
        update_around_node(node, 1);
        if (controller)
            controller->rebuild_kdop_trees();
        modified = true;
        clear_selection();
    }
}

void core_editor_u::set_as_defaults(kdop_item_u* item)
{
    if (!item)
        return;
    kdop_item_u* defaults = get_default_item(uint32_t(item->get_type()));
    // An item that is itself the default must not be copied onto itself.
    if (!defaults || defaults == item)
        return;
    defaults->copy_properties(item);
    // Stamps belong to the one road they were painted on, so the default road is left without
    // them.
    if (defaults->get_type() == KIT_road)
        static_cast<core_road_item_u*>(defaults)->stamps.clear();
}

void core_editor_u::add_sign_click()
{
    node_item_u* node = active_node.get();
    kdop_item_u* item = node ? node->forward_item.get() : nullptr;
    core_ctrl_u* controller = map_ctrl.get();
    if (!item || !default_sign || !controller)
        return;
    const uint32_t kind = uint32_t(item->get_type());
    if (kind != KIT_road && kind != KIT_prefab)
        return;
    if (kind == KIT_road && (item->item_flags & terrain_only_flag))
        return;
    owner_ptr_ret_t<sign_item_u> copy = controller->create_sign_item();
    sign_item_u* sign = copy.get();
    if (!sign)
        return;
    // The new sign starts as a copy of the default sign, and the placement for its owner is set
    // afterwards, so that the copy can't overwrite it.
    sign->assign(*default_sign.get());
    owner_array_t<sign_item_u>* signs = nullptr;
    if (kind == KIT_road) {
        sign->position_coefficient = 0.5f;
        signs = &static_cast<core_road_item_u*>(item)->signs;
    } else {
        auto* prefab = static_cast<core_prefab_item_u*>(item);
        // Five metres back from the node, against the prefab's direction
        // there.
        core_prefab_item_u::set_sign_relative_position(*sign, prefab->get_node_direction(node) * -5.0f);
        signs = &prefab->signs;
    }
    // The list grows first and the sign is handed over only if that worked: with two signs
    // present, n is 2, the count becomes 3 and the new one goes into slot 2.
    const uint32_t n = signs->count();
    if (signs->set_count(n + 1))
        (*signs)[n].adopt(copy);
    item->update_bounds(true);
}

// Switches the mode and ends whatever the old one had begun. The open dialog is closed before the
// new mode opens its own; the other way round the new dialog would be shut at once.
void core_editor_u::set_mode(uint32_t m)
{
    mode = m;
    if (editor_hud_hdl_u* hud = hud_handler())
        hud->select_row_by_value(editor_hud_hdl_u::view_mode_list, m);
    if (m != EM_item_properties)
        close_dialog();
    if (m == EM_new_item) {
        clear_selection();
        edit_default_item();
    } else if (m == EM_move_item) {
        clear_selection();
    } else if (m == EM_sign_add) {
        open_sign_default_dialog(*this);
    } else if (m == EM_brush) {
        choose_stamp();
    }
    if (node_item_u* node = chain_node.get()) {
        // The start of an unfinished chain may be a node made just for it. If no item uses it, it
        // is removed from the map; a node that was there for an item stays.
        const bool held = forward_kind(node) > 0 || backward_kind(node) > 0;
        if (!held)
            if (core_ctrl_u* controller = map_ctrl.get())
                controller->remove_node(node);
    }
    chain_node.reset();
    chain_state = 0;
    brush_active = false;
}

void core_editor_u::set_creation_kind(uint32_t k)
{
    // With the state back at 0 the next click picks a new start, so an item of the new kind never
    // begins at the start chosen for the old one.
    chain_state = 0;
    // Choosing the same kind again leaves the open dialog alone; only a real change in creation
    // mode swaps it for the new kind's defaults.
    if (k != creation_kind) {
        creation_kind = k;
        if (mode == EM_new_item) {
            close_dialog();
            edit_default_item();
        }
    }
    if (editor_hud_hdl_u* hud = hud_handler())
        hud->select_row_by_value(editor_hud_hdl_u::view_kind_list, creation_kind);
}

void core_editor_u::set_nudge_step(float metres)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative steps;
    // the finite test then stops infinity. The division below needs this.
    if (!in_top_camera() || !(metres > 0.0f) || !std::isfinite(metres))
        return;
    top_camera->grid_step = metres;
    top_camera->grid_step_inverse = 1.0f / metres;
    // The rows of the grid list are keyed in centimetres: a step of 0.25 selects the row with
    // value 25 and stores an inverse of 4.
    if (editor_hud_hdl_u* hud = hud_handler())
        hud->select_row_by_value(editor_hud_hdl_u::view_grid_list, uint32_t(std::lround(metres * 100.0f)));
}

float core_editor_u::nudge_step() const { return top_camera ? top_camera->grid_step : 0.0f; }

void core_editor_u::step_default_definition(uint32_t direction)
{
    if (mode != EM_new_item || creation_kind < 1 || creation_kind > 20)
        return;
    if (kdop_item_u* item = get_default_item(creation_kind)) {
        // A direction of 1 steps one way and any other value the other. An open dialog is
        // refreshed, since it would go on showing the old definition.
        item->step_definition(direction == 1);
        if (editor_dialog_t* open = dialog())
            open->refresh();
    }
}

// Returns the height of the node nearest in plan, with no blending between nodes, or 0 if there is
// none. From (0, 0), a node at (3, 4) with height 10 beats one at (6, 0) with height 20, as 25 is
// less than 36. It walks the nodes of every segment's item, so the cost grows with the map.
float core_editor_u::height_at(float x, float z) const
{
    const core_ctrl_u* controller = map_ctrl.get();
    if (!controller)
        return 0.0f;
    // A limit on the squared distance: nodes more than about 3,162 km away are not considered.
    double best = 1.0e13;
    float height = 0.0f;
    for (const segment_t* segment = controller->segment_pool.first(); segment;
         segment = segment_pool_list_t::next_of(const_cast<segment_t*>(segment))) {
        const kdop_item_u* item = segment->owner.get();
        if (!item)
            continue;
        for (uint32_t i = 0; i < item->get_node_count(); ++i) {
            const node_item_u* node = item->get_node(i);
            if (!node)
                continue;
            const vec3_t p = node->position_metres();
            const double dx = double(x) - p.x;
            const double dz = double(z) - p.z;
            const double d = dx * dx + dz * dz;
            // A node shared by two items is met twice, which does no harm; among equal distances
            // the first one found stays.
            if (d < best) {
                best = d;
                height = p.y;
            }
        }
    }
    return height;
}

// More than a lookup: the map can gain a node here that no item holds yet, which is the case
// drop_loose_node and set_mode check for.
node_item_u* core_editor_u::node_at_cursor()
{
    core_ctrl_u* controller = map_ctrl.get();
    return controller ? controller->find_or_create_node(fixed_to_metres(cursor_position)) : nullptr;
}

}  // namespace zarel
