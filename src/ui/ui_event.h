// The vocabulary between views, windows and the window manager: the event
// record the manager delivers, the message codes views send up their tree,
// and the show flags of a window.
#pragma once

#include <bit>
#include <cstdint>

namespace zarel::ui {

enum ui_event_type_t : int32_t {
    UI_EVENT_NONE = 0,  // none, or consumed
    UI_EVENT_POINTER = 1,
    UI_EVENT_KEY = 2,
    UI_EVENT_GAMEPAD = 3,
};

struct ui_pointer_event_t {
    float x = 0.0f;  // UI units
    float y = 0.0f;
    uint32_t buttons = 0;  // 0 for a pure move
    bool pressed = false;  // a wheel event: the wheel turned down
    bool wheel = false;
    uint8_t extra = 0;
};

// The input system's key record as it came: five words, passed on unchanged.
struct ui_key_event_t {
    uint32_t words[5] = {};
};

struct ui_gamepad_event_t {
    uint8_t directions[4] = {};  // 1 where that direction went down now
    bool pressed = false;
    uint32_t button = 0;  // 0 for a direction change
};

struct ui_event_t {
    int32_t type = UI_EVENT_NONE;
    // Treat the pointer as inside without a hit test.
    bool inside = false;
    ui_pointer_event_t pointer;
    ui_key_event_t key;
    ui_gamepad_event_t gamepad;

    void consume()
    {
        type = UI_EVENT_NONE;
        inside = false;
    }
    // The fields of a key record the views read.
    bool key_pressed() const { return (key.words[1] & 0xff) != 0; }
    uint16_t key_code() const { return uint16_t(key.words[2] & 0xffff); }
    uint8_t key_modifiers() const { return uint8_t(key.words[2] >> 24); }
    // A keyboard record as the input system writes one (kind 1).
    void set_key(uint16_t code, bool pressed, uint8_t modifiers)
    {
        type = UI_EVENT_KEY;
        key = {};
        key.words[0] = 1;
        key.words[1] = pressed ? 1u : 0u;
        key.words[2] = uint32_t(code) | (uint32_t(modifiers) << 24);
    }
};

// Message codes: the second argument of on_message.
enum ui_message_t : int32_t {
    UI_MSG_SELECTED = 0,
    UI_MSG_DESELECTED = 1,
    UI_MSG_CLICKED = 2,
    UI_MSG_TEXT_CHANGING = 3,
    UI_MSG_TEXT_CHANGED = 4,
    UI_MSG_DRAG_STARTED = 5,
    UI_MSG_DRAG_ENDED = 6,
    UI_MSG_KEY_DOWN = 7,
    UI_MSG_KEY_UP = 8,
    UI_MSG_PAD_DOWN = 9,
    UI_MSG_PAD_UP = 10,
    UI_MSG_PAD_DIRECTIONS = 11,
    UI_MSG_POINTER_DOWN = 12,
    UI_MSG_POINTER_UP = 13,
    UI_MSG_DOUBLE_CLICK = 14,
    UI_MSG_POINTER_MOVED = 15,
    UI_MSG_POINTER_ENTERED = 16,
    UI_MSG_POINTER_LEFT = 17,
    UI_MSG_WHEEL_UP = 18,
    UI_MSG_WHEEL_DOWN = 19,
    UI_MSG_WINDOW_REFRESHED = 25,
    UI_MSG_WINDOW_ATTACHED = 26,
    UI_MSG_WINDOW_DETACHED = 27,
    UI_MSG_WINDOW_SHOWN = 28,
    UI_MSG_WINDOW_HIDDEN = 29,
    UI_MSG_FOCUS_GAINED = 30,
    UI_MSG_FOCUS_LOST = 31,
};

struct ui_key_message_t {
    uint16_t key = 0;
    uint8_t modifiers = 0;
};

struct ui_pointer_message_t {
    uint32_t buttons = 0;
    uint8_t extra = 0;
    float x = 0.0f;
    float y = 0.0f;
};

// Show flags of a window; the letters are those of the `ui` command.
enum ui_show_flag_t : uint32_t {
    UI_SHOW_MODAL = 0x1,           // m
    UI_SHOW_HIDES_POINTER = 0x2,   // v
    UI_SHOW_NO_INPUT_LOCK = 0x4,   // l
    UI_SHOW_TOPMOST = 0x8,         // t
    UI_SHOW_BOTTOMMOST = 0x10,     // b
    UI_SHOW_NO_FOCUS = 0x20,       // f
    UI_SHOW_EVENT_FILTER = 0x40,   // e
    UI_SHOW_SELF_MANAGED = 0x80,
    // Arguments of show_window only.
    UI_SHOW_AS_BOTTOMMOST = 0x10000000,
    UI_SHOW_CENTRED = 0x20000000,  // c
};

// Bits of reset_state; groups pass the four high ones down to their children.
constexpr uint32_t ui_reset_deselect = 0x1;
constexpr uint32_t ui_reset_active = 0x2;
constexpr uint32_t ui_reset_pointer = 0x4;
constexpr uint32_t ui_reset_capture = 0x8;
constexpr uint32_t ui_reset_enabled_cache = 0x10000000;
constexpr uint32_t ui_reset_visible_cache = 0x20000000;
constexpr uint32_t ui_reset_window_cache = 0x40000000;
constexpr uint32_t ui_reset_screen_size = 0x80000000;
constexpr uint32_t ui_reset_inherited = 0xF0000000;

// The input rectangle's "not set" marker: -3.37e38 in every side.
constexpr float ui_unset_marker = std::bit_cast<float>(0xff7d87d7u);

}  // namespace zarel::ui
