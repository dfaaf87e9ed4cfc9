/*
 * Fills the controls of four property dialogs from the items being edited and carries the user's
 * choices back. Three of them gather the selected items in fill and change them as soon as a
 * control reports an edit; the map overlay dialog holds one item and stores its choice only in
 * apply. Combo entries carry an index into the list they were filled from, not a pointer, so a
 * handler looks that index up again in the same list.
 */
#include "gamesup/management/editor/dialog/area_item_dialogs.h"

#include <string>

#include "game/game_process.h"
#include "gamesup/hookup/area_markers.h"
#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/editor/core_editor.h"
#include "gamesup/management/item/area_items.h"
#include "gamesup/world/place_defs.h"
#include "gamesup/world/sign_defs.h"
#include "ui/localizer.h"

namespace zarel {

namespace {

const owner_array_t<unit_base_t>* hookup_units_set = nullptr;

const owner_array_t<city_data_u>* city_list(const core_resource_server_u* server)
{
    return server ? &server->cities : nullptr;
}

}  // namespace

void set_editor_hookup_units(const owner_array_t<unit_base_t>* units) { hookup_units_set = units; }

const owner_array_t<unit_base_t>* editor_hookup_units()
{
    // A list that was set wins even while a game is running. With neither a list nor a game the
    // result is null, which the walk over the shadow maps takes as an empty list.
    if (hookup_units_set)
        return hookup_units_set;
    core_game_proc_t* game = core_game_process();
    return game ? &game->directory_units : nullptr;
}

// ---- city

city_item_dialog_t::city_item_dialog_t() : live_item_dialog_t(resource, &city_item_u::descriptor) {}

void city_item_dialog_t::fill()
{
    gather_selection();
    const owner_array_t<city_data_u>* cities = city_list(resource_server());
    editor_dialog_backend().clear_entries(window(), 1020);
    // The entry data is the position in the server's list, so a null slot leaves a gap and the
    // later cities keep their true index.
    for (uint32_t i = 0; cities && i < cities->count(); ++i)
        if (const city_data_u* city = cities->at(i))
            combo_add(1020, localize(city->city_name.c_str()), i);
    city_data_u* city = nullptr;
    const bool same_city = shared<city_item_u>([](city_item_u& c) { return c.city.get(); }, city);
    show_selection(1020, same_city, index_in_list(cities, city));
    float value = 0.0f;
    show_float(1000, shared<city_item_u>([](city_item_u& c) { return c.width; }, value), value);
    show_float(1001, shared<city_item_u>([](city_item_u& c) { return c.height; }, value), value);
    bool hidden = false;
    show_check(1130, common_flags(city_item_u::hidden_on_ui_map, hidden), !hidden);
}

void city_item_dialog_t::on_select_end_ok(int control)
{
    if (control != 1020)
        return;
    // When the choice leads to no city, the items keep the one they have.
    if (city_data_u* city = chosen_in_list(*this, 1020, city_list(resource_server())))
        change<city_item_u>([&](city_item_u& c) { c.city.assign(city); });
}

void city_item_dialog_t::on_edit_change(int control)
{
    float value = 0.0f;
    // Both size fields share this handler. A field that yields no number changes nothing.
    if ((control != 1000 && control != 1001) || !get_float(control, value))
        return;
    change<city_item_u>([&](city_item_u& c) { (control == 1000 ? c.width : c.height) = value; });
}

void city_item_dialog_t::on_check(int control)
{
    // The box says "shown", the flag "hidden".
    if (control == 1130)
        set_flags(city_item_u::hidden_on_ui_map, !is_checked(1130));
}

// ---- no weather

no_weather_item_dialog_t::no_weather_item_dialog_t() : live_item_dialog_t(resource, &no_weather_item_u::descriptor) {}

void no_weather_item_dialog_t::fill()
{
    gather_selection();
    float value = 0.0f;
    show_float(1000, shared<no_weather_item_u>([](no_weather_item_u& a) { return a.width; }, value), value * 2.0f);
    show_float(1001, shared<no_weather_item_u>([](no_weather_item_u& a) { return a.height; }, value), value * 2.0f);
}

void no_weather_item_dialog_t::on_edit_change(int control)
{
    float value = 0.0f;
    if ((control != 1000 && control != 1001) || !get_float(control, value))
        return;
    // The item stores half of each extent: 50 typed into the width field is kept as 25.
    const float half = value * 0.5f;
    change<no_weather_item_u>([&](no_weather_item_u& a) { (control == 1000 ? a.width : a.height) = half; });
}

// ---- shadow map

namespace {

// The shadow maps among the hookup units, each with its index there.
template <typename F>
void for_shadow_maps(F&& visit)
{
    // The index passed on counts all hookup units, not just the shadow maps. That way fill and
    // on_select_end_ok, which each walk the list anew, give the same unit the same number as long
    // as the list is unchanged.
    const owner_array_t<unit_base_t>* units = editor_hookup_units();
    for (uint32_t i = 0; units && i < units->count(); ++i)
        if (auto* shadow = dynamic_cast<shadow_map_u*>(units->at(i)); shadow && shadow->is_live())
            visit(*shadow, i);
}

}  // namespace

shadow_map_item_dialog_t::shadow_map_item_dialog_t() : live_item_dialog_t(resource, &shadow_map_item_u::descriptor) {}

void shadow_map_item_dialog_t::fill()
{
    gather_selection();
    editor_dialog_backend().clear_entries(window(), 1020);
    for_shadow_maps([&](shadow_map_u& shadow, uint32_t index) {
        char text[token_t::text_capacity];
        if (token_t::to_string(shadow.get_name_token(), text))
            combo_add(1020, text, index);
    });
    // Items that name different shadow maps, or a name that no entry matches, end in the selection
    // of entry -1, so the combo shows no choice.
    token_t name;
    if (!shared<shadow_map_item_u>([](shadow_map_item_u& a) { return a.shadow_map; }, name) ||
        !combo_select_token(1020, name))
        editor_dialog_backend().select(window(), 1020, -1);
}

void shadow_map_item_dialog_t::on_select_end_ok(int control)
{
    int64_t data = -1;
    if (control != 1020 || !combo_selected_data(1020, data))
        return;
    token_t name;
    // The chosen unit may have left the list or died since the fill. The items are then left alone
    // instead of taking an empty name.
    bool found = false;
    for_shadow_maps([&](shadow_map_u& shadow, uint32_t index) {
        if (int64_t(index) == data) {
            // The item keeps the name with the flag bit cleared, whatever the unit's own token
            // carries.
            name = token_t{shadow.get_name_token().value & ~token_t::flag_bit};
            found = true;
        }
    });
    if (found)
        change<shadow_map_item_u>([&](shadow_map_item_u& a) { a.shadow_map = name; });
}

// ---- map overlay

map_overlay_item_dialog_t::map_overlay_item_dialog_t(map_overlay_item_u* edited) : editor_dialog_t(resource)
{
    // A null item is accepted here, so every method tests the link again before it uses the item.
    item.assign(edited);
}

namespace {

// Null when the server or its overlay is absent: fill then adds no entries and apply stores
// nothing.
const array_dyn_t<token_t>* road_names(const editor_dialog_t& dialog)
{
    const core_resource_server_u* server = editor_resource_server(dialog);
    const overlay_def_u* overlay = server ? server->overlay.get() : nullptr;
    return overlay ? &overlay->road_names : nullptr;
}

}  // namespace

void map_overlay_item_dialog_t::fill()
{
    editor_dialog_backend().clear_entries(window(), 1020);
    const array_dyn_t<token_t>* names = road_names(*this);
    auto* label = dynamic_cast<map_overlay_item_u*>(item.get());
    int64_t current = -1;
    // A name without text gets no entry, but the others keep their index in the list, which apply
    // relies on.
    for (uint32_t i = 0; names && i < names->count(); ++i) {
        char text[token_t::text_capacity];
        if (!token_t::to_string((*names)[i], text))
            continue;
        combo_add(1020, text, i);
        // If the label's name occurs twice in the list, the first occurrence is the one shown.
        if (label && current < 0 && (*names)[i] == label->label)
            current = i;
    }
    if (current < 0 || !combo_select_data(1020, current))
        editor_dialog_backend().select(window(), 1020, -1);
}

void map_overlay_item_dialog_t::apply()
{
    auto* label = dynamic_cast<map_overlay_item_u*>(item.get());
    const array_dyn_t<token_t>* names = road_names(*this);
    int64_t data = -1;
    // The index is checked against the list as it is now, not as it was at the fill. No choice
    // leaves the label as it is.
    if (!label || !label->is_live() || !names || !combo_selected_data(1020, data) || data < 0 ||
        uint64_t(data) >= names->count())
        return;
    label->label = (*names)[uint32_t(data)];
}

void map_overlay_item_dialog_t::on_button(int control)
{
    core_editor_u* owner = editor();
    kdop_item_u* label = item.get();
    if (control != 1050 || !owner || !label || !label->is_live())
        return;
    // The argument is the source: the default label is overwritten and the edited item stays
    // unchanged.
    if (kdop_item_u* target = owner->default_map_overlay.get())
        target->copy_properties(label);
}

}  // namespace zarel
