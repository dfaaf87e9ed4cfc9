// The property dialog of each item kind. The items ask for theirs through
// their controller's editor, so that no item includes the editor.
#include "gamesup/management/editor/core_editor.h"
#include "gamesup/management/editor/dialog/area_item_dialogs.h"
#include "gamesup/management/editor/dialog/cut_plane_dialog.h"
#include "gamesup/management/editor/dialog/model_item_dialogs.h"
#include "gamesup/management/editor/dialog/mover_hinge_dialogs.h"
#include "gamesup/management/editor/dialog/prefab_item_dialog.h"
#include "gamesup/management/editor/dialog/road_item_dialog.h"
#include "gamesup/management/editor/dialog/sound_item_dialog.h"
#include "gamesup/management/item/area_items.h"
#include "gamesup/management/item/kdop_item.h"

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

// A properties dialog and a defaults dialog: the properties dialog is
// filled anew from the current selection while it is the open one.
template <typename properties_t, typename defaults_t>
int32_t open_two_refilled(core_editor_u& editor, kdop_item_u&, bool defaults)
{
    editor_dialog_t* open = editor.dialog();
    if (!defaults && open && open->resource_id() == properties_t::resource) {
        open->show();
        return 0;
    }
    editor.close_dialog();
    if (defaults)
        editor.open_dialog(std::make_unique<defaults_t>());
    else
        editor.open_dialog(std::make_unique<properties_t>());
    return 0;
}

// One dialog, filled again while it is the open one.
template <typename dialog_t>
int32_t open_or_refresh(core_editor_u& editor, kdop_item_u&, bool)
{
    editor.open_or_refresh_dialog<dialog_t>();
    return 0;
}

// An area's dialog: filled anew from the current selection while open,
// else made anew; 1 either way.
template <typename dialog_t>
int32_t open_area(core_editor_u& editor, kdop_item_u&, bool)
{
    editor_dialog_t* open = editor.dialog();
    if (open && open->resource_id() == dialog_t::resource) {
        open->show();
        return 1;
    }
    // The old dialog goes before the new one is made.
    editor.close_dialog();
    editor.open_dialog(std::make_unique<dialog_t>());
    return 1;
}

// The label's modal dialog, which leaves the open one alone: its end code.
int32_t run_map_overlay(core_editor_u& editor, kdop_item_u& item, bool)
{
    map_overlay_item_dialog_t dialog(dynamic_cast<map_overlay_item_u*>(&item));
    dialog.set_editor(&editor);
    return dialog.run_modal();
}

// A modal dialog, which leaves the open one alone: its end code.
template <typename dialog_t>
int32_t run_modal(core_editor_u&, kdop_item_u&, bool)
{
    dialog_t dialog;
    return dialog.run_modal();
}

}  // namespace

void fill_item_dialog_openers(core_editor_u& editor)
{
    auto& table = editor.dialog_openers;
    table[KIT_buildings] = open_two_refilled<buildings_item_dialog_t, buildings_item_defaults_dialog_t>;
    table[KIT_road] = open_two<road_item_dialog_t, road_item_defaults_dialog_t>;
    table[KIT_prefab] = open_two<prefab_item_dialog_t, prefab_item_defaults_dialog_t>;
    table[KIT_model] = open_two_refilled<model_item_dialog_t, model_item_defaults_dialog_t>;
    table[KIT_sound] = open_two_refilled<sound_item_dialog_t, sound_item_defaults_dialog_t>;
    table[KIT_cut_plane] = open_or_refresh<cut_plane_dialog_t>;
    table[KIT_mover] = open_or_refresh<mover_item_dialog_t>;
    table[KIT_city] = open_area<city_item_dialog_t>;
    table[KIT_no_weather] = open_area<no_weather_item_dialog_t>;
    table[KIT_shadow_map] = open_area<shadow_map_item_dialog_t>;
    table[KIT_hinge] = run_modal<hinge_item_dialog_t>;
    table[KIT_map_overlay] = run_map_overlay;
}

}  // namespace zarel
