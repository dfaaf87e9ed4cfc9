// The editor's set-up when its controller starts, and its three windows.
#include "game/game_process.h"
#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/editor/core_editor.h"
#include "gamesup/management/editor/edit_camera.h"
#include "gamesup/management/editor/editor_data.h"
#include "gamesup/management/editor/editor_hud_hdl.h"
#include "gamesup/management/item/area_items.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/management/item/sign_item.h"
#include "gamesup/management/item/sound_item.h"
#include "system/log.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

namespace {

// The corners of the start position's 2 m box standing on the ground.
constexpr vec3_t start_marker_corners[8] = {
    {-1.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 1.0f}, {1.0f, 0.0f, -1.0f}, {-1.0f, 0.0f, -1.0f},
    {-1.0f, 2.0f, 1.0f}, {1.0f, 2.0f, 1.0f}, {1.0f, 2.0f, -1.0f}, {-1.0f, 2.0f, -1.0f},
};

// The field's old window is let go before the script is loaded, so a reload does not go through
// this field with two windows held. The field then takes over what load_ui_script() returned; when
// that is nothing, the field stays null, which is why the callers test it before use.
void load_window(owner_ptr_t<ui::window_u>& field, const char* path, const char* name, const char* window_class,
                 uint32_t flags)
{
    field.reset();
    owner_ptr_ret_t<ui::window_u> loaded = load_ui_script(name, window_class, flags, path);
    field.adopt(loaded);
}

}  // namespace

void core_editor_u::setup(core_ctrl_u* controller)
{
    map_ctrl.assign(controller);
    editor_data.move_assign(editor_data_u::load());
    install_editor_dialog_backend();
    load_editor_dialog_templates();
    for (int i = 0; i < 8; ++i)
        marker_corners[i] = start_marker_corners[i];
    build_start_marker();
    build_background();
    // Sets the undo count to zero and removes the snapshot files of a folder made earlier; on a
    // first start there is no folder, so there are no files to remove.
    clear_undo();

    default_node.move_assign(create_default_unit<node_item_u>());
    // These four defaults come from the controller's item factory. With no controller they are not
    // made, and the loop at the end of setup() passes over the null ones, while the sign falls
    // back to create_default_unit().
    if (controller) {
        default_buildings.move_assign(controller->new_item(KIT_buildings));
        default_model.move_assign(controller->new_item(KIT_model));
        default_prefab.move_assign(controller->new_item(KIT_prefab));
        default_road.move_assign(controller->new_item(KIT_road));
    }
    default_sign.move_assign(controller ? controller->create_sign_item() : create_default_unit<sign_item_u>());
    default_map_overlay.move_assign(create_default_unit<map_overlay_item_u>());
    default_sound.move_assign(create_default_unit<sound_item_u>());
    ui::select_pointer(0);

    owner_ptr_ret_t<top_camera_u> top = create_default_unit<top_camera_u>();
    top_camera.adopt(top);
    owner_ptr_ret_t<free_camera_u> free = create_default_unit<free_camera_u>();
    free_camera.adopt(free);
    if (top_camera)
        top_camera->reset();
    // The uplift is written after reset(), so that the value from the editor's data stands
    // whatever the reset puts there.
    if (free_camera) {
        free_camera->reset();
        if (editor_data)
            free_camera->uplift = editor_data->free_camera_uplift;
    }

    setup_ui();
    switch_camera(ECK_top);
    set_mode(EM_none);
    set_creation_kind(KIT_road);
    set_nudge_step(0.1f);
    if (const core_game_proc_t* process = core_game_process(); process && !process->current_map_path.empty())
        open_map(process->current_map_path.c_str());

    // The defaults of the last run, then the default node under them all.
    load_settings();
    for (kdop_item_u* item : {default_buildings.get(), default_model.get(), default_prefab.get(), default_road.get(),
                              default_sound.get()})
        if (item)
            item->set_node(0, default_node.get());
}

// Loads the three windows, links the HUD's handler back to this editor, then shows the pins before
// the HUD. The help window is loaded as well but stays unshown here; show_help() brings it up on
// demand. A window that failed to load is passed over and the others still appear.
void core_editor_u::setup_ui()
{
    load_window(hud_window, "/ui/editor/editorhud.kul", "editorui_hud", "hud", 4);
    load_window(pins_window, "/ui/editor/editorpins.kul", "editorui_pin", "pins", 4);
    load_window(help_window, "/ui/editor/editorhelp.kul", "editorui_help", "help", 9);
    if (editor_hud_hdl_u* hud = hud_handler())
        hud->editor_link.assign(this);
    if (pins_window)
        ui::show_window(pins_window.get(), 0);
    if (hud_window)
        ui::show_window(hud_window.get(), 0);
}

void core_editor_u::show_help()
{
    // An already visible help window is left alone, so asking for help twice does not show it a
    // second time.
    if (help_window && !help_window->is_visible())
        ui::show_window(help_window.get(), 0);
}

}  // namespace zarel
