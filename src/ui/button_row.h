// A row of template-driven buttons generated from two lists in the row's
// keys: one label and one id an entry, cut at a set of delimiter characters.
// Each button is as wide as its measured label plus an indent on each side,
// the buttons stand side by side with a fixed gap, and the row is aligned
// inside the group's rectangle. Tab bars and option rows use it; the buttons'
// clicks reach the window's handler through the row like any child's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/button_common.h"
#include "ui/look_templates.h"
#include "ui/ui_view.h"

namespace zarel::ui {

// The most buttons one row makes. Rows hold a handful; each button costs a
// unit and five laid-out looks, so a script's list of thousands of labels
// would stall the screen that loads it.
constexpr size_t ui_button_row_limit = 256;

enum ui_row_align_t : int32_t {
    UI_ROW_ALIGN_CENTER = 0,
    UI_ROW_ALIGN_LEFT = 1,
    UI_ROW_ALIGN_RIGHT = 2,
};

// The entries of a list text: cut at every run of the delimiter characters,
// so leading, trailing and repeated delimiters make no empty entries.
std::vector<std::string> ui_split_row_list(const char* text, const char* delimiters);
// An id written in C notation (decimal, "0x" hexadecimal, a leading 0
// octal), read up to the first character that does not fit; 0 without digits.
uint32_t ui_parse_row_id(const char* entry);
// The text a label is measured as: the label inside the "<font face ...>"
// tag of the template's look (the pressed look with `pressed`) when it has
// one, so that it measures in the font the button draws it in.
std::string ui_row_measuring_text(const char* label, const button_template_u* look, bool pressed);

class button_row_u : public group_u {
    ZL_UNIT_CLASS_CUSTOM(button_row_u, group_u)
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    void init_after_load() override;
    void drop_hidden_children() override;
    bool attribute_applies(const unit_attribute_t& attribute) const override;
    void reset_state(uint32_t flags) override;
    // 0x4 builds the row again from the keys.
    void refresh(uint32_t flags) override;
    // The generated buttons are the row's own, never shown to lookups.
    bool shows_child(const view_u* child) const override;

    // The generated buttons in order; null entries for buttons that died.
    const std::vector<link_ptr_t<button_common_u>>& buttons() const { return buttons_; }

    // Keys.
    int32_t row_align = UI_ROW_ALIGN_CENTER;
    int32_t label_indent = 5;
    int32_t item_distance = 20;
    float min_item_width = 0.0f;
    string_dyn_t value_list;
    string_dyn_t id_list;
    string_dyn_t list_delimiter{"~~"};
    link_ptr_t<button_template_u> look_template;
    int32_t button_type = UI_BUTTON_NORMAL;
    bool p_zml_as_reference = false;

private:
    void build();
    bool is_generated(const view_u* child) const;
    // Takes the child out of the window (or the row alone before it has
    // one) and destroys it.
    void discard_child(view_u* child);
    float measure(const std::string& text) const;
    void take_row_out_of_tab_order();

    std::vector<link_ptr_t<button_common_u>> buttons_;
};

}  // namespace zarel::ui
