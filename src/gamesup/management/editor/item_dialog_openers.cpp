// The property dialog of each item kind. The items ask for theirs through
// their controller's editor, so that no item includes the editor.
#include "gamesup/management/editor/core_editor.h"
#include "gamesup/management/editor/dialog/area_item_dialogs.h"
#include "gamesup/management/editor/dialog/cut_plane_dialog.h"
#include "gamesup/management/editor/dialog/game_item_dialogs.h"
#include "gamesup/management/editor/dialog/hinge_node_dialogs.h"
#include "gamesup/management/editor/dialog/model_item_dialogs.h"
#include "gamesup/management/editor/dialog/mover_hinge_dialogs.h"
#include "gamesup/management/editor/dialog/prefab_item_dialog.h"
#include "gamesup/management/editor/dialog/road_item_dialog.h"
#include "gamesup/management/editor/dialog/sound_item_dialog.h"
#include "gamesup/management/item/kdop_item.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

namespace {

// A properties dialog and a defaults dialog: the properties dialog comes to
// the front while it is the open one.
template <typename properties_t, typename defaults_t>
int32_t open_two(core_editor_u& editor, kdop_item_u&, bool defaults)
{
    editor.open_item_dialog<properties_t, defaults_t>(defaults);
    return 0;
}

// The road's dialogs: the open properties dialog is filled again for the
// current selection.
int32_t open_road(core_editor_u& editor, kdop_item_u&, bool defaults)
{
    open_road_dialog(editor, defaults);
    return 0;
}

// One dialog, filled again while it is the open one.
template <typename dialog_t>
int32_t open_or_refresh(core_editor_u& editor, kdop_item_u&, bool)
{
    editor.open_or_refresh_dialog<dialog_t>();
    return 0;
}

// An area's dialog: brought to the front while open, else made anew; 1
// either way.
template <typename dialog_t>
int32_t open_area(core_editor_u& editor, kdop_item_u&, bool)
{
    editor_dialog_t* open = editor.dialog();
    if (open && open->resource_id() == dialog_t::resource) {
        open->bring_to_front();
        return 1;
    }
    // The old dialog goes before the new one is made.
    editor.close_dialog();
    editor.open_dialog(std::make_unique<dialog_t>());
    return 1;
}

// A modal dialog, which leaves the open one alone: its end code.
template <typename dialog_t>
int32_t run_modal(core_editor_u&, kdop_item_u&, bool)
{
    dialog_t dialog;
    return dialog.run_modal();
}

// A modal dialog made with the item it edits (which must be of the
// dialog's kind), leaving the open one alone: its end code.
template <typename dialog_t, typename item_t>
int32_t run_modal_on(core_editor_u&, kdop_item_u& item, bool)
{
    if (!unit_class_is_kind_of(&item, &item_t::descriptor))
        return 0;
    dialog_t dialog(static_cast<item_t*>(&item));
    return dialog.run_modal();
}

}  // namespace

void fill_item_dialog_openers(core_editor_u& editor)
{
    auto& table = editor.dialog_openers;
    table[KIT_buildings] = open_two<buildings_item_dialog_t, buildings_item_defaults_dialog_t>;
    table[KIT_road] = open_road;
    table[KIT_prefab] = open_two<prefab_item_dialog_t, prefab_default_dialog_t>;
    table[KIT_model] = open_two<model_item_dialog_t, model_item_defaults_dialog_t>;
    table[KIT_sound] = open_two<sound_item_dialog_t, sound_item_defaults_dialog_t>;
    table[KIT_cut_plane] = open_or_refresh<cut_plane_dialog_t>;
    table[KIT_mover] = open_or_refresh<mover_item_dialog_t>;
    table[KIT_city] = open_area<city_item_dialog_t>;
    table[KIT_no_weather] = open_area<no_weather_item_dialog_t>;
    table[KIT_shadow_map] = open_area<shadow_map_item_dialog_t>;
    table[KIT_map_overlay] = run_modal<map_overlay_item_dialog_t>;
    // The hinge and the game's own items.
    table[KIT_hinge] = run_modal_on<hinge_dialog_t, core_hinge_item_u>;
    table[KIT_services] = run_modal_on<misc_item_dialog_t, services_item_u>;
    table[KIT_animated_model] = run_modal_on<animated_model_dialog_t, animated_model_item_u>;
    table[KIT_mission_point] = run_modal_on<mission_point_dialog_t, mission_point_item_u>;
    table[KIT_parking] = run_modal_on<parking_dialog_t, parking_item_u>;
}

}  // namespace zarel
