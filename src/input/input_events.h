// The input event queue and the flags the window procedure shares with the
// input system. The window procedure fills the queue from window messages;
// the input process empties it once a frame.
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
    IEVENT_WHEEL_AWAY = 6,
    IEVENT_WHEEL_TOWARDS = 7,
};

// Seven 32-bit words. A mouse position keeps its pixel position in code and
// value and the position in -1..1 (y upward) in data.axis[0] and [1]; a
// motion keeps dx and dy in data.axis[0] and [1]; a key down keeps up to
// three characters, zero-terminated, in data.text.
struct ievent_t {
    uint32_t kind = 0;
    uint32_t modifiers = 0;
    uint32_t code = 0;
    int32_t value = 0;
    union {
        char text[4];
        float axis[3];
    } data = {};
};
static_assert(sizeof(ievent_t) == 28, "ievent_t is seven words");

constexpr uint32_t input_event_queue_size = 256;
constexpr uint32_t input_trigger_count = 255;

// Key modifier values carried by key and mouse events.
constexpr uint32_t input_modifier_shift = 0x03;
constexpr uint32_t input_modifier_control = 0x30;
constexpr uint32_t input_modifier_left_alt = 0x0C;

struct input_trigger_state_t {
    float value = 0.0f;
    uint8_t pressed = 0;
};

struct input_window_state_t {
    // Cleared while the application is inactive or a window is being moved.
    bool window_input_enabled = true;
    // Set when the input system reads the keyboard and mouse from window messages.
    bool window_events_wanted = false;
    // The mouse is captured and reported as motion rather than position.
    bool relative_mouse = false;
    bool render_window_active = true;
    input_trigger_state_t triggers[input_trigger_count];
};

input_window_state_t& input_window_state();

// Appends the event; an event beyond the queue's capacity is dropped.
void input_push_event(const ievent_t& event);
uint32_t input_event_count();
const ievent_t& input_event(uint32_t index);
void input_clear_events();

// Enables or disables window input: captures or releases the mouse in relative
// mode, empties the queue and clears every trigger.
void input_set_active(bool active);
void input_clear_triggers();

}  // namespace zarel
