#include "ui/button_row.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "render/canvas.h"
#include "system/log.h"
#include "ui/localizer.h"
#include "ui/template_value.h"
#include "ui/window_manager.h"
#include "zlcore/strings/string_tokenizer.h"
#include "zlcore/units/unit_system.h"

namespace zarel::ui {

namespace {
const unit_enum_entry_t row_align_by_value[] = {
    {UI_ROW_ALIGN_CENTER, "center"}, {UI_ROW_ALIGN_LEFT, "left"}, {UI_ROW_ALIGN_RIGHT, "right"}};
const unit_enum_entry_t row_align_by_name[] = {
    {UI_ROW_ALIGN_CENTER, "center"}, {UI_ROW_ALIGN_LEFT, "left"}, {UI_ROW_ALIGN_RIGHT, "right"}};
const unit_enum_domain_t row_align_domain = {1, 3, row_align_by_value, row_align_by_name};

const unit_enum_entry_t row_button_type_by_value[] = {
    {UI_BUTTON_NORMAL, "normal"}, {UI_BUTTON_CHECK, "check"}, {UI_BUTTON_RADIO, "radio"}, {UI_BUTTON_MENU, "menu"}};
const unit_enum_entry_t row_button_type_by_name[] = {
    {UI_BUTTON_CHECK, "check"}, {UI_BUTTON_MENU, "menu"}, {UI_BUTTON_NORMAL, "normal"}, {UI_BUTTON_RADIO, "radio"}};
const unit_enum_domain_t row_button_type_domain = {1, 4, row_button_type_by_value, row_button_type_by_name};

struct row_remembered_state_t {
    bool checked;
    bool enabled;
};
}  // namespace

ZL_UNIT_ATTRIBUTES(button_row_u, "ui::button_row", ZL_ATTR_ENUM(row_align, row_align_domain), ZL_ATTR(label_indent),
                   ZL_ATTR(item_distance), ZL_ATTR(min_item_width), ZL_ATTR(value_list), ZL_ATTR(id_list),
                   ZL_ATTR(list_delimiter), ZL_ATTR(look_template),
                   ZL_ATTR_ENUM(button_type, row_button_type_domain), ZL_ATTR(p_zml_as_reference))

std::vector<std::string> ui_split_row_list(const char* text, const char* delimiters)
{
    std::vector<std::string> entries;
    string_tokenizer_t tokens(text ? text : "", delimiters ? delimiters : "");
    string_dyn_t entry;
    while (tokens.next(&entry))
        entries.emplace_back(entry.c_str());
    return entries;
}

uint32_t ui_parse_row_id(const char* entry)
{
    return entry ? uint32_t(std::strtoul(entry, nullptr, 0)) : 0u;
}

std::string ui_row_measuring_text(const char* label, const button_template_u* look, bool pressed)
{
    const std::string plain = label ? label : "";
    if (!look)
        return plain;
    string_dyn_t filled;
    format_template_value(filled, plain.c_str(), pressed ? look->p_zml.c_str() : look->n_zml.c_str());
    const std::string text = filled.c_str();
    const size_t tag = text.find("<font face");
    if (tag == std::string::npos)
        return plain;
    const size_t close = text.find('>', tag);
    const std::string opening = text.substr(tag, close == std::string::npos ? std::string::npos : close - tag + 1);
    return opening + plain + "</font>";
}

void button_row_u::destroy_attributes()
{
    buttons_.clear();
    destroy_unit_table(&descriptor, this);
    group_u::destroy_attributes();
}

unit_base_t* button_row_u::clone() const { return clone_unit_of_class(&descriptor, this); }

void button_row_u::init_after_load()
{
    build();
    group_u::init_after_load();
}

bool button_row_u::is_generated(const view_u* child) const
{
    for (const link_ptr_t<button_common_u>& button : buttons_)
        if (child && button.get() == child)
            return true;
    return false;
}

bool button_row_u::shows_child(const view_u* child) const
{
    return is_generated(child) ? false : group_u::shows_child(child);
}

bool button_row_u::attribute_applies(const unit_attribute_t& attribute) const
{
    if (attribute.name && std::strcmp(attribute.name, "fitting") == 0)
        return false;
    return group_u::attribute_applies(attribute);
}

void button_row_u::discard_child(view_u* child)
{
    window_u* window = get_window();
    owner_ptr_ret_t<view_u> taken = window ? window->remove_view(child) : remove_child(child);
}

void button_row_u::drop_hidden_children()
{
    for (size_t i = buttons_.size(); i-- > 0;) {
        view_u* button = buttons_[i].get();
        buttons_[i].reset();
        if (button && button->my_parent.get() == this)
            discard_child(button);
    }
    buttons_.clear();
    group_u::drop_hidden_children();
}

void button_row_u::reset_state(uint32_t flags)
{
    group_u::reset_state(flags);
    if (flags & ui_reset_screen_size)
        build();
}

void button_row_u::refresh(uint32_t flags)
{
    group_u::refresh(flags);
    if (flags & 4)
        build();
}

// In the window's reference canvas without pixel rounding: the widths do
// not depend on the screen the row happens to be shown on.
float button_row_u::measure(const std::string& text) const
{
    const window_u* window = get_window();
    const ui_globals_t& globals = ui_globals();
    const uint32_t width = window && window->reference_width ? window->reference_width : globals.reference_width;
    const uint32_t height = window && window->reference_height ? window->reference_height : globals.reference_height;
    const bool pixel_mode = canvas_state.pixel_mode;
    canvas_state.pixel_mode = false;
    const rect_t bounds = canvas_draw_text(text.c_str(), rect_t{0.0f, float(width), float(height), 0.0f});
    canvas_state.pixel_mode = pixel_mode;
    return std::fabs(bounds.right - bounds.left);
}

// The row's own entry would be a stop that does nothing: the window's tab
// order keeps the buttons alone (a refresh with 0x8 takes the row's entry and
// its subtree out, and puts back what has a tab).
void button_row_u::take_row_out_of_tab_order()
{
    if (tab < 0 || !get_window())
        return;
    const int32_t own = tab;
    tab = -1;
    view_u::refresh(8);
    tab = own;
    for (const link_ptr_t<button_common_u>& button : buttons_)
        if (button_common_u* b = button.get())
            b->refresh(8);
}

void button_row_u::build()
{
    // 1. The states of the buttons as the player left them.
    std::vector<row_remembered_state_t> remembered;
    for (size_t i = 0; i < buttons_.size() && i < my_children.count(); ++i)
        if (const auto* child = dynamic_cast<const button_u*>(my_children.at(uint32_t(i))))
            remembered.push_back({child->checked, child->enabled});
        else
            remembered.push_back({false, true});

    // 2. Every child goes, the last first.
    buttons_.clear();
    for (uint32_t i = my_children.count(); i-- > 0;)
        if (view_u* child = my_children.at(i))
            discard_child(child);

    // 3.-5. Labels with their measuring texts, and the ids.
    std::vector<std::string> labels = ui_split_row_list(value_list.c_str(), list_delimiter.c_str());
    if (labels.size() > ui_button_row_limit) {
        log_error("[ui] The button row '%s' lists %u labels; only the first %u get buttons.", name.c_str(),
                  unsigned(labels.size()), unsigned(ui_button_row_limit));
        labels.resize(ui_button_row_limit);
    }
    const std::vector<std::string> ids = ui_split_row_list(id_list.c_str(), list_delimiter.c_str());
    if (labels.empty())
        return;
    const button_template_u* look = look_template.get();

    // 6. Widths and their sum with the gaps.
    std::vector<float> widths;
    widths.reserve(labels.size());
    float total = float(item_distance) * float(labels.size() - 1);
    // A script's smallest width that is no number, or a negative indent
    // wider than the label, gives a button of no width, never one whose
    // edges are no numbers or cross.
    const float smallest = std::isfinite(min_item_width) ? min_item_width : 0.0f;
    for (const std::string& label : labels) {
        const std::string measured = localize(ui_row_measuring_text(label.c_str(), look, p_zml_as_reference).c_str());
        float width = std::max(measure(measured) + 2.0f * float(label_indent), smallest);
        if (!(width > 0.0f))
            width = 0.0f;
        widths.push_back(width);
        total += width;
    }

    // 7. Where the row starts.
    float x = coords_l;
    if (row_align == UI_ROW_ALIGN_CENTER)
        x = std::floor((coords_l + coords_r - total) * 0.5f);
    else if (row_align == UI_ROW_ALIGN_RIGHT)
        x = coords_r - total;

    // 8. The buttons, left to right.
    window_u* window = get_window();
    for (size_t i = 0; i < labels.size(); ++i) {
        owner_ptr_ret_t<button_common_u> made = create_default_unit<button_common_u>();
        button_common_u* button = made.get();
        if (!button)
            break;
        if (i < ids.size())
            button->id = ui_parse_row_id(ids[i].c_str());
        button->button_type = button_type;
        button->layer = layer + 1;
        button->look_template.assign(look_template.get());
        char name[32];
        std::snprintf(name, sizeof name, "button_row[%u]", unsigned(i));
        button->name.assign_cstr(name);
        // A row that is a tab stop hands its place to its buttons, in their
        // order, so that keyboard players reach each of them.
        button->tab = tab >= 0 ? tab + int32_t(i) : -1;
        if (window)
            window->add_view(this, owner_ptr_ret_t<unit_base_t>(made.take()));
        else
            append_child(owner_ptr_ret_t<unit_base_t>(made.take()));
        if (button->my_parent.get() != this)
            break;  // the child list could not grow
        // The caption (label, no second value) before the button's first
        // fill: its looks are then filled once, not once empty and again.
        button->value.assign_cstr(labels[i].c_str());
        button->value2.assign_cstr(labels[i].c_str());
        button->init_after_load();
        button->set_visible(true);
        button->set_coords({std::floor(x), std::ceil(x + widths[i]), coords_t, coords_b});
        buttons_.emplace_back();
        buttons_.back().assign(button);
        x += widths[i] + float(item_distance);
    }

    take_row_out_of_tab_order();

    // 9. The same number of buttons gets its states back.
    if (remembered.size() != buttons_.size())
        return;
    for (size_t i = 0; i < buttons_.size(); ++i) {
        button_common_u* button = buttons_[i].get();
        if (!button)
            continue;
        const bool previous = button->checked;
        button->checked = remembered[i].checked;
        if (button->button_type == UI_BUTTON_RADIO)
            button->uncheck_radio_group(previous);
        button->set_enabled(remembered[i].enabled);
    }
}

}  // namespace zarel::ui
