/*
 * Turns the editor's selected nodes into a list of edited items and gives derived dialogs the
 * means to show and read values for several items at once. The derived dialog passes the item
 * class it handles, and gathering collects live items of that class. The show methods take the
 * caller's verdict on whether a value is shared and show a neutral state if it isn't. Map and
 * resource server are looked up through the editor at each call and can be null.
 */
#include "gamesup/management/editor/dialog/live_item_dialog.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/editor/core_editor.h"
#include "gamesup/management/item/node_item.h"
#include "model/model_desc.h"

namespace zarel {

std::string float_text(float value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%#.5f", double(value));
    return text;
}

live_item_dialog_t::live_item_dialog_t(int32_t resource, const unit_descriptor_t* item_class)
    : editor_dialog_t(resource), item_class_(item_class)
{
    live = true;
}

void live_item_dialog_t::gather_selection()
{
    // Has to come before the gathering, which starts by clearing the list of edited items.
    restore_items();
    gather_selection_only();
}

void live_item_dialog_t::gather_selection_only()
{
    clear_edited_items();
    core_editor_u* owner = editor();
    if (!owner)
        return;
    for (const selection_item_t& entry : owner->selection) {
        node_item_u* node = entry.node.get();
        // An item is reached from the node it leads forward from, so a selected node that merely
        // ends an item doesn't bring that item in.
        kdop_item_u* item = node ? node->forward_item.get() : nullptr;
        if (!item || !item->is_live() || !unit_class_is_kind_of(item, item_class_))
            continue;
        // Two selected nodes of one item make it one edited item: a button
        // that appends a node acts on it once.
        const bool held = std::any_of(edited_items.begin(), edited_items.end(),
                                      [&](const link_ptr_t<kdop_item_u>& link) { return link.get() == item; });
        if (!held)
            add_edited_item(item);
    }
}

// Counts the gathered items, so it has to follow a gathering. Defaults are copied from one item,
// hence the button is off for none or several.
void live_item_dialog_t::enable_set_as_defaults() { enable_control(890, edited_items.size() == 1); }

void live_item_dialog_t::on_set_as_defaults()
{
    core_editor_u* owner = editor();
    kdop_item_u* first = edited_items.empty() ? nullptr : edited_items.front().get();
    if (!owner || !first)
        return;
    // Defaults are looked up by item type; if there is no default item for the type, nothing is
    // copied.
    if (kdop_item_u* target = owner->get_default_item(uint32_t(first->get_type())))
        target->copy_properties(first);
}

core_resource_server_u* editor_resource_server(const editor_dialog_t& dialog)
{
    core_ctrl_u* map = dialog.editor() ? dialog.editor()->map_ctrl.get() : nullptr;
    return map ? map->resource_server.get() : nullptr;
}

core_ctrl_u* live_item_dialog_t::map_controller() const
{
    return editor() ? editor()->map_ctrl.get() : nullptr;
}

core_resource_server_u* live_item_dialog_t::resource_server() const { return editor_resource_server(*this); }

void live_item_dialog_t::show_float(int control, bool is_shared, float value)
{
    set_text(control, is_shared ? float_text(value) : std::string());
}

void live_item_dialog_t::show_int(int control, bool is_shared, int32_t value)
{
    // A value that isn't shared shows as empty text, which get_int32 refuses, so an untouched
    // mixed box reads as no value.
    set_text(control, is_shared ? std::to_string(value) : std::string());
}

void live_item_dialog_t::show_check(int control, bool is_shared, bool on)
{
    const dialog_check_t state =
        !is_shared ? dialog_check_t::indeterminate : on ? dialog_check_t::checked : dialog_check_t::unchecked;
    editor_dialog_backend().set_check(window(), control, state);
}

void live_item_dialog_t::show_selection(int control, bool is_shared, int64_t data)
{
    // Index -1 clears the selection, both for a mixed value and for data that can't be selected in
    // the list.
    if (!is_shared || !combo_select_data(control, data))
        editor_dialog_backend().select(window(), control, -1);
}

bool live_item_dialog_t::is_checked(int control) const
{
    // An indeterminate box reads as false, the same as an unchecked one.
    return editor_dialog_backend().check_state(window(), control) == dialog_check_t::checked;
}

bool live_item_dialog_t::get_int32(int control, int32_t& out) const
{
    std::string text;
    if (!get_text(control, text) || text.empty())
        return false;
    // strtoll sets errno on overflow but doesn't clear it on success, so an old error would refuse
    // a good number.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // "12 " and "12.5" fail on the characters left over; 3000000000 fits long long but not int32_t
    // and fails too. On failure out keeps its value.
    if (errno != 0 || !end || *end != '\0' || value < INT32_MIN || value > INT32_MAX)
        return false;
    out = int32_t(value);
    return true;
}

void fill_look_list(editor_dialog_t& dialog, int control, model_desc_u* desc)
{
    editor_dialog_backend().clear_entries(dialog.window(), control);
    const uint32_t count = desc ? desc->get_look_count() : 0;
    for (uint32_t i = 0; i < count; ++i) {
        char text[token_t::text_capacity];
        // A look whose name has no text gets no entry; the others still carry their look index, so
        // data and list position can differ.
        if (token_t::to_string(desc->get_look_name(i), text))
            dialog.combo_add(control, text, i);
    }
}

}  // namespace zarel
