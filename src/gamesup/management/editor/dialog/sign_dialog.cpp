/*
 * Binds the controls of the two sign dialogs to live signs: fixed control ids map to axes and
 * board lines, and an accepted edit goes straight into the sign. In the sign dialog, a handler
 * checks that the item still exists, finds the selected sign by index, changes it and mostly has
 * the road or prefab place it again. Rebuilding the lists drops the selection, so whoever rebuilds
 * them must select a sign afterwards. The editor owns a default sign, made on first need, which
 * the defaults dialog edits and "Add" copies.
 */
#include "gamesup/management/editor/dialog/sign_dialog.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/editor/core_editor.h"
#include "gamesup/management/item/core_prefab_item.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/management/item/sign_item.h"
#include "gamesup/world/sign_defs.h"
#include "system/log.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

namespace {

// The edits of the placement, by axis, in each dialog.
constexpr int sign_offset_edits[3] = {1000, 1002, 1001};
// The defaults dialog numbers its edits in axis order, while the sign dialog swaps the last two:
// axis 1 is edit 1001 here and 1002 there. With the wrong table a road's height would land in its
// position coefficient.
constexpr int default_offset_edits[3] = {1000, 1001, 1002};
// The rotation edits: pitch (x), heading (y), roll (z).
constexpr int rotation_edits[3] = {1004, 1003, 1005};
// Nine ids in a row, three for each of boards 0 to 2. enable_properties and on_select_end_ok rely
// on the range, so another board or line has to move the last id too.
constexpr int first_board_list = 1021;
constexpr int last_board_list = 1029;

// Board b's list of line 0 (first text), 1 (second text) or 2 (road name).
int board_list(uint32_t board, int line) { return first_board_list + int(board) * 3 + line; }

// Returns a reference into the sign, so on_select_end_ok can write through it. A line other than 0
// or 1 means the road name.
token_t& board_token(sign_item_u& sign, uint32_t board, int line)
{
    sign_board_t& b = sign.boards[board];
    return line == 0 ? b.first_text : line == 1 ? b.second_text : b.road_name;
}

// The item's own controller wins over the editor's map controller. The defaults dialog has no item
// and passes null, which goes straight to the second choice; with neither, the result is null and
// the lists get no names.
const core_resource_server_u* server_of(const kdop_item_u* item, const core_editor_u* editor)
{
    if (item && item->controller() && item->controller()->resource_server.get())
        return item->controller()->resource_server.get();
    if (editor && editor->map_ctrl.get())
        return editor->map_ctrl.get()->resource_server.get();
    return nullptr;
}

void print_float(editor_dialog_t& dialog, int control, float value)
{
    // The largest float takes 39 digits, and with a sign, the point and five decimals comes to 46
    // characters, so the buffer holds any finite value.
    char text[64];
    std::snprintf(text, sizeof text, "%#.5f", double(value));
    dialog.set_text(control, text);
}

// Each entry carries the model's index in the server's list, not its row. With models 0 and 2
// named and 1 unnamed, the entries carry 0 and 2, and chosen_model can index the list directly.
void fill_model_list(editor_dialog_t& dialog, const core_resource_server_u* server)
{
    dialog_backend_t& backend = editor_dialog_backend();
    backend.clear_entries(dialog.window(), 1020);
    if (!server)
        return;
    for (uint32_t i = 0; i < server->sign_models.count(); ++i) {
        const sign_model_u* model = server->sign_models.at(i);
        if (model && model->sign_name.length() > 0)
            dialog.combo_add(1020, model->sign_name.c_str(), int64_t(i));
    }
}

// The model list's entry of the sign's model; false when it has none there.
bool select_model(editor_dialog_t& dialog, const core_resource_server_u* server, const sign_item_u& sign)
{
    const sign_model_u* model = sign.definition.get();
    if (!server || !model)
        return false;
    // Models are matched by pointer. One without a name is found here too, but fill_model_list
    // gave it no entry, so the combo box decides the result.
    for (uint32_t i = 0; i < server->sign_models.count(); ++i)
        if (server->sign_models.at(i) == model)
            return dialog.combo_select_data(1020, int64_t(i));
    return false;
}

// The sign model of a model list's entry, null for "-------" and for data
// that is no entry of the server's list.
sign_model_u* chosen_model(const editor_dialog_t& dialog, const core_resource_server_u* server)
{
    // The negative data of "-------" is refused before the cast to unsigned, so the bound check
    // after it only sees real indices.
    int64_t data = -1;
    if (!server || !dialog.combo_selected_data(1020, data) || data < 0 ||
        uint64_t(data) >= server->sign_models.count())
        return nullptr;
    return server->sign_models.at(uint32_t(data));
}

// Made once and then kept by the editor, through the map controller when there is one. Callers
// still test the result for null.
sign_item_u* ensure_default_sign(core_editor_u& editor)
{
    if (!editor.default_sign) {
        owner_ptr_ret_t<sign_item_u> made = editor.map_ctrl.get() ? editor.map_ctrl.get()->create_sign_item()
                                                                  : create_default_unit<sign_item_u>();
        editor.default_sign.adopt(made);
    }
    return editor.default_sign.get();
}

}  // namespace

// `out` is written only on success, so a caller can keep its old value when the text is no number.
bool read_finite_number(const editor_dialog_t& dialog, int control, double& out)
{
    std::string text;
    if (!dialog.get_text(control, text) || text.empty())
        return false;
    const char* start = text.c_str();
    char* end = nullptr;
    const double value = std::strtod(start, &end);
    // Nothing was converted, as with a lone "-" while a negative number is being typed; the sign
    // then keeps its old value.
    if (end == start)
        return false;
    // strtod skips leading blanks itself but stops at trailing ones. "1.5 " is accepted after this
    // loop, while "1.5 m" stops at the "m" and fails below.
    while (*end == ' ' || *end == '\t')
        ++end;
    if (*end != '\0' || !std::isfinite(value))
        return false;
    out = value;
    return true;
}

// This switch and the one in set_sign_offset must stay mirrored, or a value shown from one field
// would be stored in another. Axis 2, for example, is a road's height but a prefab's position
// coefficient.
float sign_offset(const sign_item_u& sign, bool prefab, int axis)
{
    switch (axis) {
    case 0: return sign.side_offset;
    case 1: return prefab ? sign.height : sign.position_coefficient;
    default: return prefab ? sign.position_coefficient : sign.height;
    }
}

void set_sign_offset(sign_item_u& sign, bool prefab, int axis, float value)
{
    switch (axis) {
    case 0: sign.side_offset = value; break;
    // The conditional yields the field itself, not a copy, so the assignment reaches the sign.
    case 1: (prefab ? sign.height : sign.position_coefficient) = value; break;
    default: (prefab ? sign.position_coefficient : sign.height) = value; break;
    }
}

// ---- the signs of an item

void sign_dialog_t::set_item(kdop_item_u* owner)
{
    // A null or dead owner clears the link, after which get_sign_array gives null and the next
    // event finds the item gone.
    item.assign(owner && owner->is_live() ? owner : nullptr);
    is_prefab = owner && owner->get_type() != KIT_road;
}

// The item type decides the cast, so it has to be tested first. An item that is neither road nor
// prefab gives null, which item_alive treats like an item that is gone.
owner_array_t<sign_item_u>* sign_dialog_t::get_sign_array() const
{
    kdop_item_u* owner = item.get();
    if (!owner || !owner->is_live())
        return nullptr;
    if (owner->get_type() == KIT_road)
        return &static_cast<core_road_item_u*>(owner)->signs;
    if (owner->get_type() == KIT_prefab)
        return &static_cast<core_prefab_item_u*>(owner)->signs;
    return nullptr;
}

bool sign_dialog_t::item_alive()
{
    if (get_sign_array())
        return true;
    // The item went while the dialog stayed open (the linkage check removes
    // short roads without asking the dialogs): nothing is left to edit.
    log_warning("[Editor] The item of the sign dialog is gone; the dialog closes.");
    // Closing the open dialog deletes this object, so a caller that gets false must return without
    // touching a member. A dialog that is not the editor's open one stays, with no sign selected
    // and its fields disabled.
    if (editor() && editor()->dialog() == this) {
        close_open_dialog();  // deletes this dialog
    } else {
        selected_sign = -1;
        enable_properties(false);
    }
    return false;
}

// Looked up by index at each event instead of keeping a pointer, so a sign removed elsewhere
// leaves no dangling one behind. An index of -1 or past the end gives null.
sign_item_u* sign_dialog_t::current_sign() const
{
    owner_array_t<sign_item_u>* signs = get_sign_array();
    if (!signs || selected_sign < 0 || uint32_t(selected_sign) >= signs->count())
        return nullptr;
    return signs->at(uint32_t(selected_sign));
}

// Covers the model list, the board lists, the six edits and the check box. The sign list and the
// buttons stay usable, since a sign can be added or picked while none is selected.
void sign_dialog_t::enable_properties(bool enabled)
{
    for (int control = 1020; control <= last_board_list; ++control)
        enable_control(control, enabled);
    for (int control = 1000; control <= 1005; ++control)
        enable_control(control, enabled);
    enable_control(1130, enabled);
}

// Hands a changed sign to its owner for placing. The cast follows the item type as in
// get_sign_array, and without an item nothing happens.
void sign_dialog_t::place_anew(sign_item_u& sign) const
{
    kdop_item_u* owner = item.get();
    if (!owner)
        return;
    if (owner->get_type() == KIT_road)
        static_cast<core_road_item_u*>(owner)->place_sign(sign);
    else if (owner->get_type() == KIT_prefab)
        static_cast<core_prefab_item_u*>(owner)->place_sign(sign);
}

void sign_dialog_t::fill() { fill_lists(); }

// Rebuilds every list from the item and the server, and ends with no sign selected and the fields
// disabled. The Add button therefore calls select_sign after it, not before.
void sign_dialog_t::fill_lists()
{
    // The earlier value is restored at the end, not false: when this runs inside a fill that
    // already set the flag, the rest of that fill stays guarded.
    const bool was_filling = filling;
    filling = true;
    dialog_backend_t& backend = editor_dialog_backend();
    const dialog_handle_t w = window();
    backend.clear_entries(w, 1070);
    if (owner_array_t<sign_item_u>* signs = get_sign_array())
        for (uint32_t i = 0; i < signs->count(); ++i) {
            // Labels count from 0 with at least two digits: index 0 is "Sign #00", index 100 is
            // "Sign #100".
            char text[32];
            std::snprintf(text, sizeof text, entry_format, int(i));
            combo_add(1070, text, int64_t(i));
        }

    const core_resource_server_u* server = server_of(item.get(), editor());
    fill_model_list(*this, server);
    combo_add(1020, no_model_text, -1);
    combo_select_data(1020, -1);

    const overlay_def_u* overlay = server ? server->overlay.get() : nullptr;
    for (uint32_t board = 0; board < sign_item_u::board_count; ++board)
        for (int line = 0; line < 3; ++line) {
            const int list = board_list(board, line);
            backend.clear_entries(w, list);
            if (overlay) {
                const array_dyn_t<token_t>& names = line == 2 ? overlay->road_names : overlay->city_names;
                for (uint32_t i = 0; i < names.count(); ++i) {
                    // A token that cannot be turned back into text gets no entry. The others still
                    // carry their index in the names array, so gaps do no harm.
                    char text[token_t::text_capacity];
                    if (token_t::to_string(names[i], text))
                        combo_add(list, text, int64_t(i));
                }
            }
            // The blank entry stands for "no text". It is added even without an overlay, so there
            // is something to select, and picking it empties the token.
            combo_add(list, "", -1);
            combo_select_data(list, -1);
        }

    // Indices may name other signs after a removal, so the old selection cannot be carried over.
    selected_sign = -1;
    enable_properties(false);
    set_text(900, is_prefab ? "Pos X" : "Side Offset");
    set_text(901, is_prefab ? "Pos Y" : "Position coef");
    set_text(902, is_prefab ? "Pos Z" : "Height");
    filling = was_filling;
}

void sign_dialog_t::show_sign()
{
    // Without the flag, writing the edits below could come back as edit events and store the
    // rounded five-decimal text in the sign.
    const bool was_filling = filling;
    filling = true;
    enable_properties(true);
    if (sign_item_u* sign = current_sign()) {
        const core_resource_server_u* server = server_of(item.get(), editor());
        // A sign whose model has no entry shows "-------"; otherwise the model of the sign shown
        // before would stay visible.
        if (!select_model(*this, server, *sign))
            combo_select_data(1020, -1);
        for (int axis = 0; axis < 3; ++axis) {
            print_float(*this, sign_offset_edits[axis], sign_offset(*sign, is_prefab, axis));
            // Steps from x to y and z by index, so the three must stay adjacent floats in that
            // order.
            print_float(*this, rotation_edits[axis], (&sign->rotation.x)[axis]);
        }
        editor_dialog_backend().set_check(window(), 1130,
                                          (sign->flags & sign_item_u::flag_follow_road) ? dialog_check_t::checked
                                                                                        : dialog_check_t::unchecked);
        const overlay_def_u* overlay = server ? server->overlay.get() : nullptr;
        for (uint32_t board = 0; board < sign_item_u::board_count; ++board)
            for (int line = 0; line < 3; ++line) {
                const int list = board_list(board, line);
                // Blanked first, so a token found in no list, or a missing overlay, does not leave
                // the previous sign's text standing.
                combo_select_data(list, -1);
                if (!overlay)
                    continue;
                const array_dyn_t<token_t>& names = line == 2 ? overlay->road_names : overlay->city_names;
                const token_t wanted = board_token(*sign, board, line);
                // Compares tokens, not text, and stops at the first match, so of two equal names
                // the earlier entry is selected.
                for (uint32_t i = 0; i < names.count(); ++i)
                    if (names[i] == wanted) {
                        combo_select_data(list, int64_t(i));
                        break;
                    }
            }
    }
    filling = was_filling;
}

// Runs the selection handler itself after setting the list. That handler may delete the dialog
// when the item is gone, so nothing may follow the call.
void sign_dialog_t::select_sign(int32_t index)
{
    list_select_data(1070, index);
    on_selection_change(1070);
}

void sign_dialog_t::on_selection_change(int control)
{
    if (!item_alive() || control != 1070)
        return;
    // With no row selected, the current index stays as it was; just after fill_lists that is -1.
    int64_t data = -1;
    if (list_selected_data(1070, data))
        selected_sign = int32_t(data);
    show_sign();
}

void sign_dialog_t::on_select_end_ok(int control)
{
    if (!item_alive())
        return;
    sign_item_u* sign = current_sign();
    if (!sign)
        return;
    const core_resource_server_u* server = server_of(item.get(), editor());
    if (control == 1020) {
        // "-------" stands for no model; a sign always keeps one of the
        // server's, so that choice changes nothing.
        if (sign_model_u* model = chosen_model(*this, server)) {
            sign->definition.assign(model);
            place_anew(*sign);
        }
        return;
    }
    if (control < first_board_list || control > last_board_list)
        return;
    const uint32_t board = uint32_t(control - first_board_list) / 3;
    const int line = (control - first_board_list) % 3;
    token_t& token = board_token(*sign, board, line);
    // Emptied before the lookup, so the blank entry, a missing overlay and an index out of range
    // all end as "no text".
    token = token_t{};
    int64_t data = -1;
    const overlay_def_u* overlay = server ? server->overlay.get() : nullptr;
    if (overlay && combo_selected_data(control, data) && data >= 0) {
        const array_dyn_t<token_t>& names = line == 2 ? overlay->road_names : overlay->city_names;
        if (uint64_t(data) < names.count())
            token = names[uint32_t(data)];
    }
    place_anew(*sign);
}

void sign_dialog_t::on_edit_change(int control)
{
    if (!item_alive())
        return;
    sign_item_u* sign = current_sign();
    double value = 0.0;
    if (!sign || !read_finite_number(*this, control, value))
        return;
    // A control that matches no axis runs out of the loop, and the sign is neither changed nor
    // placed again.
    for (int axis = 0; axis < 3; ++axis) {
        if (control == sign_offset_edits[axis])
            set_sign_offset(*sign, is_prefab, axis, float(value));
        else if (control == rotation_edits[axis])
            (&sign->rotation.x)[axis] = float(value);
        else
            continue;
        place_anew(*sign);
        return;
    }
}

void sign_dialog_t::on_check(int control)
{
    if (!item_alive())
        return;
    sign_item_u* sign = current_sign();
    if (!sign || control != 1130)
        return;
    // Takes the state from the box instead of toggling the flag, so the two cannot drift apart.
    // The sign's other flags are kept.
    if (editor_dialog_backend().check_state(window(), 1130) == dialog_check_t::checked)
        sign->flags |= sign_item_u::flag_follow_road;
    else
        sign->flags &= ~sign_item_u::flag_follow_road;
}

void sign_dialog_t::on_button(int control)
{
    if (!item_alive())
        return;
    // item_alive has just found the sign array, so `signs` and `owner` are not null in the cases
    // below.
    owner_array_t<sign_item_u>* signs = get_sign_array();
    kdop_item_u* owner = item.get();
    switch (control) {
    case 1050: {  // Add
        owner_ptr_ret_t<sign_item_u> made = owner->controller() ? owner->controller()->create_sign_item()
                                                                : create_default_unit<sign_item_u>();
        sign_item_u* sign = made.get();
        if (!sign)
            return;
        if (editor())
            if (const sign_item_u* defaults = ensure_default_sign(*editor()))
                sign->assign(*defaults);
        // Has to follow the copy of the defaults, which would overwrite it. Axis 1 is the position
        // coefficient on a road and the height on a prefab.
        set_sign_offset(*sign, is_prefab, 1, 0.5f);
        // The old count is also the new sign's slot: with three signs the array grows to four and
        // the new one goes into slot 3.
        const uint32_t n = signs->count();
        if (!signs->set_count(n + 1)) {
            log_error("[Editor] No room for another sign on the item; none is added.");
            return;
        }
        (*signs)[n].adopt(made);
        place_anew(*sign);
        fill_lists();
        select_sign(int32_t(n));
        return;
    }
    case 1051:  // Remove
        if (current_sign()) {
            // The sign is reset while it is still in the array; after the removal this index no
            // longer names it.
            signs->at(uint32_t(selected_sign))->reset();
            signs->remove(uint32_t(selected_sign));
            fill_lists();
        }
        return;
    case 1052:  // Remove All Signs
        for (uint32_t i = 0; i < signs->count(); ++i)
            if (sign_item_u* sign = signs->at(i))
                sign->reset();
        signs->clear();
        fill_lists();
        return;
    case 1053:  // Set as Defaults
        if (sign_item_u* sign = current_sign(); sign && editor())
            if (sign_item_u* defaults = ensure_default_sign(*editor()))
                defaults->assign(*sign);
        return;
    case 1054:  // Use Defaults: the board texts only
        if (sign_item_u* sign = current_sign(); sign && editor())
            if (const sign_item_u* defaults = ensure_default_sign(*editor())) {
                for (uint32_t board = 0; board < sign_item_u::board_count; ++board)
                    sign->boards[board] = defaults->boards[board];
                // The number of signs is unchanged, so refreshing the fields is enough; fill_lists
                // would lose the selection.
                show_sign();
                place_anew(*sign);
            }
        return;
    default: return;
    }
}

// ---- the default sign

void sign_default_dialog_t::fill()
{
    sign_item_u* sign = editor() ? ensure_default_sign(*editor()) : nullptr;
    default_sign.assign(sign);
    const core_resource_server_u* server = server_of(nullptr, editor());
    // A default sign without a model takes the server's first one, so that "Add" has a model to
    // copy. If the server has none, only the log tells.
    if (sign && !sign->definition.get()) {
        if (server && server->sign_models.count() > 0 && server->sign_models.at(0))
            sign->definition.assign(server->sign_models.at(0));
        else
            log_error("No valid sign definition!");
    }
    fill_model_list(*this, server);
    if (!sign)
        return;
    select_model(*this, server, *sign);
    // The default sign is read with a road's axes: side offset, position coefficient, height.
    // on_edit_change passes the same false, and both must agree.
    for (int axis = 0; axis < 3; ++axis)
        print_float(*this, default_offset_edits[axis], sign_offset(*sign, false, axis));
}

// Unlike in the sign dialog, no placing follows a change, because the default sign stands on no
// item.
void sign_default_dialog_t::on_select_end_ok(int control)
{
    sign_item_u* sign = default_sign.get();
    if (!sign || control != 1020)
        return;
    if (sign_model_u* model = chosen_model(*this, server_of(nullptr, editor())))
        sign->definition.assign(model);
}

void sign_default_dialog_t::on_edit_change(int control)
{
    sign_item_u* sign = default_sign.get();
    double value = 0.0;
    if (!sign || !read_finite_number(*this, control, value))
        return;
    for (int axis = 0; axis < 3; ++axis)
        if (control == default_offset_edits[axis])
            set_sign_offset(*sign, false, axis, float(value));
}

// ---- opening

void open_sign_dialog(core_editor_u& editor, kdop_item_u& owner, int32_t index)
{
    if (owner.get_type() == KIT_road && (owner.item_flags & ROAD_terrain_only))
        return;
    editor_dialog_t* open = editor.dialog();
    sign_dialog_t* dialog = nullptr;
    // The resource id is what makes the cast valid, so no other dialog class may use the same one.
    if (open && open->resource_id() == sign_dialog_t::resource) {
        dialog = static_cast<sign_dialog_t*>(open);
        // The item has to be set before the dialog is shown, because filling the lists reads its
        // signs.
        dialog->set_item(&owner);
        dialog->show();
    } else {
        // The old dialog goes before the new one is made.
        editor.close_dialog();
        auto made = std::make_unique<sign_dialog_t>();
        made->set_item(&owner);
        dialog = static_cast<sign_dialog_t*>(editor.open_dialog(std::move(made)));
    }
    // Selecting comes last, as it needs the filled list and may close the dialog.
    if (dialog)
        dialog->select_sign(index);
}

void open_sign_default_dialog(core_editor_u& editor)
{
    editor.close_dialog();
    editor.open_dialog(std::make_unique<sign_default_dialog_t>());
}

}  // namespace zarel
