// The input manager's side towards the device and the window: the choice of
// device, the joystick map with its dead zones, activation and the mouse
// capture that follows it.
#include <strings.h>

#include <cstdio>
#include <string>

#include "input/input_device.h"
#include "input/input_events.h"
#include "input/input_manager.h"
#include "input/input_manager_state.h"
#include "input/input_triggers.h"
#include "system/cvar.h"
#include "system/hw_device.h"
#include "system/log.h"
#include "system/oswindow.h"

namespace zarel {

namespace {

// The mapped joystick's axes answer fully; a joystick that loses the map
// goes back to the device's wide dead zone.
constexpr float unmapped_dead_zone = 0.9f;
constexpr float mapped_dead_zone = 0.0f;

bool is_active() { return input_window_state().window_input_enabled; }

// Captures or releases the mouse now, or once input is switched on again.
void change_capture(bool capture)
{
    if (!is_active()) {
        input_manager_state().capture_pending = true;
        return;
    }
    if (capture)
        input_capture_mouse();
    else
        input_release_mouse();
}

input_device_t* find_input_device(const char* name)
{
    for (uint32_t i = 0; i < hw_device_count(); ++i) {
        hw_device_t* device = hw_device_at(i);
        if (device->kind == HW_DEVICE_INPUT && strcasecmp(device->name, name) == 0 && device->init())
            return static_cast<input_device_t*>(device);
    }
    return nullptr;
}

void release_hat_triggers()
{
    for (uint32_t row = TRIGGER_JS_LEFT; row <= TRIGGER_JS_DOWN; ++row)
        input_release_trigger(input_trigger(row));
}

}  // namespace

int32_t input_find_joystick_by_identity(const char* identity)
{
    input_device_t* device = input_current_device();
    return device ? device->find_joystick(identity, true) : -1;
}

void input_select_device()
{
    input_manager_state_t& state = input_manager_state();
    input_load_impulse_names();

    std::string name = cvar_value_string(&input_device_cvar());
    if (strcasecmp(name.c_str(), "dinput") == 0) {
        log_error("[inp] Fix your configuration file - 'dinput' is no longer valid value for i_device variable. "
                  "Use 'di8' instead.");
        name = "di8";
    }
    state.device = find_input_device(name.c_str());
    if (!state.device && !name.empty() && strcasecmp(name.c_str(), "os") != 0)
        log_info("[inp] Input device '%s' not found, falling back to legacy support.", name.c_str());
    input_window_state().window_events_wanted = state.device == nullptr;

    float width = 0.0f;
    float height = 0.0f;
    input_game_window_size(width, height);
    state.cursor_x = width / 2.0f;
    state.cursor_y = height / 2.0f;

    input_window_state_t& window = input_window_state();
    if (!window.relative_mouse) {
        window.relative_mouse = true;
        change_capture(true);
    }

    input_take_joysticks();
}

// The device's joystick numbers hold only for one set-up: what the old
// numbers held is let go, the rows js1 to js10 stand for the new joysticks,
// and the joystick the player's setting names is found and mapped again.
void input_take_joysticks()
{
    input_manager_state_t& state = input_manager_state();
    for (uint32_t row = TRIGGER_JS_B1; row <= TRIGGER_JS_DOWN; ++row)
        input_release_trigger(input_trigger(row));
    for (uint32_t i = 0; i < input_joystick_trigger_count; ++i)
        input_reset_joystick_row(i);
    state.joystick_count = 0;
    // The old number may name another joystick now: its dead zone stays.
    state.joystick_map = -1;
    if (state.device) {
        state.joystick_generation = state.device->joystick_generation();
        state.joystick_count = state.device->joystick_count();
        for (uint32_t i = 0; i < state.joystick_count && i < input_joystick_trigger_count; ++i) {
            input_trigger_t& trigger = input_trigger(TRIGGER_JS1 + i);
            trigger.force_feedback_caps = uint8_t(state.device->force_feedback_caps(int32_t(i)));
            std::string joystick_name;
            if (state.device->joystick_name(joystick_name, int32_t(i)))
                std::snprintf(trigger.label, sizeof trigger.label, "%s", joystick_name.c_str());
        }
    }
    input_select_joystick(0, input_find_joystick_by_identity(cvar_value_string(&input_joystick_id_cvar())));
}

void input_take_new_joysticks()
{
    input_manager_state_t& state = input_manager_state();
    if (state.device && state.device->joystick_generation() != state.joystick_generation)
        input_take_joysticks();
}

void input_release_device()
{
    input_manager_state_t& state = input_manager_state();
    if (state.device)
        state.device->shutdown();
    state.device = nullptr;
}

void input_select_joystick(uint32_t slot, int32_t joystick)
{
    if (slot != 0)
        return;
    input_manager_state_t& state = input_manager_state();
    if (state.device && state.joystick_map != -1)
        state.device->set_dead_zone(state.joystick_map, unmapped_dead_zone, -1, true);
    state.joystick_map = joystick;
    release_hat_triggers();
    if (state.device && joystick != -1)
        state.device->set_dead_zone(joystick, mapped_dead_zone, -1, true);
}

bool input_store_joystick_id(int32_t joystick)
{
    if (joystick == -1) {
        cvar_set_value(&input_joystick_id_cvar(), "");
        return true;
    }
    input_device_t* device = input_current_device();
    std::string identity;
    if (!device || !device->joystick_identity(identity, joystick))
        return false;
    cvar_set_value(&input_joystick_id_cvar(), identity.c_str());
    return true;
}

bool input_select_joystick(int32_t joystick) { return input_store_joystick_id(joystick); }

// A setting that names no joystick attached now stays: the player's wheel may
// be plugged in later, and only the player's own choice replaces it.
void input_check_joystick_id()
{
    const int32_t mapped = input_joystick_map();
    if (mapped != -1)
        input_store_joystick_id(mapped);
}

bool input_start_effect(int32_t joystick, int32_t slot, uint32_t iterations)
{
    input_device_t* device = input_current_device();
    return device && device->start_effect(joystick, slot, iterations, false);
}

// A change of state, or a capture left pending, moves the capture along.
// The activation update calls this on every focus message: the mouse is
// captured once per change, so each capture meets one release.
void input_set_active(bool active)
{
    input_manager_state_t& state = input_manager_state();
    input_window_state_t& window = input_window_state();
    const bool changed = active != window.window_input_enabled;
    const bool matters = changed || state.capture_pending;
    window.window_input_enabled = active;
    if (state.device)
        state.device->set_active(active);
    if (matters && window.relative_mouse) {
        if (active)
            input_capture_mouse();
        else
            input_release_mouse();
        state.capture_pending = false;
    }
    input_clear_events();
    input_clear_triggers();
    // A button held when input goes off is let go where we cannot see it.
    if (changed) {
        state.mouse_buttons_to_release |= state.mouse_buttons_held;
        state.mouse_buttons_held = 0;
    }
}

void input_clear_triggers()
{
    for (uint32_t i = 0; i < input_trigger_count; ++i) {
        input_trigger_t& trigger = input_trigger(i);
        trigger.down = false;
        trigger.active = false;
        trigger.suppressed = false;
    }
}

void input_suspend()
{
    input_manager_state_t& state = input_manager_state();
    input_window_state_t& window = input_window_state();
    state.saved_capture = window.relative_mouse;
    state.saved_active = window.window_input_enabled;
    if (state.device)
        state.device->suspend();
    if (window.relative_mouse) {
        window.relative_mouse = false;
        change_capture(false);
    }
    input_set_active(false);
}

void input_resume()
{
    input_manager_state_t& state = input_manager_state();
    input_window_state_t& window = input_window_state();
    if (state.saved_capture != window.relative_mouse) {
        window.relative_mouse = state.saved_capture;
        change_capture(window.relative_mouse);
    }
    input_set_active(state.saved_active);
    if (state.device) {
        state.device->resume();
        input_take_new_joysticks();
    }
}

void input_capture_mouse()
{
    if (oswindow_t* window = render_window()) {
        oswindow_t::capture_mouse(window);
        oswindow_t::center_cursor(window);
    }
}

void input_release_mouse()
{
    if (oswindow_t* window = render_window())
        oswindow_t::release_mouse(window);
}

}  // namespace zarel
