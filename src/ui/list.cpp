// The list's rows and the operations screens call on them (the page of row
// buttons, the slider and the messages: list_page.cpp).
#include "ui/list.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <numeric>

#include "system/log.h"

namespace zarel::ui {

ZL_UNIT_ATTRIBUTES(list_u, "ui::list", ZL_ATTR(multi_column), ZL_ATTR(slider_management), ZL_ATTR(item_height),
                   ZL_ATTR(item_width), ZL_ATTR(item_gap), ZL_ATTR(n_zml), ZL_ATTR(s_zml), ZL_ATTR(p_zml),
                   ZL_ATTR(d_zml))

list_u::list_u()
{
    for (string_dyn_t* format : {&n_zml, &s_zml, &p_zml, &d_zml})
        format->assign_cstr("%s");
}

void list_u::destroy_attributes()
{
    // row_button_set_ holds bare pointers, so it is emptied together with the links, before the
    // group's own teardown.
    rows_.clear();
    row_buttons_.clear();
    row_button_set_.clear();
    slider_.reset();
    destroy_unit_table(&descriptor, this);
    group_u::destroy_attributes();
}

unit_base_t* list_u::clone() const { return clone_unit_of_class(&descriptor, this); }

namespace {

// Fields outside the mask keep what the target had. add_item and set_item copy into the row with
// it, get_item out of the row.
void copy_fields(list_base_item_t& to, const list_base_item_t& from, uint8_t mask)
{
    if (mask & LIST_FIELD_TEXT)
        to.text = from.text;
    if (mask & LIST_FIELD_ENABLED)
        to.enabled = from.enabled;
    if (mask & LIST_FIELD_SECOND_TEXT)
        to.second_text = from.second_text;
    if (mask & LIST_FIELD_VALUE)
        to.value = from.value;
    if (mask & LIST_FIELD_LINK)
        to.link.assign(from.link);
}

// A prefix longer than the text does not match, and an empty prefix matches every text.
bool text_matches(const std::string& text, const list_query_t& query)
{
    if (query.prefix)
        return text.compare(0, query.text.size(), query.text) == 0;
    return text == query.text;
}

// Where one text begins with the other, the shorter goes first: "map" comes before "Map 2", while
// "Map" and "map" compare equal. The casts to unsigned char are needed because tolower is
// undefined for negative values other than EOF.
int compare_without_case(const list_base_item_t& a, const list_base_item_t& b)
{
    const size_t common = std::min(a.text.size(), b.text.size());
    for (size_t i = 0; i < common; ++i) {
        const int left = std::tolower(static_cast<unsigned char>(a.text[i]));
        const int right = std::tolower(static_cast<unsigned char>(b.text[i]));
        if (left != right)
            return left - right;
    }
    return a.text.size() < b.text.size() ? -1 : (a.text.size() > b.text.size() ? 1 : 0);
}

}  // namespace

int32_t list_u::add_item(const list_item_t& item)
{
    list_base_item_t& row = rows_.emplace_back();
    copy_fields(row, item.row, item.mask);
    if (!(item.mask & LIST_FIELD_ENABLED))
        row.enabled = 1;
    const int32_t index = int32_t(rows_.size()) - 1;
    // A row past a full page changes no button: filling a long list then
    // costs the slider's range per row, not a page refill.
    if (first_row >= 0 && int64_t(index) >= int64_t(first_row) + int64_t(page_size()) &&
        rows_at_rebuild == index && row_buttons_.size() >= page_size()) {
        // With 3 lines of 2 columns and first_row 0 the page is 6, so index 5 takes the rebuild
        // and index 6 can come here.
        update_slider();
        // Keeps the count in step, so that the next row, whose index equals this count, can take
        // the short way too.
        rows_at_rebuild = row_count();
    } else {
        rebuild(false);
    }
    return index;
}

// The caller sets item.mask first to name the fields wanted; the others, and the whole item on
// false, stay as they were.
bool list_u::get_item(int32_t index, list_item_t& item) const
{
    if (index < 0 || index >= row_count())
        return false;
    copy_fields(item.row, rows_[size_t(index)], item.mask);
    return true;
}

bool list_u::set_item(int32_t index, const list_item_t& item)
{
    if (index < 0 || index >= row_count())
        return false;
    copy_fields(rows_[size_t(index)], item.row, item.mask);
    // A row that may have been disabled cannot stay chosen; the screen wrote
    // it and knows, so no message.
    if ((item.mask & LIST_FIELD_ENABLED) && index == selected_row)
        selected_row = -1;
    // A change to the value or link alone needs no rebuild, as neither is drawn on a button.
    if (item.mask & (LIST_FIELD_TEXT | LIST_FIELD_ENABLED | LIST_FIELD_SECOND_TEXT))
        rebuild(false);
    return true;
}

// One field is tested per search: with several bits in the mask the first in the order below wins,
// and a mask of 0 or of the link alone finds nothing.
int32_t list_u::find_item(const list_query_t& query) const
{
    for (size_t i = 0; i < rows_.size(); ++i) {
        const list_base_item_t& row = rows_[i];
        bool match = false;
        if (query.mask & LIST_FIELD_TEXT)
            match = text_matches(row.text, query);
        else if (query.mask & LIST_FIELD_ENABLED)
            match = row.enabled == uint8_t(query.value);
        else if (query.mask & LIST_FIELD_SECOND_TEXT)
            match = text_matches(row.second_text, query);
        else if (query.mask & LIST_FIELD_VALUE)
            match = row.value == query.value;
        if (match)
            return int32_t(i);
    }
    return -1;
}

bool list_u::select_item(int32_t index, bool notify)
{
    if (index == -1) {
        if (selected_row >= 0) {
            const int32_t was = selected_row;
            // Cleared before the message goes out, so a parent that reads selected_row in its
            // handler already sees -1.
            selected_row = -1;
            tell_parent(UI_MSG_LIST_UNCHOSEN, was);
        }
        rebuild(false);
        return true;
    }
    if (index < 0 || index >= row_count()) {
        log_error("select_item: invalid index");
        return false;
    }
    // button_of_row needs a built page, so one is made first if there is none yet.
    if (first_row < 0 || row_buttons_.empty())
        rebuild(false);
    if (!button_of_row(index))
        scroll_to(index);
    // Looked up after the scroll, which may have brought the row onto the page; it can still be
    // null when the page has no room for a row.
    button_u* button = button_of_row(index);
    if (notify && button) {
        // selected_row is not written on this path: the choice is left to what the button's
        // activation sets off.
        button->activate();
        return true;
    }
    if (notify) {
        // No page to show the row on (a list smaller than one row): the
        // parent still hears of the choice.
        const int32_t was = selected_row;
        selected_row = index;
        if (was >= 0 && was != index)
            tell_parent(UI_MSG_LIST_UNCHOSEN, was);
        tell_parent(UI_MSG_LIST_CHOSEN, index);
        return true;
    }
    // The silent choice sends no message, so the checked marks are set by hand. With no button for
    // the row, every button is unchecked.
    selected_row = index;
    for (const link_ptr_t<button_u>& link : row_buttons_)
        if (button_u* other = link.get())
            other->checked = other == button;
    return true;
}

// The row indices are reset before the rows go, so none points past the end. The parent gets no
// unchosen or unhighlighted message from here.
void list_u::clear_items()
{
    first_row = -1;
    selected_row = -1;
    highlighted_row = -1;
    lines = 0;
    rows_.clear();
    // list_common_u::fill_row_button leaves a button alone when its text is unchanged and its look
    // is not empty; clearing the looks makes it fill again even if the same texts return.
    for (const link_ptr_t<button_u>& link : row_buttons_)
        if (button_u* button = link.get())
            button->clear_looks();
    rebuild(false);
}

// Sorts indices rather than rows, so that the chosen and highlighted rows can be followed to their
// new places. The sort is not stable: rows that compare equal may end in any order. A given
// compare must be a consistent strict ordering, as std::sort requires.
void list_u::sort_items(const list_compare_t& compare)
{
    const list_compare_t& order = compare ? compare : list_compare_t(compare_without_case);
    std::vector<int32_t> sorted(rows_.size());
    std::iota(sorted.begin(), sorted.end(), 0);
    std::sort(sorted.begin(), sorted.end(),
              [&](int32_t a, int32_t b) { return order(rows_[size_t(a)], rows_[size_t(b)]) < 0; });
    std::vector<list_base_item_t> reordered;
    reordered.reserve(rows_.size());
    int32_t new_selected = -1;
    int32_t new_highlighted = -1;
    for (size_t i = 0; i < sorted.size(); ++i) {
        // For rows C, A, B with C chosen, sorted is 1, 2, 0, so the old index 0 turns up at i = 2
        // and selected_row becomes 2.
        const int32_t old_index = sorted[i];
        if (old_index == selected_row)
            new_selected = int32_t(i);
        if (old_index == highlighted_row)
            new_highlighted = int32_t(i);
        // Moving is possible here because the comparing is over and each old index occurs once.
        reordered.push_back(std::move(rows_[size_t(old_index)]));
    }
    rows_ = std::move(reordered);
    selected_row = new_selected;
    highlighted_row = new_highlighted;
    rebuild(false);
    if (selected_row >= 0 && !button_of_row(selected_row))
        scroll_to(selected_row);
}

// Makes the row's line the top of the page, or as near to it as the last full page allows. An
// index equal to first_row returns at once, without a rebuild or messages.
bool list_u::scroll_to(int32_t index)
{
    if (index < 0 || index >= row_count())
        return false;
    if (index == first_row)
        return true;
    int32_t highlight_position = -1;
    if (highlighted_row >= 0) {
        const int32_t was = highlighted_row;
        // The highlight belongs to a place on the page, not to a row: it is taken off the old row
        // here and put on whichever row lands in that place after the rebuild.
        highlight_position = first_row >= 0 ? was - first_row : -1;
        highlighted_row = -1;
        tell_parent(UI_MSG_LIST_UNHIGHLIGHTED, was);
    }
    const int64_t page = int64_t(page_size());
    if (lines == 0 || columns == 0) {
        // No page at all (a list narrower than a column or lower than a row):
        // nothing to divide by and nothing to scroll.
        first_row = 0;
    } else if (page < int64_t(rows_.size())) {
        const int64_t per_line = columns;
        const int64_t line = index / per_line;
        const int64_t total_lines = (int64_t(rows_.size()) + per_line - 1) / per_line;
        const int64_t lines_to_end = total_lines - line;
        first_row = int32_t(per_line * (line + std::min<int64_t>(lines, lines_to_end) - lines));
    } else {
        first_row = 0;
    }
    rebuild(false);
    if (highlight_position >= 0) {
        // With first_row 2 and row 3 highlighted the position is 1; after a scroll to first_row 4
        // the highlight goes to row 5.
        const int64_t again = int64_t(first_row) + highlight_position;
        // Past the last row of a short last page there is no row to
        // highlight: the highlight is dropped.
        if (again < int64_t(rows_.size())) {
            highlighted_row = int32_t(again);
            tell_parent(UI_MSG_LIST_HIGHLIGHTED, highlighted_row);
        }
    }
    return true;
}

// Returns the parent's answer, or false without a parent. A row out of range is still reported,
// with empty texts and value 0.
bool list_u::tell_parent(int32_t code, int32_t row)
{
    group_u* parent = parent_group();
    if (!parent)
        return false;
    const bool known = row >= 0 && row < row_count();
    // The text pointers lead into the row itself, so they hold just until the rows change; a
    // handler that keeps a text must copy it.
    const list_message_t record{known ? rows_[size_t(row)].text.c_str() : "",
                                known ? rows_[size_t(row)].second_text.c_str() : "",
                                known ? rows_[size_t(row)].value : 0u, row};
    return parent->on_message(this, code, &record);
}

}  // namespace zarel::ui
