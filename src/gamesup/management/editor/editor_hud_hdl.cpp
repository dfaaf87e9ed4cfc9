/*
 * Joins the HUD window's views to the editor in both directions. On attachment the lists are
 * filled with rows whose values are mode codes, kind codes or centimetres, and a later choice
 * brings such a value back to be handed to an editor setter. Pointer messages over the view area
 * become button and move calls, while status text, position and list selection travel the other
 * way through the show and select methods. The editor, the window and its views are looked up on
 * each use and tested for null, so a missing one makes a call do nothing.
 */
#include "gamesup/management/editor/editor_hud_hdl.h"

#include <cmath>
#include <cstdio>

#include "game/game_process.h"
#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/editor/core_editor.h"
#include "gamesup/management/editor/edit_camera.h"
#include "gamesup/management/editor/editor_data.h"
#include "gamesup/management/item/kdop_item.h"
#include "system/log.h"
#include "ui/list.h"
#include "ui/ui_event.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(editor_hud_hdl_u, "editor_hud_hdl")
ZL_UNIT_ATTRIBUTES(editor_help_hdl_u, "editor_help_hdl")

const editor_list_row_t editor_mode_rows[14] = {
    {"None", EM_none},
    {"New Item", EM_new_item},
    {"Move Item", EM_move_item},
    {"Delete", EM_delete},
    {"Item Properties", EM_item_properties},
    {"Node Properties", EM_node_properties},
    {"Height", EM_height},
    {"Place Start", EM_place_start},
    {"Rotate X", EM_rotate_x},
    {"Rotate Y", EM_rotate_y},
    {"Rotate Z", EM_rotate_z},
    {"Import", EM_import},
    {"Brush", EM_brush},
    {"Sign Add", EM_sign_add},
};

// Both places that read a grid value divide it by 100 before passing it to the editor: the row "50
// m" carries 5000 and sets a nudge step of 50.0.
const editor_list_row_t editor_grid_rows[11] = {
    {"1 cm", 1},       {"10 cm", 10},     {"1 m", 100},       {"2 m", 200},
    {"5 m", 500},      {"10 m", 1000},    {"20 m", 2000},     {"50 m", 5000},
    {"100 m", 10000},  {"200 m", 20000},  {"500 m", 50000},
};

// Works byte by byte and keeps the order of what is left. Null text gives an empty string.
std::string strip_status_quotes(const char* text)
{
    std::string out;
    if (!text)
        return out;
    for (const char* p = text; *p; ++p) {
        // Plain char may be signed; byte 0x91 would then read as -111 and slip past the range test
        // below.
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == 0x22 || c == 0x27 || c == 0x60 || (c >= 0x91 && c <= 0x94) || c == 0xB4)
            continue;
        out.push_back(*p);
    }
    return out;
}

// The middle of the area maps to 0 and its edges to -1 and 1: with w = 1024, px = 768 gives (768 -
// 512) * 2 / 1024 = 0.5. Nothing is clamped, so a point outside the area gives a value beyond that
// range.
void pointer_to_view(float px, float py, float w, float h, float& x, float& y)
{
    // A degenerate area has no inside: its middle.
    x = w > 0.0f ? (px - w * 0.5f) * 2.0f / w : 0.0f;
    y = h > 0.0f ? (py - h * 0.5f) * 2.0f / h : 0.0f;
}

namespace {

// Climbs the parent chain until it meets the base or runs out. A descriptor counts as derived from
// itself, so the caller has to rule out the base class separately.
bool derives_from(const unit_descriptor_t* descriptor, const unit_descriptor_t* base)
{
    for (; descriptor; descriptor = descriptor->parent)
        if (descriptor == base)
            return true;
    return false;
}

}  // namespace

std::vector<editor_kind_row_t> editor_kind_rows(const editor_data_u* data)
{
    // Null arrives here when there is no editor or it holds no data; the kind list then stays
    // empty.
    if (!data)
        return {};
    return editor_kind_rows(data->sub_mode_names);
}

// A class name alone gives neither the display name nor the kind code, so one item of each class
// is made and asked. Rows follow the order of the names, and a name listed twice gives two rows.
std::vector<editor_kind_row_t> editor_kind_rows(const array_dyn_t<string_dyn_t>& names)
{
    std::vector<editor_kind_row_t> rows;
    unit_system_t* system = get_default_unit_system();
    if (!system)
        return rows;
    for (uint32_t i = 0; i < names.count(); ++i) {
        const char* name = names[i].c_str();
        const unit_descriptor_t* descriptor = system->bank().find(name);
        // Only a kind of map item can say its kind; anything else made from
        // a data file's name would be used as one.
        if (!descriptor || descriptor == &kdop_item_u::descriptor || !derives_from(descriptor, &kdop_item_u::descriptor)) {
            log_error("[Editor] '%s' is no kind of map item; it is left out of the kind list.", name);
            continue;
        }
        // Owned only for this pass of the loop; the row keeps its own copy of the text.
        owner_ptr_t<unit_base_t> made;
        made.move_assign(owner_ptr_ret_t<unit_base_t>(unit_system_t::create_unit(system, descriptor)));
        // The cast relies on the descent check above, which lets only descendants of kdop_item_u
        // get this far.
        const kdop_item_u* item = static_cast<const kdop_item_u*>(made.get());
        if (!item) {
            log_error("[Editor] No item of class '%s' could be made; it is left out of the kind list.", name);
            continue;
        }
        rows.push_back({item->get_type_name(), uint32_t(item->get_type())});
    }
    return rows;
}

// Asks again on each call, so a change of active controller is followed while the link is unset.
// The result is null without a process or controller, and callers must test it.
core_editor_u* editor_hud_hdl_u::editor() const
{
    if (core_editor_u* held = editor_link.get())
        return held;
    core_game_proc_t* process = core_game_process();
    core_ctrl_u* controller = process ? process->active_controller.get() : nullptr;
    return controller ? controller->get_editor() : nullptr;
}

// A view that has the id but is not a list counts as missing, which keeps the cast valid.
ui::list_u* editor_hud_hdl_u::find_list(int32_t id) const
{
    ui::window_u* window = window_link.get();
    ui::view_u* view = window ? window->find_view_by_id(uint32_t(id), false) : nullptr;
    return view && unit_is_kind_of(view, &ui::list_u::descriptor) ? static_cast<ui::list_u*>(view) : nullptr;
}

void editor_hud_hdl_u::attached()
{
    ui::window_u* window = window_link.get();
    // Remembered so that after_draw need not search the window at each drawing.
    has_view_area = window && window->find_view_by_id(view_area, false);
    const auto fill = [](ui::list_u* list, const char* text, uint32_t value) {
        ui::list_item_t row;
        row.row.text = text;
        row.row.value = value;
        row.mask = ui::LIST_FIELD_TEXT | ui::LIST_FIELD_VALUE;
        list->add_item(row);
    };
    if (ui::list_u* modes = find_list(view_mode_list)) {
        // Each list is emptied before filling, so attaching again does not double its rows.
        modes->clear_items();
        for (const editor_list_row_t& row : editor_mode_rows)
            fill(modes, row.text, row.value);
    }
    if (ui::list_u* kinds = find_list(view_kind_list)) {
        kinds->clear_items();
        const core_editor_u* e = editor();
        for (const editor_kind_row_t& row : editor_kind_rows(e ? e->editor_data.get() : nullptr))
            fill(kinds, row.text.c_str(), row.kind);
    }
    if (ui::list_u* grid = find_list(view_grid_list)) {
        grid->clear_items();
        for (const editor_list_row_t& row : editor_grid_rows)
            fill(grid, row.text, row.value);
    }
}

bool editor_hud_hdl_u::on_event(ui::view_u* sender, int32_t code, const void* parameter)
{
    core_editor_u* e = editor();
    if (!sender || !e)
        return false;
    const int32_t id = int32_t(sender->id);
    switch (code) {
    case ui::UI_MSG_CLICKED:
        if (!e->in_top_camera())
            return false;
        if (id == view_new_map) {
            e->new_map();
        } else if (id == view_open_map) {
            e->open_map("");
        } else if (id == view_save_map) {
            e->save_map("", false, false);
        } else if (id == view_autosave_map) {
            e->save_map("", true, false);
        } else if (id == view_settings) {
            e->open_dialog(e->create_settings_dialog());
        } else if (id == view_preview_map) {
            e->preview_map();
        } else if (id == view_quit) {
            e->quit_editor();
        }
        return false;
    case ui::UI_MSG_POINTER_DOWN:
        if (id == view_area && parameter) {
            const auto* p = static_cast<const ui::ui_pointer_message_t*>(parameter);
            // A second button pressed while the first is held finds the flag set and does not
            // capture again, but the editor is told of both presses.
            if (!pointer_captured) {
                if (ui::window_u* window = window_link.get())
                    window->capture_pointer(sender, true, false);
                pointer_captured = true;
            }
            e->on_button_down(p->buttons, p->extra);
        }
        return false;
    case ui::UI_MSG_POINTER_UP:
        if (id == view_area && parameter) {
            const auto* p = static_cast<const ui::ui_pointer_message_t*>(parameter);
            if (pointer_captured) {
                if (ui::window_u* window = window_link.get())
                    window->capture_pointer(sender, false, false);
                pointer_captured = false;
            }
            e->on_button_up(p->buttons);
        }
        return false;
    case ui::UI_MSG_POINTER_MOVED:
        if (id == view_area && parameter) {
            const auto* p = static_cast<const ui::ui_pointer_message_t*>(parameter);
            const ui::ui_globals_t& g = ui::ui_globals();
            float x = 0.0f, y = 0.0f;
            // Scaled over the UI's whole reference size, not over the sender's own rectangle.
            pointer_to_view(p->x, p->y, float(g.reference_width), float(g.reference_height), x, y);
            e->on_pointer_move(x, y);
        }
        return false;
    case ui::UI_MSG_LIST_CHOSEN:
        if (parameter) {
            // The value is the one attached() stored in the row; the list's id decides which
            // setter it belongs to.
            const uint32_t v = static_cast<const ui::list_message_t*>(parameter)->value;
            if (id == view_mode_list)
                e->set_mode(v);
            else if (id == view_kind_list)
                e->set_creation_kind(v);
            else if (id == view_grid_list)
                e->set_nudge_step(float(v) / 100.0f);
        }
        return false;
    default:
        return false;
    }
}

void editor_hud_hdl_u::after_draw()
{
    if (!has_view_area)
        return;
    if (core_editor_u* e = editor())
        e->draw_pins();
}

// Null text clears the line, as stripping turns it into an empty string.
void editor_hud_hdl_u::show_status(const char* text)
{
    ui::window_u* window = window_link.get();
    if (ui::view_u* view = window ? window->find_view_by_id(view_status, false) : nullptr)
        view->set_text(strip_status_quotes(text).c_str());
}

void editor_hud_hdl_u::show_position(const int32_t position[3], bool height_only)
{
    ui::window_u* window = window_link.get();
    ui::view_u* view = window ? window->find_view_by_id(view_position, false) : nullptr;
    if (!view)
        return;
    // Dividing by 256.0 keeps the fraction: 384 shows as 1.50. Even two values of -8388608.00, the
    // lowest possible, fit well within 96 characters.
    char text[96];
    if (height_only)
        std::snprintf(text, sizeof text, "Height : [ %0.2f ] ", double(position[1]) / 256.0);
    else
        std::snprintf(text, sizeof text, "[ %0.2f, %0.2f ] ", double(position[0]) / 256.0,
                      double(position[2]) / 256.0);
    view->set_text(text);
}

// When no row has the value, the current selection stays.
void editor_hud_hdl_u::select_row_by_value(int32_t list_id, uint32_t value)
{
    ui::list_u* list = find_list(list_id);
    if (!list)
        return;
    ui::list_query_t query;
    query.value = value;
    query.mask = ui::LIST_FIELD_VALUE;
    const int32_t row = list->find_item(query);
    if (row >= 0)
        list->select_item(row, false);
}

void editor_hud_hdl_u::step_grid_row(bool next)
{
    ui::list_u* list = find_list(view_grid_list);
    if (!list || list->selected_row < 0)
        return;
    const int32_t row = list->selected_row + (next ? 1 : -1);
    if (row < 0 || row >= list->row_count())
        return;
    // This selection tells no listener, so no UI_MSG_LIST_CHOSEN can be relied on to set the step;
    // it is read from the row and set below. From "1 m", next selects "2 m" and sets 200 / 100 =
    // 2.0.
    list->select_item(row, false);
    ui::list_item_t item;
    item.mask = ui::LIST_FIELD_VALUE;
    if (!list->get_item(row, item))
        return;
    if (core_editor_u* e = editor())
        e->set_nudge_step(float(item.row.value) / 100.0f);
}

// Unlike the HUD's handler, this one consumes the message that closes the window; other messages
// pass on.
bool editor_help_hdl_u::on_event(ui::view_u* sender, int32_t code, const void* parameter)
{
    bool close = false;
    if (code == ui::UI_MSG_KEY_DOWN && parameter)
        close = static_cast<const ui::ui_key_message_t*>(parameter)->key == 1;
    else if (code == ui::UI_MSG_CLICKED && sender)
        close = sender->id == 100;
    if (!close)
        return false;
    if (ui::window_u* window = window_link.get())
        ui::hide_window(window);
    return true;
}

}  // namespace zarel
