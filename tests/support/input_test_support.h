// The input manager's tests: a fixture that starts the manager afresh with
// known settings, a console command that records the lines bound triggers
// post, and builders of input events.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/input_events.h"
#include "input/input_manager.h"
#include "input/input_triggers.h"
#include "support/temp_folder.h"
#include "system/console.h"
#include "system/cvar.h"
#include "system/hw_device.h"

namespace zarel::test {

// The text must not be null. At most three characters of it are copied, so "abcd" arrives as "abc"
// and the default "" copies none.
inline ievent_t key_event(bool down, uint32_t key, const char* text = "", uint32_t modifiers = 0)
{
    ievent_t event;
    event.kind = down ? IEVENT_KEY_DOWN : IEVENT_KEY_UP;
    event.modifiers = modifiers;
    event.data.key.key = key;
    for (int i = 0; i < 3 && text[i]; ++i)
        event.data.key.text[i] = text[i];
    return event;
}

inline ievent_t button_event(bool down, uint32_t button)
{
    ievent_t event;
    event.kind = down ? IEVENT_BUTTON_DOWN : IEVENT_BUTTON_UP;
    event.data.button.button = button;
    return event;
}

inline ievent_t wheel_event(bool wheel_down)
{
    ievent_t event;
    event.kind = wheel_down ? IEVENT_WHEEL_TOWARDS : IEVENT_WHEEL_AWAY;
    return event;
}

inline ievent_t motion_event(float dx, float dy)
{
    ievent_t event;
    event.kind = IEVENT_MOUSE_MOTION;
    event.data.motion.dx = dx;
    event.data.motion.dy = dy;
    return event;
}

inline ievent_t joystick_button_event(bool down, uint32_t joystick, uint32_t button)
{
    ievent_t event;
    event.kind = down ? IEVENT_JOYSTICK_BUTTON_DOWN : IEVENT_JOYSTICK_BUTTON_UP;
    event.data.joystick.joystick = joystick;
    event.data.joystick.button = button;
    return event;
}

// A hat travels as a joystick axis event: the axis number -1 marks it, and the position goes in
// the hat field instead of axis_value.
inline ievent_t hat_event(uint32_t joystick, int32_t position)
{
    ievent_t event;
    event.kind = IEVENT_JOYSTICK_AXIS;
    event.data.joystick.joystick = joystick;
    event.data.joystick.axis = -1;
    event.data.joystick.hat = position;
    return event;
}

inline ievent_t axis_event(uint32_t joystick, int32_t axis, float value)
{
    ievent_t event;
    event.kind = IEVENT_JOYSTICK_AXIS;
    event.data.joystick.joystick = joystick;
    event.data.joystick.axis = axis;
    event.data.joystick.axis_value = value;
    return event;
}

// An unknown name fails the test without ending it. Trigger 0 is then returned so that the
// reference still has something to refer to, and later checks in that test may be reading the
// wrong trigger.
inline input_trigger_t& trigger_named(const char* name)
{
    input_trigger_t* trigger = input_find_trigger_by_name(name);
    EXPECT_NE(trigger, nullptr) << name;
    return trigger ? *trigger : input_trigger(0);
}

inline input_impulse_t& impulse_named(const char* name)
{
    input_impulse_t* impulse = input_find_impulse(name);
    EXPECT_NE(impulse, nullptr) << name;
    return impulse ? *impulse : input_impulse(0);
}

class input_fixture : public testing::Test {
protected:
    void SetUp() override
    {
        input_init();
        input_load_impulse_names();
        set_cvar("m_filter", "0");
        set_cvar("m_sensitivity", "1");
        set_cvar("m_invert", "0");
        set_cvar("i_device", "di8");
        set_cvar("i_joystick1_id", "");
        // The window state outlives a single test, so it is replaced whole before input is
        // enabled, and again in TearDown.
        input_window_state() = input_window_state_t();
        input_window_state().window_input_enabled = true;
        // The list is static and shared by the tests of the process; without this a test would see
        // the lines of the one before.
        probe_lines().clear();
        register_command(&probe_, command_queue_immediate);
    }

    void TearDown() override
    {
        // The command was registered by the address of a member, so it has to be taken out before
        // the fixture is destroyed.
        unregister_command(&probe_);
        for (hw_device_t* device : devices_)
            unregister_hw_device(device);
        input_window_state() = input_window_state_t();
        input_init();
    }

    static void set_cvar(const char* name, const char* value)
    {
        // A missing variable ends only this function, with a fatal failure recorded; the caller
        // goes on to its next line.
        cvar_t* variable = find_cvar(name);
        ASSERT_NE(variable, nullptr) << name;
        cvar_set_value(variable, value);
    }

    static void run(const char* line) { execute_command(line, -1); }

    // Only the pointer is kept and nothing here deletes it. The device must live until TearDown
    // has unregistered it, which a local of the test body does not.
    void add_device(hw_device_t* device)
    {
        register_hw_device(device);
        devices_.push_back(device);
    }

    // Pushes the events and runs one input frame.
    static void frame(const std::vector<ievent_t>& events = {})
    {
        // The whole list is queued before the single update, so a press and its release in one
        // call share a frame; holding a key across frames takes separate calls.
        for (const ievent_t& event : events)
            input_push_event(event);
        input_update();
    }

    // The lines "probe" ran with, in order.
    static std::vector<std::string>& probe_lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }

    recording_handler_t log_;

private:
    static int32_t probe_command(command_context_t& context)
    {
        // Argument 0 is left out and the others are joined by single spaces: arguments 1 and 2 of
        // "a" and "b" give "a b", and a call without any records an empty line.
        std::string line;
        for (uint32_t i = 1; i < context.count(); ++i)
            line += (i > 1 ? " " : "") + context.arguments[i];
        probe_lines().push_back(line);
        return command_done;
    }

    console_command_t probe_{"probe", probe_command};
    std::vector<hw_device_t*> devices_;
};

}  // namespace zarel::test
