// The system keyboard and mouse of the DirectInput stand-in. Their items come
// from the events the pump hands on, never from SDL's own key state (events
// pushed by tests do not update it). The exclusive mouse is SDL's relative
// mode while it is acquired.
#include "platform/sdl_input_devices.h"
#include "platform/sdl_key_table.h"

namespace zarel {

namespace {

using namespace dinput;

// The system keyboard and mouse describe themselves by a name and counts.
class sdl_system_device_t : public sdl_input_device_t {
public:
    sdl_system_device_t(data_format_t format, const char* name, uint32_t axes, uint32_t buttons)
        : sdl_input_device_t(format), name_(name), axes_(axes), buttons_(buttons)
    {
    }

    result_t capabilities(device_caps_t& caps) override
    {
        caps = device_caps_t();
        caps.axes = axes_;
        caps.buttons = buttons_;
        return result_ok;
    }

    result_t instance(device_instance_t& info) override
    {
        info = device_instance_t();
        info.instance_name = info.product_name = name_;
        return result_ok;
    }

private:
    const char* name_;
    uint32_t axes_;
    uint32_t buttons_;
};

class sdl_keyboard_t : public sdl_system_device_t {
public:
    sdl_keyboard_t() : sdl_system_device_t(FORMAT_KEYBOARD, "Keyboard", 0, 256) {}

    // A held key repeats in SDL; the keyboard reports changes only.
    void feed(const SDL_Event& event) override
    {
        if (event.type != SDL_KEYDOWN && event.type != SDL_KEYUP)
            return;
        if (event.key.repeat)
            return;
        uint32_t code = keyboard_scan_code(event.key.keysym.scancode);
        if (code == 0)
            return;
        push_item(code, event.type == SDL_KEYDOWN ? pressed_data : 0, event.key.timestamp);
    }
};

class sdl_mouse_t : public sdl_system_device_t {
public:
    sdl_mouse_t() : sdl_system_device_t(FORMAT_MOUSE, "Mouse", 3, mouse_button_count) {}

    ~sdl_mouse_t() override
    {
        if (relative_)
            SDL_SetRelativeMouseMode(SDL_FALSE);
    }

    result_t set_cooperative_level(native_window_t* window, uint32_t flags) override
    {
        result_t result = sdl_system_device_t::set_cooperative_level(window, flags);
        if (succeeded(result))
            exclusive_ = (flags & cooperate_exclusive) != 0;
        return result;
    }

    void feed(const SDL_Event& event) override
    {
        switch (event.type) {
        case SDL_MOUSEMOTION:
            if (event.motion.xrel)
                push_item(mouse_offset_x, uint32_t(event.motion.xrel), event.motion.timestamp);
            if (event.motion.yrel)
                push_item(mouse_offset_y, uint32_t(event.motion.yrel), event.motion.timestamp);
            break;
        case SDL_MOUSEWHEEL: {
            // One item for the whole turn, however many notches it had.
            int32_t notches = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
            if (notches != 0)
                push_item(mouse_offset_wheel, uint32_t(notches * wheel_notch), event.wheel.timestamp);
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            int button = -1;
            switch (event.button.button) {
            case SDL_BUTTON_LEFT: button = 0; break;
            case SDL_BUTTON_RIGHT: button = 1; break;
            case SDL_BUTTON_MIDDLE: button = 2; break;
            case SDL_BUTTON_X1: button = 3; break;
            default: break;
            }
            if (button >= 0)
                push_item(mouse_offset_button + uint32_t(button), event.type == SDL_MOUSEBUTTONDOWN ? pressed_data : 0,
                          event.button.timestamp);
            break;
        }
        default:
            break;
        }
    }

protected:
    // Not every video driver has a relative mode; the items come either way.
    void acquisition_changed(bool acquired) override
    {
        const bool wanted = acquired && exclusive_;
        if (wanted == relative_)
            return;
        relative_ = wanted;
        SDL_SetRelativeMouseMode(wanted ? SDL_TRUE : SDL_FALSE);
    }

private:
    bool exclusive_ = false;
    bool relative_ = false;
};

}  // namespace

std::unique_ptr<sdl_input_device_t> make_sdl_keyboard() { return std::make_unique<sdl_keyboard_t>(); }

std::unique_ptr<sdl_input_device_t> make_sdl_mouse() { return std::make_unique<sdl_mouse_t>(); }

}  // namespace zarel
