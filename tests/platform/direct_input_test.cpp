// The DirectInput stand-in on SDL2, driven directly: its entry point, the
// one key table, devices fed by the one pump, acquisition that follows the
// window's focus, game controllers with their identities, ranges and dead
// zones, and the rumble actuator.
#include <SDL.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/direct_input.h"
#include "platform/sdl_key_table.h"
#include "platform/shared_library.h"
#include "support/fake_force_feedback.h"
#include "support/sdl_input_fixture.h"
#include "system/dl_library.h"
#include "system/oswindow.h"

// A namespace of its own keeps the using-directive out of the other files
// compiled in the same batch.
namespace zarel::direct_input_tests {
namespace {

using namespace dinput;

// Makes the root through the entry point, as a program would, and takes ownership of the untyped
// pointer it hands out. If creation fails the pointer stays null and the expectation reports it,
// but the test goes on.
std::unique_ptr<direct_input_t> make_root()
{
    void* made = nullptr;
    EXPECT_EQ(create_direct_input(nullptr, interface_version, &interface_id, &made, nullptr), result_ok);
    return std::unique_ptr<direct_input_t>(static_cast<direct_input_t*>(made));
}

// Empties the device's buffer in one read. The count goes in as the room available and comes back
// as the number of items; 600 is well above the buffers of 8 and 64 set by the fixture. The vector
// is built from the count whatever the result, so a failed read has to set it to 0.
std::vector<buffered_item_t> read_all(device_t& device, result_t* result = nullptr)
{
    buffered_item_t items[600];
    uint32_t count = 600;
    result_t r = device.read_buffered(items, count);
    if (result)
        *result = r;
    return std::vector<buffered_item_t>(items, items + count);
}

TEST(direct_input_entry, refuses_other_versions_interfaces_and_aggregation)
{
    const guid_t other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    // Only its address matters: it serves as a non-null outer object and as a non-null starting
    // value for the result.
    int dummy = 0;
    struct case_t {
        uint32_t version;
        const void* wanted;
        void* outer;
        result_t expected;
    } cases[] = {
        {interface_version, &interface_id, nullptr, result_ok},
        {0x0700, &interface_id, nullptr, error_bad_version},
        {interface_version, &other, nullptr, error_no_interface},
        {interface_version, nullptr, nullptr, error_no_interface},
        {interface_version, &interface_id, &dummy, error_no_interface},
    };
    for (const case_t& c : cases) {
        // Starting from a non-null pointer proves that a refusal clears it. Were it left alone,
        // the delete below would be given the address of a local int.
        void* made = reinterpret_cast<void*>(&dummy);
        EXPECT_EQ(create_direct_input(nullptr, c.version, c.wanted, &made, c.outer), c.expected);
        EXPECT_EQ(made != nullptr, c.expected == result_ok);
        delete static_cast<direct_input_t*>(made);
    }
}

// The built-in library answers the start-up's look-up by name.
TEST(direct_input_entry, the_registered_library_gives_the_entry_point)
{
    // Registration comes first, because the look-up that follows fills dl_DirectInput8Create from
    // the libraries known at that moment.
    register_direct_input_library();
    resolve_dll_entry_points();
    EXPECT_EQ(reinterpret_cast<void*>(dl_DirectInput8Create), reinterpret_cast<void*>(&create_direct_input));
    // The cache and the registration outlive this test unless undone, and later tests in the same
    // process would then find the library.
    library_cache_clear();
    unregister_builtin_library("dinput8.dll");
}

TEST(sdl_key_table, both_stand_ins_read_one_table_and_differ_only_for_num_lock_and_pause)
{
    // Each row gives one SDL key and its code in both numberings. Num Lock is 69 for the keyboard
    // device and 197 for the window, and Pause is the reverse; the other rows agree. A key without
    // a code, such as F13, gives 0 in both.
    struct case_t {
        SDL_Scancode usage;
        uint32_t keyboard;
        uint32_t window;
    } cases[] = {
        {SDL_SCANCODE_A, 0x1E, 0x1E},
        {SDL_SCANCODE_NUMLOCKCLEAR, 69, 197},
        {SDL_SCANCODE_PAUSE, 197, 69},
        {SDL_SCANCODE_PRINTSCREEN, 183, 183},
        {SDL_SCANCODE_KP_DIVIDE, 181, 181},
        {SDL_SCANCODE_RCTRL, 157, 157},
        {SDL_SCANCODE_RSHIFT, 54, 54},
        {SDL_SCANCODE_KP_7, 71, 71},
        {SDL_SCANCODE_F13, 0, 0},
    };
    for (const case_t& c : cases) {
        EXPECT_EQ(keyboard_scan_code(c.usage), c.keyboard) << c.usage;
        EXPECT_EQ(window_scan_code(c.usage), c.window) << c.usage;
    }
}

// Every test gets a fixture object of its own and so a fresh root. Devices are locals of the test
// bodies, which means they are destroyed before the root that made them.
class direct_input_test : public test::sdl_input_fixture {
protected:
    // Gives a keyboard or mouse that is ready to acquire but not acquired, so that tests can push
    // input before that point. The buffer holds 8 items, a size the overflow test counts on.
    std::unique_ptr<device_t> system_device(device_class_t which, uint32_t cooperation)
    {
        std::unique_ptr<device_t> device;
        EXPECT_EQ(root->create_system_device(which, device), result_ok);
        EXPECT_EQ(device->set_data_format(which == CLASS_KEYBOARD ? FORMAT_KEYBOARD : FORMAT_MOUSE), result_ok);
        EXPECT_EQ(device->set_cooperative_level(window(), cooperation), result_ok);
        EXPECT_EQ(device->set_buffer_size(8), result_ok);
        return device;
    }

    // The instances are copied out, so they remain usable after the controller is unplugged.
    // Returning true from the callback asks for the next controller.
    std::vector<device_instance_t> controllers()
    {
        std::vector<device_instance_t> found;
        root->enumerate_devices(CLASS_GAME_CONTROLLER, [&](const device_instance_t& i) {
            found.push_back(i);
            return true;
        });
        return found;
    }

    // Opens a controller by its instance identity, not by its place in the list, and leaves
    // acquiring to the test. The larger buffer of 64 leaves room for a pad that reports several
    // controls in one pump.
    std::unique_ptr<device_t> controller(const device_instance_t& instance)
    {
        std::unique_ptr<device_t> device;
        EXPECT_EQ(root->create_device(instance.instance, device), result_ok);
        EXPECT_EQ(device->set_data_format(FORMAT_JOYSTICK), result_ok);
        EXPECT_EQ(device->set_cooperative_level(window(), cooperate_exclusive | cooperate_foreground), result_ok);
        EXPECT_EQ(device->set_buffer_size(64), result_ok);
        return device;
    }

    std::unique_ptr<direct_input_t> root = make_root();
};

TEST_F(direct_input_test, the_keyboard_reports_changes_from_the_pump_in_its_own_codes)
{
    std::unique_ptr<device_t> keyboard = system_device(CLASS_KEYBOARD, cooperate_non_exclusive | cooperate_foreground);
    push_key(true, SDL_SCANCODE_A);  // before acquiring: not kept
    // This pump uses up the key press while the device is not acquired. Without it the event would
    // still be queued and would reach the device after acquiring.
    pump_messages();
    ASSERT_EQ(keyboard->acquire(), result_ok);
    push_key(true, SDL_SCANCODE_PAUSE);
    push_key(true, SDL_SCANCODE_PAUSE, true);  // a repeat is no change
    push_key(false, SDL_SCANCODE_PAUSE);
    push_key(true, SDL_SCANCODE_NUMLOCKCLEAR);
    pump_messages();
    std::vector<buffered_item_t> items = read_all(*keyboard);
    // Two items for Pause and one for Num Lock: the repeat adds none, and the A pressed earlier is
    // gone.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].offset, 197u);
    EXPECT_EQ(items[0].data, pressed_data);
    EXPECT_EQ(items[1].offset, 197u);
    EXPECT_EQ(items[1].data, 0u);
    EXPECT_EQ(items[2].offset, 69u);
    // The sequence number grows from item to item, which lets a reader put items in order.
    EXPECT_LT(items[0].sequence, items[1].sequence);
    EXPECT_TRUE(read_all(*keyboard).empty());
}

TEST_F(direct_input_test, a_full_buffer_keeps_the_oldest_items_and_says_so_once)
{
    std::unique_ptr<device_t> keyboard = system_device(CLASS_KEYBOARD, cooperate_non_exclusive | cooperate_foreground);
    ASSERT_EQ(keyboard->acquire(), result_ok);
    // Five presses and five releases make ten changes for a buffer of eight, so two do not fit.
    for (int i = 0; i < 5; ++i) {
        push_key(true, SDL_SCANCODE_B);
        push_key(false, SDL_SCANCODE_B);
    }
    pump_messages();
    result_t result = result_ok;
    std::vector<buffered_item_t> items = read_all(*keyboard, &result);
    EXPECT_EQ(result, result_buffer_overflow);
    ASSERT_EQ(items.size(), 8u);
    EXPECT_EQ(items[0].data, pressed_data);
    // The first read reported the overflow and emptied the buffer, so the second one starts with a
    // clean result.
    read_all(*keyboard, &result);
    EXPECT_EQ(result, result_ok);
}

// A foreground device goes with the focus: the read says the input was
// lost, acquiring fails while the window is in the background and works
// again once it is back.
TEST_F(direct_input_test, a_foreground_device_is_lost_with_the_focus_and_acquired_again_after)
{
    std::unique_ptr<device_t> keyboard = system_device(CLASS_KEYBOARD, cooperate_non_exclusive | cooperate_foreground);
    ASSERT_EQ(keyboard->acquire(), result_ok);
    push_key(true, SDL_SCANCODE_C);
    // The press, the loss of focus and the release all go through one pump. The press was buffered
    // before the focus went, yet the read must not hand it out: a caller that saw it would never
    // see the matching release.
    push_window_event(SDL_WINDOWEVENT_FOCUS_LOST);
    push_key(false, SDL_SCANCODE_C);
    pump_messages();
    result_t result = result_ok;
    EXPECT_TRUE(read_all(*keyboard, &result).empty());
    EXPECT_EQ(result, error_input_lost);
    EXPECT_EQ(keyboard->poll(), error_input_lost);
    EXPECT_EQ(keyboard->acquire(), error_not_foreground);
    // The failed acquire leaves the device in the lost state; the read still answers
    // error_input_lost, not error_not_acquired.
    EXPECT_EQ(read_all(*keyboard, &result).size(), 0u);
    EXPECT_EQ(result, error_input_lost);

    push_window_event(SDL_WINDOWEVENT_FOCUS_GAINED);
    pump_messages();
    ASSERT_EQ(keyboard->acquire(), result_ok);
    push_key(true, SDL_SCANCODE_D);
    pump_messages();
    // Only D arrives. Neither the press nor the release of C comes back after the device is
    // acquired again.
    EXPECT_EQ(read_all(*keyboard, &result).size(), 1u);
    EXPECT_EQ(result, result_ok);

    // Letting go on purpose is told apart from losing the focus: poll now gives
    // error_not_acquired, where it gave error_input_lost before.
    ASSERT_EQ(keyboard->unacquire(), result_ok);
    EXPECT_EQ(keyboard->poll(), error_not_acquired);
}

// The drive's mouse holds the pointer (relative mode) only while the window
// has the focus: a player's Alt+Tab or click elsewhere gets the pointer
// back, and the capture returns with the focus. A video driver without a
// relative mode (the offscreen one) never captures, and never must.
TEST_F(direct_input_test, an_exclusive_mouse_lets_the_pointer_go_with_the_focus)
{
    std::unique_ptr<device_t> mouse = system_device(CLASS_MOUSE, cooperate_exclusive | cooperate_foreground);
    ASSERT_EQ(mouse->acquire(), result_ok);
    // The mode is noted instead of required, since it depends on the video driver. The second
    // acquire must end in the same state as the first, whichever that was.
    const bool captured = SDL_GetRelativeMouseMode() == SDL_TRUE;
    push_window_event(SDL_WINDOWEVENT_FOCUS_LOST);
    pump_messages();
    EXPECT_EQ(mouse->poll(), error_input_lost);
    EXPECT_EQ(SDL_GetRelativeMouseMode(), SDL_FALSE);

    push_window_event(SDL_WINDOWEVENT_FOCUS_GAINED);
    pump_messages();
    ASSERT_EQ(mouse->acquire(), result_ok);
    EXPECT_EQ(SDL_GetRelativeMouseMode() == SDL_TRUE, captured);
    // With the focus still held, giving up the device must also release the pointer.
    ASSERT_EQ(mouse->unacquire(), result_ok);
    EXPECT_EQ(SDL_GetRelativeMouseMode(), SDL_FALSE);
}

TEST_F(direct_input_test, cooperative_levels_need_one_of_each_pair_and_a_window_for_the_foreground)
{
    // Created directly and not through system_device, which would already set the format and the
    // cooperative level under test.
    std::unique_ptr<device_t> mouse;
    ASSERT_EQ(root->create_system_device(CLASS_MOUSE, mouse), result_ok);
    // A valid level names exactly one of exclusive and non-exclusive, and one of foreground and
    // background. The third row shows that a background device can do without a window; the second
    // shows that a foreground device cannot.
    struct case_t {
        bool with_window;
        uint32_t flags;
        result_t expected;
    } cases[] = {
        {true, cooperate_exclusive | cooperate_foreground, result_ok},
        {false, cooperate_exclusive | cooperate_foreground, error_invalid_parameter},
        {false, cooperate_non_exclusive | cooperate_background, result_ok},
        {true, cooperate_exclusive | cooperate_non_exclusive | cooperate_foreground, error_invalid_parameter},
        {true, cooperate_exclusive, error_invalid_parameter},
    };
    // All rows run on the same device, and one of them sets a valid level. The acquire after the
    // loop therefore fails for want of a data format, not of a level.
    for (const case_t& c : cases)
        EXPECT_EQ(mouse->set_cooperative_level(c.with_window ? window() : nullptr, c.flags), c.expected) << c.flags;
    // No format yet: nothing to acquire; a keyboard format does not fit a mouse.
    EXPECT_EQ(mouse->acquire(), error_invalid_parameter);
    EXPECT_EQ(mouse->set_data_format(FORMAT_KEYBOARD), error_invalid_parameter);
}

// Motion comes as relative counts, the wheel as one item for the whole
// turn, the buttons in the order left, right, middle.
TEST_F(direct_input_test, the_mouse_reports_counts_wheel_turns_and_buttons)
{
    std::unique_ptr<device_t> mouse = system_device(CLASS_MOUSE, cooperate_exclusive | cooperate_foreground);
    ASSERT_EQ(mouse->acquire(), result_ok);
    // One motion event becomes two items, x before y. With one for the wheel and two for the
    // buttons that makes five, within the buffer of eight.
    push_motion(5, -3);
    push_wheel(-2);
    push_button(true, SDL_BUTTON_RIGHT);
    // A release without an earlier press still comes through as an item with data 0.
    push_button(false, SDL_BUTTON_MIDDLE);
    pump_messages();
    std::vector<buffered_item_t> items = read_all(*mouse);
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].offset, mouse_offset_x);
    // The data field is unsigned, so counts that can be negative have to be cast back before
    // comparing.
    EXPECT_EQ(int32_t(items[0].data), 5);
    EXPECT_EQ(items[1].offset, mouse_offset_y);
    EXPECT_EQ(int32_t(items[1].data), -3);
    EXPECT_EQ(items[2].offset, mouse_offset_wheel);
    // One notch of the wheel counts 120, so two notches backwards give -240 in a single item.
    EXPECT_EQ(int32_t(items[2].data), -240);
    // SDL numbers the middle button 2 and the right one 3, while the items put right at 1 and
    // middle at 2, so the two have to be exchanged on the way.
    EXPECT_EQ(items[3].offset, mouse_offset_button + 1);
    EXPECT_EQ(items[3].data, pressed_data);
    EXPECT_EQ(items[4].offset, mouse_offset_button + 2);
    EXPECT_EQ(items[4].data, 0u);
}

// Identities: the same controller gives the same instance every time it is
// asked; two of one model share the product and differ in the instance. A
// controller without a device path (a virtual one) is known by its model,
// its name and its place among its likes: plugged in again, it is the same
// instance, whatever else came meanwhile.
TEST_F(direct_input_test, controllers_are_told_apart_by_instance_and_product)
{
    test::virtual_joystick_t first("Trovik Test Wheel");
    // The same name and shape as the first, so only the place among its likes is left to tell the
    // two apart.
    test::virtual_joystick_t second("Trovik Test Wheel");
    std::vector<device_instance_t> found = controllers();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].product_name, "Trovik Test Wheel");
    EXPECT_EQ(found[0].product, found[1].product);
    EXPECT_FALSE(found[0].instance == found[1].instance);
    EXPECT_TRUE(controllers()[0].instance == found[0].instance);

    second.unplug();
    std::unique_ptr<device_t> device;
    // An instance remembered from an earlier listing is refused once its controller is gone.
    EXPECT_EQ(root->create_device(found[1].instance, device), error_not_found);
    // The stick is plugged in before the second wheel returns, which moves that wheel from place 1
    // to place 2 in the whole list. Its identity must still match, because the place is counted
    // among controllers of the same model.
    test::virtual_joystick_t stick("Trovik Test Stick", SDL_JOYSTICK_TYPE_FLIGHT_STICK, 2, 4, 0);
    test::virtual_joystick_t again("Trovik Test Wheel");
    std::vector<device_instance_t> now = controllers();
    ASSERT_EQ(now.size(), 3u);
    EXPECT_TRUE(now[0].instance == found[0].instance);
    EXPECT_FALSE(now[1].product == found[1].product);
    EXPECT_TRUE(now[2].instance == found[1].instance);
    EXPECT_EQ(root->create_device(found[1].instance, device), result_ok);
    EXPECT_NE(device, nullptr);
}

// Axis values are scaled into the range set, with the dead zone taken out
// around the centre; an item comes only when the value read changes.
TEST_F(direct_input_test, axes_scale_into_their_range_with_the_dead_zone_applied)
{
    test::virtual_joystick_t wheel("Trovik Test Wheel");
    // Using at(0) makes an empty list throw and fail the test instead of reading past the end.
    std::unique_ptr<device_t> device = controller(controllers().at(0));
    std::vector<device_object_t> axes;
    device->enumerate_axes([&](const device_object_t& o) {
        axes.push_back(o);
        return true;
    });
    ASSERT_EQ(axes.size(), 7u);
    const axis_kind_t kinds[] = {AXIS_X, AXIS_Y, AXIS_Z, AXIS_ROTATION_X, AXIS_ROTATION_Y, AXIS_ROTATION_Z,
                                 AXIS_SLIDER};
    // The kinds follow a fixed order with the slider last, and each axis has its offset by its
    // index. No axis is an actuator, as this wheel has no force feedback.
    for (size_t i = 0; i < axes.size(); ++i) {
        EXPECT_EQ(axes[i].kind, kinds[i]);
        EXPECT_EQ(axes[i].offset, joystick_axis_offset(uint32_t(i)));
        EXPECT_FALSE(axes[i].actuator);
        EXPECT_FALSE(axes[i].name.empty());
    }
    ASSERT_EQ(device->set_range(axes[0].id, -65535, 65535), result_ok);
    // A range needs two different ends; with both at 5 there is nothing to scale into.
    EXPECT_EQ(device->set_range(axes[0].id, 5, 5), error_invalid_parameter);
    // The dead zone is counted in ten-thousandths of the travel, so 10000 covers all of it and
    // 10001 is out of range.
    EXPECT_EQ(device->set_dead_zone(axes[0].id, 10001), error_invalid_parameter);
    ASSERT_EQ(device->acquire(), result_ok);

    // Each side of the centre is scaled by its own full travel, 32767 up and 32768 down, so both
    // ends are reached exactly. With dead zone 2000, raw -16384 is 0.5 of the travel; (0.5 - 0.2)
    // / 0.8 = 0.375, and 0.375 times 65535 rounds to 24576, taken negative. With 5000 the zone
    // ends at 16383.5, so raw 16384 is just past it and gives 2. With 10000 even full travel reads
    // 0.
    struct case_t {
        uint32_t dead_zone;
        int16_t raw;
        int32_t expected;
    } cases[] = {
        {0, 32767, 65535}, {0, -32768, -65535}, {0, 16384, 32769},  {5000, 16384, 2},
        {5000, 8000, 0},   {5000, -32768, -65535}, {10000, 32767, 0}, {2000, -16384, -24576},
    };
    int16_t previous = 0;
    for (const case_t& c : cases) {
        // The dead zone is changed while the device is acquired and applies to the next values; no
        // new acquire is needed between rows.
        ASSERT_EQ(device->set_dead_zone(axes[0].id, c.dead_zone), result_ok);
        uint32_t read_back = 0;
        ASSERT_EQ(device->get_dead_zone(axes[0].id, read_back), result_ok);
        EXPECT_EQ(read_back, c.dead_zone);
        // A different raw value first, so that each case reports anew.
        wheel.axis(0, previous == 1 ? 2 : 1);
        pump_messages();
        // The item from the small nudge is read and dropped here, so that the next read holds only
        // what the case itself caused.
        read_all(*device);
        wheel.axis(0, c.raw);
        pump_messages();
        std::vector<buffered_item_t> items = read_all(*device);
        previous = c.raw;
        // Inside the dead zone the nudge already reads as 0, so moving to the raw value may change
        // nothing and bring no item. Only rows that expect 0 may be silent in this way.
        if (c.expected == 0 && items.empty())
            continue;
        ASSERT_EQ(items.size(), 1u) << c.dead_zone << " " << c.raw;
        EXPECT_EQ(items[0].offset, joystick_axis_offset(0));
        EXPECT_EQ(int32_t(items[0].data), c.expected) << c.dead_zone << " " << c.raw;
    }
}

TEST_F(direct_input_test, buttons_and_hats_become_items_in_the_joystick_format)
{
    test::virtual_joystick_t wheel("Trovik Test Wheel");
    std::unique_ptr<device_t> device = controller(controllers().at(0));
    device_caps_t caps;
    ASSERT_EQ(device->capabilities(caps), result_ok);
    EXPECT_EQ(caps.axes, 7u);
    EXPECT_EQ(caps.buttons, 12u);
    EXPECT_EQ(caps.hats, 1u);
    EXPECT_FALSE(caps.force_feedback);
    ASSERT_EQ(device->acquire(), result_ok);
    // Button 11 is the last of the twelve, counted from 0.
    wheel.button(11, true);
    wheel.hat(0, SDL_HAT_LEFTDOWN);
    // A pump between the two hat positions lets both be seen as changes, first the diagonal and
    // then the return to the centre.
    pump_messages();
    wheel.hat(0, SDL_HAT_CENTERED);
    pump_messages();
    std::vector<buffered_item_t> items = read_all(*device);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].offset, joystick_button_offset(11));
    EXPECT_EQ(items[0].data, pressed_data);
    EXPECT_EQ(items[1].offset, joystick_hat_offset(0));
    // Hats report hundredths of a degree clockwise from up: down and left together is 225 degrees,
    // so 22500.
    EXPECT_EQ(int32_t(items[1].data), 22500);
    // A centred hat has no direction and reports -1, which cannot be confused with 0 for up.
    EXPECT_EQ(int32_t(items[2].data), -1);
}

// A controller SDL knows the layout of reports its sticks and triggers as
// axes and its directional pad as the hat.
TEST_F(direct_input_test, a_game_controller_reports_its_standard_layout)
{
    // The pad is made with no hat at all, so the hat item expected below can come only from its
    // directional buttons.
    test::virtual_joystick_t pad("Trovik Test Pad", SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                 SDL_CONTROLLER_BUTTON_MAX, 0);
    std::unique_ptr<device_t> device = controller(controllers().at(0));
    std::vector<device_object_t> axes;
    device->enumerate_axes([&](const device_object_t& o) {
        axes.push_back(o);
        return true;
    });
    ASSERT_EQ(axes.size(), 6u);
    EXPECT_EQ(axes[2].kind, AXIS_Z);
    EXPECT_EQ(axes[2].name, "Left Trigger");
    ASSERT_EQ(device->set_range(axes[2].id, -65535, 65535), result_ok);
    ASSERT_EQ(device->acquire(), result_ok);
    // A trigger's highest raw value has to land on the upper end of the range set above, 65535.
    pad.axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    pad.button(SDL_CONTROLLER_BUTTON_START, true);
    pump_messages();
    std::vector<buffered_item_t> items = read_all(*device);
    bool trigger = false;
    bool hat = false;
    bool start = false;
    // The items are searched by offset and value, not by position, so their order and any further
    // items do not matter.
    for (const buffered_item_t& item : items) {
        trigger = trigger || (item.offset == joystick_axis_offset(2) && int32_t(item.data) == 65535);
        hat = hat || (item.offset == joystick_hat_offset(0) && item.data == 0);
        start = start || (item.offset == joystick_button_offset(SDL_CONTROLLER_BUTTON_START) && item.data == pressed_data);
    }
    EXPECT_TRUE(trigger);
    EXPECT_TRUE(hat);
    EXPECT_TRUE(start);
}

// The root counts controllers plugged in and pulled out as the pump reports
// them; the arrival of one a device had opened already is no change.
TEST_F(direct_input_test, an_unplugged_controller_is_lost_for_good_and_counted)
{
    test::virtual_joystick_t wheel("Trovik Test Wheel");
    std::unique_ptr<device_t> device = controller(controllers().at(0));
    ASSERT_EQ(device->acquire(), result_ok);
    // The starting count is taken after the wheel is open but before the next pump, so the report
    // of its own arrival would show up as a difference.
    const uint32_t before = root->controller_changes();
    pump_messages();
    EXPECT_EQ(root->controller_changes(), before);
    {
        test::virtual_joystick_t stick("Trovik Test Stick", SDL_JOYSTICK_TYPE_FLIGHT_STICK, 2, 4, 0);
        pump_messages();
        EXPECT_EQ(root->controller_changes(), before + 1);
    }
    // The stick was unplugged at the end of its scope, and its removal counts as a second change.
    pump_messages();
    EXPECT_EQ(root->controller_changes(), before + 2);

    wheel.unplug();
    pump_messages();
    EXPECT_EQ(root->controller_changes(), before + 3);
    // Poll answers as it does after a lost focus, but acquire tells the cases apart:
    // error_not_attached means that waiting for the focus will not help.
    EXPECT_EQ(device->poll(), error_input_lost);
    EXPECT_EQ(device->acquire(), error_not_attached);
}

// A controller with rumble motors and no haptic device plays the strength
// of the force asked for on them, through SDL.
TEST_F(direct_input_test, a_controller_with_rumble_motors_plays_forces_on_them)
{
    // The last argument gives the virtual wheel its rumble motors, and with them the controller
    // reports force feedback.
    test::virtual_joystick_t wheel("Trovik Test Wheel", SDL_JOYSTICK_TYPE_WHEEL, 7, 12, 1, true);
    std::unique_ptr<device_t> device = controller(controllers().at(0));
    device_caps_t caps;
    device->capabilities(caps);
    ASSERT_TRUE(caps.force_feedback);
    std::vector<effect_kind_t> kinds;
    device->enumerate_effects([&](effect_kind_t k) {
        kinds.push_back(k);
        return true;
    });
    // The motors offer seven kinds of effect. Spring is not served, and asking for it fails at
    // creation, before any parameters are given.
    EXPECT_EQ(kinds.size(), 7u);
    std::unique_ptr<effect_t> spring;
    EXPECT_EQ(device->create_effect(EFFECT_SPRING, spring), error_unsupported);

    std::unique_ptr<effect_t> effect;
    ASSERT_EQ(device->create_effect(EFFECT_CONSTANT, effect), result_ok);
    effect_parameters_t parameters;
    // Motors have no direction, so only the size of the force counts. 5000 out of 10000 is half of
    // the 16-bit strength 65535, cut down to 32767 on both motors.
    parameters.constant.magnitude = -5000;
    parameters.has_type_specific = true;
    ASSERT_EQ(effect->set_parameters(parameters, change_type_specific | change_gain | change_duration), result_ok);
    // Parameters can be set on a device that is not acquired, but starting the effect cannot be
    // done until it is.
    EXPECT_EQ(effect->start(infinite_iterations, false), error_not_acquired);
    ASSERT_EQ(device->acquire(), result_ok);
    ASSERT_EQ(effect->start(infinite_iterations, false), result_ok);
    // Stops the test here if nothing was played, since back() on an empty vector is undefined.
    ASSERT_FALSE(wheel.rumbles.empty());
    EXPECT_EQ(wheel.rumbles.back().low, 32767);
    EXPECT_EQ(wheel.rumbles.back().high, 32767);
    uint32_t status = 0;
    ASSERT_EQ(effect->status(status), result_ok);
    EXPECT_EQ(status, effect_status_playing);
    ASSERT_EQ(effect->stop(), result_ok);
    // Stopping sends the motors a strength of 0; the status then drops the playing bit.
    EXPECT_EQ(wheel.rumbles.back().low, 0);
    effect->status(status);
    EXPECT_EQ(status, 0u);
}

// Only the fields named as changed reach the actuator's record.
TEST_F(direct_input_test, an_effect_takes_only_the_changed_fields_and_keeps_them_when_refused)
{
    // The fake has to be in place before the device is created, so that the device's effects go to
    // its journal.
    test::scoped_fake_force_feedback_t fake;
    test::virtual_joystick_t wheel("Trovik Test Wheel");
    std::unique_ptr<device_t> device = controller(controllers().at(0));
    std::unique_ptr<effect_t> effect;
    ASSERT_EQ(device->create_effect(EFFECT_SINE, effect), result_ok);
    effect_parameters_t first;
    first.duration = 2000;
    first.periodic.magnitude = 300;
    first.has_type_specific = true;
    ASSERT_EQ(effect->set_parameters(first, change_duration | change_type_specific), result_ok);
    effect_parameters_t second;
    // This duration is filled in but not named in the call below, so the 2000 set first must
    // survive.
    second.duration = 9999;
    second.periodic.magnitude = 700;
    second.has_type_specific = true;
    ASSERT_EQ(effect->set_parameters(second, change_type_specific), result_ok);
    // The refused update carries magnitude 900, which must not be remembered. The gain update
    // after it passes the same struct, still holding 900, and the record sent must nevertheless
    // say 700.
    fake.journal->fail_update = true;
    second.periodic.magnitude = 900;
    EXPECT_EQ(effect->set_parameters(second, change_type_specific), error_failed);
    fake.journal->fail_update = false;
    ASSERT_EQ(effect->set_parameters(second, change_gain), result_ok);
    // Four calls were made and three are in the journal, as the refused one is not entered.
    ASSERT_EQ(fake.journal->updates.size(), 3u);
    EXPECT_EQ(fake.journal->updates[1].parameters.duration, 2000u);
    EXPECT_EQ(fake.journal->updates[1].parameters.periodic.magnitude, 700u);
    EXPECT_EQ(fake.journal->updates[2].parameters.periodic.magnitude, 700u);
    effect.reset();
    // Destroying the effect object releases the actuator's effect, and does so once.
    EXPECT_EQ(fake.journal->destroyed.size(), 1u);
}

}  // namespace
}  // namespace zarel::direct_input_tests
