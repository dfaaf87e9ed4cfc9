/*
 * Four dialogs for model items and buildings items: for each kind, one edits the selected items
 * while it is open and one edits the editor's default item. In the live ones, fill gathers the
 * selection, fills the lists and calls show_values, and the handlers then write a new value into
 * all gathered items through change or the base's setters. The default ones keep a link to a
 * single item and write its fields directly, with no update and no segment build. Definition and
 * scheme combos carry the index in the server's list as item data, so each choice is looked up
 * there again.
 */
#include "gamesup/management/editor/dialog/model_item_dialogs.h"

#include <string>

#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/editor/core_editor.h"
#include "gamesup/management/item/buildings_item.h"
#include "gamesup/management/item/first_definition.h"
#include "gamesup/management/item/model_item.h"
#include "gamesup/world/building_defs.h"
#include "gamesup/world/model_defs.h"
#include "model/model_desc.h"

namespace zarel {

namespace {

// The three edits of a vector have consecutive numbers, so control minus the first one is the
// axis: 1007 - 1006 = 1 is y of the scale.
constexpr int rotation_edits = 1003;  // 1003-1005 x, y, z
constexpr int scale_edits = 1006;     // 1006-1008 x, y, z

// Null without a server; the fill loop, index_in_list and chosen_in_list all take a null list as
// an empty one.
const owner_array_t<model_def_u>* model_defs(const core_resource_server_u* server)
{
    return server ? &server->model_defs : nullptr;
}

const owner_array_t<building_scheme_u>* schemes(const core_resource_server_u* server)
{
    return server ? &server->building_schemes : nullptr;
}

// Returns a reference, so the same helper reads a component for display and writes it from an
// edit. An axis other than 0 and 1 gives z.
float& component(vec3_t& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

}  // namespace

// The item data is the index in model_defs, not the row: if definition 1 is skipped, the second
// row carries 2. index_in_list and chosen_in_list depend on that.
void fill_model_definitions(editor_dialog_t& dialog, int control, const core_resource_server_u* server)
{
    editor_dialog_backend().clear_entries(dialog.window(), control);
    const owner_array_t<model_def_u>* list = model_defs(server);
    for (uint32_t i = 0; list && i < list->count(); ++i) {
        const model_def_u* def = list->at(i);
        const model_desc_u* desc = def ? def->model_desc.get() : nullptr;
        // A definition whose model has no item has no path to show, so it gets no entry and cannot
        // be chosen.
        if (!desc || !desc->get_item())
            continue;
        std::string text = desc->get_item()->name().c_str();
        // Searching backwards from position 0 tests the start only: "/model/a/b" becomes "a/b",
        // while a path with "/model/" further in stays whole.
        if (text.rfind("/model/", 0) == 0)
            text.erase(0, 7);
        dialog.combo_add(control, text, i);
    }
}

void fill_building_schemes(editor_dialog_t& dialog, int control, const core_resource_server_u* server)
{
    editor_dialog_backend().clear_entries(dialog.window(), control);
    const owner_array_t<building_scheme_u>* list = schemes(server);
    for (uint32_t i = 0; list && i < list->count(); ++i) {
        const building_scheme_u* scheme = list->at(i);
        if (scheme && scheme->name.length() != 0)
            dialog.combo_add(control, scheme->name.c_str(), i);
    }
}

// ---- model item

model_item_dialog_t::model_item_dialog_t() : live_item_dialog_t(resource, &model_item_u::descriptor) {}

// Gathering comes first, because it undoes unconfirmed changes and links the items that the later
// steps read. The definition and distance lists must be filled before show_values can select
// entries in them.
void model_item_dialog_t::fill()
{
    gather_selection();
    enable_set_as_defaults();
    fill_model_definitions(*this, 1020, resource_server());
    fill_distance_combo(1022);
    show_values();
}

// Reads the items as they are now and gathers nothing, so on_use_defaults can call it after its
// copy; a new gathering there would undo that copy.
void model_item_dialog_t::show_values()
{
    model_def_u* def = nullptr;
    // When the items differ or none is edited, def stays null; the index is then -1 and the look
    // list is filled for no model.
    const bool same_def = shared<model_item_u>([](model_item_u& m) { return m.definition.get(); }, def);
    show_selection(1020, same_def, index_in_list(model_defs(resource_server()), def));
    fill_looks(1021, same_def && def ? def->model_desc.get() : nullptr);
    token_t look;
    // A look has meaning only within one model's list, so it is selected only when the items share
    // the definition as well.
    if (same_def && shared<model_item_u>([](model_item_u& m) { return m.look; }, look))
        combo_select_token(1021, look);
    // Each axis is compared by itself: items that agree in x but not in y show x and leave the y
    // edit empty.
    for (int axis = 0; axis < 3; ++axis) {
        float value = 0.0f;
        bool same = shared<model_item_u>([&](model_item_u& m) { return component(m.rotation, axis); }, value);
        show_float(rotation_edits + axis, same, value);
        same = shared<model_item_u>([&](model_item_u& m) { return component(m.scale, axis); }, value);
        show_float(scale_edits + axis, same, value);
    }
    uint32_t view_class = 0;
    show_selection(1022, common_view_class(view_class), view_class);
    bool on = false;
    show_check(1130, common_flags(model_item_u::left_hand_traffic_flag, on), on);
}

void model_item_dialog_t::on_use_defaults()
{
    core_editor_u* owner = editor();
    kdop_item_u* source = owner ? owner->default_model.get() : nullptr;
    if (!source || !source->is_live())
        return;
    copy_from_default(source);
    show_values();
}

// A handled choice ends in build_segments_now; a choice that gives no valid value returns before
// it and leaves the items as they are.
void model_item_dialog_t::on_select_end_ok(int control)
{
    if (control == 1020) {
        // Nothing to give a definition to.
        if (edited_items.empty())
            return;
        model_def_u* def = chosen_in_list(*this, 1020, model_defs(resource_server()));
        if (!def)
            return;
        model_desc_u* desc = def->model_desc.get();
        // The look first, so that no update builds the new model in the old
        // definition's look.
        for_items<model_item_u>([&](model_item_u& m) { m.look = first_look(desc); });
        change<model_item_u>([&](model_item_u& m) { m.definition.assign(def); });
        fill_looks(1021, desc);
        // The list's item data is the look index, so 0 goes with the look that first_look gave the
        // items above.
        combo_select_data(1021, 0);
    } else if (control == 1021) {
        token_t look;
        if (!combo_selected_token(1021, look))
            return;
        change<model_item_u>([&](model_item_u& m) { m.look = look; });
    } else if (control == 1022) {
        int64_t data = 0;
        // The lower bound must be tested before the cast to unsigned, where -1 would turn into
        // 4294967295.
        if (!combo_selected_data(1022, data) || data < 0 || data > int64_t(kdop_item_u::max_view_class))
            return;
        set_view_class(uint32_t(data));
    } else {
        return;
    }
    build_segments_now();
}

// Text that get_float refuses leaves the items unchanged, though the segments are still built.
// Controls outside 1003-1008 do nothing at all.
void model_item_dialog_t::on_edit_change(int control)
{
    const bool rotation = control >= rotation_edits && control < rotation_edits + 3;
    const bool scale = control >= scale_edits && control < scale_edits + 3;
    if (!rotation && !scale)
        return;
    float value = 0.0f;
    if (get_float(control, value)) {
        // For example 1005 is a rotation edit and 1005 - 1003 = 2, so the z of every edited item's
        // rotation takes the value.
        const int axis = control - (rotation ? rotation_edits : scale_edits);
        change<model_item_u>([&](model_item_u& m) { component(rotation ? m.rotation : m.scale, axis) = value; });
    }
    build_segments_now();
}

void model_item_dialog_t::on_button(int control)
{
    // The edits keep what they show: the map maker sees the old numbers
    // until the dialog is filled again.
    if (control == 1050)
        change<model_item_u>([](model_item_u& m) { m.rotation = {0.0f, 0.0f, 0.0f}; });
    else if (control == 1051)
        change<model_item_u>([](model_item_u& m) { m.scale = {1.0f, 1.0f, 1.0f}; });
    else
        return;
    build_segments_now();
}

void model_item_dialog_t::on_check(int control)
{
    if (control == 1130)
        set_flags(model_item_u::left_hand_traffic_flag, is_checked(1130));
}

// ---- model defaults

void model_item_defaults_dialog_t::fill()
{
    // The default item is held by a link, so that the later handlers notice when it has gone.
    // Without one, or with one of another class, the cast gives null and the edits are emptied.
    core_editor_u* owner = editor();
    default_item.assign(owner ? owner->default_model.get() : nullptr);
    auto* item = dynamic_cast<model_item_u*>(default_item.get());
    const core_resource_server_u* server = editor_resource_server(*this);
    fill_model_definitions(*this, 1020, server);
    model_def_u* def = item ? item->definition.get() : nullptr;
    // Without an entry for the definition the selection is cleared, so the combo does not name a
    // definition the default item lacks.
    if (!combo_select_data(1020, index_in_list(model_defs(server), def)))
        editor_dialog_backend().select(window(), 1020, -1);
    fill_look_list(*this, 1021, def ? def->model_desc.get() : nullptr);
    if (item)
        combo_select_token(1021, item->look);
    // The fill runs with `filling` set, so these writes store nothing back:
    // opening the dialog leaves the defaults as they are.
    for (int axis = 0; axis < 3; ++axis) {
        set_text(rotation_edits + axis, item ? float_text(component(item->rotation, axis)) : std::string());
        set_text(scale_edits + axis, item ? float_text(component(item->scale, axis)) : std::string());
    }
}

// Resolves the link at each event, since the default item can go while the dialog is open. The
// fields are written in place, and no backup is taken here.
void model_item_defaults_dialog_t::on_select_end_ok(int control)
{
    auto* item = dynamic_cast<model_item_u*>(default_item.get());
    if (!item || !item->is_live())
        return;
    if (control == 1020) {
        model_def_u* def = chosen_in_list(*this, 1020, model_defs(editor_resource_server(*this)));
        if (!def)
            return;
        item->definition.assign(def);
        fill_look_list(*this, 1021, def->model_desc.get());
        // The look held so far was chosen for the former model, so the new definition brings its
        // own; the list is refilled first, so that its entry 0 belongs to the new model.
        item->look = first_look(def->model_desc.get());
        combo_select_data(1021, 0);
    } else if (control == 1021) {
        token_t look;
        if (combo_selected_token(1021, look))
            item->look = look;
    }
}

void model_item_defaults_dialog_t::on_edit_change(int control)
{
    auto* item = dynamic_cast<model_item_u*>(default_item.get());
    float value = 0.0f;
    // The text is read only for a live item of the right class, and text that is not accepted
    // leaves the default as it was.
    if (!item || !item->is_live() || !get_float(control, value))
        return;
    if (control >= rotation_edits && control < rotation_edits + 3)
        component(item->rotation, control - rotation_edits) = value;
    else if (control >= scale_edits && control < scale_edits + 3)
        component(item->scale, control - scale_edits) = value;
}

// ---- buildings item

buildings_item_dialog_t::buildings_item_dialog_t() : live_item_dialog_t(resource, &buildings_item_u::descriptor) {}

// Gathers, fills the lists and then selects in them; show_values needs both the linked items and
// the entries to be there already.
void buildings_item_dialog_t::fill()
{
    gather_selection();
    enable_set_as_defaults();
    fill_building_schemes(*this, 1020, resource_server());
    fill_distance_combo(1023);
    show_values();
}

void buildings_item_dialog_t::show_values()
{
    building_scheme_u* scheme = nullptr;
    const bool same_scheme = shared<buildings_item_u>([](buildings_item_u& b) { return b.scheme.get(); }, scheme);
    show_selection(1020, same_scheme, index_in_list(schemes(resource_server()), scheme));
    uint32_t view_class = 0;
    show_selection(1023, common_view_class(view_class), view_class);
    uint32_t seed = 0;
    const bool same_seed = shared<buildings_item_u>([](buildings_item_u& b) { return b.seed; }, seed);
    // The seed is shown as signed and on_edit_change casts it back, so the pair loses nothing:
    // 4294967295 appears as -1, and typing -1 stores 4294967295.
    show_int(1000, same_seed, int32_t(seed));
    bool on = false;
    show_check(1130, common_flags(buildings_item_u::no_acc_flag, on), on);
}

void buildings_item_dialog_t::on_use_defaults()
{
    core_editor_u* owner = editor();
    kdop_item_u* source = owner ? owner->default_buildings.get() : nullptr;
    if (!source || !source->is_live())
        return;
    copy_from_default(source);
    show_values();
}

void buildings_item_dialog_t::on_select_end_ok(int control)
{
    if (control == 1020) {
        int64_t data = -1;
        // Tested apart from chosen_in_list, which returns null both for no selection and for a
        // scheme that is gone; only the latter may clear the items' scheme.
        if (!combo_selected_data(1020, data))
            return;
        // A scheme that went since the fill is stored as none.
        building_scheme_u* scheme = chosen_in_list(*this, 1020, schemes(resource_server()));
        change<buildings_item_u>([&](buildings_item_u& b) { b.scheme.assign(scheme); });
    } else if (control == 1023) {
        int64_t data = 0;
        if (combo_selected_data(1023, data) && data >= 0 && data <= int64_t(kdop_item_u::max_view_class))
            set_view_class(uint32_t(data));
    }
}

void buildings_item_dialog_t::on_edit_change(int control)
{
    // Only a whole number counts, so an empty edit or a lone minus sign does not disturb the
    // stored seeds while the user types.
    int32_t seed = 0;
    if (control == 1000 && get_int32(1000, seed))
        change<buildings_item_u>([&](buildings_item_u& b) { b.seed = uint32_t(seed); });
}

void buildings_item_dialog_t::on_check(int control)
{
    if (control == 1130)
        set_flags(buildings_item_u::no_acc_flag, is_checked(1130));
}

// ---- buildings defaults

void buildings_item_defaults_dialog_t::fill()
{
    core_editor_u* owner = editor();
    default_item.assign(owner ? owner->default_buildings.get() : nullptr);
    auto* item = dynamic_cast<buildings_item_u*>(default_item.get());
    const core_resource_server_u* server = editor_resource_server(*this);
    fill_building_schemes(*this, 1020, server);
    // The item is tested first because its scheme is read for the index. With no item or no
    // matching entry the combo shows no selection.
    if (!item || !combo_select_data(1020, index_in_list(schemes(server), item->scheme.get())))
        editor_dialog_backend().select(window(), 1020, -1);
}

void buildings_item_defaults_dialog_t::on_select_end_ok(int control)
{
    auto* item = dynamic_cast<buildings_item_u*>(default_item.get());
    if (control != 1020 || !item || !item->is_live())
        return;
    // In contrast to the live dialog, a choice without a live scheme keeps the scheme the default
    // item has.
    if (building_scheme_u* scheme = chosen_in_list(*this, 1020, schemes(editor_resource_server(*this))))
        item->scheme.assign(scheme);
}

}  // namespace zarel
