// Button rows: the lists cut into labels and ids, the widths measured in a
// font of ten units a character (with the template's font tag around the
// label), the alignment inside the row, the generated buttons' names,
// layers, ids, states kept over a rebuild of the same count, their clicks and
// tab order, and the row hiding them from lookups.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "ui/button_row.h"
#include "ui/ui_resource_test.h"

namespace zarel::test {
namespace button_row_suite {

using namespace ui;

// Every printable character is one 10 x 10 glyph advancing by 10, so a
// label of n characters measures 10 n; "/font/wide.font" measures 20 n.
std::string square_font(int size)
{
    const std::string s = std::to_string(size);
    std::string text = "VERT_SPAN : 10\nLINE_SPACING : 2\nIMAGE : /font/t.mat\n";
    // Codes 32 to 126 get a glyph line each, so labels have to keep to printable ASCII for these
    // widths to hold. The size goes into the line twice while the 10 between stays, as does the
    // vertical span: square_font(20) gives letters twice as wide but no taller.
    for (int code = 32; code < 127; ++code)
        text += "$" + std::to_string(code) + "," + std::to_string(code) + ",0," + s + ",10,0,0," + s + "\n";
    return text;
}

// Lays out one row in a font of known width, so that each expected position can be worked out by
// hand. row_ is set by start() or by the test itself, which must happen before buttons() is
// called.
class ui_button_row : public ui_resource_test {
protected:
    std::string default_font_text() const override { return square_font(10); }

    // A row from 0 to 400 (500 down to 460) on layer 2.
    button_row_u* start(const char* labels, const char* ids = "", int32_t align = UI_ROW_ALIGN_CENTER)
    {
        row_ = put(make<button_row_u>(0, 400, 500, 460, 70, 2));
        // Lists and alignment are filled in before load(), since the row has its buttons as soon
        // as load() returns: some tests read them there without an update. A change made later
        // needs refresh(4) to show.
        row_->value_list.assign_cstr(labels);
        row_->id_list.assign_cstr(ids);
        row_->row_align = align;
        load();
        window()->update();
        return row_;
    }
    std::vector<button_common_u*> buttons() const
    {
        // These are plain pointers taken from the row's links. Take the list anew after
        // refresh(4), as a rebuild may have replaced the buttons in it.
        std::vector<button_common_u*> out;
        for (const auto& link : row_->buttons())
            out.push_back(link.get());
        return out;
    }
    void click(const view_u* button)
    {
        const float x = (button->coords_l + button->coords_r) * 0.5f;
        const float y = (button->coords_t + button->coords_b) * 0.5f;
        // The pointer moves over the button, presses and releases. The loop copies each event
        // because on_input() takes a reference it may write to, while the elements of a braced
        // list are const.
        for (ui_event_t event : {pointer(x, y), pointer(x, y, 1, true), pointer(x, y, 1, false)})
            window()->on_input(event);
    }

    button_row_u* row_ = nullptr;
};

TEST(ui_button_row_lists, entries_are_cut_at_runs_of_delimiter_characters)
{
    struct case_t {
        const char* text;
        const char* delimiters;
        std::vector<std::string> entries;
    };
    // The delimiters are a set of characters, not a word: "~~" cuts at a single ~ just as at two,
    // and a comma with a space after it is one run. Runs at the ends make no empty entries.
    const case_t cases[] = {
        {"A~~B~C", "~~", {"A", "B", "C"}},
        {"~~A~~~", "~~", {"A"}},
        {"", "~~", {}},
        {"~~~", "~~", {}},
        {"one, two;three", ",; ", {"one", "two", "three"}},
        {"A~B", "", {"A~B"}},
    };
    for (const case_t& c : cases)
        EXPECT_EQ(ui_split_row_list(c.text, c.delimiters), c.entries) << c.text << " / " << c.delimiters;
}

TEST(ui_button_row_lists, ids_take_their_base_from_the_entry)
{
    // A leading 0x means hexadecimal, a leading 0 octal, anything else decimal. Reading stops at
    // the first character that is no digit of that base, so 09 gives 0 because 9 is not octal.
    // Without any digit the id is 0.
    const std::pair<const char*, uint32_t> cases[] = {
        {"0x10", 16}, {"010", 8}, {"7", 7}, {"12z", 12}, {"0x1G", 1}, {"09", 0}, {"abc", 0}, {"0x", 0},
    };
    for (const auto& [entry, id] : cases)
        EXPECT_EQ(ui_parse_row_id(entry), id) << entry;
}

TEST(ui_button_row_lists, the_measuring_text_takes_the_templates_font_tag)
{
    button_template_u look;
    // Only the font tag with its attributes is taken from the look; the image before it is left
    // out. A closing tag is added even where the look, like the pressed one below, has none.
    look.n_zml.assign_cstr("<img src=/a.mat><font face=/font/wide.font color=ff00ff00>%0</font>");
    look.p_zml.assign_cstr("<font face=/font/big.font>[%0]");
    button_template_u unclosed;
    unclosed.n_zml.assign_cstr("x<font face=/font/wide.font");
    button_template_u plain;
    plain.n_zml.assign_cstr("<b>%0</b>");
    // The flag picks the look to copy from: false reads n_zml, true p_zml.
    EXPECT_EQ(ui_row_measuring_text("Go", &look, false), "<font face=/font/wide.font color=ff00ff00>Go</font>");
    EXPECT_EQ(ui_row_measuring_text("Go", &look, true), "<font face=/font/big.font>Go</font>");
    EXPECT_EQ(ui_row_measuring_text("Go", &unclosed, false), "<font face=/font/wide.fontGo</font>");
    EXPECT_EQ(ui_row_measuring_text("Go", &plain, false), "Go");
    EXPECT_EQ(ui_row_measuring_text("Go", nullptr, false), "Go");
}

// Labels of 4, 6 and 5 characters measure 40, 60 and 50: with the indent of
// 5 on each side 50, 70 and 60, with the two gaps of 20 a total of 220.
TEST_F(ui_button_row, widths_and_alignment_place_the_buttons)
{
    struct case_t {
        int32_t align;
        float lefts[3];
        float rights[3];
    };
    // The row is 400 wide, which leaves 180 over: centred, half of it comes before the first
    // button, at 90; aligned right, all of it does, at 180. From 90 the buttons run to 140, from
    // 160 to 230 and from 250 to 310.
    const case_t cases[] = {
        {UI_ROW_ALIGN_CENTER, {90, 160, 250}, {140, 230, 310}},
        {UI_ROW_ALIGN_LEFT, {0, 70, 160}, {50, 140, 220}},
        {UI_ROW_ALIGN_RIGHT, {180, 250, 340}, {230, 320, 400}},
    };
    start("AAAA~BBBBBB~CCCCC");
    for (const case_t& c : cases) {
        row_->row_align = c.align;
        row_->refresh(4);
        const std::vector<button_common_u*> made = buttons();
        ASSERT_EQ(made.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(made[i]->coords_l, c.lefts[i]) << "align " << c.align << " button " << i;
            EXPECT_FLOAT_EQ(made[i]->coords_r, c.rights[i]) << "align " << c.align << " button " << i;
            EXPECT_FLOAT_EQ(made[i]->coords_t, 500.0f);
            EXPECT_FLOAT_EQ(made[i]->coords_b, 460.0f);
        }
    }
}

TEST_F(ui_button_row, the_smallest_width_and_the_font_tag_change_the_widths)
{
    write("/font/wide.font", square_font(20));
    row_ = put(make<button_row_u>(0, 400, 500, 460, 70, 2));
    row_->value_list.assign_cstr("AB~ABCDEFG");
    // High enough to lift the first button but not the second: 2 characters need 20 + 10 = 30 and
    // get 65, 7 characters need 70 + 10 = 80 and keep it.
    row_->min_item_width = 65.0f;
    load();
    std::vector<button_common_u*> made = buttons();
    ASSERT_EQ(made.size(), 2u);
    EXPECT_FLOAT_EQ(made[0]->coords_r - made[0]->coords_l, 65.0f);  // 20 + 10 below the smallest
    EXPECT_FLOAT_EQ(made[1]->coords_r - made[1]->coords_l, 80.0f);

    // Measured in the template's font: twice as wide.
    owner_ptr_t<button_template_u> look(create_default_unit<button_template_u>());
    look->n_zml.assign_cstr("<font face=/font/wide.font>%0</font>");
    row_->look_template.assign(look.get());
    row_->refresh(4);
    made = buttons();
    ASSERT_EQ(made.size(), 2u);
    EXPECT_FLOAT_EQ(made[0]->coords_r - made[0]->coords_l, 65.0f);  // 40 + 10
    EXPECT_FLOAT_EQ(made[1]->coords_r - made[1]->coords_l, 150.0f);
    EXPECT_EQ(made[1]->look_template.get(), look.get());
}

TEST_F(ui_button_row, buttons_carry_names_ids_layer_type_and_the_label)
{
    start("A~~B~C", "0x10~010");
    const std::vector<button_common_u*> made = buttons();
    ASSERT_EQ(made.size(), 3u);
    // There are fewer ids than labels, so the last button gets 0; the others are 10 read as
    // hexadecimal and as octal.
    const uint32_t ids[] = {16, 8, 0};
    const char* const labels[] = {"A", "B", "C"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(std::string(made[i]->name.c_str()), "button_row[" + std::to_string(i) + "]");
        EXPECT_EQ(made[i]->id, ids[i]);
        EXPECT_EQ(made[i]->layer, 3);
        EXPECT_EQ(made[i]->my_parent.get(), row_);
        EXPECT_STREQ(made[i]->value.c_str(), labels[i]);
        EXPECT_STREQ(made[i]->value2.c_str(), labels[i]);
        EXPECT_TRUE(made[i]->is_visible());
    }
    // Generated: passed over by checked lookups, dropped and made again.
    EXPECT_EQ(window()->find_view_by_id(16, true), nullptr);
    EXPECT_EQ(window()->find_view_by_id(16, false), made[0]);
    window()->drop_hidden_children();
    EXPECT_TRUE(row_->buttons().empty());
    EXPECT_EQ(row_->my_children.count(), 0u);
    row_->refresh(4);
    EXPECT_EQ(row_->buttons().size(), 3u);
}

TEST_F(ui_button_row, states_survive_a_rebuild_of_the_same_count_only)
{
    row_ = put(make<button_row_u>(0, 400, 500, 460, 70, 2));
    row_->value_list.assign_cstr("A~B~C");
    row_->button_type = UI_BUTTON_CHECK;
    load();
    window()->update();
    // Gives B and C each a state that a new button would not have: B is checked, C disabled.
    click(buttons()[1]);
    ASSERT_TRUE(buttons()[1]->checked);
    buttons()[2]->set_enabled(false);

    row_->refresh(4);
    ASSERT_EQ(buttons().size(), 3u);
    EXPECT_FALSE(buttons()[0]->checked);
    EXPECT_TRUE(buttons()[1]->checked);
    EXPECT_FALSE(buttons()[2]->enabled);

    // Three labels become two, so nothing is carried over: B was checked before and has to come
    // out unchecked.
    row_->value_list.assign_cstr("A~B");
    row_->refresh(4);
    ASSERT_EQ(buttons().size(), 2u);
    EXPECT_FALSE(buttons()[1]->checked);
    EXPECT_TRUE(buttons()[1]->enabled);
}

TEST_F(ui_button_row, a_click_reaches_the_handler_with_the_button_as_sender)
{
    start("A~B~C", "1~2~3");
    button_common_u* second = buttons()[1];
    click(second);
    const std::vector<int32_t> codes = codes_from(second);
    EXPECT_NE(std::find(codes.begin(), codes.end(), UI_MSG_CLICKED), codes.end());
    EXPECT_EQ(second->id, 2u);
}

TEST_F(ui_button_row, a_row_that_is_a_tab_stop_hands_it_to_its_buttons_in_order)
{
    row_ = put(make<button_row_u>(0, 400, 500, 460, 70, 2, 0));
    put(make<button_common_u>(0, 100, 100, 0, 80, 0, 5));
    row_->value_list.assign_cstr("A~B~C");
    load();
    const std::vector<button_common_u*> made = buttons();
    ASSERT_EQ(made.size(), 3u);
    const std::vector<view_u*>& tabs = window()->tab_list();
    // Three made buttons and the single one: the row itself is not in the list, and its buttons
    // stand at its tab position 0, ahead of the other button's 5.
    ASSERT_EQ(tabs.size(), 4u);
    EXPECT_EQ(tabs[0], made[0]);
    EXPECT_EQ(tabs[1], made[1]);
    EXPECT_EQ(tabs[2], made[2]);
    EXPECT_EQ(tabs[3]->id, 80u);
}

TEST_F(ui_button_row, no_labels_leave_the_row_empty)
{
    // The labels alone decide how many buttons there are; ids without a label are ignored.
    start("~~~", "1~2");
    EXPECT_TRUE(row_->buttons().empty());
    EXPECT_EQ(row_->my_children.count(), 0u);
}

TEST_F(ui_button_row, a_row_makes_no_more_than_its_limit_of_buttons)
{
    std::string labels;
    // The ~ at the end adds no entry, so this makes exactly 44 labels too many.
    for (size_t i = 0; i < ui_button_row_limit + 44; ++i)
        labels += "x~";
    // Has to be in place before start(), during which the row reports that it was cut short.
    recording_handler_t log;
    start(labels.c_str());
    EXPECT_EQ(row_->buttons().size(), ui_button_row_limit);
    int lines = 0;
    for (const std::string& text : log.above_info())
        lines += text.starts_with("[ui] The button row") ? 1 : 0;
    EXPECT_EQ(lines, 1);
}

}  // namespace button_row_suite
}  // namespace zarel::test
