/*
 * Fills the lists of the property dialogs for map items and writes the map maker's choice back to
 * the edited item. Where a list shows server data, the dialog reaches the server through the
 * item's controller, so an item without one leaves the list empty and the choice without effect.
 * Those entries carry an index into the server's array; the later handler reads it back, checks it
 * against the array's count and looks the object up again. The services dialog needs no server, as
 * its types are fixed here, and the parking dialog handles buttons alone.
 */
#include "gamesup/management/editor/dialog/game_item_dialogs.h"

#include "game/world/job_data.h"
#include "game/world/resource_server.h"
#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/core_resource_server.h"
#include "gamesup/world/model_defs.h"
#include "system/log.h"
#include "ui/localizer.h"
#include "zlcore/strings/mstring.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

namespace {

// Null for a null item, an item without a controller or a controller without a server. A non-null
// result thus proves the item non-null, which callers rely on when they use the item after testing
// the server alone.
core_resource_server_u* owner_server_of(const kdop_item_u* item)
{
    core_ctrl_u* owner = item ? item->controller() : nullptr;
    return owner ? owner->resource_server.get() : nullptr;
}

std::string localized(const char* text) { return std::string(localize(text ? text : "")); }

}  // namespace

// ---- services

void misc_item_dialog_t::fill()
{
    editor_dialog_backend().clear_entries(window(), 1020);
    // The position in this array is the value stored in the item's flags, so reordering the names
    // would give existing items another type.
    static const char* const types[] = {"Gas station", "Service station", "Truck Dealer", "Custom check"};
    for (int i = 0; i < 4; ++i)
        combo_add(1020, types[i], i);
    if (const services_item_u* edited = item.get())
        combo_select_data(1020, edited->item_flags & 0xFFu);
}

void misc_item_dialog_t::apply()
{
    services_item_u* edited = item.get();
    int64_t type = -1;
    // Without a choice the type stays: the list shows none for a byte
    // outside the four.
    if (!edited || !combo_selected_data(1020, type) || type < 0 || type > 0xFF)
        return;
    // Bits 8 and up are kept: flags 0x0302 with choice 1 become 0x0301.
    edited->item_flags = (edited->item_flags & ~0xFFu) | uint32_t(type);
}

// ---- animated model

void animated_model_dialog_t::fill()
{
    editor_dialog_backend().clear_entries(window(), 1020);
    const animated_model_item_u* edited = item.get();
    const core_resource_server_u* server = owner_server_of(edited);
    if (!server)
        return;
    for (uint32_t i = 0; i < server->animated_models.count(); ++i) {
        const animated_model_data_u* data = server->animated_models.at(i);
        if (!data)
            continue;
        // The entry carries the array index, not its place in the list, because null slots are
        // skipped and the two can differ.
        combo_add(1020, data->name.c_str(), i);
        if (edited->definition.get() == data)
            combo_select_data(1020, i);
    }
}

void animated_model_dialog_t::on_select_end_ok(int control)
{
    animated_model_item_u* edited = item.get();
    const core_resource_server_u* server = owner_server_of(edited);
    int64_t chosen = -1;
    if (control != 1020 || !server || !combo_selected_data(1020, chosen) || chosen < 0 ||
        uint64_t(chosen) >= server->animated_models.count())
        return;
    animated_model_data_u* data = server->animated_models.at(uint32_t(chosen));
    // Choosing the current definition again ends here, so the model is reset only for a real
    // change.
    if (!data || data == edited->definition.get())
        return;
    edited->definition.assign(data);
    edited->reset_model();
}

void animated_model_dialog_t::on_button(int control)
{
    animated_model_item_u* edited = item.get();
    if (!edited)
        return;
    if (control == 1050)
        edited->append_node();
    else if (control == 1051)
        edited->remove_last_node();
}

// ---- mission point

std::string mission_point_entry_text(const mission_point_data_u& point)
{
    string_dyn_t name;
    std::string unit;
    // A point whose name can't be read leaves the unit empty; the entry still shows the location
    // and the bracketed city and depot.
    if (point.get_name(name))
        unit = name.c_str();
    return std::string(point.location.c_str()) + " - " + unit + "   (" + localized(point.city_name.c_str()) + ", " +
           localized(point.depot_name.c_str()) + ")";
}

namespace {

// The mission points are read from the game's own server class, so the class is checked before the
// static_cast; a server of another kind counts as none.
const resource_server_u* game_server_of(const kdop_item_u* item)
{
    core_resource_server_u* server = owner_server_of(item);
    return server && unit_class_is_kind_of(server, &resource_server_u::descriptor)
               ? static_cast<const resource_server_u*>(server)
               : nullptr;
}

}  // namespace

void mission_point_dialog_t::fill()
{
    editor_dialog_backend().clear_entries(window(), 1020);
    const mission_point_item_u* edited = item.get();
    const resource_server_u* server = game_server_of(edited);
    if (!server)
        return;
    // The item refers to its point by name token, so the entry to select is found by comparing
    // tokens; -1 means that no point matched and nothing gets selected.
    int64_t match = -1;
    for (uint32_t i = 0; i < server->mission_points.count(); ++i) {
        const mission_point_data_u* point = server->mission_points.at(i);
        if (!point)
            continue;
        combo_add(1020, mission_point_entry_text(*point), i);
        // The last of several points of the same name wins.
        if (point->get_name_token() == edited->name)
            match = i;
    }
    if (match >= 0)
        combo_select_data(1020, match);
}

void mission_point_dialog_t::apply()
{
    mission_point_item_u* edited = item.get();
    const resource_server_u* server = game_server_of(edited);
    int64_t chosen = -1;
    if (!server || !combo_selected_data(1020, chosen) || chosen < 0 ||
        uint64_t(chosen) >= server->mission_points.count())
        return;
    // The token is stored, not the index, so points sharing a name give the same result whichever
    // is picked.
    if (const mission_point_data_u* point = server->mission_points.at(uint32_t(chosen)))
        edited->set_name(point->get_name_token());
}

// ---- parking

void parking_dialog_t::on_button(int control)
{
    parking_item_u* edited = item.get();
    if (!edited)
        return;
    if (control == 1050)
        edited->append_node();
    else if (control == 1051)
        edited->remove_last_node();
}

}  // namespace zarel
