/*
 * Drives the input manager through its public functions and compares what it leaves in the trigger
 * rows, the impulses, the key queue and the log. Most tests follow one path: bind a trigger, push
 * or hand over events, run a frame, then read the results by name. The first part scripts this as
 * a table of frames and pushes the events straight into the manager. The later fixture registers a
 * fake device, so events arrive by polling and the calls made to the device can be checked. Frames
 * share the manager's global state, so their order within a test matters.
 */
#include "input/input_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "input/input_events.h"
#include "input/input_manager_state.h"
#include "input/input_triggers.h"
#include "support/fake_input_device.h"
#include "support/input_test_support.h"
#include "system/log.h"

namespace zarel {
namespace {

using test::axis_event;
using test::button_event;
using test::hat_event;
using test::joystick_button_event;
using test::key_event;
using test::motion_event;
using test::wheel_event;

// These must agree with the trigger names in the bindings and expectations: a press of 17 is
// checked on row "w", and 200 is bound under the name "uarrow".
constexpr uint32_t scan_w = 17;
constexpr uint32_t scan_s = 31;
constexpr uint32_t scan_k = 37;
constexpr uint32_t scan_f10 = 68;
constexpr uint32_t scan_up_arrow = 200;

// Expected state of one trigger row, looked up by name after the update. The two values are
// independent: mouse motion gives a row a value such as 10 while down stays false.
struct trigger_state_t {
    const char* name;
    bool down;
    float value;
};

// Expected state of one impulse after the update. A held trigger keeps the value up, but pressed
// is true just in the frame of the press, so a second frame of holding expects a value with
// pressed false.
struct impulse_state_t {
    const char* name;
    float value;
    bool pressed;
};

// One input frame of a script: whether input is on during it, the events
// pushed before the update, then what the tables and queues hold after it.
struct script_frame_t {
    std::vector<ievent_t> events;
    std::vector<trigger_state_t> triggers;
    std::vector<impulse_state_t> impulses;
    int key_codes = -1;  // -1: not checked
    // Cumulative over the case and compared in every frame. Once a command has run, the later
    // frames must list it again, and an empty list claims that no probe command has run so far.
    std::vector<std::string> commands_so_far;
    // Written straight to the window state before the update. It does not go through
    // input_set_active, so held triggers and queued events survive the change and the frame itself
    // must deal with them.
    bool active = true;
};

// One scenario: setup makes the bindings and settings on a fresh manager, then the frames run in
// order and inherit each other's state.
struct script_case_t {
    const char* name;
    std::function<void()> setup;
    std::vector<script_frame_t> frames;
};

class input_manager_test : public test::input_fixture {};

// The frames name only the fields they check; the rest keep their defaults.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
TEST_F(input_manager_test, event_scripts_give_trigger_impulse_and_key_queue_states)
{
    // A row of expectations checks just the triggers and impulses it names. Events are written in
    // the order they are pushed, which matters for a press and release of the same key within a
    // frame.
    const script_case_t cases[] = {
        {"a press and release in one frame is down for that frame only",
         [] {
             // The same key feeds an impulse and runs a command. Both must react to the press,
             // though the release arrives before the update ends.
             run("bind_imp w forward");
             run("bind_cmd w \"probe w\"");
         },
         {{.events = {key_event(true, scan_w, "w"), key_event(false, scan_w)},
           .triggers = {{"w", true, 1.0f}},
           .impulses = {{"forward", 1.0f, true}},
           .key_codes = 0,  // the key's command runs: it does not reach the key queue
           .commands_so_far = {"w"}},
          {.triggers = {{"w", false, 0.0f}},
           .impulses = {{"forward", 0.0f, false}},
           .key_codes = 0,
           .commands_so_far = {"w"}}}},
        {"a press while inactive changes nothing; the release still clears",
         [] { run("bind_imp w forward"); },
         {{.events = {key_event(true, scan_w)},
           .triggers = {{"w", true, 1.0f}},
           .impulses = {{"forward", 1.0f, true}},
           .key_codes = 1},
          {.events = {key_event(true, scan_s), key_event(false, scan_w)},
           .triggers = {{"s", false, 0.0f}, {"w", false, 0.0f}},
           .impulses = {{"forward", 0.0f, false}},
           .key_codes = 1,
           .active = false}}},
        {"two held triggers of one impulse add up",
         [] {
             // Each held key contributes 1, so the impulse reads 1 + 1 = 2. The second frame has
             // no events: the value stays 2, pressed drops to false, and the key queue holds
             // nothing because it starts afresh.
             run("bind_imp w forward");
             run("bind_imp uarrow forward");
         },
         {{.events = {key_event(true, scan_w), key_event(true, scan_up_arrow)},
           .impulses = {{"forward", 2.0f, true}},
           .key_codes = 2},
          {.triggers = {{"w", true, 1.0f}}, .impulses = {{"forward", 2.0f, false}}, .key_codes = 0}}},
        {"a filtered motion averages the current and the previous one",
         [] {
             // The first motion after rest is not halved: 10 stays 10. The next frame gives (10 +
             // 20) / 2 = 15. A frame without motion reads 0 at once, not the 10 that averaging 20
             // with 0 would give.
             set_cvar("m_filter", "1");
             run("bind_imp mouseright mright");
         },
         {{.events = {motion_event(10.0f, 0.0f)},
           .triggers = {{"mouseright", false, 10.0f}},
           .impulses = {{"mright", 10.0f, false}}},
          {.events = {motion_event(20.0f, 0.0f)},
           .triggers = {{"mouseright", false, 15.0f}},
           .impulses = {{"mright", 15.0f, false}}},
          {.triggers = {{"mouseright", false, 0.0f}}, .impulses = {{"mright", 0.0f, false}}}}},
        {"motion is scaled by the sensitivity and split by direction",
         [] {
             // Motion (-8, 4) times 0.5 becomes 4 on mouseleft and 2 on mouseup. Rows hold
             // magnitudes, so the sign picks the row and the opposite row reads 0.
             set_cvar("m_sensitivity", "0.5");
             run("bind_imp mouseleft mleft");
             run("bind_imp mouseup mlookdown");
         },
         {{.events = {motion_event(-8.0f, 4.0f)},
           .triggers = {{"mouseleft", false, 4.0f}, {"mouseup", false, 2.0f}, {"mouseright", false, 0.0f},
                        {"mousedown", false, 0.0f}},
           .impulses = {{"mleft", 4.0f, false}, {"mlookdown", 2.0f, false}}}}},
        {"inverted, motion towards the user feeds mousedown",
         [] {
             // Positive vertical motion feeds mouseup without inversion, as in the case before.
             // Here the same sign must land on mousedown, with its size of 5 unchanged.
             set_cvar("m_invert", "1");
             run("bind_imp mousedown mlookup");
         },
         {{.events = {motion_event(0.0f, 5.0f)},
           .triggers = {{"mousedown", false, 5.0f}, {"mouseup", false, 0.0f}},
           .impulses = {{"mlookup", 5.0f, false}}}}},
        {"hat positions press their directions; centred presses none",
         [] { input_select_joystick(0, 0); },
         {{.events = {hat_event(0, 4500)},
           .triggers = {{"js_up", true, 1.0f}, {"js_right", true, 1.0f}, {"js_down", false, 0.0f},
                        {"js_left", false, 0.0f}},
           .key_codes = 1},
          {.events = {hat_event(0, 22500)},
           .triggers = {{"js_up", false, 0.0f}, {"js_right", false, 0.0f}, {"js_down", true, 1.0f},
                        {"js_left", true, 1.0f}}},
          {.events = {hat_event(0, -1)},
           .triggers = {{"js_up", false, 0.0f}, {"js_right", false, 0.0f}, {"js_down", false, 0.0f},
                        {"js_left", false, 0.0f}},
           .key_codes = 1},
          // Another joystick's hat drives no row and no key code.
          {.events = {hat_event(1, 0)}, .triggers = {{"js_up", false, 0.0f}}, .key_codes = 0}}},
        {"the mapped joystick's buttons press js_b1 to js_b13 and no row after them",
         [] {
             // Joystick 0 is the mapped one. Its buttons 0 and 12 press js_b1 and js_b13, while 13
             // and 31 must not spill into the rows that follow, such as js_left. Button 2 of
             // joystick 1 leaves js_b3 up. The count of four key codes matches the four events of
             // joystick 0, including the two without a row.
             input_select_joystick(0, 0);
             run("bind_imp js_b1 horn");
         },
         {{.events = {joystick_button_event(true, 0, 0), joystick_button_event(true, 0, 12),
                      joystick_button_event(true, 0, 13), joystick_button_event(true, 0, 31),
                      joystick_button_event(true, 1, 2), joystick_button_event(true, 10, 0)},
           .triggers = {{"js_b1", true, 1.0f}, {"js_b13", true, 1.0f}, {"js_left", false, 0.0f},
                        {"js_right", false, 0.0f}, {"js_b3", false, 0.0f}},
           .impulses = {{"horn", 1.0f, true}},
           .key_codes = 4}}},
        {"a wheel notch is a press of one frame",
         [] { run("bind_imp mousewheeldown mwheeldown"); },
         {{.events = {wheel_event(true)},
           .triggers = {{"mousewheeldown", true, 1.0f}},
           .impulses = {{"mwheeldown", 1.0f, true}},
           .key_codes = 1},
          {.triggers = {{"mousewheeldown", false, 0.0f}}, .impulses = {{"mwheeldown", 0.0f, false}}, .key_codes = 0}}},
        {"mouse buttons press mouse1 and the rows after it",
         [] { run("bind_imp mouse3 mrightbut"); },
         {{.events = {button_event(true, 2), button_event(true, 8)},
           .triggers = {{"mouse3", true, 1.0f}, {"mouse1", false, 0.0f}},
           .impulses = {{"mrightbut", 1.0f, true}},
           .key_codes = 1}}},
        {"while a window locks input only privileged commands run; keys still reach the queue",
         [] {
             // The trailing 1 on the f10 binding is what lets its command run with the gate
             // lowered. The k command is held back, so k reaches the key queue along with w, which
             // makes two codes. The w trigger goes down, yet its impulse stays 0.
             input_lower_game_gate();
             run("bind_cmd f10 \"probe shot\" 1");
             run("bind_cmd k \"probe k\"");
             run("bind_imp w forward");
         },
         {{.events = {key_event(true, scan_f10), key_event(true, scan_k), key_event(true, scan_w)},
           .triggers = {{"w", true, 1.0f}, {"k", true, 1.0f}},
           .impulses = {{"forward", 0.0f, false}},
           .key_codes = 2,
           .commands_so_far = {"shot"}}}},
    };
    for (const script_case_t& c : cases) {
        SCOPED_TRACE(c.name);
        // gtest has already called SetUp once and will call TearDown after the body, so this order
        // keeps the calls paired while giving each case a fresh manager.
        TearDown();
        SetUp();
        c.setup();
        for (size_t f = 0; f < c.frames.size(); ++f) {
            SCOPED_TRACE("frame " + std::to_string(f + 1));
            const script_frame_t& step = c.frames[f];
            // Has to precede the frame, since the update inside it is what reads the flag.
            input_window_state().window_input_enabled = step.active;
            frame(step.events);
            for (const trigger_state_t& t : step.triggers) {
                EXPECT_EQ(test::trigger_named(t.name).down, t.down) << t.name;
                EXPECT_FLOAT_EQ(test::trigger_named(t.name).value, t.value) << t.name;
            }
            for (const impulse_state_t& i : step.impulses) {
                EXPECT_FLOAT_EQ(test::impulse_named(i.name).value, i.value) << i.name;
                EXPECT_EQ(test::impulse_named(i.name).pressed, i.pressed) << i.name;
            }
            // Negative means unchecked. Without this test the cast would turn -1 into 4294967295
            // and the comparison would fail.
            if (step.key_codes >= 0) {
                EXPECT_EQ(input_key_queue().count, uint32_t(step.key_codes));
            }
            EXPECT_EQ(probe_lines(), step.commands_so_far);
        }
    }
}
#pragma GCC diagnostic pop

// Event numbers count from 0 and row names from 1, so joystick 2 is row js3. Axis values are
// divided by 65535: 65535 gives 1 and -32767.5 gives -0.5. The events also include joystick 10,
// and row js1 must still show its hat at -1, the centred position.
TEST_F(input_manager_test, joystick_rows_keep_axes_buttons_and_hat_of_their_joystick)
{
    frame({axis_event(2, 0, 65535.0f), axis_event(2, 6, -32767.5f), axis_event(2, 7, 1.0f), hat_event(2, 9000),
           joystick_button_event(true, 2, 31), axis_event(10, 0, 1.0f)});
    const input_joystick_data_t& js3 = test::trigger_named("js3").joystick;
    EXPECT_FLOAT_EQ(js3.axes[0], 1.0f);
    EXPECT_FLOAT_EQ(js3.axes[6], -0.5f);
    EXPECT_FLOAT_EQ(js3.axes[7], 0.0f);  // axis 7 does not exist
    EXPECT_EQ(js3.hat, 9000);
    EXPECT_EQ(js3.buttons[31], 1);
    EXPECT_EQ(test::trigger_named("js1").joystick.hat, -1);
    // No joystick is mapped: the hat rows stay up.
    EXPECT_FALSE(test::trigger_named("js_right").down);
}

// Fills both queues past their limit by pushing 300 records into each. The first 255 stay and
// later ones are dropped; nothing already queued is overwritten.
TEST_F(input_manager_test, both_queues_take_at_most_255_records_a_frame)
{
    for (uint32_t i = 0; i < 300; ++i)
        input_push_event(key_event(i % 2 == 0, scan_k));
    EXPECT_EQ(input_event_count(), 255u);
    // A full event queue reports the refusal through its return value, so a caller can tell that
    // the event was lost.
    EXPECT_FALSE(input_push_event(key_event(true, scan_k)));

    keycode_t record;
    record.kind = KEYCODE_KEYBOARD;
    for (uint32_t i = 0; i < 300; ++i) {
        record.data.keyboard.key = uint16_t(i);
        input_push_key(record);
    }
    EXPECT_EQ(input_key_queue().count, 255u);
    keycode_t read;
    // Reading takes the oldest record first, here key 0, and moves the read position on by one.
    ASSERT_TRUE(input_read_key(read));
    EXPECT_EQ(read.data.keyboard.key, 0u);
    EXPECT_EQ(input_key_queue().read_position, 1u);

    // The frame starts the key queue afresh and empties the event queue.
    input_update();
    EXPECT_EQ(input_event_count(), 0u);
    // These 255 records are new ones. The update threw away those pushed by hand above, then
    // turned each of the 255 queued k events into a key code.
    EXPECT_EQ(input_key_queue().count, 255u);
    EXPECT_EQ(input_key_queue().read_position, 0u);
}

TEST_F(input_manager_test, a_key_code_carries_the_key_its_first_character_and_the_modifiers)
{
    // One event of each kind, so the records must come out in the order of the events: key,
    // button, wheel.
    frame({key_event(true, scan_w, "Wx", 0x03), button_event(false, 1), wheel_event(false)});
    ASSERT_EQ(input_key_queue().count, 3u);
    const keycode_t* records = input_key_queue().records;
    EXPECT_EQ(records[0].kind, KEYCODE_KEYBOARD);
    EXPECT_EQ(records[0].down, 1);
    EXPECT_EQ(records[0].data.keyboard.key, scan_w);
    // The event carries the text "Wx", but a record has room for a single character and keeps the
    // first.
    EXPECT_EQ(records[0].data.keyboard.character, 'W');
    EXPECT_EQ(records[0].data.keyboard.modifiers, 0x03);
    EXPECT_EQ(records[1].kind, KEYCODE_MOUSE);
    EXPECT_EQ(records[1].down, 0);
    // The mask is a bit per button: button 1 gives 1 << 1 = 2. Wheel stays 0 here, as mask stays 0
    // in the wheel record below, which is how a reader tells the two mouse records apart.
    EXPECT_EQ(records[1].data.mouse.mask, 2u);
    EXPECT_EQ(records[1].data.mouse.wheel, 0);
    EXPECT_EQ(records[2].kind, KEYCODE_MOUSE);
    EXPECT_EQ(records[2].down, 0);  // wheel up
    EXPECT_EQ(records[2].data.mouse.wheel, 1);
    EXPECT_EQ(records[2].data.mouse.mask, 0u);
}

TEST_F(input_manager_test, the_frame_stamp_skips_zero)
{
    run("bind_imp w forward");
    // The largest stamp, so the next step wraps: 4294967295 + 1 is 0 in 32 bits. Zero is passed
    // over and the stamp becomes 1.
    input_manager_state().frame_stamp = UINT32_MAX;
    input_update();
    EXPECT_EQ(input_frame_stamp(), 1u);
    // A press and release in the wrapped frame is still a one-frame press.
    frame({key_event(true, scan_w), key_event(false, scan_w)});
    EXPECT_TRUE(test::trigger_named("w").down);
    EXPECT_TRUE(test::impulse_named("forward").pressed);
}

// A command that rebinds the very key that ran it must not pull its own text
// away while it runs.
TEST_F(input_manager_test, a_bound_command_may_rebind_its_own_key)
{
    // After the console strips one level of quoting, the text stored for k is itself a bind_cmd
    // line. Running it replaces that stored text with "probe again".
    run("bind_cmd k \"bind_cmd k \\\"probe again\\\"\"");
    frame({key_event(true, scan_k), key_event(false, scan_k)});
    EXPECT_STREQ(test::trigger_named("k").command.c_str(), "probe again");
    frame({key_event(true, scan_k)});
    // A single entry shows that the new command ran on the second press and not already in the
    // frame that bound it. The release in the first frame is what makes the second press a fresh
    // one.
    EXPECT_EQ(probe_lines(), std::vector<std::string>{"again"});
}

TEST_F(input_manager_test, switching_input_off_empties_the_queue_and_lets_go_of_held_triggers)
{
    run("bind_imp w forward");
    frame({key_event(true, scan_w)});
    ASSERT_TRUE(test::trigger_named("w").active);
    // Left unprocessed on purpose: without a waiting event the check for an empty queue below
    // would prove nothing.
    input_push_event(key_event(false, scan_s));
    input_set_active(false);
    EXPECT_EQ(input_event_count(), 0u);
    EXPECT_FALSE(test::trigger_named("w").down);
    EXPECT_FALSE(test::trigger_named("w").active);
    // The triggers are let go inside input_set_active, while the impulse is looked at after
    // another update has worked out its value from them.
    frame();
    EXPECT_FLOAT_EQ(test::impulse_named("forward").value, 0.0f);
}

// A button pressed before input went off, and let go while it was off (in
// a dialog of ours), is let go at the next frame, ahead of that frame's own
// events: the view that took the press must not keep the pointer.
TEST_F(input_manager_test, a_button_let_go_while_input_was_off_is_released_at_the_next_frame)
{
    input_set_active(true);
    // Leaves button 0 held and button 1 already let go, so just one release is still owed when
    // input goes off.
    frame({button_event(true, 0), button_event(true, 1), button_event(false, 1)});
    input_set_active(false);
    input_set_active(true);
    frame({button_event(true, 2)});
    std::vector<std::pair<uint32_t, uint8_t>> read;
    for (keycode_t record; input_read_key(record);)
        read.emplace_back(record.data.mouse.mask, record.down);
    // Mask 1 is button 0 with its late release, and mask 4 is button 2 (1 << 2) pressed in this
    // frame. Button 1 must not appear, because its release was delivered before the switch.
    const std::vector<std::pair<uint32_t, uint8_t>> expected{{1u, 0}, {4u, 1}};
    EXPECT_EQ(read, expected);
    // Once only, and a button pressed after the switch is the frame's own.
    frame();
    keycode_t record;
    EXPECT_FALSE(input_read_key(record));
}

// The device side: which device is taken, and what the joystick functions
// ask of it.
class input_device_test : public test::input_fixture {
protected:
    // The base fixture goes first, then the devices are registered. The sound device is added
    // ahead of the input device, so a search that compared names alone and stopped at the first
    // match would take the wrong one.
    void SetUp() override
    {
        input_fixture::SetUp();
        device_.joysticks = {{"wheel-identity", "A wheel with a name longer than the label holds", 2 | 8},
                             {"pad-identity", "Pad", 0}};
        add_device(&sound_namesake_);
        add_device(&device_);
    }

    // Stands in for the hardware: it hands over the pending events when polled, and records the
    // calls, dead zones and effects that the tests compare.
    test::fake_input_device_t device_;
    // A device of another kind under the same name is never taken.
    hw_device_t sound_namesake_{HW_DEVICE_SOUND, "di8"};
};

// Tries each setting against the registered device. "DI8" shows that case is ignored. "dinput"
// still gets the device but logs an error, "os" and the empty setting choose the legacy source
// silently, and a device whose start fails is reported just like one that is not found.
TEST_F(input_device_test, i_device_picks_the_device_or_the_legacy_source)
{
    const std::string not_found = "[inp] Input device '%s' not found, falling back to legacy support.";
    struct case_t {
        const char* setting;
        bool init_succeeds;
        bool device_taken;
        const char* message;  // null: none
        int level;
    } cases[] = {
        {"DI8", true, true, nullptr, 0},
        {"dinput", true, true,
         "[inp] Fix your configuration file - 'dinput' is no longer valid value for i_device variable. Use 'di8' "
         "instead.",
         LOG_ERROR},
        {"os", true, false, nullptr, 0},
        {"", true, false, nullptr, 0},
        {"nosuch", true, false, "[inp] Input device 'nosuch' not found, falling back to legacy support.", LOG_INFO},
        {"di8", false, false, "[inp] Input device 'di8' not found, falling back to legacy support.", LOG_INFO},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.setting);
        input_init();
        // Cleared after input_init and before the selection, so the message checks below see what
        // the setting and the selection logged.
        log_.messages.clear();
        set_cvar("i_device", c.setting);
        device_.init_succeeds = c.init_succeeds;
        input_select_device();
        EXPECT_EQ(input_current_device(), c.device_taken ? &device_ : nullptr);
        // Without a device the window has to supply the events, so this flag must be the opposite
        // of device_taken.
        EXPECT_EQ(input_window_state().window_events_wanted, !c.device_taken);
        if (c.message) {
            EXPECT_TRUE(log_.has(c.message, c.level));
        } else {
            EXPECT_FALSE(log_.has_prefix("[inp]"));
        }
        // The compiled impulse names are in place either way.
        EXPECT_EQ(input_find_impulse("npage4"), &input_impulse(174));
    }
}

// The player's choice by number: the identity of a joystick that has one,
// the empty setting for none, and a refusal that keeps the setting.
TEST_F(input_device_test, choosing_a_joystick_by_number_stores_its_identity)
{
    set_cvar("i_joystick1_id", "kept");
    input_select_device();
    ASSERT_EQ(input_current_device(), &device_);
    // The rows build on each other: the refused number 5 leaves "kept" in place, 0 replaces it
    // with an identity, and -1 empties it.
    const struct {
        int32_t joystick;
        bool taken;
        const char* setting;
    } cases[] = {{5, false, "kept"}, {0, true, "wheel-identity"}, {-1, true, ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(input_select_joystick(c.joystick), c.taken) << c.joystick;
        EXPECT_STREQ(cvar_value_string(find_cvar("i_joystick1_id")), c.setting) << c.joystick;
    }
}

// Follows a stored identity to a joystick number and on to the calls the device receives. The
// setting is written before the device is selected, because the selection looks it up;
// "pad-identity" is the second joystick, hence number 1.
TEST_F(input_device_test, the_device_names_the_joystick_rows_and_the_setting_maps_a_joystick)
{
    set_cvar("i_joystick1_id", "pad-identity");
    input_select_device();
    ASSERT_EQ(input_current_device(), &device_);
    EXPECT_EQ(input_joystick_count(), 2u);
    // The label is cut to its first 31 characters.
    EXPECT_STREQ(test::trigger_named("js1").label, "A wheel with a name longer than");
    // The capability bits given in the fixture, 2 | 8 = 10, are passed through unchanged.
    EXPECT_EQ(test::trigger_named("js1").force_feedback_caps, 10);
    EXPECT_STREQ(test::trigger_named("js2").label, "Pad");
    // The device has two joysticks, so the third row keeps its default label.
    EXPECT_STREQ(test::trigger_named("js3").label, "@@i_joyst@@3");
    EXPECT_EQ(input_joystick_map(), 1);
    ASSERT_EQ(device_.dead_zones.size(), 1u);
    EXPECT_EQ(device_.dead_zones[0].joystick, 1);
    EXPECT_FLOAT_EQ(device_.dead_zones[0].value, 0.0f);
    EXPECT_EQ(device_.dead_zones[0].axis, -1);
    EXPECT_TRUE(device_.dead_zones[0].remember);

    // Another choice gives the old joystick its wide dead zone back.
    device_.dead_zones.clear();
    EXPECT_TRUE(input_store_joystick_id(0));
    EXPECT_STREQ(cvar_value_string(find_cvar("i_joystick1_id")), "wheel-identity");
    EXPECT_EQ(input_joystick_map(), 0);
    // Order matters here: the joystick being left is widened first, then the new one is opened
    // with a dead zone of 0.
    ASSERT_EQ(device_.dead_zones.size(), 2u);
    EXPECT_EQ(device_.dead_zones[0].joystick, 1);
    EXPECT_FLOAT_EQ(device_.dead_zones[0].value, 0.9f);
    EXPECT_EQ(device_.dead_zones[1].joystick, 0);
    EXPECT_FLOAT_EQ(device_.dead_zones[1].value, 0.0f);

    // An unknown joystick is refused. The check keeps a setting whose
    // joystick is not there (it may be plugged in later): only the player's
    // choice of none empties it.
    EXPECT_FALSE(input_store_joystick_id(5));
    // With two arguments this changes the mapping alone and leaves the setting as it is, and it
    // takes a number no joystick has. The one-argument form stores the identity as well and
    // refuses such a number.
    input_select_joystick(0, 7);
    input_check_joystick_id();
    EXPECT_STREQ(cvar_value_string(find_cvar("i_joystick1_id")), "wheel-identity");
    input_select_joystick(0, -1);
    input_check_joystick_id();
    EXPECT_STREQ(cvar_value_string(find_cvar("i_joystick1_id")), "wheel-identity");
    EXPECT_TRUE(input_store_joystick_id(-1));
    EXPECT_STREQ(cvar_value_string(find_cvar("i_joystick1_id")), "");
    EXPECT_EQ(input_joystick_map(), -1);

    // No joystick is mapped at this point, yet the effect reaches the device: starting one depends
    // on the device, not on the mapping.
    EXPECT_TRUE(input_start_effect(0, 3, 2));
    ASSERT_EQ(device_.started_effects.size(), 1u);
    EXPECT_EQ(device_.started_effects[0].slot, 3);
    EXPECT_EQ(device_.started_effects[0].iterations, 2u);
    EXPECT_FALSE(device_.started_effects[0].solo);
}

// A controller came or went and the device set its joysticks up again: the
// old numbers hold nothing any more, so every joystick button, hat and axis
// lets go, the rows take the new joysticks, and the setting's joystick is
// found again at its new number.
TEST_F(input_device_test, a_new_joystick_set_up_lets_go_of_everything_and_maps_the_setting_again)
{
    set_cvar("i_joystick1_id", "wheel-identity");
    input_select_device();
    ASSERT_EQ(input_joystick_map(), 0);
    run("bind_imp js_b1 horn");
    // Polled by the next frame, so a button, an axis and a hat are all held when the set-up
    // changes.
    device_.pending = {joystick_button_event(true, 0, 0), axis_event(0, 0, 65535.0f), hat_event(0, 9000)};
    frame();
    ASSERT_FLOAT_EQ(test::impulse_named("horn").value, 1.0f);
    ASSERT_TRUE(test::trigger_named("js_right").down);

    // The wheel is pulled out: the pad alone is left.
    device_.joysticks = {{"pad-identity", "Pad", 0}};
    // Raising the generation is how the device announces a new set-up. The list has to be changed
    // before the frame that notices the new number and reads it.
    ++device_.generation;
    device_.dead_zones.clear();
    frame();
    EXPECT_FLOAT_EQ(test::impulse_named("horn").value, 0.0f);
    EXPECT_FALSE(test::trigger_named("js_b1").down);
    EXPECT_FALSE(test::trigger_named("js_right").down);
    // Row js1 belonged to the wheel and now to the pad. Its axes, hat and buttons must be back at
    // rest, or the pad would appear to hold what the wheel last sent.
    const input_trigger_t& js1 = test::trigger_named("js1");
    EXPECT_EQ(js1.joystick.axes[0], 0.0f);
    EXPECT_EQ(js1.joystick.hat, -1);
    EXPECT_EQ(js1.joystick.buttons[0], 0);
    EXPECT_STREQ(js1.label, "Pad");
    EXPECT_EQ(js1.force_feedback_caps, 0);
    EXPECT_STREQ(test::trigger_named("js2").label, "@@i_joyst@@2");
    EXPECT_EQ(input_joystick_count(), 1u);
    // The wheel's identity is not among the joysticks, so nothing is mapped. The setting itself is
    // kept, which is what allows the wheel to be found again below.
    EXPECT_EQ(input_joystick_map(), -1);
    EXPECT_TRUE(device_.dead_zones.empty()) << "the old number is the pad's now";
    EXPECT_STREQ(cvar_value_string(find_cvar("i_joystick1_id")), "wheel-identity");

    // Plugged in again, after the pad: found by its identity, its axes open.
    device_.joysticks.push_back({"wheel-identity", "Wheel", 2});
    ++device_.generation;
    frame();
    EXPECT_EQ(input_joystick_map(), 1);
    ASSERT_EQ(device_.dead_zones.size(), 1u);
    EXPECT_EQ(device_.dead_zones[0].joystick, 1);
    EXPECT_FLOAT_EQ(device_.dead_zones[0].value, 0.0f);
    // The wheel now sends as joystick 1, yet js_b1 still drives the horn: bindings belong to the
    // rows of the mapped joystick, not to a device number.
    device_.pending = {joystick_button_event(true, 1, 0)};
    frame();
    EXPECT_FLOAT_EQ(test::impulse_named("horn").value, 1.0f);
}

// Settings that are no number, not finite or out of range are refused with
// a message, and the value before them stays.
TEST_F(input_manager_test, numeric_settings_refuse_what_is_no_finite_number_in_their_range)
{
    // The order of the rows counts, because the last accepted value of each variable is used after
    // the loop. "1e39" is refused as too large for a float, and "99999999999" does not fit in 32
    // bits.
    struct case_t {
        const char* variable;
        const char* text;
        bool accepted;
    } cases[] = {
        {"m_sensitivity", "0.5", true},    {"m_sensitivity", "nan", false}, {"m_sensitivity", "inf", false},
        {"m_sensitivity", "1e39", false},  {"m_sensitivity", "-1", false},  {"m_sensitivity", "", false},
        {"m_sensitivity", "2x", false},    {"m_sensitivity", "&7f800000", false},
        {"m_sensitivity", "1000", true},   {"m_sensitivity", "2", true},
        {"m_invert", "1", true},           {"m_invert", "0x10", true},      {"m_invert", "yes", false},
        {"m_invert", "1.5", false},        {"m_invert", "99999999999", false},
        {"m_filter", "1", true},           {"m_filter", "", false},         {"m_filter", "nan", false},
    };
    for (const case_t& c : cases) {
        log_.messages.clear();
        const std::string before = cvar_value_string(find_cvar(c.variable));
        EXPECT_EQ(cvar_set_value(find_cvar(c.variable), c.text), c.accepted) << c.variable << " " << c.text;
        // An accepted value is kept as the text that was given, so "0x10" reads back as "0x10" and
        // not as 16.
        EXPECT_EQ(cvar_value_string(find_cvar(c.variable)), c.accepted ? std::string(c.text) : before) << c.text;
        EXPECT_EQ(log_.has_prefix(std::string("[inp] ") + c.variable), !c.accepted) << c.text;
    }
    // What stayed: sensitivity 2, inverted, filtered. Motion of (4, 6), then
    // (8, 10): the second is averaged with the first.
    frame({motion_event(4.0f, 6.0f)});
    // Sensitivity 2 gives 4 * 2 = 8 and 6 * 2 = 12, and inversion sends the vertical part to
    // mousedown. In the next frame the average (4 + 8) / 2 = 6 is doubled to 12.
    EXPECT_FLOAT_EQ(test::trigger_named("mouseright").value, 8.0f);
    EXPECT_FLOAT_EQ(test::trigger_named("mousedown").value, 12.0f);
    frame({motion_event(8.0f, 10.0f)});
    EXPECT_FLOAT_EQ(test::trigger_named("mouseright").value, 12.0f);
    EXPECT_TRUE(std::isfinite(test::impulse_named("mright").value));
}

// With the legacy source there are no identities to look up, so storing joystick 0 fails, while
// choosing none still succeeds. The plain mapping accepts number 3 without a device to ask, and no
// dead zone is sent.
TEST_F(input_device_test, without_a_device_the_joystick_functions_answer_nothing)
{
    set_cvar("i_device", "os");
    input_select_device();
    EXPECT_FALSE(input_store_joystick_id(0));
    EXPECT_TRUE(input_store_joystick_id(-1));
    EXPECT_FALSE(input_start_effect(0, 0, 1));
    input_select_joystick(0, 3);
    EXPECT_EQ(input_joystick_map(), 3);
    EXPECT_TRUE(device_.dead_zones.empty());
}

TEST_F(input_device_test, the_device_is_polled_told_of_activation_and_suspended_in_order)
{
    input_select_device();
    run("bind_imp w forward");
    // Goes through the device instead of input_push_event, so the impulse below proves that the
    // frame polls it.
    device_.pending = {key_event(true, scan_w)};
    frame();
    EXPECT_TRUE(test::impulse_named("forward").pressed);

    device_.calls.clear();
    input_suspend();
    EXPECT_FALSE(input_window_state().window_input_enabled);
    input_resume();
    EXPECT_TRUE(input_window_state().window_input_enabled);
    // The two halves mirror each other: the device hears of the suspension before it is made
    // inactive, and is made active again before it is told to resume.
    EXPECT_EQ(device_.calls,
              (std::vector<std::string>{"suspend", "set_active 0", "set_active 1", "resume"}));

    // Releasing also shuts the device down, besides forgetting it as the current one.
    input_release_device();
    EXPECT_EQ(input_current_device(), nullptr);
    EXPECT_EQ(device_.state, HW_DEVICE_SHUT_DOWN);
}

}  // namespace
}  // namespace zarel
