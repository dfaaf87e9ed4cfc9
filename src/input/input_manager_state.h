// The input manager's module state, shared by its files (the frame update
// and the device, joystick and activation side). Not for other modules: they
// use input_manager.h.
#pragma once

#include <cstdint>

namespace zarel {

class input_device_t;

struct input_manager_state_t {
    input_device_t* device = nullptr;
    // A capture change waits until input is switched on again.
    bool capture_pending = false;
    bool saved_active = false;
    bool saved_capture = false;
    uint32_t frame_stamp = 0;
    float cursor_x = 0.0f;
    float cursor_y = 0.0f;
    // The previous raw mouse motion, for "m_filter".
    float filter_dx = 0.0f;
    float filter_dy = 0.0f;
    uint32_t filter_count = 0;
    float sensitivity = 0.33f;
    int32_t invert = 0;
    bool filter = false;
    int32_t joystick_map = -1;
    uint32_t joystick_count = 0;
    // The device's joystick set-up the map and the rows js1 to js10 follow.
    uint32_t joystick_generation = 0;
    int32_t game_gate = 1;
    // Mouse buttons the key queue last gave as pressed, one bit each, and
    // those to let go at the next frame: a release made while input was off
    // (in a dialog of our own, say) never reaches us, and the view that
    // captured the press would keep the pointer.
    uint8_t mouse_buttons_held = 0;
    uint8_t mouse_buttons_to_release = 0;
};

input_manager_state_t& input_manager_state();

// The game window's client size in pixels; 0 x 0 without one.
void input_game_window_size(float& width, float& height);

}  // namespace zarel

namespace zarel {

struct cvar_t;

// The current device's joystick with that identity text, or else the last
// of the same product; -1 when none (or without a device).
int32_t input_find_joystick_by_identity(const char* identity);
// After the device set its joysticks up: everything the joysticks held is
// let go, the rows js1 to js10 take the device's joysticks, and the one
// "i_joystick1_id" names is mapped.
void input_take_joysticks();
// input_take_joysticks when the device set its joysticks up since.
void input_take_new_joysticks();

// "i_device" and "i_joystick1_id".
cvar_t& input_device_cvar();
cvar_t& input_joystick_id_cvar();

}  // namespace zarel
