// What the DirectInput stand-in's tests and the "di8" device's tests share:
// a focused game window on SDL's offscreen driver, SDL's virtual joysticks
// (background events allowed, so that no focus is needed for them), and
// synthesised key, mouse and window events that the one pump hands on.
#pragma once

#include <SDL.h>

#include <gtest/gtest.h>

#include <vector>

#include "input/input_events.h"
#include "platform/native_window.h"
#include "support/sdl_events.h"
#include "support/temp_folder.h"
#include "system/oswindow.h"

namespace zarel::test {

class virtual_joystick_t {
public:
    struct rumble_t {
        uint16_t low;
        uint16_t high;
    };

    virtual_joystick_t(const char* name, SDL_JoystickType type = SDL_JOYSTICK_TYPE_WHEEL, int axes = 7,
                       int buttons = 12, int hats = 1, bool rumble = false)
    {
        SDL_VirtualJoystickDesc desc = {};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = uint16_t(type);
        desc.naxes = uint16_t(axes);
        desc.nbuttons = uint16_t(buttons);
        desc.nhats = uint16_t(hats);
        desc.vendor_id = 0x1209;
        desc.product_id = 0x7A31;
        desc.name = name;
        if (rumble) {
            desc.userdata = this;
            desc.Rumble = &record_rumble;
        }
        int index = SDL_JoystickAttachVirtualEx(&desc);
        EXPECT_GE(index, 0) << SDL_GetError();
        instance_ = SDL_JoystickGetDeviceInstanceID(index);
        handle_ = SDL_JoystickOpen(index);
        EXPECT_NE(handle_, nullptr) << SDL_GetError();
    }
    ~virtual_joystick_t() { unplug(); }
    virtual_joystick_t(const virtual_joystick_t&) = delete;
    virtual_joystick_t& operator=(const virtual_joystick_t&) = delete;

    // Takes it away; SDL reports the removal at the next pump.
    void unplug()
    {
        if (!handle_)
            return;
        SDL_JoystickClose(handle_);
        handle_ = nullptr;
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == instance_)
                SDL_JoystickDetachVirtual(i);
    }

    void axis(int axis, int16_t value) { SDL_JoystickSetVirtualAxis(handle_, axis, value); }
    void button(int button, bool down) { SDL_JoystickSetVirtualButton(handle_, button, down ? 1 : 0); }
    void hat(int hat, uint8_t value) { SDL_JoystickSetVirtualHat(handle_, hat, value); }

    std::vector<rumble_t> rumbles;

private:
    static int record_rumble(void* self, uint16_t low, uint16_t high)
    {
        static_cast<virtual_joystick_t*>(self)->rumbles.push_back({low, high});
        return 0;
    }

    SDL_JoystickID instance_ = -1;
    SDL_Joystick* handle_ = nullptr;
};

class sdl_input_fixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        input_window_state_t& state = input_window_state();
        state = input_window_state_t();
        state.window_input_enabled = true;
        // The device's events only: the window procedure stays out of the queue.
        state.window_events_wanted = false;
        ASSERT_TRUE(create_application_window(nullptr, "Trovik"));
        window_ = create_window_of_kind(nullptr, OSWINDOW_RENDER, 800, 600, false);
        ASSERT_NE(window_, nullptr);
        activate_render_window();
        pump_messages();
        ASSERT_TRUE(platform_window_has_focus(window_->handle));
        input_clear_events();
    }

    void TearDown() override
    {
        destroy_all_windows();
        input_window_state() = input_window_state_t();
        input_clear_events();
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }

    native_window_t* window() const { return window_->handle; }
    uint32_t window_id() const { return platform_window_id(window_->handle); }

    void push_key(bool down, SDL_Scancode scan_code, bool repeat = false)
    {
        push_sdl_key(window_id(), down, scan_code, KMOD_NONE, repeat);
    }
    void push_motion(int32_t dx, int32_t dy) { push_sdl_motion(window_id(), 0, 0, dx, dy); }
    void push_wheel(int32_t notches) { push_sdl_wheel(window_id(), notches); }
    void push_button(bool down, uint8_t button) { push_sdl_button(window_id(), down, button); }
    void push_window_event(SDL_WindowEventID what) { push_sdl_window_event(window_id(), what); }

    scoped_env_t driver_{"SDL_VIDEODRIVER", "offscreen"};
    scoped_env_t background_{"SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1"};
    oswindow_t* window_ = nullptr;
};

}  // namespace zarel::test
