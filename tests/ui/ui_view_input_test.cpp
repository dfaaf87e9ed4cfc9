// Views: the navigation classifier, the hit test, the click series, what
// invisibility and the pointer key do, tab navigation from a view, and how
// messages bubble to the handler.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/native_root.h"
#include "support/temp_folder.h"
#include "ui/ui_input_classifier.h"
#include "ui/ui_test_tree.h"

namespace zarel::test {
namespace {

using namespace ui;

// The whole mask is compared, so a surplus bit fails a case just as a missing one does.
TEST(ui_input_classifier, gives_the_navigation_bits_of_each_event)
{
    struct case_t {
        const char* what;
        ui_event_t event;
        uint32_t bits;
    };
    auto key_event = [](uint16_t code, bool pressed, uint8_t modifiers = 0) {
        ui_event_t e;
        e.set_key(code, pressed, modifiers);
        return e;
    };
    auto pointer_event = [](uint32_t buttons, bool pressed, bool wheel) {
        ui_event_t e;
        e.type = UI_EVENT_POINTER;
        e.pointer.buttons = buttons;
        e.pointer.pressed = pressed;
        e.pointer.wheel = wheel;
        return e;
    };
    ui_event_t pad;
    pad.type = UI_EVENT_GAMEPAD;
    pad.gamepad.button = 1;
    pad.gamepad.pressed = true;
    // Arrows and ESCAPE count on release, TAB on press, and ENTER gives a bit for each. Shift
    // turns TAB into BACK_TAB but silences ENTER. For the wheel, pressed false means up and true
    // means down. A held first button wins over the wheel: buttons 1, pressed false, wheel true
    // gives CONFIRM_UP and not UP.
    const case_t cases[] = {
        {"ENTER pressed", key_event(28, true), UI_NAV_CONFIRM_DOWN},
        {"keypad ENTER released", key_event(156, false), UI_NAV_CONFIRM_UP},
        {"LEFT pressed", key_event(203, true), 0},
        {"LEFT released", key_event(203, false), UI_NAV_LEFT},
        {"RIGHT released", key_event(205, false), UI_NAV_RIGHT},
        {"UP released", key_event(200, false), UI_NAV_UP},
        {"DOWN released", key_event(208, false), UI_NAV_DOWN},
        {"TAB pressed", key_event(15, true), UI_NAV_TAB},
        {"TAB released", key_event(15, false), 0},
        {"left shift TAB", key_event(15, true, 0x1), UI_NAV_BACK_TAB},
        {"right shift TAB", key_event(15, true, 0x2), UI_NAV_BACK_TAB},
        {"shift ENTER", key_event(28, true, 0x1), 0},
        {"control TAB", key_event(15, true, 0x10), 0},
        {"alt ESCAPE", key_event(1, false, 0x4), 0},
        {"ESCAPE released", key_event(1, false), UI_NAV_ESCAPE},
        {"first button pressed", pointer_event(1, true, false), UI_NAV_CONFIRM_DOWN},
        {"first button released", pointer_event(1, false, false), UI_NAV_CONFIRM_UP},
        {"second button", pointer_event(2, true, false), 0},
        {"wheel up without a button", pointer_event(0, false, true), UI_NAV_UP},
        {"wheel down without a button", pointer_event(0, true, true), UI_NAV_DOWN},
        {"first button with the wheel", pointer_event(1, false, true), UI_NAV_CONFIRM_UP},
        {"pure move", pointer_event(0, false, false), 0},
        {"gamepad", pad, 0},
    };
    for (const case_t& c : cases)
        EXPECT_EQ(ui_input_classifier(c.event), c.bits) << c.what;
}

// Views skip the classifier for events ui_may_tab rules out: it must never
// rule out one that ours gives a tab bit, and must rule out nothing while
// another classifier is in its place.
TEST(ui_input_classifier, the_tab_shortcut_never_hides_a_tab)
{
    // The sweep covers 256 key codes with 7 modifier values, pressed and released, which makes
    // 3584 key events. Six pointer events and one gamepad event bring it to 3591.
    std::vector<ui_event_t> events;
    for (uint32_t code = 0; code < 256; ++code)
        for (const uint8_t modifiers : {0x0, 0x1, 0x2, 0x3, 0x4, 0x10, 0x80})
            for (const bool pressed : {false, true}) {
                ui_event_t e;
                e.set_key(uint16_t(code), pressed, modifiers);
                events.push_back(e);
            }
    for (const uint32_t buttons : {0u, 1u, 2u})
        for (const bool wheel : {false, true}) {
            ui_event_t e;
            e.type = UI_EVENT_POINTER;
            e.pointer.buttons = buttons;
            e.pointer.wheel = wheel;
            events.push_back(e);
        }
    ui_event_t pad;
    pad.type = UI_EVENT_GAMEPAD;
    pad.gamepad.button = 1;
    events.push_back(pad);

    // ui_classify is a global pointer that tests replace. If an earlier one had left its own
    // function there, ui_may_tab would answer for that one and the loop below would mean nothing.
    ASSERT_EQ(ui_classify, ui_input_classifier);
    size_t tabs = 0;
    for (const ui_event_t& e : events) {
        const bool tab = (ui_input_classifier(e) & (UI_NAV_TAB | UI_NAV_BACK_TAB)) != 0;
        tabs += tab;
        // Only this direction is checked. A true answer for an event that is no tab is allowed,
        // since the classifier is then asked and settles it.
        if (tab)
            EXPECT_TRUE(ui_may_tab(e)) << "key " << e.key_code() << " modifiers " << int(e.key_modifiers());
    }
    // Only key 15 when pressed counts, with modifiers 0x0, 0x1, 0x2 and 0x3. The count also keeps
    // the loop above from passing because no event was a tab.
    EXPECT_EQ(tabs, 4u) << "TAB, and shift-TAB with either shift key or both";

    ui_classify = [](const ui_event_t&) -> uint32_t { return 0; };
    for (const ui_event_t& e : events)
        EXPECT_TRUE(ui_may_tab(e));
    // The pointer outlives the test, so it has to be put back. The checks above are EXPECTs, which
    // carry on after a failure, so this line is still reached.
    ui_classify = ui_input_classifier;
}

// Adds nothing to the shared tree fixture; it gives these tests a suite name of their own.
class ui_view_input : public ui_tree_test {};

TEST_F(ui_view_input, a_classifier_put_in_place_of_ours_is_asked_for_the_tab)
{
    // The last three arguments are id, layer and tab, so these two views are tab stops 1 and 2.
    view_u* first = put(make(0, 100, 100, 0, 0, 0, 1));
    view_u* second = put(make(200, 300, 100, 0, 0, 0, 2));
    load();
    first->selected = true;
    first->on_hover_changed(false);
    // The gamepad's first button tabs; ours gives a gamepad event no bits.
    ui_classify = [](const ui_event_t& e) -> uint32_t {
        return e.type == UI_EVENT_GAMEPAD && e.gamepad.button == 1 && e.gamepad.pressed ? UI_NAV_TAB : 0u;
    };
    ui_event_t pad;
    pad.type = UI_EVENT_GAMEPAD;
    pad.gamepad.button = 1;
    pad.gamepad.pressed = true;
    first->on_input(pad);
    // Put back right after the one event that needs it, ahead of the checks.
    ui_classify = ui_input_classifier;
    // on_input takes the event by reference and marks it as consumed by setting its type to
    // UI_EVENT_NONE.
    EXPECT_EQ(pad.type, UI_EVENT_NONE);
    EXPECT_TRUE(second->selected);
    EXPECT_EQ(window()->selected_view(), second);
}

TEST_F(ui_view_input, the_hit_test_takes_every_edge_and_an_area_needs_all_four_sides)
{
    // The order is left, right, top, bottom, and y grows upwards: this view spans x 100 to 200 and
    // y 250 to 300. The points at 99.9 and 300.1 miss it by a tenth.
    view_u* plain = put(make(100, 200, 300, 250));
    view_u* one_side = put(make(400, 500, 300, 250));
    one_side->area_l = 390;  // the other three stay at the marker
    load();
    struct case_t {
        view_u* view;
        float x, y;
        bool inside;
    };
    const case_t cases[] = {
        {plain, 100, 275, true},  {plain, 200, 275, true},  {plain, 150, 300, true},  {plain, 150, 250, true},
        {plain, 99.9f, 275, false}, {plain, 150, 300.1f, false},
        // One side set makes the input rectangle count; its unset sides fail.
        {one_side, 450, 275, false}, {one_side, 395, 275, false},
    };
    for (const case_t& c : cases) {
        clear_messages();
        ui_event_t e = pointer(c.x, c.y);
        c.view->on_input(e);
        const std::vector<int32_t> codes = codes_from(c.view);
        // Looks at the first code only, so the entering message must also come before anything
        // else the view sends.
        const bool entered = !codes.empty() && codes.front() == UI_MSG_POINTER_ENTERED;
        EXPECT_EQ(entered, c.inside) << c.x << "," << c.y;
        // Each point has to count as a fresh entry. The first four are all inside, and each
        // expects its own UI_MSG_POINTER_ENTERED.
        c.view->reset_state(ui_reset_pointer);
    }
    // A single side away from the marker is enough to set the flag.
    EXPECT_TRUE(one_side->has_area);
}

TEST_F(ui_view_input, a_click_series_gives_a_double_click_at_the_fourth_event_within_a_third_of_a_second)
{
    struct step_t {
        double wait;
        bool pressed;
    };
    struct case_t {
        const char* what;
        std::vector<step_t> steps;
        std::vector<int32_t> codes;
    };
    // A press gives 12, a release 13, and the double click adds 14 after the fourth event. In the
    // second case all six events fall within 0.25 s, so it is the double click that ends the
    // series, not the time. In the third no single wait reaches a third of a second, but the
    // fourth event comes 0.45 s after the first, so the limit isn't measured between neighbouring
    // events.
    const case_t cases[] = {
        {"two quick pairs", {{0, true}, {0.05, false}, {0.05, true}, {0.05, false}}, {12, 13, 12, 13, 14}},
        {"a third pair starts anew",
         {{0, true}, {0.05, false}, {0.05, true}, {0.05, false}, {0.05, true}, {0.05, false}},
         {12, 13, 12, 13, 14, 12, 13}},
        {"a slow second press", {{0, true}, {0.1, false}, {0.3, true}, {0.05, false}}, {12, 13, 12, 13}},
    };
    view_u* v = put(make(0, 100, 100, 0));
    load();
    for (const case_t& c : cases) {
        // A move without a button brings the pointer onto the view first, so the steps below
        // differ from it only in the button.
        ui_event_t settle = pointer(50, 50);
        v->on_input(settle);
        advance(1.0);  // any earlier series is over
        clear_messages();
        for (const step_t& s : c.steps) {
            // The wait comes before its event, so the clock already shows the new time when the
            // view handles it.
            advance(s.wait);
            ui_event_t e = pointer(50, 50, 1, s.pressed);
            v->on_input(e);
        }
        std::vector<int32_t> clicks;
        // Keeps only the click codes, from pointer down to double click, since entering or other
        // messages have no part in the expected lists.
        for (int32_t code : codes_from(v))
            if (code >= UI_MSG_POINTER_DOWN && code <= UI_MSG_DOUBLE_CLICK)
                clicks.push_back(code);
        EXPECT_EQ(clicks, c.codes) << c.what;
    }
}

TEST_F(ui_view_input, a_view_made_invisible_leaves_its_window_and_gets_no_input)
{
    view_u* v = put(make(0, 100, 100, 0));
    // With these flags one move without a button makes the view the window's pointer, selected and
    // active view, so all three are filled before it is hidden.
    v->behaviour_flags = UI_BEHAVIOUR_SELECTABLE | UI_BEHAVIOUR_ACTIVATES;
    load();
    ui_event_t e = pointer(50, 50);
    window()->on_input(e);
    ASSERT_EQ(window()->pointer_view(), v);
    ASSERT_EQ(window()->selected_view(), v);
    ASSERT_EQ(window()->active_view(), v);
    v->set_visible(false);
    EXPECT_EQ(window()->pointer_view(), nullptr);
    EXPECT_EQ(window()->selected_view(), nullptr);
    EXPECT_EQ(window()->active_view(), nullptr);
    // Only visibility was changed, so is_enabled() takes it into account; showing the view again
    // below brings the answer back without a set_enabled call.
    EXPECT_FALSE(v->is_enabled());
    clear_messages();
    // The press goes straight to the view and not through the window, so it is the view itself
    // that must turn it down.
    ui_event_t press = pointer(50, 50, 1, true);
    v->on_input(press);
    EXPECT_TRUE(codes_from(v).empty());
    // Hiding the window's whole tree through a group clears the caches below.
    v->set_visible(true);
    EXPECT_TRUE(v->is_enabled());
    // Disabling the window is enough for the child to answer false, though its own flag isn't
    // touched.
    window()->set_enabled(false);
    EXPECT_FALSE(v->is_enabled());
}

TEST_F(ui_view_input, only_a_pointer_key_changes_the_pointer_window_and_leaving_gives_it_back)
{
    native_root_t root;
    temp_folder_t folder;
    const std::string script = folder / "arrow.kul";
    write_text_file(script, "KulNunit { ui::window : .p { coords_r: 32 coords_t: 32 } }\n");
    window_manager_t manager;
    // The same script is inserted under keys 2 and 3, because the test only follows which key is
    // active, not how the pointer looks.
    ASSERT_TRUE(p_insert(script.c_str(), 2));
    ASSERT_TRUE(p_insert(script.c_str(), 3));
    select_pointer(2);
    view_u* plain = put(make(0, 100, 100, 0));
    view_u* pointing = put(make(200, 300, 100, 0));
    pointing->pointer = 3;
    load();
    ui_event_t over_plain = pointer(50, 50);
    window()->on_input(over_plain);
    // The value -1 means that the view has no pointer to give back; a view without a pointer key
    // never stores one.
    EXPECT_EQ(plain->saved_pointer, -1);
    EXPECT_EQ(manager.active_pointer(), 2);
    ui_event_t over_pointing = pointer(250, 50);
    window()->on_input(over_pointing);
    // On entry the view keeps the key that was active, 2, and switches to its own, 3. Leaving
    // selects 2 again and resets the stored key to -1.
    EXPECT_EQ(pointing->saved_pointer, 2);
    EXPECT_EQ(manager.active_pointer(), 3);
    // This point is outside both views, so the pointer leaves without entering another one.
    ui_event_t away = pointer(600, 600);
    window()->on_input(away);
    EXPECT_EQ(manager.active_pointer(), 2);
    EXPECT_EQ(pointing->saved_pointer, -1);
}

TEST_F(ui_view_input, tab_without_a_further_stop_is_consumed_and_changes_nothing)
{
    view_u* only = put(make(0, 100, 100, 0, 0, 0, 1));
    load();
    // Setting the flag and then calling on_hover_changed(false) makes this the window's selected
    // view without sending any input, as the assertion below confirms.
    only->selected = true;
    only->on_hover_changed(false);
    ASSERT_EQ(window()->selected_view(), only);
    ui_event_t tab = key(15, true);
    only->on_input(tab);
    // The key is consumed even though there is nowhere to go, so nobody further on acts on it.
    EXPECT_EQ(tab.type, UI_EVENT_NONE);
    EXPECT_EQ(window()->selected_view(), only);
    EXPECT_TRUE(only->selected);
}

TEST_F(ui_view_input, messages_pass_every_ancestor_to_the_handler_unless_a_group_stops_them)
{
    // The tree is window, outer, inner, deep on one side and window, stopper, kept on the other,
    // so the two paths differ in having a group that answers true.
    group_u* outer = put(make<group_u>(0, 500, 500, 0));
    group_u* inner = put(make<group_u>(0, 400, 400, 0), outer);
    view_u* deep = put(make(0, 100, 100, 0), inner);
    stopping_group_u* stopper = put(make<stopping_group_u>(600, 900, 500, 0));
    view_u* kept = put(make(600, 700, 100, 0), stopper);
    load();
    // The handler answers true for key down only, so a key down is consumed and a key up is left
    // in the event.
    handler()->handled = {UI_MSG_KEY_DOWN};
    ui_event_t down = key(30, true);
    deep->on_input(down);
    // One record although two groups lie on the way: the handler hears the message once, with the
    // view that sent it as sender and not the last group passed.
    EXPECT_EQ(codes_from(deep), std::vector<int32_t>{UI_MSG_KEY_DOWN});
    EXPECT_EQ(down.type, UI_EVENT_NONE) << "a handled key is consumed";
    ui_event_t up = key(30, false);
    deep->on_input(up);
    EXPECT_EQ(up.type, UI_EVENT_KEY) << "an unhandled key stays for navigation";
    clear_messages();
    // A key up, which the handler wouldn't take. That it ends up consumed is therefore due to the
    // group's answer alone.
    ui_event_t stopped = key(30, false);
    kept->on_input(stopped);
    EXPECT_TRUE(codes_from(kept).empty());
    EXPECT_EQ(stopper->stopped, 1);
    EXPECT_EQ(stopped.type, UI_EVENT_NONE);
}

}  // namespace
}  // namespace zarel::test
