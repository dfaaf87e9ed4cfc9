// The editor's two sign dialogs: the signs of one road or prefab (listed,
// added, removed and edited one at a time, every change written at once),
// and the default sign that "Add" copies.
#pragma once

#include <cstdint>

#include "gamesup/management/editor/dialog/editor_dialog.h"
#include "zlcore/units/unit_ptr.h"

namespace zarel {

class core_editor_u;
class kdop_item_u;
class sign_item_u;

// A sign's placement values by the dialog's axis: 0 x (a road's side
// offset), 1 y (a road's position coefficient), 2 z (a road's height). A
// prefab keeps its x, y and z in the sign's side offset, height and position
// coefficient.
float sign_offset(const sign_item_u& sign, bool prefab, int axis);
void set_sign_offset(sign_item_u& sign, bool prefab, int axis, float value);

// The edit box's text as a finite decimal number; false for empty text, a
// number followed by more text, and infinity or NaN, which no field holds.
bool read_finite_number(const editor_dialog_t& dialog, int control, double& out);

class sign_dialog_t : public editor_dialog_t {
public:
    static constexpr int32_t resource = 104;
    // The label of sign n in the list.
    static constexpr const char* entry_format = "Sign #%02d";
    // The model list's entry for no model.
    static constexpr const char* no_model_text = "-------";

    sign_dialog_t() : editor_dialog_t(resource) {}

    // The item whose signs are edited; the opener sets it before the window
    // is made or shown again.
    void set_item(kdop_item_u* owner);
    // Selects sign `index` in the list and shows it.
    void select_sign(int32_t index);
    // The item's signs; null once the item is gone (then the dialog closes
    // at its next event).
    owner_array_t<sign_item_u>* get_sign_array() const;

    void fill() override;
    void on_ok() override { close_open_dialog(); }
    void on_selection_change(int control) override;
    void on_select_end_ok(int control) override;
    void on_edit_change(int control) override;
    void on_check(int control) override;
    void on_button(int control) override;

    int32_t selected_sign = -1;
    bool is_prefab = false;
    link_ptr_t<kdop_item_u> item;

private:
    // False, with the dialog closed, when the item is no longer alive.
    bool item_alive();
    sign_item_u* current_sign() const;
    void fill_lists();
    void show_sign();
    void enable_properties(bool enabled);
    void place_anew(sign_item_u& sign) const;
};

class sign_default_dialog_t : public editor_dialog_t {
public:
    static constexpr int32_t resource = 116;

    sign_default_dialog_t() : editor_dialog_t(resource) {}

    void fill() override;
    void on_select_end_ok(int control) override;
    void on_edit_change(int control) override;

    link_ptr_t<sign_item_u> default_sign;
};

// The sign dialog over the owner's signs with sign `index` selected: the
// open one refilled when it is a sign dialog, else a new one. A terrain-only
// road opens none.
void open_sign_dialog(core_editor_u& editor, kdop_item_u& owner, int32_t index);
// The default sign's dialog, replacing the open one.
void open_sign_default_dialog(core_editor_u& editor);

}  // namespace zarel
