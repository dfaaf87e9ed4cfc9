// The options window over its sample scripts with its five pages, an input
// device of the tests with two joysticks (only the second named), and the
// built-in bindings: the pages and tabs, the controller choice, the
// keyboard page's capture and the controller page's axis detection.
#include "game/screens/options_menu_hdl.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/screens/audio_hdl.h"
#include "game/screens/controls_joy_hdl.h"
#include "game/screens/controls_kbd_hdl.h"
#include "game/screens/display_hdl.h"
#include "game/screens/gfx_test_hdl.h"
#include "input/input_bindings.h"
#include "input/input_manager.h"
#include "input/input_triggers.h"
#include "support/fake_input_device.h"
#include "support/menu_screens_fixture.h"
#include "system/cvar.h"
#include "system/hw_device.h"
#include "ui/button_common.h"
#include "ui/droplist.h"
#include "ui/list.h"

namespace zarel {
namespace {

// Drives the options window through its handler, with simulated clicks and keys on one side and
// the setting variables, trigger bindings and page visibility read back on the other. The base
// fixture class registers a fake input device, selects it and loads the window; two derived
// fixtures open that window and go on to the keyboard page or the controller page. Time passes
// when a test runs frames or calls a handler's step, so open and close are followed by enough
// frames to finish. Settings and bindings are global state, which is why tests set them up before
// acting and teardown releases the device and bindings.
constexpr uint16_t options_test_esc = 1;
// These numbers serve twice: as the scan code carried by a key message and as the index of the
// trigger that stands for the key, so captures can be compared with them directly.
constexpr uint32_t key_w = 17;
constexpr uint32_t key_f = 33;
constexpr uint32_t key_up = 200;

// Holds the loaded window and the device it works with, plus helpers that turn the window's state
// into plain values (page indexes, row values, setting strings) that a test can compare.
class options_window_test : public test::menu_screens_fixture {
protected:
    options_window_test()
        : menu_screens_fixture({&options_menu_hdl_u::descriptor, &options_base_hdl_u::descriptor,
                                &display_hdl_u::descriptor, &gfx_test_hdl_u::descriptor,
                                &settings_page_hdl_u::descriptor, &audio_hdl_u::descriptor,
                                &gameplay_hdl_u::descriptor, &controls_kbd_hdl_u::descriptor,
                                &controls_joy_hdl_u::descriptor})
    {
    }
    // The names and bindings are loaded before the device is chosen, and the window is loaded
    // last, when the input state its pages show is already in place.
    void SetUp() override
    {
        menu_screens_fixture::SetUp();
        input_load_impulse_names();
        input_bindings_init();
        // The position in this list is the joystick's index: "id-b" is index 1, the number
        // input_joystick_map() gives once it is selected and the one the axis tests use.
        device_.joysticks = {{"id-a", ""}, {"id-b", "Wheel"}};
        register_hw_device(&device_);
        // The device and joystick settings must be written before input_select_device(), which
        // makes its choice from them; the assertion after it stops the test if the fake device was
        // not the one taken.
        cvar_set_value(find_cvar("i_device"), "di8");
        cvar_set_value(find_cvar("i_joystick1_id"), "");
        input_select_device();
        ASSERT_EQ(input_current_device(), &device_);
        options_ = load_screen<options_menu_hdl_u>("/ui/options.kul", "options", "options", ui::UI_SHOW_EVENT_FILTER);
        ASSERT_NE(options_, nullptr);
    }
    void TearDown() override
    {
        // The screen goes before the input system it uses, and the device is released before it is
        // unregistered. The device is a member of the fixture, so its registration must end here,
        // before the member is destroyed.
        screen_.reset();
        input_release_device();
        unregister_hw_device(&device_);
        input_bindings_shutdown();
        menu_screens_fixture::TearDown();
    }

    ui::window_u* page(uint32_t index) const { return options_->pages[index].get(); }
    template <typename T>
    T* handler(uint32_t index) const
    {
        // Gives null both for a page that is not loaded and for a page whose handler is of another
        // type, so one null check in the caller covers both.
        return page(index) ? dynamic_cast<T*>(page(index)->handler()) : nullptr;
    }
    void open()
    {
        options_->open();
        // Half a second of frames lets the opening finish before a test looks at the pages.
        frames(*options_, 0.5f);
    }
    void close_by_back()
    {
        click(screen_.get(), options_menu_hdl_u::back_button);
        // The click starts the closing and the frames carry it out; a check made right after the
        // click would still find the window in transition.
        frames(*options_, 0.8f);
    }
    std::vector<uint32_t> shown_pages() const
    {
        std::vector<uint32_t> shown;
        // Goes through the pages in index order and skips those that are null, so the result can
        // be compared with an exact list. A single entry proves both that the page is shown and
        // that the others are hidden.
        for (uint32_t i = 0; i < options_menu_hdl_u::page_count; ++i)
            if (page(i) && ui::window_shown(page(i)))
                shown.push_back(i);
        return shown;
    }
    ui::list_u* drop_rows(ui::window_u* window, uint32_t id) const
    {
        auto* drop = dynamic_cast<ui::droplist_u*>(window->find_view_by_id(id, false));
        // The rows of a drop list belong to a separate linked list, and that is what the tests
        // read and select in.
        return drop ? drop->linked_list() : nullptr;
    }
    static std::vector<uint32_t> row_data(ui::list_u* list)
    {
        std::vector<uint32_t> data;
        for (int32_t row = 0; row < list->row_count(); ++row) {
            ui::list_item_t item;
            // The mask names the field wanted from get_item(); here it is the row's value, the
            // number that identifies the choice, not its text.
            item.mask = ui::LIST_FIELD_VALUE;
            list->get_item(row, item);
            data.push_back(item.row.value);
        }
        return data;
    }
    static uint32_t selected_data(ui::list_u* list)
    {
        ui::list_item_t item;
        item.mask = ui::LIST_FIELD_VALUE;
        // 999 stands for no selection or a row that could not be read. It differs from the row
        // values the tests expect, so a lost selection fails the comparison.
        return list->selected_row >= 0 && list->get_item(list->selected_row, item) ? item.row.value : 999;
    }
    static void select_joystick(const char* identity) { cvar_set_value(find_cvar("i_joystick1_id"), identity); }
    static std::string value(const char* name) { return cvar_value_string(find_cvar(name)); }

    // Registered by address in SetUp, so it has to stay alive and in place until TearDown has
    // unregistered it.
    test::fake_input_device_t device_;
    options_menu_hdl_u* options_ = nullptr;
};

// The first open shows the display page with its tab checked; a tab shows
// its page at once; the window reopens on the page it was closed on.
TEST_F(options_window_test, opens_on_the_display_page_first_and_on_the_last_page_after)
{
    for (uint32_t i = 0; i < options_menu_hdl_u::page_count; ++i) {
        ASSERT_NE(page(i), nullptr) << i;
        EXPECT_STREQ(page(i)->window_name.c_str(), "option_page");
        EXPECT_STREQ(page(i)->window_class.c_str(), options_menu_hdl_u::option_page_table[i].window_class);
    }
    open();
    EXPECT_EQ(shown_pages(), std::vector<uint32_t>{options_menu_hdl_u::display_page});
    EXPECT_TRUE(checked(screen_.get(), 100));
    // The page is checked with no frames run after the click, which is what shows that a tab takes
    // effect at once.
    EXPECT_TRUE(click(screen_.get(), 130));
    EXPECT_EQ(shown_pages(), std::vector<uint32_t>{options_menu_hdl_u::audio_page});
    close_by_back();
    EXPECT_FALSE(ui::window_shown(screen_.get()));
    EXPECT_TRUE(shown_pages().empty());

    open();
    // The audio page was current when the window closed, so the second open must bring back both
    // the page and its tab, 130, and leave the display tab, 100, unchecked.
    EXPECT_EQ(shown_pages(), std::vector<uint32_t>{options_menu_hdl_u::audio_page});
    EXPECT_TRUE(checked(screen_.get(), 130));
    EXPECT_FALSE(checked(screen_.get(), 100));
}

// A page whose script did not load: its tab does nothing, and the first
// open starts on the first page that did, or on the frame alone.
TEST_F(options_window_test, a_page_that_failed_to_load_is_passed_over)
{
    // Removed before the first open, so the window has no remembered page yet and has to pick a
    // start page itself: the keyboard page is the next one present.
    options_->pages[options_menu_hdl_u::display_page].reset();
    open();
    EXPECT_EQ(shown_pages(), std::vector<uint32_t>{options_menu_hdl_u::keyboard_page});
    EXPECT_TRUE(checked(screen_.get(), 110));
    EXPECT_FALSE(click(screen_.get(), 100));
    EXPECT_EQ(shown_pages(), std::vector<uint32_t>{options_menu_hdl_u::keyboard_page});
    close_by_back();

    for (owner_ptr_t<ui::window_u>& each : options_->pages)
        each.reset();
    // The earlier open made the keyboard page current. Clearing this as well leaves the window
    // nothing to return to, and it must still open with its frame alone.
    options_->current_page.reset();
    open();
    EXPECT_TRUE(ui::window_shown(screen_.get()));
    EXPECT_TRUE(shown_pages().empty());
}

// ESC presses back once within the key delay; the press then closes.
TEST_F(options_window_test, esc_twice_within_half_a_second_presses_back_once)
{
    open();
    EXPECT_TRUE(key(screen_.get(), options_test_esc));
    EXPECT_EQ(options_->press_view_id, options_menu_hdl_u::back_button);
    // No frame runs between the two keys, so the second falls within the delay of the first and is
    // not taken. The frames after it let the one pending press run out and close the window.
    EXPECT_FALSE(key(screen_.get(), options_test_esc));
    frames(*options_, 0.8f);
    EXPECT_FALSE(ui::window_shown(screen_.get()));
}

// A joystick without a name gets no row; the joystick choice wins the
// selection while the mouse setting names the controller; each choice sets
// the mouse setting and the joystick.
TEST_F(options_window_test, the_controller_choice)
{
    open();
    ASSERT_TRUE(click(screen_.get(), 110));
    ui::list_u* rows = drop_rows(page(options_menu_hdl_u::keyboard_page), controls_kbd_hdl_u::controller_list);
    ASSERT_NE(rows, nullptr);
    // The values are 1 for the keyboard, 0 for the mouse and 3 for the joystick at index 1.
    // Joystick values are thus the index plus 2, and the missing 2 would be the unnamed joystick
    // at index 0.
    EXPECT_EQ(row_data(rows), (std::vector<uint32_t>{1, 0, 3}));
    EXPECT_EQ(selected_data(rows), 1u);

    // Sets both a mouse and a joystick, a mix that the choices below do not produce, to show which
    // one wins: the list selects the joystick's row while the description names the mouse.
    cvar_set_value(find_cvar("g_mouse_control"), "1");
    select_joystick("id-b");
    ASSERT_EQ(input_joystick_map(), 1);
    // The settings were changed directly and not through the page, so the list is filled again to
    // pick up the new selection.
    fill_controller_list(*handler<base_menu_hdl_u>(options_menu_hdl_u::keyboard_page));
    EXPECT_EQ(selected_data(rows), 3u);
    std::string text;
    describe_controller(text);
    EXPECT_EQ(text, "@@ui_mouse@@");

    apply_controller_choice(0);
    EXPECT_EQ(value("g_mouse_control"), "1");
    EXPECT_EQ(value("i_joystick1_id"), "");
    // -1 is the index for no joystick, which follows from the identity having been cleared by the
    // mouse choice.
    EXPECT_EQ(input_joystick_map(), -1);
    // A choice of -1, as from a list without a selection, leaves the mouse setting as it was.
    apply_controller_choice(-1);
    EXPECT_EQ(value("g_mouse_control"), "1");
    apply_controller_choice(3);
    EXPECT_EQ(value("g_mouse_control"), "0");
    EXPECT_EQ(value("i_joystick1_id"), "id-b");
    describe_controller(text);
    EXPECT_EQ(text, "Wheel");
    apply_controller_choice(1);
    EXPECT_EQ(value("i_joystick1_id"), "");
    describe_controller(text);
    EXPECT_EQ(text, "@@ui_keyboard@@");

    // Choosing the joystick on the keyboard page leads to the controller page.
    ASSERT_TRUE(rows->select_item(2, true));
    EXPECT_EQ(shown_pages(), std::vector<uint32_t>{options_menu_hdl_u::controller_page});
    EXPECT_TRUE(checked(screen_.get(), 120));
}

// Starts on the keyboard page with its handler and its list of bindings at hand, so a test can
// choose a row and feed the capture directly.
class keyboard_page_test : public options_window_test {
protected:
    void SetUp() override
    {
        options_window_test::SetUp();
        open();
        ASSERT_TRUE(click(screen_.get(), 110));
        kbd_ = handler<controls_kbd_hdl_u>(options_menu_hdl_u::keyboard_page);
        ASSERT_NE(kbd_, nullptr);
        // View ids are looked up within the page here, where 100 is the binding list; in the
        // window around it, 100 is the tab of the display page.
        list_ = dynamic_cast<ui::list_u*>(page(options_menu_hdl_u::keyboard_page)->find_view_by_id(100, false));
        ASSERT_NE(list_, nullptr);
    }
    // Row 0 (accelerate) with only the given triggers bound, first and second.
    static void bind_row0(int32_t first, int32_t second)
    {
        // More than one trigger may hold the same place, so the search is repeated after each
        // unbinding until it finds none. The loop ends because an unbound trigger no longer
        // matches.
        for (input_trigger_t* t = find_bound_trigger(0, 1); t; t = find_bound_trigger(0, 1))
            unbind_trigger_impulse(input_trigger_index(*t));
        for (input_trigger_t* t = find_bound_trigger(0, 2); t; t = find_bound_trigger(0, 2))
            unbind_trigger_impulse(input_trigger_index(*t));
        // A negative trigger index leaves that place of the row empty.
        if (first >= 0)
            bind_trigger_impulse(uint32_t(first), 100, 1);
        if (second >= 0)
            bind_trigger_impulse(uint32_t(second), 100, 2);
    }
    static std::string label(uint32_t trigger) { return input_trigger(trigger).label; }
    // The text has three parts split by bars: the name of the action, the first trigger and the
    // second.
    std::string row_text(int32_t row) const
    {
        ui::list_item_t item;
        item.mask = ui::LIST_FIELD_TEXT;
        list_->get_item(row, item);
        return item.row.text;
    }
    // The row chosen as a click on it does, from no choice.
    bool choose_row(int32_t row)
    {
        // The table test chooses row 0 again and again. Clearing the selection first makes each
        // choice a change, so a new capture starts even if the row was still selected from the
        // case before.
        list_->select_item(-1, false);
        return list_->select_item(row, true);
    }
    // Calls the handler directly with a chosen message code, so pad and mouse input can be tested
    // without going through the window's own event handling. The parameter must have the type that
    // belongs to the code.
    bool send(int32_t code, const void* parameter)
    {
        return kbd_->on_event(page(options_menu_hdl_u::keyboard_page), code, parameter);
    }

    controls_kbd_hdl_u* kbd_ = nullptr;
    ui::list_u* list_ = nullptr;
};

// What a capture binds, by the input that ends it; the inputs with no
// trigger of their own leave the capture waiting.
TEST_F(keyboard_page_test, a_capture_binds_the_input_as_the_first_and_keeps_the_old_first_as_second)
{
    struct case_t {
        const char* what;
        // The triggers bound to the row before the capture, as trigger indexes, with -1 for an
        // empty place; the two wanted values further down use the same form.
        int32_t first;
        int32_t second;
        int32_t code;
        uint32_t value;  // scan code or mask; hat: bits 0-3 for left, right, up, down
        int32_t want_first;
        int32_t want_second;
    };
    const int32_t none = -1;
    // With several buttons in the mask the lowest counts: 0x14 has bits 2 and 4 set, buttons 3 and
    // 5, and button 3 is bound. With several hat directions the later in the order left, right,
    // up, down counts: 0x5 gives up, 0x3 gives right. For keys, F over W and Up gives F and W and
    // drops Up, while pressing Up, already second, swaps the two.
    const case_t cases[] = {
        {"another key", key_w, key_up, ui::UI_MSG_KEY_DOWN, key_f, key_f, key_w},
        {"the first", key_w, key_up, ui::UI_MSG_KEY_DOWN, key_w, key_w, key_up},
        {"the second", key_w, key_up, ui::UI_MSG_KEY_DOWN, key_up, key_up, key_w},
        {"escape", key_w, key_up, ui::UI_MSG_KEY_DOWN, options_test_esc, key_w, key_up},
        {"an empty row", none, none, ui::UI_MSG_KEY_DOWN, key_f, key_f, none},
        {"a second alone", none, key_up, ui::UI_MSG_KEY_DOWN, key_f, key_f, key_up},
        {"buttons 3 and 5", key_w, none, ui::UI_MSG_PAD_DOWN, 0x14, TRIGGER_JS_B1 + 2, key_w},
        {"hat left and up", key_w, none, ui::UI_MSG_PAD_DIRECTIONS, 0x5, TRIGGER_JS_UP, key_w},
        {"hat left and right", key_w, none, ui::UI_MSG_PAD_DIRECTIONS, 0x3, TRIGGER_JS_RIGHT, key_w},
        {"mouse button 2", key_w, none, ui::UI_MSG_POINTER_DOWN, 0x2, TRIGGER_MOUSE1 + 1, key_w},
    };
    for (const case_t& c : cases) {
        // The capture of the case before has changed the bindings, so each case sets its own
        // starting pair.
        bind_row0(c.first, c.second);
        ASSERT_TRUE(choose_row(0));
        ASSERT_TRUE(kbd_->capturing) << c.what;
        // The message forms are all built from the one value and the code picks which is sent. For
        // the hat, the value is spread over four bytes: 0x5 becomes 1, 0, 1, 0 for left, right,
        // up, down.
        const ui::ui_key_message_t key{uint16_t(c.value), 0};
        const uint32_t mask = c.value;
        const uint8_t hat[4] = {uint8_t(c.value & 1), uint8_t(c.value >> 1 & 1), uint8_t(c.value >> 2 & 1),
                                uint8_t(c.value >> 3 & 1)};
        ui::ui_pointer_message_t pointer;
        pointer.buttons = c.value;
        const void* parameter = c.code == ui::UI_MSG_KEY_DOWN       ? static_cast<const void*>(&key)
                                : c.code == ui::UI_MSG_PAD_DOWN      ? static_cast<const void*>(&mask)
                                : c.code == ui::UI_MSG_PAD_DIRECTIONS ? static_cast<const void*>(hat)
                                                                     : static_cast<const void*>(&pointer);
        // Escape is reported as handled too and ends the capture; it differs from the other cases
        // in leaving both bindings as they were.
        EXPECT_TRUE(send(c.code, parameter));
        EXPECT_FALSE(kbd_->capturing) << c.what;
        const input_trigger_t* first = find_bound_trigger(0, 1);
        const input_trigger_t* second = find_bound_trigger(0, 2);
        EXPECT_EQ(first ? int32_t(input_trigger_index(*first)) : none, c.want_first) << c.what;
        EXPECT_EQ(second ? int32_t(input_trigger_index(*second)) : none, c.want_second) << c.what;
        // A missing second trigger is shown as "@@ui_na@@", so the empty row after F reads as the
        // action's name, F's label and that mark.
        const std::string want = std::string("@@o_im_throttle@@|") + (c.want_first >= 0 ? label(c.want_first) : "") +
                                 "|" + (c.want_second >= 0 ? label(c.want_second) : "@@ui_na@@");
        EXPECT_EQ(row_text(0), want) << c.what;
    }
    // Up lost its binding when F took its place.
    bind_row0(key_w, key_up);
    ASSERT_TRUE(choose_row(0));
    const ui::ui_key_message_t f{uint16_t(key_f), 0};
    send(ui::UI_MSG_KEY_DOWN, &f);
    EXPECT_EQ(input_trigger(key_up).impulse, nullptr);

    // A wheel's button 14, a mouse button past 8 and an empty mask have no
    // trigger: the capture goes on and nothing is bound.
    bind_row0(key_w, none);
    ASSERT_TRUE(choose_row(0));
    // Bit 13 is button 14, as the bits count from 0 and the buttons from 1; in the same way bit 8
    // below is the ninth mouse button.
    const uint32_t wheel_button = 1u << 13;
    const uint32_t empty = 0;
    ui::ui_pointer_message_t ninth;
    ninth.buttons = 1u << 8;
    EXPECT_TRUE(send(ui::UI_MSG_PAD_DOWN, &wheel_button));
    EXPECT_TRUE(send(ui::UI_MSG_PAD_DOWN, &empty));
    EXPECT_TRUE(send(ui::UI_MSG_POINTER_DOWN, &ninth));
    // The release of F is passed over as well: a key ends the capture when it goes down, not when
    // it comes up.
    EXPECT_TRUE(send(ui::UI_MSG_KEY_UP, &f));
    EXPECT_TRUE(kbd_->capturing);
    EXPECT_EQ(input_trigger_index(*find_bound_trigger(0, 1)), key_w);
    // Looks at the joystick direction triggers too, since a button number with no trigger of its
    // own must not land on another trigger nearby.
    for (uint32_t trigger = TRIGGER_JS_LEFT; trigger <= TRIGGER_JS_DOWN; ++trigger)
        EXPECT_EQ(input_trigger(trigger).impulse, nullptr);
    // Asking to leave during a capture is refused once and cancels the capture; the second call
    // finds none running and allows it.
    EXPECT_FALSE(kbd_->can_leave());
    EXPECT_FALSE(kbd_->capturing);
    EXPECT_TRUE(kbd_->can_leave());
}

// With a joystick selected the steering rows are the joystick's: "---"
// twice and no capture.
TEST_F(keyboard_page_test, steering_rows_under_a_joystick)
{
    select_joystick("id-b");
    // The joystick was selected behind the page's back, so the list is filled again before the
    // steering rows are read.
    kbd_->fill_binding_list();
    EXPECT_EQ(row_text(2), "@@o_im_left@@|---|---");
    EXPECT_EQ(row_text(3), "@@o_im_right@@|---|---");
    ASSERT_TRUE(choose_row(2));
    EXPECT_FALSE(kbd_->capturing);
    // Row 4 lies just past the steering rows and still starts a capture, so the block covers rows
    // 2 and 3 and not the whole list.
    ASSERT_TRUE(choose_row(4));
    EXPECT_TRUE(kbd_->capturing);
}

// The defaults come back from the built-in set; hiding without a profile
// stores the bindings in "/home/controls.def".
TEST_F(keyboard_page_test, defaults_and_the_bindings_file_without_a_profile)
{
    // F is taken from its built-in action and Up and W are unbound. Restoring must therefore undo
    // both sides: Up and W return to the row, and F gets "4wayflasher" back.
    bind_row0(key_f, -1);
    click(page(options_menu_hdl_u::keyboard_page), controls_kbd_hdl_u::defaults_button);
    EXPECT_EQ(input_trigger_index(*find_bound_trigger(0, 1)), key_up);
    EXPECT_EQ(input_trigger_index(*find_bound_trigger(0, 2)), key_w);
    EXPECT_EQ(input_trigger(key_f).impulse, input_find_impulse("4wayflasher"));

    bind_row0(key_f, -1);
    // Any file left from before is removed, so the text read below can only come from hiding the
    // page.
    std::filesystem::remove(folder_.path() + "/controls.def");
    ui::hide_window(page(options_menu_hdl_u::keyboard_page));
    const std::string saved = test::read_text_file(folder_.path() + "/controls.def");
    EXPECT_NE(saved.find("forward"), std::string::npos);
}

// Starts on the controller page, where a press on an axis button begins a detection and step()
// compares the axes of the selected joystick until one has moved far enough.
class controller_page_test : public options_window_test {
protected:
    void SetUp() override
    {
        options_window_test::SetUp();
        open();
        ASSERT_TRUE(click(screen_.get(), 120));
        joy_ = handler<controls_joy_hdl_u>(options_menu_hdl_u::controller_page);
        ASSERT_NE(joy_, nullptr);
    }
    // Gives direct access to the axis values stored with a joystick's trigger. Tests write here to
    // move the stick, and the page reads the new values at its next step.
    static float* axes(uint32_t joystick) { return input_trigger(TRIGGER_JS1 + joystick).joystick.axes; }
    std::string button_value(uint32_t id) const
    {
        // "(none)" marks a button that was not found, so it is not mistaken for a button with an
        // empty text.
        auto* button =
            dynamic_cast<ui::button_common_u*>(page(options_menu_hdl_u::controller_page)->find_view_by_id(id, false));
        return button ? button->value.c_str() : "(none)";
    }
    bool prompt_visible() const
    {
        return page(options_menu_hdl_u::controller_page)->find_view_by_id(controls_joy_hdl_u::detection_prompt, false)
            ->visible;
    }
    void press(uint32_t id) { click(page(options_menu_hdl_u::controller_page), id); }

    controls_joy_hdl_u* joy_ = nullptr;
};

// Jitter does not end a detection; a move past 0.5 does. The brake on the
// accelerator's axis combines them; another axis parts them.
TEST_F(controller_page_test, axis_detection_and_the_combined_pedals)
{
    select_joystick("id-b");
    // Rests the axes away from zero before the press to show that movement is measured from where
    // they stood then. 0.8 is a move of 0.3 and too small, though it is past 0.5 from zero; 1.1 is
    // a move of 0.6 and ends the detection, though it is 0.3 from the step before.
    for (int i = 0; i < 7; ++i)
        axes(1)[i] = 0.5f;
    press(controls_joy_hdl_u::throttle_button);
    EXPECT_EQ(joy_->detect_view, controls_joy_hdl_u::throttle_button);
    EXPECT_TRUE(prompt_visible());
    for (int i = 0; i < 7; ++i)
        axes(1)[i] = 0.8f;
    joy_->step(0.01f);
    EXPECT_EQ(joy_->detect_view, controls_joy_hdl_u::throttle_button);
    axes(1)[2] = 1.1f;
    joy_->step(0.01f);
    EXPECT_EQ(joy_->detect_view, 0u);
    EXPECT_FALSE(prompt_visible());
    EXPECT_EQ(value("g_joy_axis_throttle"), "2");
    EXPECT_EQ(button_value(controls_joy_hdl_u::throttle_button), "Unknown axis");

    struct case_t {
        int32_t axis;
        const char* combine;
    };
    // The throttle is still on axis 2 from the detection above, so a brake on 2 turns combining on
    // and a brake on 4 turns it off again.
    for (const case_t& c : {case_t{2, "1"}, case_t{4, "0"}}) {
        // The axes must be back at rest before the press, because the values at that moment are
        // the starting point. The move that follows is -0.6, which shows that the direction does
        // not matter, only the size.
        for (int i = 0; i < 7; ++i)
            axes(1)[i] = 0.0f;
        press(controls_joy_hdl_u::brake_button);
        axes(1)[c.axis] = -0.6f;
        joy_->step(0.01f);
        EXPECT_EQ(value("g_joy_axis_brake"), std::to_string(c.axis));
        EXPECT_EQ(value("g_joy_axis_combine"), c.combine) << c.axis;
    }
}

// ESC sets no axis; without a joystick an axis button does nothing and the
// buttons name no axis; a slider writes its position in hundredths.
TEST_F(controller_page_test, escape_no_joystick_and_the_sliders)
{
    select_joystick("id-b");
    press(controls_joy_hdl_u::throttle_button);
    EXPECT_TRUE(key(page(options_menu_hdl_u::controller_page), options_test_esc));
    // 7 is the value for no axis, one past the axes 0 to 6. Escape during a detection thus stores
    // "no axis" and ends the detection.
    EXPECT_EQ(value("g_joy_axis_throttle"), "7");
    EXPECT_EQ(button_value(controls_joy_hdl_u::throttle_button), "@@ui_no_axis@@");
    EXPECT_FALSE(prompt_visible());
    EXPECT_EQ(joy_->detect_view, 0u);

    select_joystick("");
    // Clearing the joystick setting does not go through the page, so refresh() is called to bring
    // its buttons up to date.
    joy_->refresh();
    press(controls_joy_hdl_u::steer_button);
    EXPECT_EQ(joy_->detect_view, 0u);
    EXPECT_EQ(button_value(controls_joy_hdl_u::steer_button), "@@ui_no_axis@@");

    // The slider view passed as the sender decides which setting is written, and the parameter
    // points to its position. 25 becomes "0.25" and 60 becomes "0.6", without a trailing zero.
    int32_t position = 25;
    joy_->on_event(page(options_menu_hdl_u::controller_page)->find_view_by_id(controls_joy_hdl_u::curve_slider, false),
                   ui::UI_MSG_CLICKED, &position);
    EXPECT_EQ(value("g_steering_func_param"), "0.25");
    position = 60;
    joy_->on_event(page(options_menu_hdl_u::controller_page)->find_view_by_id(controls_joy_hdl_u::steer_dead_zone, false),
                   ui::UI_MSG_CLICKED, &position);
    EXPECT_EQ(value("g_joy_axis_steer_dz"), "0.6");
    click(page(options_menu_hdl_u::controller_page), controls_joy_hdl_u::keyboard_button);
    EXPECT_EQ(shown_pages(), std::vector<uint32_t>{options_menu_hdl_u::keyboard_page});
}

}  // namespace
}  // namespace zarel
