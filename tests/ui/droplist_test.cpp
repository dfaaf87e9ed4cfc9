// Drop lists: the button they make, opening under the window's pointer
// capture, choosing a row (the caption and the one message the parent
// hears), the ways it closes, the generated button hidden from checked
// lookups and made again, the list kept below a moved drop list; and the
// test-only list scripts built and laid out.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "ui/droplist.h"
#include "ui/list.h"
#include "ui/list_scripts.h"
#include "ui/ui_input_classifier.h"
#include "ui/ui_resource_test.h"

namespace zarel::test {
namespace droplist_suite {

using namespace ui;

// Fixture that builds one tree per start() call and drives it through the window's own input path,
// so routing and pointer capture take part in each click. start(true) has to run before open_it()
// or expect_closed(), because both read list_.
class ui_droplist : public ui_resource_test {
protected:
    // A drop list at (100..300, 468..500) on layer 2; with a list, the list
    // (three lines of 32) stands below it with a slider at its right edge
    // and rows "alpha", "beta", "gamma", "delta" of values 1 to 4.
    droplist_u* start(bool with_list, bool management = false)
    {
        // The rectangle is given as left, right, top, bottom, with y growing upwards: top 500 and
        // bottom 468 make a button 32 high. 50 is the id and 2 the layer.
        drop_ = put(make<droplist_u>(100, 300, 500, 468, 50, 2));
        // The pattern for the caption: the chosen row's text replaces %s, so "gamma" shows as
        // "[gamma]" and no choice as "[]".
        drop_->n_zml.assign_cstr("[%s]");
        drop_->pointer = 3;
        drop_->tooltip.assign_cstr("tip");
        drop_->list_management = management;
        if (with_list) {
            // The list goes in as a child of the drop list, which is how the drop list comes to
            // have it. From 468 down to 372 is 96, three lines of 32, so the fourth row does not
            // fit and the slider has something to scroll.
            list_ = put(make<list_u>(100, 300, 468, 372, 51, 2), drop_);
            // With this set the list places its slider itself: made at 0..16, it ends up at
            // 300..316, where the tests press it at x 308.
            list_->slider_management = true;
            put(make<slider_u>(0, 16, 96, 0, 52, 2), list_);
        }
        load();
        if (with_list) {
            // Values start at 1 while row indexes start at 0, so the third row, "gamma", has index
            // 2 and value 3.
            uint32_t value = 1;
            for (const char* text : {"alpha", "beta", "gamma", "delta"}) {
                list_item_t item;
                item.row.text = text;
                item.row.value = value++;
                // The mask names the fields of the item that were filled in above.
                item.mask = LIST_FIELD_TEXT | LIST_FIELD_VALUE;
                list_->add_item(item);
            }
        }
        window()->update();
        return drop_;
    }
    void send(ui_event_t event) { window()->on_input(event); }
    // The first move off the view the pointer was in goes to the capturing
    // drop list, as the window routes it: a second one reaches what is under
    // the pointer.
    void click_at(float x, float y)
    {
        send(pointer(x, y));
        send(pointer(x, y));
        send(pointer(x, y, 1, true));
        send(pointer(x, y, 1, false));
    }
    // The click lands in the middle of the button, at 200 of 100..300 and 484 of 468..500. A
    // failed ASSERT here returns from this helper alone; the calling test still runs on.
    void open_it()
    {
        click_at(200, 484);
        ASSERT_TRUE(drop_->open);
        ASSERT_EQ(window()->capture_top(), drop_);
        ASSERT_TRUE(list_->is_visible());
        ASSERT_TRUE(drop_->drop_button()->checked);
    }
    // Closing has to undo four things together: the open flag, the window's capture, the list's
    // visibility and the button's check mark.
    void expect_closed() const
    {
        EXPECT_FALSE(drop_->open);
        EXPECT_EQ(window()->capture_depth(), 0u);
        EXPECT_FALSE(list_->is_visible());
        EXPECT_FALSE(drop_->drop_button()->checked);
    }
    // Counts the choice messages among all the codes recorded from one sender, so other messages
    // do not disturb the result.
    int chosen_messages_from(const view_u* sender) const
    {
        const std::vector<int32_t> codes = codes_from(sender);
        return int(std::count(codes.begin(), codes.end(), UI_MSG_LIST_CHOSEN));
    }

    // Plain pointers into the tree of the current start(). They dangle after TearDown(), so a loop
    // that rebuilds the tree must call start() again before using them.
    droplist_u* drop_ = nullptr;
    list_u* list_ = nullptr;
};

TEST_F(ui_droplist, without_a_list_it_is_disabled_and_shows_only_its_button)
{
    start(false);
    ASSERT_EQ(drop_->my_children.count(), 1u);
    button_u* button = drop_->drop_button();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(drop_->my_children.at(0), button);
    EXPECT_STREQ(button->name.c_str(), "_drop button");
    EXPECT_EQ(button->button_type, UI_BUTTON_CHECK);
    EXPECT_EQ(button->layer, 2);
    EXPECT_EQ(button->pointer, 3);
    EXPECT_STREQ(button->tooltip.c_str(), "tip");
    // The button takes the drop list's whole rectangle, checked half through coords and half
    // through area.
    EXPECT_EQ(button->coords_l, 100);
    EXPECT_EQ(button->coords_t, 500);
    EXPECT_EQ(button->area_r, 300);
    EXPECT_EQ(button->area_b, 468);
    EXPECT_STREQ(button->n_zml.c_str(), "[]");
    // Having no list disables the drop list, and the button follows it.
    EXPECT_FALSE(drop_->is_enabled());
    EXPECT_FALSE(button->is_enabled());
    // A click from code has nothing to open and takes no capture.
    button->activate();
    EXPECT_FALSE(drop_->open);
    EXPECT_FALSE(button->checked);
    EXPECT_EQ(window()->capture_depth(), 0u);
}

TEST_F(ui_droplist, choosing_the_third_row_sets_the_caption_and_reports_once_unless_silent)
{
    for (const bool silent : {false, true}) {
        SCOPED_TRACE(silent ? "silent" : "reporting");
        start(true);
        drop_->silent = silent;
        EXPECT_FALSE(list_->is_visible());
        open_it();
        // The rows run down from 468 in steps of 32, so the third covers 404 to 372 and 388 is its
        // middle.
        click_at(200, 388);  // over the third row

        // Silence holds back the message alone: the choice, the caption and the closing below are
        // the same in both passes.
        EXPECT_EQ(chosen_messages_from(drop_), silent ? 0 : 1);
        EXPECT_EQ(chosen_messages_from(list_), 0);  // nothing goes round the drop list
        EXPECT_TRUE(drop_->has_chosen);
        EXPECT_EQ(drop_->chosen_item.mask, 0x1f);
        EXPECT_EQ(drop_->chosen_item.row.text, "gamma");
        EXPECT_EQ(drop_->chosen_item.row.value, 3u);
        // start() gave a pattern to n_zml alone, so that look gets the brackets, p_zml gets the
        // bare row text and s2_zml stays empty.
        EXPECT_STREQ(drop_->drop_button()->n_zml.c_str(), "[gamma]");
        EXPECT_STREQ(drop_->drop_button()->p_zml.c_str(), "gamma");
        EXPECT_STREQ(drop_->drop_button()->s2_zml.c_str(), "");
        expect_closed();
        // Each pass needs a fresh tree. The SetUp() after the last pass leaves one for the
        // TearDown() that the test framework runs itself.
        TearDown();
        SetUp();
    }
}

TEST_F(ui_droplist, escape_a_click_outside_and_the_button_close_it_while_its_own_views_do_not)
{
    const struct {
        const char* what;
        std::function<void()> act;
        bool stays_open;
    } cases[] = {
        {"ESCAPE",
         [this] {
             send(key(UI_KEY_ESCAPE, true));
             send(key(UI_KEY_ESCAPE, false));
         },
         false},
        {"a click outside", [this] { click_at(700, 100); }, false},
        {"the button again", [this] { click_at(200, 484); }, false},
        {"hiding the window", [this] { window()->set_visible(false); }, false},
        {"a press on the list's slider", [this] { click_at(308, 380); }, true},
        // Nothing takes a press on a disabled slider: the drop list sees it,
        // beside the list yet on one of its views.
        {"a press on the list's disabled slider",
         [this] {
             // The point is inside the slider: 308 lies within 300..316 and 380 within 372..468.
             list_->linked_slider()->set_enabled(false);
             click_at(308, 380);
         },
         true},
        {"the pointer moving outside", [this] { send(pointer(700, 100)); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        start(true);
        open_it();
        // The actions capture the fixture, not the views, so they use the drop_ and list_ that
        // start() has just made for this pass.
        c.act();
        if (c.stays_open) {
            EXPECT_TRUE(drop_->open);
            EXPECT_TRUE(list_->is_visible());
        } else {
            expect_closed();
        }
        // None of these actions picks a row, so even those that close the list must leave no
        // choice and send no message.
        EXPECT_EQ(chosen_messages_from(drop_), 0);
        EXPECT_FALSE(drop_->has_chosen);
        TearDown();
        SetUp();
    }
}

TEST_F(ui_droplist, a_list_taken_out_while_open_lets_the_capture_go_and_disables_it)
{
    start(true);
    open_it();
    // The returned owner is held to the end of the test, so the list outlives its removal while
    // the drop list is checked.
    owner_ptr_ret_t<view_u> taken = window()->remove_view(list_);
    // The closing is checked before any update: it happens during the removal. The lost link and
    // the disabling are checked after the next one.
    EXPECT_FALSE(drop_->open);
    EXPECT_FALSE(drop_->drop_button()->checked);
    EXPECT_EQ(window()->capture_depth(), 0u);
    window()->update();
    EXPECT_EQ(drop_->linked_list(), nullptr);
    EXPECT_FALSE(drop_->is_enabled());
    drop_->drop_button()->activate();
    EXPECT_FALSE(drop_->open);
    EXPECT_EQ(window()->capture_depth(), 0u);
}

TEST_F(ui_droplist, the_button_is_hidden_from_checked_lookups_and_made_again_with_its_caption)
{
    start(true);
    // Row indexes start at 0, so 1 is the second row.
    ASSERT_TRUE(list_->select_item(1, true));  // "beta"
    button_u* first = drop_->drop_button();
    // The button gets the same id as the view added next, so the lookup's second argument alone
    // decides which of the two is found.
    first->id = 7;
    owner_ptr_ret_t<view_u> made = make<view_u>(0, 10, 10, 0, 7);
    view_u* own = made.get();
    window()->add_view(nullptr, owner_ptr_ret_t<unit_base_t>(made.take()));
    EXPECT_EQ(window()->find_view_by_id(7, true), own);
    EXPECT_EQ(window()->find_view_by_id(7, false), first);

    // After this call first must not be dereferenced; the lookup below therefore compares with
    // own.
    drop_->drop_hidden_children();
    EXPECT_EQ(drop_->drop_button(), nullptr);
    EXPECT_EQ(window()->find_view_by_id(7, false), own);
    window()->update();
    button_u* again = drop_->drop_button();
    ASSERT_NE(again, nullptr);
    EXPECT_STREQ(again->name.c_str(), "_drop button");
    // The caption comes back although the old button is gone, so it does not depend on text held
    // by that button.
    EXPECT_STREQ(again->n_zml.c_str(), "[beta]");
    EXPECT_EQ(again->layer, 2);
    EXPECT_TRUE(drop_->is_enabled());
    EXPECT_FALSE(drop_->shows_child(again));
    // The new button opens the list as the first did.
    open_it();
}

TEST_F(ui_droplist, list_management_keeps_the_list_below_as_wide_as_the_drop_list)
{
    start(true, true);
    // The list's expected edges are passed in, while the button is compared with the drop list's
    // present edges.
    const auto expect_list_at = [&](float l, float r, float t, float b) {
        EXPECT_EQ(list_->coords_l, l);
        EXPECT_EQ(list_->coords_r, r);
        EXPECT_EQ(list_->coords_t, t);
        EXPECT_EQ(list_->coords_b, b);
        EXPECT_EQ(list_->area_l, l);
        EXPECT_EQ(list_->area_b, b);
        EXPECT_EQ(drop_->drop_button()->coords_l, drop_->coords_l);
        EXPECT_EQ(drop_->drop_button()->coords_r, drop_->coords_r);
        EXPECT_EQ(drop_->drop_button()->coords_b, drop_->coords_b);
    };
    expect_list_at(100, 300, 468, 372);
    // The point given is the left bottom corner: the drop list now stands on y 200, so the list
    // spans 200 down to 104, still 96 high.
    drop_->move_to(400, 200);
    window()->update();
    expect_list_at(400, 600, 200, 104);
    // A new rectangle moves none of the children: the list follows anyway.
    drop_->set_coords({50, 450, 300, 268});
    window()->update();
    // The width follows the drop list from 200 to 400, but the height stays 96: 268 - 96 = 172.
    expect_list_at(50, 450, 268, 172);
    // Its row buttons went with it.
    EXPECT_EQ(list_->row_buttons()[0]->coords_t, 268);
    EXPECT_EQ(list_->row_buttons()[0]->coords_r, 450);
}

TEST_F(ui_droplist, the_test_list_scripts_build_and_lay_out)
{
    const struct {
        const char* what;
        const char* text;
        uint32_t list_id;
        uint32_t lines;
        uint32_t columns;
    } cases[] = {
        {"list and slider", list_with_slider_script, 10, 3, 1},
        {"multi-column list", multi_column_list_script, 20, 2, 2},
        {"drop list holding a list", droplist_with_list_script, 31, 3, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write("/ui/test_list.kul", c.text);
        owner_ptr_t<window_u> loaded;
        loaded.move_assign(load_ui_script("lists", "test", 0, "/ui/test_list.kul"));
        ASSERT_NE(loaded.get(), nullptr);
        // The script is loaded with show flags of 0, so the window is shown and enabled by hand
        // before its views are checked.
        loaded->set_visible(true);
        loaded->set_enabled(true);
        auto* list = dynamic_cast<list_u*>(loaded->find_view_by_id(c.list_id, true));
        ASSERT_NE(list, nullptr);
        // Ten rows are more than any of the three lists has lines for, so each overflows.
        for (int i = 0; i < 10; ++i) {
            list_item_t item;
            item.row.text = "r" + std::to_string(i);
            item.mask = LIST_FIELD_TEXT;
            list->add_item(item);
        }
        EXPECT_EQ(list->lines, c.lines);
        EXPECT_EQ(list->columns, c.columns);
        // Null for the scripts without a drop list of this id, which skip the drop list checks
        // here and below.
        auto* drop = dynamic_cast<droplist_u*>(loaded->find_view_by_id(30, true));
        if (drop) {
            EXPECT_EQ(drop->linked_list(), list);
            EXPECT_EQ(list->coords_t, 668);  // kept below the drop list
            EXPECT_EQ(list->coords_r, 300);
            ASSERT_TRUE(list->select_item(2, true));
            EXPECT_STREQ(drop->drop_button()->n_zml.c_str(), "[r2]");
            // A closed drop list keeps its list hidden, so the list is shown directly to have its
            // rows laid out by the update below.
            list->set_visible(true);
        }
        if (slider_u* slider = list->linked_slider()) {
            EXPECT_EQ(slider->coords_l, 300);  // at the list's right edge
            // The slider's range is the number of rows that do not fit: 10 rows less 3 lines is 7.
            EXPECT_EQ(slider->max_value, 7);
        }
        loaded->update();
        button_u* row = list->button_of_row(0);
        ASSERT_NE(row, nullptr);
        // The displayed look is used as an index just below, so a negative value has to end the
        // test here.
        ASSERT_GE(row->displayed_look, 0);
        EXPECT_NE(visible_lines(const_cast<zml_buffer_t&>(row->look_items(row->displayed_look))).find(":r0"),
                  std::string::npos);
        if (drop) {
            button_u* button = drop->drop_button();
            ASSERT_GE(button->displayed_look, 0);
            EXPECT_NE(visible_lines(const_cast<zml_buffer_t&>(button->look_items(button->displayed_look)))
                          .find(":[r2]"),
                      std::string::npos);
        }
    }
}

}  // namespace droplist_suite
}  // namespace zarel::test
