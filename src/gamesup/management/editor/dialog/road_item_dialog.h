// The editor's two road dialogs, which a road opens from its
// edit_properties: the properties of the selected roads, edited live over
// all of them at once, and the defaults new roads take.
#pragma once

#include <cstdint>
#include <span>

#include "gamesup/management/editor/dialog/editor_dialog.h"

namespace zarel {

class core_editor_u;
class core_road_item_u;

// The road flag bits beside those road_item_flag_t names, which only the
// dialog and the road's geometry read.
enum road_dialog_flag_t : uint32_t {
    ROAD_left_noise = 0x3,            // 2 0 %, 1 50 %, 0 100 %
    ROAD_right_noise = 0xC,           // 8 0 %, 4 50 %, 0 100 %
    ROAD_left_transition = 0x30,      // 0x20 4, 0x10 8, 0 16
    ROAD_right_transition = 0xC0,     // 0x80 4, 0x40 8, 0 16
    ROAD_left_sidewalk_size = 0x300,  // 0x200 2 m, 0x100 4 m, 0 8 m, 0x300 0 m
    // The same on the right; on a terrain road the quad size: 0x800 12 m,
    // 0 4 m, 0x400 16 m.
    ROAD_right_sidewalk_size = 0xC00,
    ROAD_right_invert_railing = 0x20000,
    ROAD_left_invert_railing = 0x40000,
    ROAD_right_no_detail_vegetation = 0x10000000,
    ROAD_left_no_detail_vegetation = 0x20000000,
    ROAD_no_shadows = 0x40000000,
};

// One control of the road's flags: a three-state box sets `mask` when
// checked (cleared with `inverted`); a radio sets the bits of `mask` to
// `value`. `relink` asks the neighbourhood to update as well.
struct road_flag_control_t {
    int control;
    uint32_t mask;
    uint32_t value;
    bool radio;
    bool inverted;
    bool relink;
};
std::span<const road_flag_control_t> road_flag_controls();

class road_item_dialog_t : public editor_dialog_t {
public:
    static constexpr int32_t resource = 100;

    road_item_dialog_t() : editor_dialog_t(resource) {}
    // The edits not committed are undone, the neighbourhoods updated.
    ~road_item_dialog_t() override;

    void fill() override;
    void on_ok() override;
    void on_cancel() override { on_cancel_live(); }
    void on_set_as_defaults() override;
    void on_use_defaults() override;
    void on_select_end_ok(int control) override;
    void on_kill_focus(int control) override;
    void on_edit_change(int control) override;
    void on_button(int control) override;
    void on_radio(int control) override;
    void on_check(int control) override;
    // Only after an edit through the dialog: a fill over roads left as they
    // were copies nothing back.
    void restore_items() override;
    void commit_items() override;

private:
    bool edited_ = false;
    void collect();
    // The lists and the common values (the fill without collecting).
    void fill_controls();
    void show_common_values();
    void show_road_type();
    void relink();
    void change(void (*apply)(core_road_item_u&, int64_t), int64_t value);
    template <typename F>
    void change_roads(F&& apply);
};

class road_default_dialog_t : public editor_dialog_t {
public:
    static constexpr int32_t resource = 115;

    road_default_dialog_t() : editor_dialog_t(resource) {}

    void fill() override;
    void on_select_end_ok(int control) override;
    void on_radio(int control) override;

    link_ptr_t<kdop_item_u> default_road;
};

// The road's properties dialog: the open one filled again for the current
// selection, else a new one; with `defaults`, a new defaults dialog.
void open_road_dialog(core_editor_u& editor, bool defaults);

}  // namespace zarel
