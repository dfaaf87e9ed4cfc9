// The input event queue that devices and the window procedure fill and the
// input manager empties once a frame, the key-code queue the user interface
// reads, and the flags the window procedure shares with the input manager.
#pragma once

#include <cstdint>

namespace zarel {

enum ievent_kind_t : uint32_t {
    IEVENT_KEY_UP = 0,
    IEVENT_KEY_DOWN = 1,
    IEVENT_BUTTON_UP = 2,
    IEVENT_BUTTON_DOWN = 3,
    IEVENT_MOUSE_POSITION = 4,
    IEVENT_MOUSE_MOTION = 5,
    IEVENT_WHEEL_AWAY = 6,     // wheel turned up
    IEVENT_WHEEL_TOWARDS = 7,  // wheel turned down
    IEVENT_JOYSTICK_BUTTON_DOWN = 8,
    IEVENT_JOYSTICK_BUTTON_UP = 9,
    IEVENT_JOYSTICK_AXIS = 10,  // an axis, or the point-of-view hat
};

// The payloads of the event kinds; each fills words 2 to 6 of the record.
struct ievent_key_t {
    uint32_t key;    // trigger index 0-255
    uint32_t extra;  // the window procedure's repeat bit, the device's extended bit; not read by the manager
    char text[4];    // up to three characters the key produced, zero-terminated
    uint32_t unused[2];
};

// The pointer buttons as events number them; a key code record's mask and a
// UI pointer message's buttons hold 1 << the number.
constexpr uint32_t pointer_button_left = 0;
constexpr uint32_t pointer_button_middle = 1;
constexpr uint32_t pointer_button_right = 2;

struct ievent_button_t {
    uint32_t button;  // 0 left, 1 middle, 2 right, up to 7
    int32_t delta;    // wheel: the turn's size (120 a notch); not read by the manager
    uint32_t unused[3];
};

struct ievent_position_t {
    float x, y;    // window pixels
    float nx, ny;  // -1..1, +1 the right and the top edge
    uint32_t unused;
};

struct ievent_motion_t {
    float dx, dy;  // device units; positive dy is down the screen
    uint32_t unused[3];
};

struct ievent_joystick_t {
    float axis_value;  // -65535..65535
    int32_t hat;       // hundredths of a degree clockwise from up; 65535 or -1 centred
    uint32_t button;   // 0-31
    uint32_t joystick;
    int32_t axis;      // 0-6, or -1 for the hat
};

// Seven 32-bit words: the kind, the modifier flags (low byte: bits 0-1
// shift, 2-3 alt, 4-5 ctrl), then the kind's payload.
struct ievent_t {
    uint32_t kind = 0;
    uint32_t modifiers = 0;
    union {
        ievent_key_t key;
        ievent_button_t button;
        ievent_position_t position;
        ievent_motion_t motion;
        ievent_joystick_t joystick;
    } data = {};
};
static_assert(sizeof(ievent_t) == 28, "ievent_t is seven words");

enum keycode_kind_t : uint32_t {
    KEYCODE_KEYBOARD = 0,
    KEYCODE_MOUSE = 1,
    KEYCODE_JOYSTICK = 2,
};

// Five 32-bit words: the kind, the down byte, then the kind's fields.
struct keycode_t {
    uint32_t kind = 0;
    // Keys and buttons: 1 pressed. Wheel: 1 for wheel down. Hat changes: 0.
    uint8_t down = 0;
    uint8_t unused[3] = {};
    union {
        struct {
            uint16_t key;  // trigger index
            uint8_t character;
            uint8_t modifiers;
            uint32_t unused[2];
        } keyboard;
        struct {
            uint8_t wheel;  // 1 for wheel events, 0 for buttons
            uint8_t unused[3];
            uint32_t mask;  // 1 << button, 0 for the wheel
            uint8_t modifiers;
            uint8_t unused2[3];
        } mouse;
        struct {
            uint32_t mask;  // 1 << button, 0 for hat changes
            uint8_t hat_left, hat_right, hat_up, hat_down;
            uint32_t unused;
        } joystick;
    } data = {};
};
static_assert(sizeof(keycode_t) == 20, "keycode_t is five words");

// Both queues take fewer than this many records a frame; the rest are dropped.
constexpr uint32_t input_event_queue_size = 255;
constexpr uint32_t input_key_queue_size = 255;

// The key codes of the current frame, with the position a reader has got to.
struct input_key_queue_t {
    keycode_t records[input_key_queue_size];
    uint32_t count = 0;
    uint32_t read_position = 0;
};

struct input_window_state_t {
    // Input is switched on: the game window has the focus and input is enabled.
    bool window_input_enabled = false;
    // The legacy flag: no input device was found, the window procedure
    // produces the events.
    bool window_events_wanted = false;
    // Capture wanted: the mouse is captured by the game window while input is
    // on, and reported as motion rather than position.
    bool relative_mouse = false;
    bool render_window_active = true;
};

input_window_state_t& input_window_state();

// Appends the event; false (and the event dropped) when the queue is full.
bool input_push_event(const ievent_t& event);
uint32_t input_event_count();
const ievent_t& input_event(uint32_t index);
void input_clear_events();

input_key_queue_t& input_key_queue();
// Forgets the frame's key codes, read or not: a screen that appears or goes
// takes no key pressed before.
void input_clear_key_queue();
// Appends a key code; one beyond the queue's size is dropped.
void input_push_key(const keycode_t& record);
// The next unread key code of the frame; false when all were read.
bool input_read_key(keycode_t& out);

// Switches input on or off: tells the device, captures or releases the mouse
// when that is wanted, empties the event queue and lets go of every held
// trigger.
void input_set_active(bool active);
// Clears down, active and suppressed of every trigger.
void input_clear_triggers();

}  // namespace zarel
