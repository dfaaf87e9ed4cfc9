/*
 * Holds the map editor's state and runs its camera switches, its property dialogs and its list of
 * changed items. One modeless dialog is kept at a time: opening another destroys the previous one
 * first. Item dialogs are chosen by looking up the item's type in dialog_openers, and item_link_t
 * forwards requests to that lookup through its editor. Camera switches need a map controller and
 * carry the position from one camera to the other. Teardown closes the dialog first and leaves the
 * base class until last.
 */
#include "gamesup/management/editor/core_editor.h"

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/editor/dialog/hinge_node_dialogs.h"
#include "gamesup/management/editor/edit_camera.h"
#include "gamesup/management/editor/editor_data.h"
#include "gamesup/management/editor/editor_hud_hdl.h"
#include "input/input_bindings.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/management/item/node_item.h"
#include "platform/private_folder.h"
#include "system/log.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(core_editor_u, "core_editor")

namespace {

// The position in the table is the mode's number, so the order must follow the mode enumeration:
// mode 3 gives "Delete". A name left out would shift the later ones and leave a null at the end
// without a compile error.
const char* const mode_names[editor_mode_count] = {
    "None",   "New Item", "Move Item", "Delete",   "Item Properties", "Node Properties", "Place Start",
    "Import", "Brush",    "Height",    "Rotate X", "Rotate Y",        "Rotate Z",        "Sign Add",
};

}  // namespace

// The mode is unsigned, so a negative value converted to it also lands past the count and gives
// null.
const char* editor_mode_name(uint32_t mode) { return mode < editor_mode_count ? mode_names[mode] : nullptr; }

core_editor_u::core_editor_u()
{
    fill_item_dialog_openers(*this);
    for (vec3_t& corner : marker_corners)
        corner = {0.0f, 0.0f, 0.0f};
}

void core_editor_u::destroy_attributes()
{
    // The dialog was handed a pointer to this editor, so it goes while the fields it can reach are
    // still in place.
    close_dialog();
    save_settings();
    release_editor_dialog_backend();
    chain_node.reset();
    active_node.reset();
    hover_node.reset();
    hover_sign.reset();
    hover_sign_owner.reset();
    active_sign.reset();
    active_sign_owner.reset();
    map_ctrl.reset();
    selection.clear();
    selection_index_.clear();
    default_buildings.reset();
    default_model.reset();
    default_prefab.reset();
    default_road.reset();
    default_sign.reset();
    default_map_overlay.reset();
    default_sound.reset();
    default_node.reset();
    pending_items.clear();
    copied_items.clear();
    copied_sources.clear();
    copied_source_index.clear();
    copied_item_owners.set_count(0);
    copied_node_owners.set_count(0);
    // The snapshots are this editor's alone: they go with it.
    remove_private_folder(undo_folder);
    // Cleared only after the removal, which needs the path.
    undo_folder.clear();
    copied_nodes.clear();
    top_camera.reset();
    free_camera.reset();
    hud_window.reset();
    pins_window.reset();
    help_window.reset();
    release_render_objects();
    editor_data.reset();
    current_road.reset();
    changed_items.clear();
    // The table and the base class follow once this class's own fields have been released.
    destroy_unit_table(&descriptor, this);
    unit_t::destroy_attributes();
}

unit_base_t* core_editor_u::clone() const { return clone_unit_of_class(&descriptor, this); }

// The free camera goes over the top camera's ground point and back, so that
// a switch keeps the place in view.
namespace {

// Before the built-in sets are parsed (or after they are freed) there is
// nothing to apply, and the table stays as it is.
void restore_camera_bindings(input_binding_set_t set)
{
    if (const def_document_t* bindings = input_binding_set(set))
        input_restore_bindings(bindings, nullptr);
}

}  // namespace

// Without a controller nothing happens, and a kind whose camera does not exist leaves the active
// camera, fog, pointer and bindings as they were. The HUD is optional: when it or the view is
// missing, only the visibility steps are skipped.
void core_editor_u::switch_camera(uint32_t kind)
{
    core_ctrl_u* controller = map_ctrl.get();
    if (!controller)
        return;
    ui::window_u* hud = hud_handler() ? hud_window.get() : nullptr;
    ui::view_u* top_only = hud ? hud->find_view_by_id(uint32_t(editor_hud_hdl_u::view_top_only), false) : nullptr;
    if (kind == ECK_top && top_camera) {
        top_camera->editor_link.assign(this);
        controller->set_fog_enabled(0);
        controller->set_active_camera(top_camera.get());
        ui::select_pointer(0);
        restore_camera_bindings(INPUT_BINDINGS_EDITOR_TOP);
        // The top camera is given the free camera's whole position; with no free camera it stays
        // where it is and only refreshes its view.
        if (free_camera)
            top_camera->set_position(free_camera->world_position);
        else
            top_camera->update_view();
        if (top_only)
            top_only->set_visible(true);
    } else if (kind == ECK_free && free_camera) {
        free_camera->editor_link.assign(this);
        controller->set_fog_enabled(1);
        controller->set_active_camera(free_camera.get());
        // Height stays the free camera's own and only x and z come from the top camera: free at
        // (100, 30, 50) with top at (400, 200, 700) goes to (400, 30, 700).
        vec3_t at = free_camera->world_position;
        if (top_camera) {
            at.x = top_camera->world_position.x;
            at.z = top_camera->world_position.z;
        }
        free_camera->fit_viewport();
        free_camera->set_position(at);
        hide_active_pointer();
        restore_camera_bindings(INPUT_BINDINGS_EDITOR_FREE);
        if (top_only) {
            top_only->set_visible(true);
            top_only->set_visible(false);
        }
    }
}

editor_dialog_t* core_editor_u::open_dialog(std::unique_ptr<editor_dialog_t> dialog)
{
    // The old dialog goes before the argument is looked at, so passing null simply closes it.
    dialog_.reset();
    if (!dialog)
        return nullptr;
    // The editor is set before the window is created, so the dialog already knows it during
    // creation. The returned pointer is borrowed: dialog_ keeps ownership, and the next open or
    // close ends its life.
    dialog->set_editor(this);
    dialog_ = std::move(dialog);
    // A window the back end could not make keeps no dialog (logged).
    if (!dialog_->create_modeless(true))
        dialog_.reset();
    return dialog_.get();
}

void core_editor_u::close_dialog()
{
    // Out of the field before it goes: a dialog closing itself finds none.
    std::unique_ptr<editor_dialog_t> going = std::move(dialog_);
    going.reset();
}

// Returns the opener's own result, or 0 when no opener is registered for the item's type.
int32_t core_editor_u::open_item_dialog_of(kdop_item_u& item, bool defaults)
{
    auto found = dialog_openers.find(uint32_t(item.get_type()));
    return found == dialog_openers.end() ? 0 : found->second(*this, item, defaults);
}

int32_t core_editor_u::item_link_t::edit_item_properties(kdop_item_u& item, bool defaults)
{
    return editor_.open_item_dialog_of(item, defaults);
}

int32_t core_editor_u::item_link_t::edit_node_properties(node_item_u& node)
{
    return run_node_dialog(node, editor_.map_ctrl.get());
}

void core_editor_u::add_changed_item(kdop_item_u* item)
{
    // A linear search by address keeps each item in the list once, in the order of first change;
    // the cost of an add grows with the length of the list.
    for (const link_ptr_t<kdop_item_u>& held : changed_items)
        if (held.get() == item)
            return;
    changed_items.emplace_back(item);
}

}  // namespace zarel
