// Lists: the page the size and pitches give (pitches a script may make 0,
// negative or tiny among them), the pool of row buttons that one page keeps,
// scrolling, choosing and highlighting rows with the messages the parent
// hears, finding and sorting rows, and the slider the list drives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/canvas.h"
#include "system/log_capture.h"
#include "ui/list.h"
#include "ui/ui_test_tree.h"

namespace zarel::test {

// Keeps the list messages (code and row) of its subtree, then passes them on.
class list_watch_u : public ui::group_u {
    ZL_UNIT_CLASS_CUSTOM(list_watch_u, ui::group_u)
    void destroy_attributes() override { ui::group_u::destroy_attributes(); }
    unit_base_t* clone() const override { return nullptr; }
    bool on_message(ui::view_u* sender, int32_t code, const void* parameter) override
    {
        // The range test needs the list message codes to lie together between these two, and the
        // kind test keeps the cast below to messages a list has sent. The row index is copied out,
        // so the parameter is not kept after the call.
        if (code >= ui::UI_MSG_LIST_HIGHLIGHTED && code <= ui::UI_MSG_LIST_DOUBLE_CLICK &&
            unit_is_kind_of(sender, &ui::list_u::descriptor))
            events.push_back({code, static_cast<const ui::list_message_t*>(parameter)->index});
        return ui::group_u::on_message(sender, code, parameter);
    }
    // Pairs of code and row in order of arrival. Tests clear it between steps, so a comparison
    // covers just the last action.
    std::vector<std::pair<int32_t, int32_t>> events;
};
ZL_UNIT_ATTRIBUTES(list_watch_u, "test::list_watch")

namespace list_suite {

using namespace ui;
using events_t = std::vector<std::pair<int32_t, int32_t>>;

// The cases fill this by position, so the order of the fields matters: {100, 32, 4, false, 200,
// 32} is a list 100 high and 200 wide, with rows of 32 and a gap of 4.
struct page_shape_t {
    float height;
    float item_height;
    float gap;
    bool multi_column;
    float width;
    // Counts only with multi_column: a single-column list 200 wide with item_width 32 still has
    // one column.
    float item_width;
};

class ui_list : public ui_tree_test {
protected:
    void SetUp() override
    {
        ui_tree_test::SetUp();
        canvas_init();
    }
    void TearDown() override
    {
        // The tree is torn down while the canvas still exists, so this is not the reverse of the
        // order in SetUp.
        ui_tree_test::TearDown();
        canvas_shutdown();
    }
    // A list with its top left at (100, 700) inside a watching group; the
    // window is loaded.
    list_u* start(const page_shape_t& shape, bool with_slider = false)
    {
        watch_ = put(make<list_watch_u>(0, 1024, 768, 0));
        // Views are made from left, right, top, bottom and id, with y growing upwards: a height of
        // 100 gives a bottom of 600.
        list_u* list = put(make<list_u>(100, 100 + shape.width, 700, 700 - shape.height, 500), watch_);
        // The shape goes in before load(), so the window loads a list that already has its pitches
        // and columns.
        list->item_height = shape.item_height;
        list->item_gap = shape.gap;
        list->multi_column = shape.multi_column;
        list->item_width = shape.item_width;
        // The slider is linked by being a child of the list; its id 900 lets a test look it up.
        if (with_slider)
            put(make<slider_u>(0, 16, 100, 0, 900), list);
        load();
        return list;
    }
    // Appends rows and counts the texts from 0 on every call, so a second call repeats "row 0".
    // The mask names the one field that is filled in.
    static void fill(list_u* list, int count)
    {
        for (int i = 0; i < count; ++i) {
            list_item_t item;
            item.row.text = "row " + std::to_string(i);
            item.mask = LIST_FIELD_TEXT;
            list->add_item(item);
        }
    }
    // Counts what is shown, not the size of the pool: a pooled button without a row stays in
    // row_buttons() but is not visible. Empty links are skipped.
    static int visible_buttons(const list_u* list)
    {
        int shown = 0;
        for (const auto& link : list->row_buttons())
            shown += link.get() && link->visible ? 1 : 0;
        return shown;
    }

    // Null until start() or the test itself puts a watching group into the tree.
    list_watch_u* watch_ = nullptr;
};

// 100 / 32 leaves room for three whole lines, with 4 units over that show no fourth row.
constexpr page_shape_t three_lines{100, 32, 0, false, 200, 32};

// A line counts only if it fits whole: with a gap of 4, a third row would end at 2 * 36 + 32 =
// 104, beyond the height of 100. A pitch of 0 or less (32 - 32, 32 - 50) gives one line or column,
// while a list too small for one row or column gives 0.
TEST_F(ui_list, page_size_follows_height_pitch_and_width_and_survives_bad_pitches)
{
    const struct {
        const char* what;
        page_shape_t shape;
        uint32_t lines;
        uint32_t columns;
        int visible;  // of 10 rows
    } cases[] = {
        {"three lines", three_lines, 3, 1, 3},
        {"height of one row", {32, 32, 0, false, 200, 32}, 1, 1, 1},
        {"gap between rows", {100, 32, 4, false, 200, 32}, 2, 1, 2},
        {"smaller than one row", {20, 32, 0, false, 200, 32}, 0, 1, 0},
        {"grid", {100, 32, 0, true, 100, 32}, 3, 3, 9},
        {"pitch 0", {100, 0, 0, false, 200, 32}, 1, 1, 1},
        {"negative pitch", {100, 32, -32, false, 200, 32}, 1, 1, 1},
        {"more negative gap", {100, 32, -50, false, 200, 32}, 1, 1, 1},
        {"column pitch 0", {100, 32, 0, true, 100, 0}, 3, 1, 3},
        {"narrower than a column", {100, 32, 0, true, 20, 32}, 3, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        list_u* list = start(c.shape);
        // Ten rows are more than the largest page here (3 * 3), so the visible count is set by the
        // page and not by the rows.
        fill(list, 10);
        EXPECT_EQ(list->lines, c.lines);
        EXPECT_EQ(list->columns, c.columns);
        EXPECT_EQ(visible_buttons(list), c.visible);
        // One page of buttons, at least one kept even when none shows.
        EXPECT_EQ(list->row_buttons().size(), std::max<size_t>(1, size_t(c.lines * c.columns)));
        // Scrolling and choosing must not divide by an empty page.
        EXPECT_TRUE(list->scroll_to(9));
        EXPECT_TRUE(list->select_item(9, true));
        EXPECT_EQ(list->selected_row, 9);
        // A fresh tree for the next case. SetUp comes last, so the TearDown that the test
        // framework runs at the end also has a tree to take down.
        TearDown();
        SetUp();
    }
}

// 600 / 0.001 would ask for about 600000 lines and as many columns, so the page has to be cut to
// the limit before buttons are made for it.
TEST_F(ui_list, a_tiny_pitch_is_held_to_the_page_limit_and_logged_once)
{
    list_u* list = nullptr;
    // Both the loading and the adding of rows are captured, since a repeated report could come
    // from either.
    const std::string log = captured_log([&] {
        list = start({600, 0.001f, 0, true, 600, 0.001f});
        fill(list, 3);
    });
    // Widened before multiplying, so that an oversized page could not wrap round in 32 bits and
    // pass as a small one.
    EXPECT_LE(uint64_t(list->lines) * list->columns, list_page_limit);
    EXPECT_GE(list->lines, 1u);
    EXPECT_EQ(list->row_buttons().size(), size_t(list->lines) * list->columns);
    // The pool is sized by the page, but just the three places that have a row are shown.
    EXPECT_EQ(visible_buttons(list), 3);
    size_t reports = 0;
    for (size_t at = log.find("too small"); at != std::string::npos; at = log.find("too small", at + 1))
        ++reports;
    EXPECT_EQ(reports, 1u) << log;
}

// With 10 rows and 3 lines the last full page starts at 10 - 3 = 7, so rows 9 and 8 both stop
// there, while row 4 can be on top.
TEST_F(ui_list, scroll_to_puts_the_line_on_top_unless_the_last_page_would_not_be_full)
{
    const struct {
        int32_t index;
        int32_t first;
    } cases[] = {{9, 7}, {8, 7}, {7, 7}, {4, 4}, {0, 0}};
    list_u* list = start(three_lines);
    fill(list, 10);
    for (const auto& c : cases) {
        // True means that the index is valid, not that the page moved: going from 9 to 8 leaves
        // row 7 on top and still succeeds.
        EXPECT_TRUE(list->scroll_to(c.index));
        EXPECT_EQ(list->first_row, c.first) << c.index;
        // A button's id is the row it now shows, not its place in the pool, so it changes with
        // scrolling.
        EXPECT_EQ(list->row_buttons()[0]->id, uint32_t(c.first));
    }
    EXPECT_FALSE(list->scroll_to(10));
    EXPECT_FALSE(list->scroll_to(-1));
}

TEST_F(ui_list, choosing_rows_tells_the_parent_the_old_row_then_the_new_one)
{
    // 200 / 32 gives six lines, so rows 2 and 5 are on the page together and both have buttons to
    // inspect.
    list_u* list = start({200, 32, 0, false, 200, 32});
    fill(list, 8);
    ASSERT_TRUE(list->select_item(2, false));
    EXPECT_TRUE(watch_->events.empty());
    EXPECT_TRUE(list->button_of_row(2)->checked);

    list->button_of_row(5)->activate();
    EXPECT_EQ(watch_->events, (events_t{{UI_MSG_LIST_UNCHOSEN, 2}, {UI_MSG_LIST_CHOSEN, 5}}));
    EXPECT_EQ(list->selected_row, 5);
    EXPECT_FALSE(list->button_of_row(2)->checked);

    watch_->events.clear();
    // Row 8 is one past the end. The refused call sends nothing and leaves row 5 chosen, as the
    // single event checked below shows.
    const std::string log = captured_log([&] { EXPECT_FALSE(list->select_item(8, true)); });
    EXPECT_NE(log.find("select_item: invalid index"), std::string::npos);
    // -1 is a valid argument that clears the choice. The false holds back the message for a newly
    // chosen row, but the old row is still reported as unchosen.
    EXPECT_TRUE(list->select_item(-1, false));
    EXPECT_EQ(watch_->events, (events_t{{UI_MSG_LIST_UNCHOSEN, 5}}));
    EXPECT_EQ(list->selected_row, -1);
}

TEST_F(ui_list, the_pointer_highlights_chooses_and_double_clicks_rows)
{
    list_u* list = start(three_lines);
    fill(list, 3);
    auto send = [&](ui_event_t event) { window()->on_input(event); };
    // Row 0 spans 700 to 668 and row 1 spans 668 to 636, so y 650 is over row 1 and y 690 over row
    // 0.
    send(pointer(150, 650));  // over row 1
    EXPECT_EQ(list->highlighted_row, 1);
    send(pointer(150, 650, 1, true));
    send(pointer(150, 650, 1, false));
    send(pointer(150, 650, 1, true));
    send(pointer(150, 650, 1, false));
    send(pointer(150, 690));  // over row 0
    // The second click sends CHOSEN again for the row already chosen, without UNCHOSEN before it,
    // and the double click follows. When the pointer moves, the old highlight ends before the new
    // one starts.
    EXPECT_EQ(watch_->events, (events_t{{UI_MSG_LIST_HIGHLIGHTED, 1},
                                        {UI_MSG_LIST_CHOSEN, 1},
                                        {UI_MSG_LIST_CHOSEN, 1},
                                        {UI_MSG_LIST_DOUBLE_CLICK, 1},
                                        {UI_MSG_LIST_UNHIGHLIGHTED, 1},
                                        {UI_MSG_LIST_HIGHLIGHTED, 0}}));
    EXPECT_EQ(list->selected_row, 1);
    // The row's pointer messages reach the window from the list.
    EXPECT_FALSE(codes_from(list).empty());
    EXPECT_TRUE(codes_from(list->button_of_row(1)).empty());
}

// The page starts with rows 0 to 2. Row 6 lies before the last page start of 7, so it can go on
// top. Nothing was chosen before, hence no UNCHOSEN message.
TEST_F(ui_list, select_item_off_the_page_scrolls_to_the_row_first)
{
    list_u* list = start(three_lines);
    fill(list, 10);
    ASSERT_TRUE(list->select_item(6, true));
    EXPECT_EQ(list->first_row, 6);
    EXPECT_EQ(watch_->events, (events_t{{UI_MSG_LIST_CHOSEN, 6}}));
    ASSERT_NE(list->button_of_row(6), nullptr);
    EXPECT_TRUE(list->button_of_row(6)->checked);
}

TEST_F(ui_list, writing_the_enabled_field_of_the_chosen_row_unchooses_it_quietly)
{
    list_u* list = start(three_lines);
    fill(list, 3);
    list->select_item(1, false);
    list_item_t item;
    item.row.enabled = 0;
    // The mask limits the write to the enabled field; the empty text in the item is not part of
    // it.
    item.mask = LIST_FIELD_ENABLED;
    ASSERT_TRUE(list->set_item(1, item));
    EXPECT_EQ(list->selected_row, -1);
    EXPECT_TRUE(watch_->events.empty());
    EXPECT_FALSE(list->button_of_row(1)->enabled);
    EXPECT_FALSE(list->button_of_row(1)->checked);
    // With three rows, index 3 is one past the end.
    EXPECT_FALSE(list->set_item(3, item));
}

TEST_F(ui_list, find_item_tests_the_masks_in_order)
{
    list_u* list = start(three_lines);
    const struct {
        const char* text;
        const char* second;
        uint32_t value;
        uint8_t enabled;
    } rows[] = {{"alpha", "one", 10, 1}, {"beta", "two", 20, 0}, {"Betamax", "three", 30, 1}};
    for (const auto& r : rows) {
        list_item_t item;
        item.row.text = r.text;
        item.row.second_text = r.second;
        item.row.value = r.value;
        item.row.enabled = r.enabled;
        // Covers the four fields set above, so the queries below can search by any of them.
        item.mask = 0x0f;
        list->add_item(item);
    }
    const struct {
        // The fields are text, value, whether a partial text is enough, and the mask. An empty
        // text matches row 0 as a partial text but no row as a whole one, and case counts: "bet"
        // finds "beta", "Bet" finds "Betamax". The query by the enabled field finds row 1, the one
        // row with enabled 0.
        list_query_t query;
        // The first matching row, or -1 for none.
        int32_t found;
    } cases[] = {
        {{"", 0, true, LIST_FIELD_TEXT}, 0},
        {{"", 0, false, LIST_FIELD_TEXT}, -1},
        {{"bet", 0, true, LIST_FIELD_TEXT}, 1},
        {{"Bet", 0, true, LIST_FIELD_TEXT}, 2},
        {{"beta", 0, false, LIST_FIELD_TEXT}, 1},
        {{"bet", 0, false, LIST_FIELD_TEXT}, -1},
        {{"th", 0, true, LIST_FIELD_SECOND_TEXT}, 2},
        {{"", 0, false, LIST_FIELD_ENABLED}, 1},
        {{"", 30, false, LIST_FIELD_VALUE}, 2},
        {{"", 31, false, LIST_FIELD_VALUE}, -1},
        // The text comes first: the value is not looked at.
        {{"alpha", 30, false, LIST_FIELD_TEXT | LIST_FIELD_VALUE}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(list->find_item(c.query), c.found) << c.query.text << " mask " << int(c.query.mask);
}

// The choice follows the row's content and not its index: "echo" moves from 2 to 4. Row 4 is off
// the first page of three, so it has a button only after the list has scrolled.
TEST_F(ui_list, sort_keeps_the_chosen_row_and_scrolls_to_it)
{
    list_u* list = start(three_lines);
    for (const char* text : {"delta", "Alpha", "echo", "charlie", "bravo"}) {
        list_item_t item;
        item.row.text = text;
        item.mask = LIST_FIELD_TEXT;
        list->add_item(item);
    }
    list->select_item(2, false);  // "echo"
    list->sort_items(nullptr);
    std::vector<std::string> texts;
    for (int32_t i = 0; i < list->row_count(); ++i) {
        list_item_t item;
        // Here the mask is set before the call, to name the fields that get_item is to fill in.
        item.mask = LIST_FIELD_TEXT;
        list->get_item(i, item);
        texts.push_back(item.row.text);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"Alpha", "bravo", "charlie", "delta", "echo"}));
    EXPECT_EQ(list->selected_row, 4);
    ASSERT_NE(list->button_of_row(4), nullptr);
    EXPECT_TRUE(list->button_of_row(4)->checked);
}

// The slider counts lines, not rows. Two columns and three lines show 6 of 10 rows, the range is 0
// to 2, and the first row is the slider value times the columns.
TEST_F(ui_list, the_slider_range_follows_the_rows_and_the_wheel_scrolls_by_its_tick)
{
    list_u* list = start({100, 32, 0, true, 64, 32}, true);
    slider_u* slider = list->linked_slider();
    ASSERT_NE(slider, nullptr);
    // No rows yet, so there is nothing to scroll.
    EXPECT_FALSE(slider->enabled);
    fill(list, 10);
    EXPECT_EQ(list->lines, 3u);
    EXPECT_EQ(list->columns, 2u);
    EXPECT_TRUE(slider->enabled);
    EXPECT_EQ(slider->max_value, 2);  // ceil((10 - 6) / 2)

    // The wheel message is sent as if from a row button, which is how it reaches the list when the
    // pointer is over a row.
    list->on_message(list->row_buttons()[0].get(), UI_MSG_WHEEL_DOWN, nullptr);
    EXPECT_EQ(slider->get_value(), 1);
    EXPECT_EQ(list->first_row, 2);
    // A tick beyond the range is held at its ends: 1 + 5 stops at 2, and 2 - 5 stops at 0.
    slider->tick = 5;
    list->on_message(list->row_buttons()[0].get(), UI_MSG_WHEEL_DOWN, nullptr);
    EXPECT_EQ(slider->get_value(), 2);
    EXPECT_EQ(list->first_row, 4);
    list->on_message(list->row_buttons()[0].get(), UI_MSG_WHEEL_UP, nullptr);
    EXPECT_EQ(slider->get_value(), 0);
    EXPECT_EQ(list->first_row, 0);

    // The slider follows a scroll from code.
    list->scroll_to(9);
    EXPECT_EQ(slider->get_value(), 2);
    // Taking the slider away unlinks it.
    owner_ptr_ret_t<view_u> gone = window()->remove_view(slider);
    // The removed slider is still held by gone, so the link must be cleared by the removal itself.
    EXPECT_EQ(list->linked_slider(), nullptr);
}

TEST_F(ui_list, slider_management_puts_the_slider_at_the_right_edge_with_the_list_height)
{
    // Built by hand because start() loads the window at once, and slider_management is set here
    // before loading.
    watch_ = put(make<list_watch_u>(0, 1024, 768, 0));
    list_u* list = put(make<list_u>(100, 300, 700, 600, 500), watch_);
    list->slider_management = true;
    slider_u* slider = put(make<slider_u>(0, 16, 50, 0, 900), list);
    load();
    window()->update();
    // The slider keeps its width of 16 and takes the rest from the list: its left is the list's
    // right edge, and its height grows from 50 to 100.
    EXPECT_EQ(slider->coords_l, 300);
    EXPECT_EQ(slider->coords_r, 316);
    EXPECT_EQ(slider->coords_t, 700);
    EXPECT_EQ(slider->coords_b, 600);
}

// The highlight belongs to a place on the page, not to a row, since the pointer stays where it is
// while the rows move under it.
TEST_F(ui_list, a_highlight_scrolled_past_the_last_row_is_dropped)
{
    list_u* list = start({100, 32, 0, true, 64, 32});
    fill(list, 7);
    // Row 5, the last place of the first page, under the pointer.
    list->on_message(list->button_of_row(5), UI_MSG_SELECTED, nullptr);
    EXPECT_EQ(list->highlighted_row, 5);
    watch_->events.clear();
    list->scroll_to(6);  // the page starts at row 2: place 5 would be row 7
    EXPECT_EQ(list->first_row, 2);
    EXPECT_EQ(list->highlighted_row, -1);
    EXPECT_EQ(watch_->events, (events_t{{UI_MSG_LIST_UNHIGHLIGHTED, 5}}));

    // Place 1 still has a row after the scroll: 2 + 1 = 3, so the highlight passes from row 1 to
    // row 3 instead of being dropped.
    list->scroll_to(0);
    list->on_message(list->button_of_row(1), UI_MSG_SELECTED, nullptr);
    watch_->events.clear();
    list->scroll_to(6);
    EXPECT_EQ(list->highlighted_row, 3);
    EXPECT_EQ(watch_->events, (events_t{{UI_MSG_LIST_UNHIGHLIGHTED, 1}, {UI_MSG_LIST_HIGHLIGHTED, 3}}));
}

TEST_F(ui_list, row_buttons_are_hidden_from_lookups_and_dropped_with_the_hidden_children)
{
    list_u* list = start(three_lines, true);
    fill(list, 3);
    // Row button 1 carries id 1, as does a script view after the list.
    owner_ptr_ret_t<view_u> made = make<view_u>(0, 10, 10, 0, 1);
    // Kept before take() gives up the ownership, to compare with the lookups below.
    view_u* own = made.get();
    window()->add_view(watch_, owner_ptr_ret_t<unit_base_t>(made.take()));
    // With true the lookup passes over hidden children. With false it finds the row button first,
    // because the list comes before this view in the tree.
    EXPECT_EQ(window()->find_view_by_id(1, true), own);
    EXPECT_EQ(window()->find_view_by_id(1, false), list->button_of_row(1));
    EXPECT_EQ(window()->find_view_by_id(2, true), nullptr);
    // The slider is also a child of the list but not a hidden one, so it can still be found.
    EXPECT_NE(window()->find_view_by_id(900, true), nullptr);

    list->drop_hidden_children();
    EXPECT_TRUE(list->row_buttons().empty());
    EXPECT_EQ(list->my_children.count(), 1u);  // the slider stays
    EXPECT_EQ(window()->find_view_by_id(1, false), own);
    EXPECT_NE(list->linked_slider(), nullptr);
    // The next change builds the page again.
    fill(list, 1);
    // Four rows now exist, but the pool is rebuilt for a page of three.
    EXPECT_EQ(list->row_buttons().size(), 3u);
    EXPECT_EQ(visible_buttons(list), 3);
}

// Scrolling reuses the same buttons, so neither the pool nor the children grow with the rows.
TEST_F(ui_list, a_thousand_rows_keep_one_page_of_buttons)
{
    list_u* list = start(three_lines, true);
    fill(list, 1000);
    for (int32_t first = 0; first < 1000; first += 3)
        ASSERT_TRUE(list->scroll_to(first));
    // The last step asks for row 999, which is held at 1000 - 3 = 997. With one column, the
    // slider's range ends at the same number.
    EXPECT_EQ(list->first_row, 997);
    EXPECT_EQ(list->row_buttons().size(), 3u);
    EXPECT_EQ(list->my_children.count(), 4u);  // three buttons and the slider
    EXPECT_EQ(list->linked_slider()->max_value, 997);
    list->clear_items();
    EXPECT_EQ(visible_buttons(list), 0);
    // Clearing the rows hides the buttons but keeps the pool.
    EXPECT_EQ(list->row_buttons().size(), 3u);
    EXPECT_FALSE(list->linked_slider()->enabled);
}

}  // namespace list_suite
}  // namespace zarel::test
