// The editor's HUD and help windows' screen logic. The HUD turns its
// window's messages into calls on the editor: the map buttons (only in the
// top camera), the three lists (editing mode, kind to create, grid step),
// and the pointer in the 3D view area (view 6666), which holds the pointer
// capture from a press to the release. It shows the editor's position
// read-out and status line. The help window's handler only closes it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/ui_handler.h"
#include "zlcore/collections/arrays/array_dyn.h"
#include "zlcore/strings/mstring.h"

namespace zarel {

class core_editor_u;
class editor_data_u;

namespace ui {
class list_u;
}

// One row of the HUD's lists: its text and its value.
struct editor_list_row_t {
    const char* text;
    uint32_t value;
};
// The editing modes in the order the list shows them (not value order).
extern const editor_list_row_t editor_mode_rows[14];
// The grid steps, values in centimetres.
extern const editor_list_row_t editor_grid_rows[11];

// The status text without double quotes, apostrophes, grave accents and the
// single-byte curly quotes and acute accent (0x91-0x94, 0xB4).
std::string strip_status_quotes(const char* text);
// A point in UI units over a w x h area to -1..1 across it, y upward as
// the UI's.
void pointer_to_view(float px, float py, float w, float h, float& x, float& y);

// One row of the kind list: the item kind's type name and its kind code.
struct editor_kind_row_t {
    std::string text;
    uint32_t kind;
};
// The kind list from the editor data's class names: only classes that are
// map item kinds; any other name is logged and skipped.
std::vector<editor_kind_row_t> editor_kind_rows(const editor_data_u* data);
std::vector<editor_kind_row_t> editor_kind_rows(const array_dyn_t<string_dyn_t>& names);

class editor_hud_hdl_u : public ui::handler_u {
    ZL_UNIT_CLASS(editor_hud_hdl_u, ui::handler_u)

    static constexpr int32_t view_new_map = 10;
    static constexpr int32_t view_open_map = 20;
    static constexpr int32_t view_save_map = 30;
    static constexpr int32_t view_autosave_map = 35;
    static constexpr int32_t view_preview_map = 50;
    static constexpr int32_t view_quit = 70;
    static constexpr int32_t view_settings = 80;
    static constexpr int32_t view_position = 100;
    static constexpr int32_t view_mode_list = 110;
    static constexpr int32_t view_kind_list = 120;
    static constexpr int32_t view_status = 130;
    static constexpr int32_t view_grid_list = 140;
    static constexpr int32_t view_top_only = 1000;
    static constexpr int32_t view_area = 6666;

    // Fills the lists and notes the view area.
    void attached() override;
    // Never consumes a message.
    bool on_event(ui::view_u* sender, int32_t code, const void* parameter) override;
    void after_draw() override;

    void show_status(const char* text);
    // 1/256 m.
    void show_position(const int32_t position[3], bool height_only);
    // Selects the list's first row of the value without telling the list's
    // listeners.
    void select_row_by_value(int32_t list_id, uint32_t value);
    // One grid row down (next) or up, unless at the end or none is selected.
    void step_grid_row(bool next);

    // The editor the HUD drives; the active controller's when unset.
    core_editor_u* editor() const;
    link_ptr_t<core_editor_u> editor_link;
    bool pointer_captured = false;
    bool has_view_area = false;

private:
    ui::list_u* find_list(int32_t id) const;
};

class editor_help_hdl_u : public ui::handler_u {
    ZL_UNIT_CLASS(editor_help_hdl_u, ui::handler_u)

    // Esc or a click on view 100 hides the window.
    bool on_event(ui::view_u* sender, int32_t code, const void* parameter) override;
};

}  // namespace zarel
