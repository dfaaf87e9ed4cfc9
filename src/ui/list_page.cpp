// The list's page: the pool of row buttons, their places, the slider it
// drives and the messages of its children.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "system/log.h"
#include "ui/list.h"
#include "zlcore/units/unit_system.h"

namespace zarel::ui {

namespace {

constexpr const char* row_button_name = "_list item";

// The format with each "%s" replaced by the text and "%%" by "%". A format
// is script data: it never reaches printf, so a stray conversion in it
// shows as written instead of reading arguments that are not there.
std::string fill_format(const char* format, const char* text)
{
    std::string out;
    for (const char* at = format; *at; ++at) {
        if (at[0] == '%' && at[1] == 's') {
            out += text;
            ++at;
        } else if (at[0] == '%' && at[1] == '%') {
            out += '%';
            ++at;
        } else {
            out += *at;
        }
    }
    return out;
}

// How many items of `size` fit into `extent` at `pitch` from one to the
// next: 0 when not even one fits, 1 when the pitch does not advance.
uint64_t items_across(float extent, float size, float pitch)
{
    if (!(extent >= size))
        return 0;
    if (!(pitch > 0.0f) || !std::isfinite(pitch))
        return 1;
    const double more = std::floor((double(extent) - double(size)) / double(pitch));
    if (!(more < double(list_page_limit)))
        return list_page_limit + 1;
    return uint64_t(more) + 1;
}

}  // namespace

bool list_u::is_row_button(const view_u* view) const
{
    return view && row_button_set_.count(view) != 0;
}

button_u* list_u::button_of_row(int32_t row) const
{
    if (first_row < 0 || row < first_row)
        return nullptr;
    const int64_t position = int64_t(row) - first_row;
    if (position >= int64_t(page_size()) || position >= int64_t(row_buttons_.size()) || row >= row_count())
        return nullptr;
    return row_buttons_[size_t(position)].get();
}

owner_ptr_ret_t<button_u> list_u::create_row_button()
{
    owner_ptr_ret_t<button_u> made = create_default_unit<button_u>();
    if (button_u* button = made.get()) {
        button->n_zml.assign_cstr(fill_format(n_zml.c_str(), "").c_str());
        button->s_zml.assign_cstr(fill_format(s_zml.c_str(), "").c_str());
        button->s2_zml.assign_cstr(fill_format(p_zml.c_str(), "").c_str());
        button->p_zml.assign_cstr(fill_format(p_zml.c_str(), "").c_str());
        button->d_zml.assign_cstr(fill_format(d_zml.c_str(), "").c_str());
    }
    return made;
}

void list_u::fill_row_button(button_u* button, const char* text)
{
    const std::string normal = fill_format(n_zml.c_str(), text);
    // Scrolling refills every button; one that shows the same row again
    // keeps its laid-out looks.
    if (normal == button->n_zml.c_str() && !(normal.empty() && text[0] != 0)) {
        const std::string pressed = fill_format(p_zml.c_str(), text);
        if (pressed == button->p_zml.c_str() && fill_format(s_zml.c_str(), text) == button->s_zml.c_str() &&
            fill_format(d_zml.c_str(), text) == button->d_zml.c_str())
            return;
    }
    button->n_zml.assign_cstr(normal.c_str());
    button->s_zml.assign_cstr(fill_format(s_zml.c_str(), text).c_str());
    // A checked row under the pointer shows as pressed, as a checked one does.
    button->s2_zml.assign_cstr(fill_format(p_zml.c_str(), text).c_str());
    button->p_zml.assign_cstr(fill_format(p_zml.c_str(), text).c_str());
    button->d_zml.assign_cstr(fill_format(d_zml.c_str(), text).c_str());
    button->refresh(4);
}

void list_u::compute_page()
{
    const float height = coords_t - coords_b;
    const float width = coords_r - coords_l;
    uint64_t down = items_across(height, item_height, item_gap + item_height);
    uint64_t across = multi_column ? items_across(width, item_width, item_gap + item_width) : 1;
    if (down * across > list_page_limit) {
        if (!page_limit_logged_) {
            log_error("[ui] list %u: its rows are too small for its size; it shows at most %u rows a page.", id,
                      unsigned(list_page_limit));
            page_limit_logged_ = true;
        }
        across = std::min(across, list_page_limit);
        down = std::max<uint64_t>(1, list_page_limit / across);
    }
    lines = uint32_t(down);
    columns = uint32_t(across);
    if (lines == 0 || columns == 0)
        first_row = -1;
    else if (first_row < 0)
        first_row = 0;
}

void list_u::position_button(button_u* button, uint32_t page_position)
{
    const uint32_t column = columns ? page_position % columns : 0;
    const uint32_t line = columns ? page_position / columns : page_position;
    ui_rect_t place;
    if (multi_column) {
        place.left = coords_l + (item_gap + item_width) * float(column);
        place.right = place.left + item_width;
    } else {
        place.left = coords_l;
        place.right = coords_r;
    }
    place.top = coords_t - (item_gap + item_height) * float(line);
    place.bottom = place.top - item_height;
    button->set_coords_and_area(place);
    button->refresh(2);
}

void list_u::rebuild(bool reposition)
{
    compute_page();
    const size_t wanted = std::max<size_t>(page_size(), 1);
    window_u* window = get_window();
    while (row_buttons_.size() < wanted) {
        owner_ptr_ret_t<button_u> made = create_row_button();
        button_u* button = made.get();
        if (!button)
            break;
        button->button_type = UI_BUTTON_RADIO;
        button->layer = layer;
        button->name.assign_cstr(row_button_name);
        if (window)
            window->add_view(this, std::move(made));
        else
            append_child(std::move(made));
        if (button->my_parent.get() != this)
            break;  // the child list could not grow
        button->init_after_load();
        button->set_visible(false);
        position_button(button, uint32_t(row_buttons_.size()));
        row_buttons_.emplace_back(button);
        row_button_set_.insert(button);
    }
    const int64_t page = int64_t(page_size());
    for (size_t i = 0; i < row_buttons_.size(); ++i) {
        button_u* button = row_buttons_[i].get();
        if (!button)
            continue;
        const int64_t row = int64_t(first_row) + int64_t(i);
        if (first_row < 0 || int64_t(i) >= page || row >= int64_t(rows_.size())) {
            button->checked = false;
            button->set_visible(false);
            continue;
        }
        if (reposition)
            position_button(button, uint32_t(i));
        button->id = uint32_t(row);
        const list_base_item_t& item = rows_[size_t(row)];
        fill_row_button(button, item.text.c_str());
        button->checked = row == selected_row;
        button->set_enabled(item.enabled != 0);
        button->set_visible(true);
    }
    update_slider();
    rows_at_rebuild = row_count();
}

void list_u::update_slider()
{
    slider_u* slider = slider_.get();
    if (!slider)
        return;
    const int64_t page = int64_t(page_size());
    slider->min_value = 0;
    if (page > 0 && page < int64_t(rows_.size())) {
        slider->set_enabled(true);
        const int64_t beyond = int64_t(rows_.size()) - page;
        const int32_t position = std::max(first_row, 0) / int32_t(columns);
        const bool at_top = position == 0 && slider->min_value == 0 && slider->ratio == 0.0f;
        slider->max_value = int32_t((beyond + columns - 1) / columns);
        if (slider->dynamic_handle)
            slider->update_handle();
        // A fixed handle at the top stays where it is whatever the maximum:
        // rows added below the page move nothing.
        if (!at_top || slider->dynamic_handle)
            slider->set_position(position, false);
    } else {
        slider->set_enabled(false);
        slider->max_value = 1;
        if (slider->dynamic_handle)
            slider->update_handle();
        slider->set_position(0, false);
    }
}

void list_u::link_slider()
{
    if (slider_.stored() && (!slider_.get() || slider_->parent_group() != this))
        slider_.reset();
    if (!slider_.get()) {
        for (uint32_t i = 0; i < my_children.count(); ++i) {
            view_u* child = my_children.at(i);
            if (child && unit_is_kind_of(child, &slider_u::descriptor)) {
                slider_.assign(static_cast<slider_u*>(child));
                rebuild(false);
                break;
            }
        }
    }
    if (slider_management) {
        if (slider_u* slider = slider_.get()) {
            const float width = slider->coords_r - slider->coords_l;
            slider->set_coords({coords_r, coords_r + width, coords_t, coords_b});
            if (slider->has_area) {
                slider->area_l = coords_r;
                slider->area_r = coords_r + width;
                slider->area_t = coords_t;
                slider->area_b = coords_b;
            }
            slider->refresh(2);
        }
    }
    slider_layout_pending = false;
}

void list_u::move_buttons_to_layer()
{
    window_u* window = get_window();
    if (!window)
        return;
    // The window sorts a view into its draw list when it takes it in: out
    // and back in again puts the buttons on the list's layer.
    for (const link_ptr_t<button_u>& link : row_buttons_) {
        button_u* button = link.get();
        if (!button)
            continue;
        owner_ptr_ret_t<view_u> taken = window->remove_view(button);
        button->layer = layer;
        if (taken.get())
            window->add_view(this, owner_ptr_ret_t<unit_base_t>(taken.take()));
    }
}

void list_u::init_after_load()
{
    group_u::init_after_load();
    rebuild(true);
    link_slider();
}

void list_u::update()
{
    if (slider_layout_pending)
        link_slider();
    group_u::update();
}

void list_u::refresh(uint32_t flags)
{
    if (flags & 0x4)
        rebuild(false);
    if (flags & 0x1) {
        rebuild(true);
        if (slider_management)
            slider_layout_pending = true;
    }
    if (flags & 0x10)
        slider_layout_pending = true;
    if (flags & 0x20)
        move_buttons_to_layer();
    group_u::refresh(flags);
}

bool list_u::attribute_applies(const unit_attribute_t& attribute) const
{
    if (attribute.name && std::strcmp(attribute.name, "fitting") == 0)
        return false;
    return group_u::attribute_applies(attribute);
}

bool list_u::shows_child(const view_u* child) const
{
    if (is_row_button(child))
        return false;
    return group_u::shows_child(child);
}

owner_ptr_ret_t<view_u> list_u::remove_child(view_u* child)
{
    if (child && slider_.stored() == child)
        slider_.reset();
    if (row_button_set_.erase(child) != 0) {
        for (size_t i = 0; i < row_buttons_.size(); ++i)
            if (row_buttons_[i].stored() == child) {
                row_buttons_.erase(row_buttons_.begin() + std::ptrdiff_t(i));
                break;
            }
    }
    return group_u::remove_child(child);
}

void list_u::drop_hidden_children()
{
    window_u* window = get_window();
    while (!row_buttons_.empty()) {
        view_u* button = row_buttons_.back().get();
        if (!button) {
            row_button_set_.erase(static_cast<const view_u*>(row_buttons_.back().stored()));
            row_buttons_.pop_back();
            continue;
        }
        // remove_child takes the button out of the pool as well.
        owner_ptr_ret_t<view_u> dropped = window ? window->remove_view(button) : remove_child(button);
        if (!dropped.get() && !row_buttons_.empty() && row_buttons_.back().stored() == button) {
            row_button_set_.erase(button);
            row_buttons_.pop_back();
        }
    }
    group_u::drop_hidden_children();
}

bool list_u::on_row_message(button_u* button, int32_t code, const void* parameter)
{
    const int32_t row = int32_t(button->id);
    switch (code) {
    case UI_MSG_CLICKED: {
        const int32_t was = selected_row;
        selected_row = row;
        if (was >= 0 && was != row)
            tell_parent(UI_MSG_LIST_UNCHOSEN, was);
        tell_parent(UI_MSG_LIST_CHOSEN, row);
        return true;
    }
    case UI_MSG_SELECTED:
        highlighted_row = row;
        tell_parent(UI_MSG_LIST_HIGHLIGHTED, row);
        return true;
    case UI_MSG_DESELECTED:
        if (highlighted_row == row) {
            highlighted_row = -1;
            tell_parent(UI_MSG_LIST_UNHIGHLIGHTED, row);
        }
        return true;
    case UI_MSG_DOUBLE_CLICK: {
        const auto* record = static_cast<const ui_pointer_message_t*>(parameter);
        if (record && (record->buttons & 1))
            tell_parent(UI_MSG_LIST_DOUBLE_CLICK, row);
        return true;
    }
    case UI_MSG_POINTER_DOWN:
    case UI_MSG_POINTER_UP:
    case UI_MSG_POINTER_MOVED: {
        list_pointer_message_t record;
        if (parameter)
            static_cast<ui_pointer_message_t&>(record) = *static_cast<const ui_pointer_message_t*>(parameter);
        record.row = row;
        return group_u::on_message(this, code, &record);
    }
    case UI_MSG_KEY_DOWN:
    case UI_MSG_KEY_UP:
        return group_u::on_message(this, code, parameter);
    default:
        return true;
    }
}

bool list_u::on_message(view_u* sender, int32_t code, const void* parameter)
{
    slider_u* slider = slider_.get();
    if ((code == UI_MSG_WHEEL_UP || code == UI_MSG_WHEEL_DOWN) && slider && sender && sender->is_inside(this)) {
        const int64_t low = std::min(slider->min_value, slider->max_value);
        const int64_t high = std::max(slider->min_value, slider->max_value);
        const int64_t step = code == UI_MSG_WHEEL_UP ? -int64_t(slider->tick) : int64_t(slider->tick);
        slider->set_position(int32_t(std::clamp(int64_t(slider->get_value()) + step, low, high)), true);
        return true;
    }
    if (code == UI_MSG_CLICKED && slider && sender == slider) {
        const int64_t target = int64_t(columns) * slider->get_value();
        if (target >= 0 && target < row_count())
            scroll_to(int32_t(target));
        return true;
    }
    if (is_row_button(sender))
        return on_row_message(static_cast<button_u*>(sender), code, parameter);
    if (code == UI_MSG_POINTER_MOVED)
        return true;
    return group_u::on_message(sender, code, parameter);
}

}  // namespace zarel::ui
