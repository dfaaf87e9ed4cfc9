// Triggers (keys, mouse axes and buttons, joystick buttons and hats, the
// joysticks themselves) and impulses (the numbered game actions program code
// reads), with the bindings that tie a trigger to one impulse and one
// console command. Both tables are static; readers use them directly.
#pragma once

#include <cstdint>

#include "zlcore/strings/mstring.h"

namespace zarel {

constexpr uint32_t input_trigger_count = 333;
constexpr uint32_t input_impulse_count = 255;
constexpr uint32_t input_joystick_trigger_count = 10;
constexpr uint32_t input_joystick_axis_count = 7;
constexpr uint32_t input_joystick_button_count = 32;

// Rows of the trigger table the manager drives.
enum input_trigger_row_t : uint32_t {
    TRIGGER_CURSOR_X = 256,
    TRIGGER_CURSOR_Y = 257,
    TRIGGER_MOUSE_LEFT = 258,
    TRIGGER_MOUSE_RIGHT = 259,
    TRIGGER_MOUSE_UP = 260,
    TRIGGER_MOUSE_DOWN = 261,
    TRIGGER_MOUSE1 = 262,
    TRIGGER_WHEEL_UP = 270,
    TRIGGER_WHEEL_DOWN = 271,
    TRIGGER_JS_B1 = 280,
    TRIGGER_JS_LEFT = 293,
    TRIGGER_JS_RIGHT = 294,
    TRIGGER_JS_UP = 295,
    TRIGGER_JS_DOWN = 296,
    TRIGGER_JS1 = 323,
};

// Rows js_b1 to js_b13: the mapped joystick's buttons that have a row.
constexpr uint32_t input_mapped_button_rows = 13;

struct input_impulse_t {
    float value = 0.0f;  // summed each frame from the held triggers
    // At most 15 characters; empty = unnamed. Renamed only through
    // input_set_impulse_name, which keeps the look-up by name in step.
    char name[16] = {};
    bool pressed = false;  // a bound trigger went down this frame
};

// What the rows js1 to js10 carry for their joystick.
struct input_joystick_data_t {
    float axes[8] = {};  // value / 65535, seven used
    int32_t hat = -1;    // hundredths of a degree, -1 centred
    uint8_t buttons[input_joystick_button_count] = {};
};

struct input_trigger_t {
    uint32_t index = 0;
    // Matched case-insensitively; empty rows are never matched. Fixed from
    // the start: the look-up by name is built once with the table.
    char name[16] = {};
    char label[32] = {};  // text for the option screens
    float value = 0.0f;   // 1.0 while down; the amount of a mouse axis or the cursor
    uint32_t press_frame = 0;
    bool down = false;
    bool active = false;      // its press was handled (command posted, impulse flagged)
    bool suppressed = false;  // its binding changed while active: adds nothing until released
    bool release_pending = false;  // released in the frame of its press
    bool privileged = false;  // its command runs while a window locks game input
    // The bound command line, owned by the row; empty = none.
    string_dyn_t command;
    int32_t binding_id = 0;  // shared by the command and the impulse binding
    input_impulse_t* impulse = nullptr;
    // Rows js1 to js10 only.
    input_joystick_data_t joystick;
    uint8_t force_feedback_caps = 0;
};

input_trigger_t& input_trigger(uint32_t index);
input_impulse_t& input_impulse(uint32_t number);
// The row's index in the table; the record must be a row of it.
uint32_t input_trigger_index(const input_trigger_t& trigger);
uint32_t input_impulse_number(const input_impulse_t& impulse);

// The first row of that name, ignoring case; null for a null or unknown name.
input_trigger_t* input_find_trigger_by_name(const char* name);
// The next row after previous (from row 0 when null) bound to the impulse.
input_trigger_t* input_find_trigger(const input_trigger_t* previous, const input_impulse_t* impulse);
// The next row after previous whose command equals the text, ignoring case.
input_trigger_t* input_find_trigger_by_command(const input_trigger_t* previous, const char* text);
// Replaces the row's command by a copy of the text (null or empty unbinds),
// then sets privileged and the binding id.
void input_set_trigger_command(const char* text, input_trigger_t* trigger, bool privileged, int32_t binding_id);
// The first impulse of that name, ignoring case; null when none.
input_impulse_t* input_find_impulse(const char* name);
// Copies at most 15 characters; null empties the name.
void input_set_impulse_name(input_impulse_t* impulse, const char* text);
// Empties every impulse name, then names the impulses of the compiled list.
void input_load_impulse_names();
// Value 0 and pressed false for every impulse; registers "imp_alias".
void input_reset_impulses();
// Each row's index set, its state, bindings and joystick data cleared.
void input_reset_triggers();
// The row of joystick j (js1 + j) as it is without a joystick: its own
// label, axes and hat at rest, no button held, no force feedback.
void input_reset_joystick_row(uint32_t joystick);
// Registers "bind_imp", "unbind_imp", "bind_cmd", "unbind_cmd" and
// "imp_alias", each only when no command of that name exists yet.
void input_register_binding_commands();

// Lets go of the row: value 0, down, active, suppressed and release pending
// cleared.
void input_release_trigger(input_trigger_t& trigger);

}  // namespace zarel
