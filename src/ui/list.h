// A list or grid of rows of which one page is shown. The list keeps a pool
// of radio row buttons just large enough for the visible lines and columns,
// maps them onto the rows from a first visible row, drives an optional
// slider child as its scroll bar and reports selection, highlighting and
// double clicks up its parent chain as messages 20 to 24. Thousands of rows
// cost no more views than one page: scrolling only refills, re-checks and
// shows or hides the buttons it already has.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "ui/button.h"
#include "ui/slider.h"
#include "ui/ui_view.h"

namespace zarel::ui {

// The list's messages to its parent; the parameter is a list_message_t.
enum list_message_code_t : int32_t {
    UI_MSG_LIST_HIGHLIGHTED = 20,
    UI_MSG_LIST_UNHIGHLIGHTED = 21,
    UI_MSG_LIST_CHOSEN = 22,
    UI_MSG_LIST_UNCHOSEN = 23,
    UI_MSG_LIST_DOUBLE_CLICK = 24,
};

// The row a list message concerns.
struct list_message_t {
    const char* text;
    const char* second_text;
    uint32_t value;
    int32_t index;
};

// A row's pointer message as the list passes it on: the view's record with
// the row's index after it, so readers of the plain record still read it.
struct list_pointer_message_t : ui_pointer_message_t {
    int32_t row = -1;
};

// One row.
struct list_base_item_t {
    std::string text;
    std::string second_text;
    uint32_t value = 0;
    link_ptr_t<unit_base_t> link;
    uint8_t enabled = 1;
};

// Which fields of an item description add_item, get_item and set_item use.
enum list_field_t : uint8_t {
    LIST_FIELD_TEXT = 0x1,
    LIST_FIELD_ENABLED = 0x2,
    LIST_FIELD_SECOND_TEXT = 0x4,
    LIST_FIELD_VALUE = 0x8,
    LIST_FIELD_LINK = 0x10,
};

struct list_item_t {
    list_base_item_t row;
    uint8_t mask = 0;
};

// find_item's query: the text, or for the masks 0x2 and 0x8 the value.
struct list_query_t {
    std::string text;
    uint32_t value = 0;
    bool prefix = false;
    uint8_t mask = LIST_FIELD_TEXT;
};

// Orders two rows by index: negative when the first goes before.
using list_compare_t = std::function<int(const list_base_item_t&, const list_base_item_t&)>;

// A script may give a tiny pitch; one page never holds more buttons than this.
constexpr uint64_t list_page_limit = 4096;

class list_u : public group_u {
    ZL_UNIT_CLASS_CUSTOM(list_u, group_u)
    // Every look shows the row's text alone.
    list_u();
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    void init_after_load() override;
    bool on_message(view_u* sender, int32_t code, const void* parameter) override;
    void update() override;
    void drop_hidden_children() override;
    bool attribute_applies(const unit_attribute_t& attribute) const override;
    void refresh(uint32_t flags) override;
    owner_ptr_ret_t<view_u> remove_child(view_u* child) override;
    bool shows_child(const view_u* child) const override;

    // A button whose four looks are the formats filled with an empty text.
    virtual owner_ptr_ret_t<button_u> create_row_button();
    virtual void fill_row_button(button_u* button, const char* text);

    // The new row's index.
    int32_t add_item(const list_item_t& item);
    bool get_item(int32_t index, list_item_t& item) const;
    bool set_item(int32_t index, const list_item_t& item);
    // The first matching row, or -1.
    int32_t find_item(const list_query_t& query) const;
    // -1 deselects; with notify the row's button is clicked from code.
    bool select_item(int32_t index, bool notify);
    void clear_items();
    // Null sorts by text without regard to letter case.
    void sort_items(const list_compare_t& compare);
    bool scroll_to(int32_t index);

    int32_t row_count() const { return int32_t(rows_.size()); }
    const std::vector<link_ptr_t<button_u>>& row_buttons() const { return row_buttons_; }
    // The row button showing that row, or null when it is off the page.
    button_u* button_of_row(int32_t row) const;
    slider_u* linked_slider() const { return slider_.get(); }

    // Keys.
    bool multi_column = false;
    bool slider_management = false;
    float item_height = 32.0f;
    float item_width = 32.0f;
    float item_gap = 0.0f;
    string_dyn_t n_zml;
    string_dyn_t s_zml;
    string_dyn_t p_zml;
    string_dyn_t d_zml;

    uint32_t lines = 0;
    uint32_t columns = 1;
    int32_t first_row = -1;
    int32_t rows_at_rebuild = -1;
    int32_t selected_row = -1;
    int32_t highlighted_row = -1;
    bool slider_layout_pending = false;

private:
    void rebuild(bool reposition);
    void compute_page();
    uint32_t page_size() const { return lines * columns; }
    void position_button(button_u* button, uint32_t page_position);
    void update_slider();
    void link_slider();
    void move_buttons_to_layer();
    bool is_row_button(const view_u* view) const;
    // Sends the code for the row straight to the parent, the list as sender.
    bool tell_parent(int32_t code, int32_t row);
    bool on_row_message(button_u* button, int32_t code, const void* parameter);

    std::vector<list_base_item_t> rows_;
    std::vector<link_ptr_t<button_u>> row_buttons_;
    // The same buttons for shows_child, which the group's update asks about
    // every child each frame.
    std::unordered_set<const view_u*> row_button_set_;
    link_ptr_t<slider_u> slider_;
    bool page_limit_logged_ = false;
};

}  // namespace zarel::ui
