// The "di8" device on the DirectInput stand-in: synthesised key and mouse
// events and SDL's virtual joysticks in, input events out; the joystick
// queries, dead zones and force-feedback slots; the input library's module.
#include <SDL.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "input/di8_device.h"
#include "input/di8_module.h"
#include "input/input_events.h"
#include "input/input_manager.h"
#include "input/input_triggers.h"
#include "support/fake_force_feedback.h"
#include "support/sdl_input_fixture.h"
#include "system/console.h"
#include "system/cvar.h"
#include "system/dl_library.h"
#include "system/hw_device.h"
#include "system/log.h"
#include "system/memory_server.h"
#include "system/process.h"

namespace zarel {
namespace {

using test::virtual_joystick_t;

class di8_device_test : public test::sdl_input_fixture {
protected:
    void SetUp() override
    {
        test::sdl_input_fixture::SetUp();
        dl_DirectInput8Create = &dinput::create_direct_input;
    }
    void TearDown() override
    {
        device.shutdown();
        dl_DirectInput8Create = nullptr;
        test::sdl_input_fixture::TearDown();
    }

    // One frame: the pump, then the device's poll.
    std::vector<ievent_t> frame()
    {
        pump_messages();
        input_clear_events();
        device.poll();
        std::vector<ievent_t> events;
        for (uint32_t i = 0; i < input_event_count(); ++i)
            events.push_back(input_event(i));
        input_clear_events();
        return events;
    }

    std::string identity(int32_t joystick)
    {
        std::string text;
        EXPECT_TRUE(device.joystick_identity(text, joystick));
        return text;
    }

    test::recording_handler_t log;
    di8_device_t device;
};

TEST_F(di8_device_test, without_the_entry_point_there_is_no_device)
{
    dl_DirectInput8Create = nullptr;
    EXPECT_FALSE(device.init());
    EXPECT_TRUE(log.has("[di8] Missing DirectInput interfaces.", LOG_ERROR));
    EXPECT_EQ(device.state, HW_DEVICE_SHUT_DOWN);
}

TEST_F(di8_device_test, init_runs_the_device_and_shutdown_stops_it)
{
    virtual_joystick_t wheel("Trovik Test Wheel");
    ASSERT_TRUE(device.init());
    EXPECT_EQ(device.state, HW_DEVICE_RUNNING);
    EXPECT_TRUE(device.active());
    EXPECT_EQ(device.joystick_count(), 1u);
    EXPECT_TRUE(log.has("[di8] Joystick/GamePad/Wheel device: \bTrovik Test Wheel", LOG_INFO));
    for (const auto& m : log.messages)
        EXPECT_NE(m.second, LOG_WARNING) << m.first;
    device.shutdown();
    EXPECT_EQ(device.state, HW_DEVICE_SHUT_DOWN);
    EXPECT_FALSE(device.active());
    // The records stay for the queries until the next set-up.
    EXPECT_EQ(device.joystick_count(), 1u);
    EXPECT_TRUE(frame().empty());
}

// Key indices are the keyboard's codes with num lock, pause and print screen
// moved to their trigger rows; characters by the US layout and the shift
// keys; the modifier flags tell left and right apart.
TEST_F(di8_device_test, keys_become_events_with_their_index_character_and_modifiers)
{
    ASSERT_TRUE(device.init());
    struct case_t {
        bool down;
        SDL_Scancode usage;
        uint32_t key;
        char character;
        uint32_t extended;
        uint32_t modifiers;
    } cases[] = {
        {true, SDL_SCANCODE_A, 30, 'a', 0, 0},
        {true, SDL_SCANCODE_LSHIFT, 42, 0, 0, di8_left_shift},
        {true, SDL_SCANCODE_RSHIFT, 54, 0, 0, di8_left_shift | di8_right_shift},
        {false, SDL_SCANCODE_LSHIFT, 42, 0, 0, di8_right_shift},
        // The right shift alone still shifts.
        {true, SDL_SCANCODE_1, 2, '!', 0, di8_right_shift},
        {true, SDL_SCANCODE_KP_7, 71, 0, 0, di8_right_shift},
        {false, SDL_SCANCODE_RSHIFT, 54, 0, 0, 0},
        {true, SDL_SCANCODE_KP_7, 71, '7', 0, 0},
        {true, SDL_SCANCODE_KP_DIVIDE, 181, '/', 128, 0},
        {true, SDL_SCANCODE_NUMLOCKCLEAR, 197, 0, 0, 0},
        {true, SDL_SCANCODE_PAUSE, 69, 0, 128, 0},
        {true, SDL_SCANCODE_PRINTSCREEN, 84, 0, 128, 0},
        {true, SDL_SCANCODE_BACKSPACE, 14, 14, 0, 0},
        {true, SDL_SCANCODE_RCTRL, 157, 0, 128, di8_right_ctrl},
        {true, SDL_SCANCODE_RALT, 184, 0, 128, di8_right_ctrl | di8_right_alt},
        {false, SDL_SCANCODE_A, 30, 'a', 0, di8_right_ctrl | di8_right_alt},
    };
    for (const case_t& c : cases) {
        push_key(c.down, c.usage);
        std::vector<ievent_t> events = frame();
        ASSERT_EQ(events.size(), 1u) << c.usage;
        const ievent_t& e = events[0];
        EXPECT_EQ(e.kind, c.down ? IEVENT_KEY_DOWN : IEVENT_KEY_UP) << c.usage;
        EXPECT_EQ(e.data.key.key, c.key) << c.usage;
        EXPECT_EQ(e.data.key.text[0], c.character) << c.usage;
        EXPECT_EQ(e.data.key.extra, c.extended) << c.usage;
        EXPECT_EQ(e.modifiers, c.modifiers) << c.usage;
    }
}

TEST(di8_key_character, follows_the_us_layout)
{
    struct case_t {
        uint32_t index;
        char unshifted;
        char shifted;
    } cases[] = {
        {1, 0, 0},      {2, '1', '!'},   {11, '0', ')'},   {12, '-', '_'},  {13, '=', '+'},   {14, 14, 14},
        {15, 15, 15},   {16, 'q', 'Q'},  {25, 'p', 'P'},   {26, '[', '{'},  {27, ']', '}'},   {28, 28, 28},
        {29, 0, 0},     {30, 'a', 'A'},  {38, 'l', 'L'},   {39, ';', ':'},  {40, '\'', '"'},  {41, '`', '~'},
        {42, 0, 0},     {43, '\\', '|'}, {44, 'z', 'Z'},   {50, 'm', 'M'},  {51, ',', '<'},   {52, '.', '>'},
        {53, '/', '?'}, {55, '*', '*'},  {56, 0, 0},       {57, ' ', ' '},  {58, 0, 0},       {70, 0, 0},
        {71, '7', 0},   {74, '-', 0},    {78, '+', 0},     {82, '0', 0},    {83, '.', 0},     {84, 0, 0},
        {127, 0, 0},    {181, '/', '/'}, {156, 0, 0},      {255, 0, 0},
    };
    for (const case_t& c : cases) {
        EXPECT_EQ(di8_key_character(c.index, false), c.unshifted) << c.index;
        EXPECT_EQ(di8_key_character(c.index, true), c.shifted) << c.index;
    }
}

// The keyboard goes with the window's focus. A poll acquires it again once:
// while the window is in the background that fails and the keyboard is left
// out of the frame; once the focus is back it works, and the modifier flags
// start afresh.
TEST_F(di8_device_test, a_lost_keyboard_is_acquired_again_once_per_poll)
{
    ASSERT_TRUE(device.init());
    push_key(true, SDL_SCANCODE_LSHIFT);
    ASSERT_EQ(frame().size(), 1u);
    EXPECT_EQ(device.modifiers(), di8_left_shift);

    push_window_event(SDL_WINDOWEVENT_FOCUS_LOST);
    push_key(true, SDL_SCANCODE_B);
    EXPECT_TRUE(frame().empty());
    EXPECT_EQ(device.modifiers(), di8_left_shift);

    push_window_event(SDL_WINDOWEVENT_FOCUS_GAINED);
    EXPECT_TRUE(frame().empty());
    EXPECT_EQ(device.modifiers(), 0u);
    push_key(true, SDL_SCANCODE_B);
    std::vector<ievent_t> events = frame();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].data.key.text[0], 'b');
    EXPECT_EQ(events[0].modifiers, 0u);
}

// Motion items of a poll are summed into one motion event, also when they
// cancel out; each wheel item is one event, however many notches it turned.
TEST_F(di8_device_test, the_mouse_gives_one_summed_motion_and_one_event_per_wheel_item)
{
    ASSERT_TRUE(device.init());
    push_key(true, SDL_SCANCODE_LCTRL);
    frame();
    push_motion(3, 4);
    push_wheel(2);
    push_motion(-1, 2);
    push_wheel(-1);
    push_button(true, SDL_BUTTON_LEFT);
    push_button(true, SDL_BUTTON_RIGHT);
    push_button(false, SDL_BUTTON_MIDDLE);
    std::vector<ievent_t> events = frame();
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[0].kind, IEVENT_WHEEL_AWAY);
    EXPECT_EQ(events[1].kind, IEVENT_WHEEL_TOWARDS);
    const uint32_t buttons[][2] = {{IEVENT_BUTTON_DOWN, 0}, {IEVENT_BUTTON_DOWN, 2}, {IEVENT_BUTTON_UP, 1}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(events[2 + i].kind, buttons[i][0]);
        EXPECT_EQ(events[2 + i].data.button.button, buttons[i][1]);
    }
    EXPECT_EQ(events[5].kind, IEVENT_MOUSE_MOTION);
    EXPECT_EQ(events[5].data.motion.dx, 2.0f);
    EXPECT_EQ(events[5].data.motion.dy, 6.0f);
    for (const ievent_t& e : events)
        EXPECT_EQ(e.modifiers, di8_left_ctrl);

    push_motion(5, 0);
    push_motion(-5, 0);
    events = frame();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, IEVENT_MOUSE_MOTION);
    EXPECT_EQ(events[0].data.motion.dx, 0.0f);
}

// An identity is the instance and the product identifier joined by "|":
// 69 characters; a text of another length finds nothing.
TEST_F(di8_device_test, identities_find_the_instance_first_and_else_the_last_of_the_product)
{
    virtual_joystick_t first("Trovik Test Wheel");
    virtual_joystick_t second("Trovik Test Wheel");
    virtual_joystick_t other("Trovik Test Stick");
    ASSERT_TRUE(device.init());
    ASSERT_EQ(device.joystick_count(), 3u);
    const std::string id_second = identity(1);
    ASSERT_EQ(id_second.size(), 69u);
    EXPECT_EQ(id_second[0], '{');
    EXPECT_EQ(id_second[34], '|');
    EXPECT_EQ(id_second[68], '}');
    EXPECT_EQ(identity(0).substr(35), id_second.substr(35));
    EXPECT_NE(identity(0).substr(0, 35), id_second.substr(0, 35));
    EXPECT_NE(identity(2).substr(35), id_second.substr(35));

    EXPECT_EQ(device.find_joystick(id_second.c_str(), false), 1);
    EXPECT_EQ(device.find_joystick(id_second.substr(0, 68).c_str(), true), -1);
    EXPECT_EQ(device.find_joystick((id_second + "}").c_str(), true), -1);
    EXPECT_EQ(device.find_joystick(nullptr, true), -1);
    std::string text;
    EXPECT_FALSE(device.joystick_identity(text, 3));
    EXPECT_TRUE(text.empty());

    // Plugged in again: a controller without a device path is known by its
    // model, its name and its place among its likes, so the new instance
    // has the identity the old one had. An identity whose instance part
    // matches no controller (a device path that changed) finds the last one
    // of its model.
    second.unplug();
    virtual_joystick_t again("Trovik Test Wheel");
    device.suspend();
    device.resume();
    ASSERT_EQ(device.joystick_count(), 3u);
    EXPECT_EQ(device.find_joystick(id_second.c_str(), false), 2);
    const std::string stranger = "{00000000-0000-0000-0000-00000000}|" + id_second.substr(35);
    EXPECT_EQ(device.find_joystick(stranger.c_str(), false), -1);
    EXPECT_EQ(device.find_joystick(stranger.c_str(), true), 2);
    EXPECT_EQ(device.find_joystick(identity(0).c_str(), true), 0);
    EXPECT_TRUE(device.joystick_name(text, 1));
    EXPECT_EQ(text, "Trovik Test Stick");
}

TEST_F(di8_device_test, axes_are_named_by_the_device_and_unknown_until_then)
{
    virtual_joystick_t stick("Trovik Test Stick", SDL_JOYSTICK_TYPE_FLIGHT_STICK, 2, 4, 0);
    ASSERT_TRUE(device.init());
    struct case_t {
        int32_t joystick;
        int32_t axis;
        bool answered;
        const char* name;
    } cases[] = {
        {0, 0, true, "X Axis"}, {0, 1, true, "Y Axis"},   {0, 2, true, "Unknown axis"},
        {0, 7, false, "no axis"}, {0, -1, false, "no axis"}, {1, 0, false, "no axis"},
    };
    for (const case_t& c : cases) {
        std::string name;
        EXPECT_EQ(device.axis_name(name, c.joystick, c.axis), c.answered) << c.axis;
        EXPECT_EQ(name, c.name) << c.axis;
    }
}

// Every axis starts behind a full dead zone: nothing reaches the events
// until the dead zone is taken away. Values sent are cut into 0..10000.
TEST_F(di8_device_test, dead_zones_start_full_and_are_sent_clamped)
{
    virtual_joystick_t wheel("Trovik Test Wheel");
    ASSERT_TRUE(device.init());
    frame();
    EXPECT_FLOAT_EQ(device.get_dead_zone(0, 0), 1.0f);
    wheel.axis(0, 32767);
    EXPECT_TRUE(frame().empty());

    struct case_t {
        float value;
        float read_back;
    } cases[] = {{1.5f, 1.0f}, {-0.2f, 0.0f}, {0.25f, 0.25f}, {NAN, 0.0f}, {0.0f, 0.0f}};
    for (const case_t& c : cases) {
        EXPECT_TRUE(device.set_dead_zone(0, c.value, -1, false)) << c.value;
        for (int32_t axis = 0; axis < 7; ++axis)
            EXPECT_FLOAT_EQ(device.get_dead_zone(0, axis), c.read_back) << c.value;
    }
    wheel.axis(0, -32768);
    std::vector<ievent_t> events = frame();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, IEVENT_JOYSTICK_AXIS);
    EXPECT_EQ(events[0].data.joystick.axis, 0);
    EXPECT_EQ(events[0].data.joystick.joystick, 0u);
    EXPECT_EQ(events[0].data.joystick.axis_value, -65535.0f);

    EXPECT_TRUE(device.set_dead_zone(0, 0.5f, 3, false));
    EXPECT_FLOAT_EQ(device.get_dead_zone(0, 3), 0.5f);
    EXPECT_FLOAT_EQ(device.get_dead_zone(0, 2), 0.0f);
    EXPECT_FALSE(device.set_dead_zone(0, 0.5f, 7, false));
    EXPECT_FALSE(device.set_dead_zone(0, 0.5f, -2, false));
    EXPECT_FALSE(device.set_dead_zone(1, 0.5f, -1, false));
    EXPECT_EQ(device.get_dead_zone(1, 0), 0.0f);
}

// A suspend and resume sets every controller up again; the dead zones the
// input manager gave them are remembered through it.
TEST_F(di8_device_test, remembered_dead_zones_outlive_a_resume)
{
    virtual_joystick_t first("Trovik Test Wheel");
    virtual_joystick_t second("Trovik Test Wheel");
    ASSERT_TRUE(device.init());
    ASSERT_TRUE(device.set_dead_zone(1, 0.0f, -1, true));
    ASSERT_TRUE(device.set_dead_zone(0, 0.3f, -1, false));
    device.suspend();
    EXPECT_EQ(device.state, HW_DEVICE_SHUT_DOWN);
    device.resume();
    EXPECT_EQ(device.state, HW_DEVICE_RUNNING);
    EXPECT_FLOAT_EQ(device.get_dead_zone(1, 0), 0.0f);
    EXPECT_FLOAT_EQ(device.get_dead_zone(0, 0), 1.0f);
}

TEST_F(di8_device_test, buttons_and_the_hat_become_joystick_events)
{
    virtual_joystick_t stick("Trovik Test Stick", SDL_JOYSTICK_TYPE_FLIGHT_STICK, 2, 40, 2);
    virtual_joystick_t wheel("Trovik Test Wheel");
    ASSERT_TRUE(device.init());
    frame();
    wheel.button(3, true);
    wheel.hat(0, SDL_HAT_RIGHT);
    stick.button(33, true);  // beyond the 32 buttons the events carry
    stick.hat(1, SDL_HAT_UP);  // only the first hat is read
    std::vector<ievent_t> events = frame();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, IEVENT_JOYSTICK_BUTTON_DOWN);
    EXPECT_EQ(events[0].data.joystick.button, 3u);
    EXPECT_EQ(events[0].data.joystick.joystick, 1u);
    EXPECT_EQ(events[1].kind, IEVENT_JOYSTICK_AXIS);
    EXPECT_EQ(events[1].data.joystick.axis, -1);
    EXPECT_EQ(events[1].data.joystick.hat, 9000);
    wheel.button(3, false);
    wheel.hat(0, SDL_HAT_CENTERED);
    events = frame();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, IEVENT_JOYSTICK_BUTTON_UP);
    EXPECT_EQ(events[1].data.joystick.hat, -1);
}

class di8_force_feedback_test : public di8_device_test {
protected:
    void SetUp() override
    {
        di8_device_test::SetUp();
        ASSERT_TRUE(device.init());
    }

    test::scoped_fake_force_feedback_t fake;
    virtual_joystick_t wheel{"Trovik Test Wheel"};
};

TEST_F(di8_force_feedback_test, a_controller_with_an_actuator_lists_its_effects_and_its_force_axes)
{
    EXPECT_EQ(device.force_feedback_caps(0), 2u | 4u | 8u | 16u);
    EXPECT_EQ(device.force_feedback_caps(1), 0u);
    ASSERT_EQ(fake.journal->auto_centre.size(), 1u);
    EXPECT_FALSE(fake.journal->auto_centre[0]);
}

TEST_F(di8_force_feedback_test, the_65th_effect_finds_the_queue_full)
{
    for (int32_t i = 0; i < 64; ++i)
        ASSERT_EQ(device.create_effect(0, 2), i);
    EXPECT_EQ(device.create_effect(0, 2), -1);
    EXPECT_TRUE(log.has("[di8] Can not create force-feedback effect - queue is full.", LOG_ERROR));
    device.release_effect(0, 17);
    EXPECT_EQ(device.create_effect(0, 66), 17);
    EXPECT_EQ(device.create_effect(1, 2), -1);
    EXPECT_EQ(device.create_effect(0, 2), -1);
}

TEST_F(di8_force_feedback_test, an_effect_the_actuator_refuses_is_not_made)
{
    fake.journal->fail_create = true;
    EXPECT_EQ(device.create_effect(0, 70), -1);
    EXPECT_TRUE(log.has_prefix("[di8] Can not create force-feedback effect type 70 on joystick 0 (error code: 0x"));
}

// The ten words reach the effect by its type; types outside the table send
// no type-specific block. A new effect also sets its axes, trigger button
// and envelope.
TEST_F(di8_force_feedback_test, parameter_records_reach_the_effect_by_type)
{
    input_effect_params_t record;
    for (uint32_t i = 0; i < 10; ++i)
        record.words[i] = 100 + i;
    record.words[0] = uint32_t(-3);
    record.words[2] = 0;
    const int32_t types[] = {2, 4, 66, 70, 3};
    for (int32_t type : types) {
        int32_t slot = device.create_effect(0, type);
        ASSERT_GE(slot, 0);
        ASSERT_TRUE(device.set_effect_parameters(0, slot, record));
        const auto& update = fake.journal->updates.back();
        const dinput::effect_parameters_t& p = update.parameters;
        EXPECT_EQ(p.direction[0], -3);
        EXPECT_EQ(p.direction[1], 101);
        EXPECT_EQ(p.duration, 0u);
        EXPECT_EQ(p.gain, 10000u);
        EXPECT_EQ(p.trigger_button, -1);
        EXPECT_EQ(p.axis_count, 2u);
        EXPECT_EQ(p.axes[0], 0u);
        EXPECT_EQ(p.axes[1], 4u);
        EXPECT_NE(update.changes & dinput::change_axes, 0u);
        EXPECT_EQ(p.has_type_specific, type != 3) << type;
        switch (type) {
        case 2: EXPECT_EQ(p.constant.magnitude, 103); break;
        case 4:
            EXPECT_EQ(p.ramp.start, 105);
            EXPECT_EQ(p.ramp.end, 106);
            break;
        case 66:
            EXPECT_EQ(p.periodic.magnitude, 103u);
            EXPECT_EQ(p.periodic.offset, 104);
            EXPECT_EQ(p.periodic.period, 105u);
            EXPECT_EQ(p.periodic.phase, 106u);
            break;
        case 70:
            EXPECT_EQ(p.condition.offset, 104);
            EXPECT_EQ(p.condition.negative_coefficient, 105);
            EXPECT_EQ(p.condition.positive_coefficient, 106);
            EXPECT_EQ(p.condition.positive_saturation, 107u);
            EXPECT_EQ(p.condition.negative_saturation, 108u);
            EXPECT_EQ(p.condition.dead_band, 109);
            break;
        default: break;
        }
        ASSERT_TRUE(device.set_effect_parameters(0, slot, record));
        EXPECT_EQ(fake.journal->updates.back().changes & dinput::change_axes, 0u);
    }
    const dinput::effect_kind_t kinds[] = {dinput::EFFECT_CONSTANT, dinput::EFFECT_RAMP, dinput::EFFECT_SINE,
                                           dinput::EFFECT_SPRING, dinput::EFFECT_CONSTANT};
    ASSERT_EQ(fake.journal->created.size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(fake.journal->created[size_t(i)], kinds[i]);
}

// A refused update answers false and leaves the slot as it was: still new,
// so the next update sets the axes as well.
TEST_F(di8_force_feedback_test, refused_parameters_answer_false_and_change_nothing)
{
    int32_t slot = device.create_effect(0, 2);
    input_effect_params_t record;
    record.words[3] = 5000;
    fake.journal->fail_update = true;
    EXPECT_FALSE(device.set_effect_parameters(0, slot, record));
    EXPECT_TRUE(log.has_prefix("[di8] Can not set force-feedback effect parameters (error code: 0x"));
    fake.journal->fail_update = false;
    ASSERT_TRUE(device.set_effect_parameters(0, slot, record));
    ASSERT_EQ(fake.journal->updates.size(), 1u);
    EXPECT_NE(fake.journal->updates[0].changes & dinput::change_axes, 0u);
    EXPECT_FALSE(device.set_effect_parameters(0, 63, record));
    EXPECT_FALSE(device.set_effect_parameters(0, 64, record));
}

TEST_F(di8_force_feedback_test, effects_start_stop_and_restart_when_the_device_is_active_again)
{
    int32_t slot = device.create_effect(0, 2);
    ASSERT_TRUE(device.set_effect_parameters(0, slot, input_effect_params_t()));
    ASSERT_TRUE(device.start_effect(0, slot, 0, false));
    EXPECT_EQ(fake.journal->starts.back().iterations, dinput::infinite_iterations);
    EXPECT_TRUE(device.effect_playing(0, slot));
    ASSERT_TRUE(device.start_effect(0, slot, 3, true));
    EXPECT_EQ(fake.journal->starts.back().iterations, 3u);
    EXPECT_GE(fake.journal->stop_alls, 1u);
    ASSERT_TRUE(device.stop_effect(0, slot));
    EXPECT_FALSE(device.effect_playing(0, slot));
    EXPECT_FALSE(device.start_effect(0, slot + 1, 1, false));

    device.set_active(false);
    EXPECT_FALSE(device.start_effect(0, slot, 1, false));
    size_t starts = fake.journal->starts.size();
    device.set_active(true);
    ASSERT_EQ(fake.journal->starts.size(), starts + 1);
    EXPECT_EQ(fake.journal->starts.back().iterations, 1u);
    device.set_active(true);
    EXPECT_EQ(fake.journal->starts.size(), starts + 1);

    device.release_effect(0, slot);
    EXPECT_FALSE(device.effect_playing(0, slot));
    EXPECT_EQ(fake.journal->destroyed.size(), 1u);
}

// Without a fake, a controller with rumble motors plays what the device
// starts through SDL.
TEST_F(di8_device_test, a_started_effect_reaches_the_rumble_motors)
{
    virtual_joystick_t wheel("Trovik Test Wheel", SDL_JOYSTICK_TYPE_WHEEL, 7, 12, 1, true);
    ASSERT_TRUE(device.init());
    EXPECT_EQ(device.force_feedback_caps(0), 2u | 4u | 8u);
    int32_t slot = device.create_effect(0, 2);
    ASSERT_GE(slot, 0);
    input_effect_params_t record;
    record.words[3] = 10000;
    ASSERT_TRUE(device.set_effect_parameters(0, slot, record));
    ASSERT_TRUE(device.start_effect(0, slot, 0, false));
    ASSERT_FALSE(wheel.rumbles.empty());
    EXPECT_EQ(wheel.rumbles.back().low, 65535);
    EXPECT_EQ(wheel.rumbles.back().high, 65535);
    device.shutdown();
    EXPECT_EQ(wheel.rumbles.back().low, 0);
}

// The input manager takes the device that "i_device" names: keys reach
// their trigger rows (num lock and pause as the window's messages number
// them), and the joystick "i_joystick1_id" maps loses its dead zone.
TEST_F(di8_device_test, the_input_manager_reads_keys_and_the_mapped_joystick_through_the_device)
{
    virtual_joystick_t wheel("Trovik Test Wheel");
    input_init();
    register_hw_device(&device);
    cvar_set_value(find_cvar("i_device"), "di8");
    input_select_device();
    ASSERT_EQ(input_current_device(), &device);
    EXPECT_FALSE(input_window_state().window_events_wanted);

    push_key(true, SDL_SCANCODE_NUMLOCKCLEAR);
    push_key(true, SDL_SCANCODE_PAUSE);
    pump_messages();
    input_update();
    EXPECT_TRUE(input_trigger(197).down);
    EXPECT_TRUE(input_trigger(69).down);

    ASSERT_TRUE(input_store_joystick_id(0));
    EXPECT_EQ(input_joystick_map(), 0);
    EXPECT_EQ(device.get_dead_zone(0, 0), 0.0f);
    wheel.axis(0, 32767);
    pump_messages();
    input_update();
    EXPECT_EQ(input_trigger(TRIGGER_JS1).joystick.axes[0], 1.0f);

    input_release_device();
    unregister_hw_device(&device);
    input_init();
}

// The input manager over the device, with "i_device" naming it.
class di8_input_test : public di8_device_test {
protected:
    void SetUp() override
    {
        di8_device_test::SetUp();
        input_init();
        register_hw_device(&device);
        cvar_set_value(find_cvar("i_device"), "di8");
    }
    void TearDown() override
    {
        input_release_device();
        unregister_hw_device(&device);
        cvar_set_value(find_cvar("i_joystick1_id"), "");
        input_init();
        di8_device_test::TearDown();
    }

    static void input_frame()
    {
        pump_messages();
        input_update();
    }
    static float horn() { return input_find_impulse("horn")->value; }
    static std::string joystick_setting() { return cvar_value_string(find_cvar("i_joystick1_id")); }
};

// A wheel pulled out at full right with its horn button held: at the next
// poll its axes rest and its buttons let go. Plugged in again in the same
// session, it is set up anew, found by the player's setting, and reads with
// the dead zone of the mapped joystick.
TEST_F(di8_input_test, an_unplugged_wheel_leaves_nothing_held_and_works_again_when_plugged_back)
{
    auto wheel = std::make_unique<virtual_joystick_t>("Trovik Test Wheel");
    virtual_joystick_t stick("Trovik Test Stick", SDL_JOYSTICK_TYPE_FLIGHT_STICK, 2, 4, 0);
    input_select_device();
    ASSERT_TRUE(input_store_joystick_id(0));
    const std::string wheel_id = joystick_setting();
    execute_command("bind_imp js_b1 horn", -1);
    wheel->axis(0, 32767);
    wheel->button(0, true);
    input_frame();
    ASSERT_EQ(input_trigger(TRIGGER_JS1).joystick.axes[0], 1.0f);
    ASSERT_FLOAT_EQ(horn(), 1.0f);

    wheel.reset();
    input_frame();
    EXPECT_EQ(input_trigger(TRIGGER_JS1).joystick.axes[0], 0.0f);
    EXPECT_EQ(input_trigger(TRIGGER_JS1).joystick.buttons[0], 0);
    EXPECT_FLOAT_EQ(horn(), 0.0f);
    EXPECT_FALSE(input_trigger(TRIGGER_JS_B1).down);
    EXPECT_EQ(device.joystick_count(), 1u);
    EXPECT_STREQ(input_trigger(TRIGGER_JS1).label, "Trovik Test Stick");
    EXPECT_EQ(input_joystick_map(), -1);
    EXPECT_EQ(joystick_setting(), wheel_id);
    input_frame();
    EXPECT_FLOAT_EQ(horn(), 0.0f);

    virtual_joystick_t again("Trovik Test Wheel");
    input_frame();
    ASSERT_EQ(device.joystick_count(), 2u);
    EXPECT_EQ(identity(1), wheel_id);
    EXPECT_EQ(input_joystick_map(), 1);
    EXPECT_FLOAT_EQ(device.get_dead_zone(1, 0), 0.0f);
    EXPECT_FLOAT_EQ(device.get_dead_zone(0, 0), 1.0f) << "the stick was never mapped";
    again.axis(0, -32768);
    again.button(0, true);
    input_frame();
    EXPECT_EQ(input_trigger(TRIGGER_JS1 + 1).joystick.axes[0], -1.0f);
    EXPECT_FLOAT_EQ(horn(), 1.0f);
}

// The player's setting outlives a start without the wheel: plugged in later,
// the wheel is mapped by it.
TEST_F(di8_input_test, a_start_without_the_wheel_keeps_the_setting_for_when_it_comes)
{
    std::string wheel_id;
    {
        virtual_joystick_t wheel("Trovik Test Wheel");
        ASSERT_TRUE(device.init());
        wheel_id = identity(0);
        device.shutdown();
    }
    pump_messages();
    cvar_set_value(find_cvar("i_joystick1_id"), wheel_id.c_str());
    input_select_device();
    input_check_joystick_id();
    EXPECT_EQ(input_joystick_map(), -1);
    EXPECT_EQ(joystick_setting(), wheel_id);

    virtual_joystick_t wheel("Trovik Test Wheel");
    input_frame();
    EXPECT_EQ(input_joystick_map(), 0);
    EXPECT_FLOAT_EQ(device.get_dead_zone(0, 0), 0.0f);
    EXPECT_EQ(joystick_setting(), wheel_id);
}

// The module's create spawns the guard and lists the device; a running
// device holds the guard; the guard's end takes the device away.
TEST_F(di8_device_test, the_module_lists_the_device_for_as_long_as_its_guard_lives)
{
    auto* mm = new memory_server_t(1u << 20);
    spawn_process(mm);
    const uint32_t before = hw_device_count();
    ASSERT_TRUE(get_di8_module().init());
    di8_device_t* made = di8_device();
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(hw_device_count(), before + 1);
    EXPECT_EQ(hw_device_at(before), made);
    EXPECT_EQ(made->kind, HW_DEVICE_INPUT);
    EXPECT_STREQ(made->name, "di8");
    EXPECT_TRUE(made->detected);
    EXPECT_FALSE(log.has_prefix("[hw]"));
    vprocess* guard = find_process("__dl_guard");
    ASSERT_NE(guard, nullptr);
    EXPECT_EQ(guard->dependants, 0);
    ASSERT_TRUE(made->init());
    EXPECT_EQ(guard->dependants, 1);
    made->shutdown();
    EXPECT_EQ(guard->dependants, 0);
    EXPECT_TRUE(get_di8_module().shutdown());

    kill_process(guard);
    EXPECT_EQ(hw_device_count(), before);
    EXPECT_EQ(di8_device(), nullptr);
    kill_process(mm);
}

}  // namespace
}  // namespace zarel
