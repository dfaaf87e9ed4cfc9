// The input manager: once a frame it turns the queued input events into the
// state of every trigger, the value and press edge of every impulse and the
// key codes of the user interface, and runs the commands bound to the
// triggers that went down. One per process: free functions over static state.
#pragma once

#include <cstdint>

namespace zarel {

class input_device_t;

// Start-up: registers the console variables and the binding commands,
// empties the queues and the mouse filter, resets the trigger and impulse
// tables.
void input_init();
// Once the game window exists: names the impulses, takes the input device
// that "i_device" names (or the window's messages when none answers),
// centres the cursor, wants the mouse captured and maps the joystick that
// "i_joystick1_id" names.
void input_select_device();
// Once a frame, from the input process.
void input_update();

void input_suspend();
void input_resume();
// Counted capture of the cursor by the game window.
void input_capture_mouse();
void input_release_mouse();

// Slot 0 is the only slot; joystick -1 maps none.
void input_select_joystick(uint32_t slot, int32_t joystick);
// The player's choice of joystick n: "i_joystick1_id" takes its identity
// (empty for -1); false, with the setting unchanged, when the device gives
// none.
bool input_select_joystick(int32_t joystick);
// Writes that joystick's identity into "i_joystick1_id" (-1 empties it);
// false when the device cannot name it.
bool input_store_joystick_id(int32_t joystick);
// Writes the mapped joystick's identity into "i_joystick1_id"; with no
// joystick mapped the setting stays as it is.
void input_check_joystick_id();
bool input_start_effect(int32_t joystick, int32_t slot, uint32_t iterations);

// The current device, or null with legacy input.
input_device_t* input_current_device();
// Shuts the current device down and forgets it (the input process's end).
void input_release_device();
int32_t input_joystick_map();
uint32_t input_joystick_count();
uint32_t input_frame_stamp();
void input_cursor_position(float& x, float& y);

// The game input gate: impulses and unprivileged commands work only while it
// is above 0. Every shown window that locks input lowers it by one and
// raises it again when it hides.
int32_t input_game_gate();
void input_lower_game_gate();
void input_raise_game_gate();

}  // namespace zarel
