// Buttons: what the pointer and ENTER do to each button type, which look the
// state shows and when the window is handed one, looks kept across moves and
// laid out again when invalidated, the template-driven looks and a save that
// leaves a shown button its looks.
//
// Each look is one image tag of its own width (look i is 10 + i wide), which
// lays out one item without any font or material: the width of the look a
// button holds names it. Layouts are counted through the layout's
// translation hook, which runs once per layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "render/canvas.h"
#include "render/zml_bin_buffer.h"
#include "render/zml_layout.h"
#include "support/native_root.h"
#include "support/temp_folder.h"
#include "ui/button_common.h"
#include "ui/ui_input_classifier.h"
#include "ui/ui_test_tree.h"
#include "zlcore/units/unit_reader.h"
#include "zlcore/units/unit_writer.h"

namespace zarel::test {

// Keeps what every message 2 of its subtree carried, then passes it on.
class click_group_u : public ui::group_u {
    ZL_UNIT_CLASS_CUSTOM(click_group_u, ui::group_u)
    void destroy_attributes() override { ui::group_u::destroy_attributes(); }
    unit_base_t* clone() const override { return nullptr; }
    bool on_message(ui::view_u* sender, int32_t code, const void* parameter) override
    {
        // The parameter of this message is read as a pointer to a bool, so whatever sends the code
        // through this group must pass one.
        if (code == ui::UI_MSG_CLICKED) {
            const auto* button = dynamic_cast<ui::button_u*>(sender);
            // The flag is copied while the message is on its way, so the record holds the value at
            // the click even if the button changes later. The address is compared as well: true
            // means the sender passed its own field, and a sender that is no button_u gives false.
            clicks.push_back({sender, *static_cast<const bool*>(parameter),
                              button && parameter == &button->checked});
        }
        return ui::group_u::on_message(sender, code, parameter);
    }
    struct click_t {
        const ui::view_u* sender;
        bool checked;
        bool points_at_checked;
    };
    std::vector<click_t> clicks;
};

ZL_UNIT_ATTRIBUTES(click_group_u, "test::click_group")

namespace button_suite {

using namespace ui;

// Global because the hook is a bare function pointer. SetUp() clears it, and a test that counts a
// later step sets it to 0 just before.
int layouts = 0;
const char* counting_localize(const char* text)
{
    ++layouts;
    return text;
}

std::string image_of_width(int width)
{
    // The height is the same for each look, so only the width tells them apart; a look laid out
    // from a top of 500 ends at 492.
    return "<img src=/none.mat width=" + std::to_string(width) + " height=8>";
}

// Puts one recording group over the whole 1024 by 768 screen and gives it buttons whose looks can
// be told apart. A test sets up its buttons, calls load(), sends events and then updates the
// window, because the look shown is chosen in the update.
class ui_buttons : public ui_tree_test {
protected:
    void SetUp() override
    {
        ui_tree_test::SetUp();
        canvas_init();
        // The hook and the flag are global state, so TearDown() has to put both back, or they
        // would stay on for later tests.
        zml_set_localize(counting_localize);
        text_translation_flag = 1;
        layouts = 0;
        group_ = put(make<click_group_u>(0, 1024, 768, 0, 50, 1));
    }
    void TearDown() override
    {
        text_translation_flag = 0;
        zml_set_localize(nullptr);
        ui_tree_test::TearDown();
        canvas_shutdown();
    }
    // A button at (100..300, 400..500) on layer 1 whose look i is an image
    // 10 + i wide, in the recording group.
    template <typename T = button_u>
    T* put_button(int32_t type, uint32_t id = 7, float left = 100, int32_t tab = -1)
    {
        T* button = put(make<T>(left, left + 200, 500, 400, id, 1, tab), group_);
        button->button_type = type;
        // The order has to follow the look numbers: 0 normal, 1 selected, 2 selected and checked,
        // 3 pressed, 4 disabled. shown_look() turns a width back into that number, so swapping two
        // entries here would make it report the wrong look.
        string_dyn_t* texts[] = {&button->n_zml, &button->s_zml, &button->s2_zml, &button->p_zml, &button->d_zml};
        for (int32_t i = 0; i < ui_button_look_count; ++i)
            texts[i]->assign_cstr(image_of_width(10 + i).c_str());
        return button;
    }
    // Which look the button's kept items of the displayed slot are, by width.
    static int32_t shown_look(const button_u* button)
    {
        // A negative value means that no slot is shown and can't index the looks, so it is handed
        // back as it is.
        if (button->displayed_look < 0)
            return button->displayed_look;
        // Measures the items really kept in the slot instead of relying on the index: a width of
        // 13 gives look 3.
        return int32_t(bounds_of(button, button->displayed_look)[1] - bounds_of(button, button->displayed_look)[0]) -
               10;
    }
    // Left, right, top, bottom of a kept look.
    static std::array<float, 4> bounds_of(const button_u* button, int32_t look)
    {
        // Reading needs a rewind, which moves the buffer's position; the cast allows that on a
        // const button.
        auto& items = const_cast<zml_buffer_t&>(button->look_items(look));
        items.rewind();
        rect_t out;
        items.get_bounds(out);
        return {out.left, out.right, out.top, out.bottom};
    }
    // Takes a copy, so the caller can't see whether the event was consumed; tests that check this
    // call on_input() with a variable of their own.
    void send(ui_event_t event) { window()->on_input(event); }
    // Pointer over (150, 450), then the first button pressed and released there.
    void click_at(float x, float y)
    {
        send(pointer(x, y));
        send(pointer(x, y, 1, true));
        send(pointer(x, y, 1, false));
    }
    std::vector<int32_t> clicks_from(const view_u* sender) const
    {
        // Holds one entry for each click in order of arrival: 1 if the message reported the button
        // checked, 0 if not.
        std::vector<int32_t> out;
        for (const auto& c : group_->clicks)
            if (c.sender == sender)
                out.push_back(c.checked);
        return out;
    }
    uint32_t batches_in_layer_one() const { return window()->layer_records().at(1)->buffer->batch_count(); }

    click_group_u* group_ = nullptr;
};

TEST_F(ui_buttons, a_normal_button_clicks_on_release_over_it_and_lets_go_when_the_pointer_leaves)
{
    button_u* button = put_button(UI_BUTTON_NORMAL);
    load();
    window()->update();
    EXPECT_EQ(shown_look(button), UI_LOOK_NORMAL);

    struct step_t {
        const char* what;
        ui_event_t event;
        int32_t look;  // after the next update
    };
    // The steps build on each other. Dragging away ends the press, so coming back gives the
    // selected look and not the pressed one, and the release that follows is no click: the
    // recorder is still empty after the last step.
    const step_t left_behind[] = {
        {"over it", pointer(150, 450), UI_LOOK_SELECTED},
        {"pressed", pointer(150, 450, 1, true), UI_LOOK_PRESSED},
        {"dragged away", pointer(600, 600), UI_LOOK_NORMAL},
        {"released away", pointer(600, 600, 1, false), UI_LOOK_NORMAL},
        {"back over it, not pressed", pointer(150, 450), UI_LOOK_SELECTED},
        {"released over it", pointer(150, 450, 1, false), UI_LOOK_SELECTED},
    };
    for (const step_t& s : left_behind) {
        SCOPED_TRACE(s.what);
        send(s.event);
        window()->update();
        EXPECT_EQ(shown_look(button), s.look);
    }
    EXPECT_TRUE(group_->clicks.empty());

    send(pointer(150, 450, 1, true));
    send(pointer(150, 450, 1, false));
    ASSERT_EQ(group_->clicks.size(), 1u);
    EXPECT_EQ(group_->clicks[0].sender, button);
    // A normal button uses checked as its mark for being held and has dropped it by the time the
    // message goes out, so a handler reads false.
    EXPECT_FALSE(group_->clicks[0].checked);
    EXPECT_TRUE(group_->clicks[0].points_at_checked);
    EXPECT_FALSE(button->checked);
}

TEST_F(ui_buttons, enter_clicks_the_button_selected_by_tab_and_a_pointer_press_elsewhere_does_not)
{
    button_u* first = put_button(UI_BUTTON_NORMAL, 1, 100, 0);
    button_u* second = put_button(UI_BUTTON_NORMAL, 2, 400, 1);
    button_u* menu = put_button(UI_BUTTON_MENU, 3, 700, 2);
    load();
    // Makes the first button the starting point by hand, so that TAB goes on to the one with the
    // next tab position.
    first->selected = true;
    first->on_hover_changed(false);
    send(key(UI_KEY_TAB, true));
    ASSERT_TRUE(second->selected);

    ui_event_t press = key(UI_KEY_ENTER, true);
    window()->on_input(press);
    EXPECT_EQ(press.type, UI_EVENT_NONE);  // consumed
    window()->update();
    EXPECT_EQ(shown_look(second), UI_LOOK_PRESSED);
    // Holding ENTER only shows the pressed look; the click comes with the release.
    EXPECT_TRUE(group_->clicks.empty());
    ui_event_t release = key(UI_KEY_ENTER, false);
    window()->on_input(release);
    EXPECT_EQ(release.type, UI_EVENT_NONE);
    EXPECT_EQ(clicks_from(second), std::vector<int32_t>{0});

    // The keypad's ENTER is the same key.
    send(key(UI_KEY_TAB, true));
    ASSERT_TRUE(menu->selected);
    send(key(UI_KEY_PAD_ENTER, true));
    send(key(UI_KEY_PAD_ENTER, false));
    // A menu button clicks on the press, so the release must not add a second entry.
    EXPECT_EQ(clicks_from(menu), std::vector<int32_t>{0});

    // Selected but not under the pointer: a press elsewhere is no click.
    send(pointer(50, 700, 1, true));
    send(pointer(50, 700, 1, false));
    EXPECT_EQ(clicks_from(menu), std::vector<int32_t>{0});
    EXPECT_TRUE(clicks_from(first).empty());
}

// The move that brought the pointer over a button can go to a window above
// it (whose view held the pointer and let go of it): the press is then the
// first the button hears of the pointer. The click must not be lost, nor
// the press left to the windows below, nor taken by the button the pointer
// left unseen.
TEST_F(ui_buttons, a_press_over_the_button_before_any_move_there_still_clicks)
{
    button_u* normal = put_button(UI_BUTTON_NORMAL, 1, 100);
    button_u* radio = put_button(UI_BUTTON_RADIO, 2, 400);
    load();
    for (button_u* button : {normal, radio}) {
        SCOPED_TRACE(button->id);
        const float x = button->coords().left + 50;
        ui_event_t press = pointer(x, 450, 1, true);
        window()->on_input(press);
        EXPECT_EQ(press.type, UI_EVENT_NONE) << "consumed";
        send(pointer(x, 450, 1, false));
        EXPECT_EQ(clicks_from(button).size(), 1u);
    }
    // Still one: the press on the radio button did not also go to the normal one, which the
    // pointer had been over until then.
    EXPECT_EQ(clicks_from(normal).size(), 1u);
    EXPECT_FALSE(normal->checked);
    EXPECT_TRUE(radio->checked);
}

TEST_F(ui_buttons, a_menu_button_clicks_on_the_press_and_ignores_the_release)
{
    button_u* button = put_button(UI_BUTTON_MENU);
    load();
    send(pointer(150, 450));
    send(pointer(150, 450, 1, true));
    EXPECT_EQ(clicks_from(button), std::vector<int32_t>{0});
    send(pointer(150, 450, 1, false));
    EXPECT_EQ(clicks_from(button), std::vector<int32_t>{0});
    EXPECT_FALSE(button->checked);
}

TEST_F(ui_buttons, check_buttons_flip_on_each_click)
{
    button_u* button = put_button(UI_BUTTON_CHECK);
    load();
    click_at(150, 450);
    click_at(150, 450);
    click_at(150, 450);
    // The state is flipped before the message is sent, so the first click on an unchecked button
    // reports 1.
    EXPECT_EQ(clicks_from(button), (std::vector<int32_t>{1, 0, 1}));
    EXPECT_TRUE(button->checked);
}

TEST_F(ui_buttons, a_radio_click_clears_only_its_radio_siblings_and_tells_none_of_them)
{
    button_u* clicked = put_button(UI_BUTTON_RADIO, 1, 100);
    button_u* radio_sibling = put_button(UI_BUTTON_RADIO, 2, 400);
    button_u* check_sibling = put_button(UI_BUTTON_CHECK, 3, 700);
    // A radio button of another group is no sibling.
    group_u* other = put(make<group_u>(0, 1024, 300, 0, 60));
    button_u* elsewhere = put(make<button_u>(100, 300, 200, 100, 4), other);
    elsewhere->button_type = UI_BUTTON_RADIO;
    load();
    // All four start checked, so any clearing shows. It also means that the click lands on a radio
    // button already checked, which stays checked and still reports the click, where a check
    // button would flip.
    for (button_u* b : {clicked, radio_sibling, check_sibling, elsewhere})
        b->checked = true;

    click_at(150, 450);
    EXPECT_TRUE(clicked->checked);
    EXPECT_EQ(clicks_from(clicked), std::vector<int32_t>{1});
    EXPECT_FALSE(radio_sibling->checked);
    EXPECT_TRUE(check_sibling->checked);
    EXPECT_TRUE(elsewhere->checked);
    EXPECT_TRUE(clicks_from(radio_sibling).empty());
    // Not only no click: the sibling sends no message of any code when it is cleared.
    EXPECT_EQ(codes_from(radio_sibling), std::vector<int32_t>{});

    // Unchecked, a button clears nothing; either way it answers what it was given.
    radio_sibling->checked = true;
    clicked->checked = false;
    EXPECT_TRUE(clicked->uncheck_radio_group(true));
    EXPECT_TRUE(radio_sibling->checked);
    clicked->checked = true;
    EXPECT_FALSE(clicked->uncheck_radio_group(false));
    EXPECT_FALSE(radio_sibling->checked);
}

TEST_F(ui_buttons, the_state_picks_the_look)
{
    struct case_t {
        const char* what;
        int32_t type;
        bool checked;
        bool selected;
        bool with_s2;
        bool enabled;
        int32_t look;
    };
    // Disabled wins over the other states. A checked check or radio button shows the pressed look,
    // or under the pointer the selected and checked one if it has a text for it. A normal button
    // with checked set counts as held, hence pressed.
    const case_t cases[] = {
        {"normal", UI_BUTTON_NORMAL, false, false, true, true, UI_LOOK_NORMAL},
        {"selected", UI_BUTTON_NORMAL, false, true, true, true, UI_LOOK_SELECTED},
        {"checked check under the pointer", UI_BUTTON_CHECK, true, true, true, true, UI_LOOK_SELECTED_CHECKED},
        {"checked check under the pointer, no s2", UI_BUTTON_CHECK, true, true, false, true, UI_LOOK_PRESSED},
        {"checked check elsewhere", UI_BUTTON_CHECK, true, false, true, true, UI_LOOK_PRESSED},
        {"checked radio under the pointer", UI_BUTTON_RADIO, true, true, true, true, UI_LOOK_SELECTED_CHECKED},
        {"held normal button", UI_BUTTON_NORMAL, true, true, true, true, UI_LOOK_PRESSED},
        {"disabled and checked", UI_BUTTON_CHECK, true, true, true, false, UI_LOOK_DISABLED},
    };
    button_u* button = put_button(UI_BUTTON_NORMAL);
    load();
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        button->button_type = c.type;
        button->s2_zml.assign_cstr(c.with_s2 ? image_of_width(12).c_str() : "");
        // The text was written straight into the field, so the looks have to be marked for a new
        // layout.
        button->refresh(4);
        button->set_enabled(c.enabled);
        // A check button shows its checked looks under the real pointer too.
        send(pointer(c.selected ? 150.0f : 600.0f, 450));
        // Written after the pointer event, which can itself change the flag: a move away from a
        // held normal button drops it.
        button->checked = c.checked;
        window()->update();
        EXPECT_EQ(shown_look(button), c.look);
        button->set_enabled(true);
    }
}

TEST_F(ui_buttons, a_hidden_button_hands_no_look_and_shows_its_look_again_when_shown)
{
    button_u* button = put_button(UI_BUTTON_NORMAL);
    load();
    window()->update();
    window()->geometry_pass(nullptr);
    EXPECT_EQ(batches_in_layer_one(), 1u);

    button->set_visible(false);
    window()->update();
    EXPECT_EQ(button->displayed_look, ui_no_look);
    // Hiding has to mark the layer, or the old look would stay in its buffer.
    EXPECT_TRUE(window()->layer_records().at(1)->dirty);
    window()->geometry_pass(nullptr);
    EXPECT_EQ(batches_in_layer_one(), 0u);
    // Even a markup pass asked for by hand adds nothing.
    window()->layer_record_for(button);
    button->markup_pass();
    EXPECT_EQ(window()->layer_records().at(1)->buffer->batch_count(), 0u);

    button->set_visible(true);
    layouts = 0;
    window()->update();
    EXPECT_EQ(layouts, 0);  // the kept looks serve again
    EXPECT_EQ(shown_look(button), UI_LOOK_NORMAL);
    EXPECT_TRUE(window()->layer_records().at(1)->dirty);
    window()->geometry_pass(nullptr);
    EXPECT_EQ(batches_in_layer_one(), 1u);
}

TEST_F(ui_buttons, only_what_invalidates_the_looks_lays_them_out_again)
{
    struct case_t {
        const char* what;
        std::function<void(button_u*)> act;
        int layouts;
    };
    // Five layouts mean one for each look; none means that the kept items still serve. A move only
    // shifts them, while a new rectangle has them laid out again, even though its width is the
    // same 200 as before.
    const case_t cases[] = {
        {"a move of the rectangle", [](button_u* b) { b->move_by(10, -20, 3); }, 0},
        {"a move of the input rectangle only", [](button_u* b) { b->move_by(10, -20, 1); }, 0},
        {"a new rectangle", [](button_u* b) { b->set_coords({100, 300, 520, 400}); }, 5},
        {"refresh 4", [](button_u* b) { b->refresh(4); }, 5},
        {"refresh 2", [](button_u* b) { b->refresh(2); }, 0},
        {"a new screen size", [](button_u* b) { b->get_window()->reset_state(ui_reset_screen_size); }, 5},
        {"selection", [](button_u* b) { b->selected = true; }, 0},
        {"nothing", [](button_u*) {}, 0},
    };
    button_u* button = put_button(UI_BUTTON_NORMAL);
    load();
    window()->update();
    ASSERT_EQ(layouts, 5);
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        layouts = 0;
        c.act(button);
        EXPECT_EQ(layouts, 0);  // not before the update
        window()->update();
        // The second update must add nothing: the first has to clear the mark it acted on, or the
        // looks would be laid out every time.
        window()->update();
        EXPECT_EQ(layouts, c.layouts);
    }
}

TEST_F(ui_buttons, a_move_translates_built_looks_and_a_move_before_the_first_update_lays_them_out_there)
{
    button_u* button = put_button(UI_BUTTON_NORMAL);
    // The input area is set 10 wider than the rectangle on each side, so that the two can be
    // checked apart after the move.
    button->area_l = 90;
    button->area_r = 310;
    button->area_t = 510;
    button->area_b = 390;
    button_u* fresh = put_button(UI_BUTTON_NORMAL, 8, 500);
    load();
    // Before its first update a button has no looks to move: they are laid
    // out at its new place.
    fresh->move_by(-100, 100, 3);
    window()->update();
    EXPECT_EQ(layouts, 10);
    // The button was put at left 500 and top 500 and moved by -100 and 100, so its looks start at
    // 400 and 600; the normal one is 10 wide and 8 high.
    EXPECT_EQ(bounds_of(fresh, UI_LOOK_NORMAL), (std::array<float, 4>{400, 410, 600, 592}));
    window()->geometry_pass(nullptr);
    for (int32_t i = 0; i < ui_button_look_count; ++i)
        EXPECT_EQ(bounds_of(button, i), (std::array<float, 4>{100, 110.0f + i, 500, 492})) << i;

    // The third argument 3 moves the rectangle and the input area together: the left edge goes
    // from 100 to 110, the area's top from 510 to 490. The kept looks shift along at once, their
    // top from 500 to 480, before any update.
    button->move_by(10, -20, 3);
    EXPECT_TRUE(window()->layer_records().at(1)->dirty);
    EXPECT_EQ(button->coords().left, 110);
    EXPECT_EQ(button->area().top, 490);
    for (int32_t i = 0; i < ui_button_look_count; ++i) {
        EXPECT_TRUE(button->look_built(i));
        EXPECT_EQ(bounds_of(button, i), (std::array<float, 4>{110, 120.0f + i, 480, 472})) << i;
    }
    layouts = 0;
    window()->update();
    EXPECT_EQ(layouts, 0);
}

TEST_F(ui_buttons, clear_looks_empties_every_look_and_redraws_the_button)
{
    button_u* button = put_button(UI_BUTTON_NORMAL);
    load();
    window()->update();
    window()->geometry_pass(nullptr);
    button->clear_looks();
    EXPECT_TRUE(window()->layer_records().at(1)->dirty);
    for (int32_t i = 0; i < ui_button_look_count; ++i) {
        // The texts go as well as the items, so a later layout can't bring the old looks back.
        EXPECT_STREQ(button->look_text(i).c_str(), "") << i;
        EXPECT_EQ(button->look_items(i).item_count, 0u) << i;
    }
}

// ---- the template-driven button ----

class ui_button_common : public ui_buttons {
protected:
    // A template whose looks name their slot before the filled placeholder.
    button_template_u* make_template(float width, float height)
    {
        // One template is held at a time: each call replaces the last, so a pointer from an
        // earlier call must not be used again.
        template_.move_assign(create_default_unit<button_template_u>());
        button_template_u* look = template_.get();
        look->width = width;
        look->height = height;
        // The value goes in at %0 and the prefix stays, so the filled text tells which template
        // look a slot was made from.
        look->n_zml.assign_cstr("n:%0");
        look->s_zml.assign_cstr("s:%0");
        look->s2_zml.assign_cstr("s2:%0");
        look->p_zml.assign_cstr("p:%0");
        look->d_zml.assign_cstr("d:%0");
        return look;
    }
    button_common_u* put_common(int32_t type, button_template_u* look)
    {
        button_common_u* button = put(make<button_common_u>(100, 300, 500, 400, 7, 1), group_);
        button->button_type = type;
        button->look_template.assign(look);
        // A marker: whether a fill wrote this slot or left it alone can be read off afterwards.
        button->s2_zml.assign_cstr("kept");
        return button;
    }
    static std::array<std::string, 5> texts(const button_u* b)
    {
        std::array<std::string, 5> out;
        for (int32_t i = 0; i < ui_button_look_count; ++i)
            out[size_t(i)] = b->look_text(i).c_str();
        return out;
    }

    owner_ptr_t<button_template_u> template_;
};

TEST_F(ui_button_common, the_template_fills_the_looks_by_button_type)
{
    struct case_t {
        int32_t type;
        const char* first;
        const char* second;
        std::array<std::string, 5> looks;  // normal, selected, selected checked, pressed, disabled
    };
    // The second value replaces the first only in a check button's two checked looks; a radio
    // button takes all five from the first. For normal and menu buttons the selected and checked
    // slot is not filled, so its text stays "kept". A menu button's value is cut at the bar, which
    // makes "A|x" show as A.
    const case_t cases[] = {
        {UI_BUTTON_CHECK, "A", "", {"n:A", "s:A", "s2:A", "p:A", "d:A"}},
        {UI_BUTTON_CHECK, "A", "B", {"n:A", "s:A", "s2:B", "p:B", "d:A"}},
        {UI_BUTTON_RADIO, "A", "B", {"n:A", "s:A", "s2:A", "p:A", "d:A"}},
        {UI_BUTTON_NORMAL, "A", "B", {"n:A", "s:A", "kept", "p:A", "d:A"}},
        {UI_BUTTON_MENU, "A|x", "B", {"n:A", "s:A", "kept", "p:A", "d:A"}},
    };
    button_template_u* look = make_template(template_size_unset, template_size_unset);
    for (const case_t& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.first << "/" << c.second);
        button_common_u* button = put_common(c.type, look);
        button->set_value(c.first, c.second);
        EXPECT_EQ(texts(button), c.looks);
        // An empty second value is stored as a copy of the first.
        EXPECT_EQ(button->value2.c_str(), std::string(*c.second ? c.second : c.first));
    }
}

TEST_F(ui_button_common, without_a_template_the_default_looks_show_the_whole_value)
{
    const std::string head =
        "<img src=/system/ui/default/uidefault.mat xscale=repeat yscale=repeat color=30ffffff><ret><align "
        "hstyle=center vstyle=center><color value=";
    button_common_u* button = put_common(UI_BUTTON_CHECK, nullptr);
    button->size_free_flags = 0;
    // The value holds a bar, the template's %0 and the default look's own %s. None of them is cut
    // or replaced here, and the second value B shows up in no look, though a check button with a
    // template would use it.
    button->set_value("A|%0 %s", "B");
    EXPECT_EQ(texts(button), (std::array<std::string, 5>{head + "FFFFFFFF>A|%0 %s</align>",
                                                         head + "FF50FFFF>A|%0 %s</align>",
                                                         head + "FF50FFFF>A|%0 %s</align>",
                                                         head + "FF50FF50>A|%0 %s</align>",
                                                         head + "FF303030>A|%0 %s</align>"}));
    // A template without a size would have set this to 3; with no template at all it keeps the 0
    // given above.
    EXPECT_EQ(button->size_free_flags, 0u);  // left alone
    EXPECT_EQ(button->coords().top, 500);
}

TEST_F(ui_button_common, the_template_size_is_applied_on_every_rectangle_change)
{
    struct case_t {
        float width;
        float height;
        uint32_t free_flags;
        std::array<float, 2> right_top;         // after the fill
        std::array<float, 2> right_top_moved;   // after set_coords(10, 50, 900, 800)
    };
    // In the flags 1 says that the width is free and 2 that the height is. The left and bottom
    // edges stay and the others follow: a height of 32 puts the top at 400 + 32 = 432, then at 800
    // + 32 = 832; a width of 64 puts the right edge at 164, then at 74.
    const case_t cases[] = {
        {template_size_unset, 32, 1, {300, 432}, {50, 832}},
        {64, template_size_unset, 2, {164, 500}, {74, 900}},
        {64, 32, 0, {164, 432}, {74, 832}},
        {template_size_unset, template_size_unset, 3, {300, 500}, {50, 900}},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        button_common_u* button = put_common(UI_BUTTON_NORMAL, make_template(c.width, c.height));
        button->size_free_flags = 3;
        button->refresh(4);
        EXPECT_EQ(button->size_free_flags, c.free_flags);
        EXPECT_EQ((std::array<float, 2>{button->coords().right, button->coords().top}), c.right_top);
        button->set_coords({10, 50, 900, 800});
        EXPECT_EQ((std::array<float, 2>{button->coords().right, button->coords().top}), c.right_top_moved);
    }
}

TEST_F(ui_button_common, only_the_looks_generated_from_the_value_are_refused_to_editors)
{
    button_common_u* button = put_common(UI_BUTTON_NORMAL, nullptr);
    std::vector<std::string> refused;
    // Goes from the button's own class up through its parents and asks about each attribute of
    // each table; uat_end closes a table.
    for (const unit_descriptor_t* d = button->get_descriptor(); d && d->attributes; d = d->parent)
        for (const unit_attribute_t* a = d->attributes; a->type != uat_end; ++a)
            if (!button->attribute_applies(*a))
                refused.push_back(a->name);
    // Sorted so that the result does not depend on the order of the tables.
    std::sort(refused.begin(), refused.end());
    EXPECT_EQ(refused, (std::vector<std::string>{"d_zml", "n_zml", "p_zml", "s2_zml", "s_zml"}));
}

// A button saved while it is shown keeps its looks: the file holds only its
// value, and the next screen-size change lays out the real looks again.
TEST_F(ui_button_common, a_saved_button_keeps_its_looks_and_its_file_only_its_value)
{
    native_root_t root;
    temp_folder_t folder;
    const std::string path = folder / "button.kul";
    owner_ptr_ret_t<button_common_u> made = make<button_common_u>(100, 300, 500, 400, 7, 1);
    button_common_u* button = made.get();
    button->button_type = UI_BUTTON_MENU;
    // The value is itself an image tag, so it can be laid out without a font.
    button->set_value("<img src=/none.mat width=20 height=8>", "");
    // The button was not put into a window, so its own update() is called to lay the looks out.
    button->update();
    ASSERT_EQ(bounds_of(button, UI_LOOK_NORMAL)[0], 100);

    ASSERT_TRUE(save_unit_tree(path.c_str(), button));
    const std::string file = read_text_file(path);
    // The keys are still written, but with empty texts, since the looks can be made from the value
    // again.
    for (const char* key : {"n_zml", "s_zml", "s2_zml", "d_zml", "p_zml"})
        EXPECT_NE(file.find(std::string(" ") + key + ": \"\""), std::string::npos) << key << "\n" << file;
    EXPECT_NE(file.find("button_type: menu"), std::string::npos) << file;
    EXPECT_NE(file.find("value: \"<img"), std::string::npos) << file;

    // Works out the expected look: the value takes the place of the two characters %s. After the
    // save the text in memory must still be this one, though the file has it empty.
    std::string normal_look = button_default_looks[UI_LOOK_NORMAL];
    normal_look.replace(normal_look.find("%s"), 2, "<img src=/none.mat width=20 height=8>");
    EXPECT_EQ(button->n_zml.c_str(), normal_look);
    // Marks the looks for a new layout from their texts; had the save emptied those, nothing would
    // be left to lay out below.
    button->reset_state(ui_reset_screen_size);
    button->update();
    for (int32_t i = 0; i < ui_button_look_count; ++i)
        EXPECT_GT(button->look_items(i).item_count, 0u) << i;

    // Read back, the button generates the same looks from its value.
    owner_ptr_ret_t<button_common_u> read = load_unit_tree<button_common_u>(path.c_str());
    ASSERT_NE(read.get(), nullptr);
    EXPECT_EQ(read.get()->button_type, UI_BUTTON_MENU);
    // Loading alone gives the empty text from the file; init_after_load() is what generates the
    // looks, so it must run before they are compared.
    EXPECT_STREQ(read.get()->n_zml.c_str(), "");
    read.get()->init_after_load();
    EXPECT_EQ(texts(read.get()), texts(button));
}

}  // namespace button_suite
}  // namespace zarel::test
