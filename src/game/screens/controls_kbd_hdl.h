// The keyboard page of the options window: the 36 driving actions a player
// binds, each with a first and a second key, bound by choosing the action
// and pressing the key, mouse button, joystick button or hat direction; the
// controller choice and the way to the controller page. The bindings go to
// the player's "controls.def" when the page hides.
#pragma once

#include <cstdint>

#include "game/screens/options_base_hdl.h"

namespace zarel {

struct input_trigger_t;

struct binding_row_t {
    const char* label;
    int32_t impulse;  // -1: the row binds the command
    const char* command;
};

constexpr uint32_t binding_row_count = 36;
extern const binding_row_t binding_table[binding_row_count];

class controls_kbd_hdl_u : public options_base_hdl_u {
    ZL_UNIT_CLASS(controls_kbd_hdl_u, options_base_hdl_u)

    static constexpr uint32_t binding_list = 100;
    static constexpr uint32_t capture_prompt = 110;
    static constexpr uint32_t controller_button = 120;
    static constexpr uint32_t controller_list = 200;
    static constexpr uint32_t defaults_button = 1100;

    void shown() override;
    void hidden() override;
    bool on_event(ui::view_u* sender, int32_t code, const void* parameter) override;
    // While waiting for an input the wait ends and the page stays.
    bool can_leave() override;

    void fill_binding_list();
    void begin_capture(int32_t row);
    void end_capture();
    // Binds the trigger as the selected row's first; the first before
    // becomes the second, and the second before loses its binding.
    void bind_captured(uint32_t trigger);

    bool capturing = false;

private:
    bool capture_event(int32_t code, const void* parameter);
};

// Mouse or joystick steering: the steering rows are not the keyboard's.
bool steering_by_pointer_or_joystick();
// The row's trigger in that slot (1 first, 2 second), or null.
input_trigger_t* find_bound_trigger(uint32_t row, int32_t slot);
// Numbers above the trigger table are ignored.
void bind_trigger_impulse(uint32_t trigger, int32_t impulse, int32_t slot);
void unbind_trigger_impulse(uint32_t trigger);
void bind_trigger_command(uint32_t trigger, int32_t slot, const char* command, bool privileged);

// The trigger a capture takes from a joystick button mask (the lowest of
// buttons 1 to 13) or a mouse button mask (the lowest of buttons 1 to 8);
// -1 when the mask holds none of them.
int32_t joystick_button_trigger(uint32_t mask);
int32_t mouse_button_trigger(uint32_t mask);

// Hides the keyboard or controller page: the bindings go to the active
// profile's "controls.def" (or "/home/controls.def" without a profile), and
// the profile's settings are saved.
void save_control_settings();

}  // namespace zarel
