// Native windows and their events, as the window procedure sees them. The
// platform turns its own events into os_message_t records in one place and
// hands each to the procedure; nothing above this header sees SDL.
#pragma once

#include <cstdint>

namespace zarel {

struct native_window_t;

enum os_message_kind_t : uint32_t {
    OS_MSG_CLOSE,
    OS_MSG_SIZE,          // client size changed
    OS_MSG_MOVE,          // position changed
    OS_MSG_ACTIVATE,      // foreground, focus, shown, hidden or minimised changed
    OS_MSG_PAINT,
    OS_MSG_KEY_DOWN,
    OS_MSG_KEY_UP,
    OS_MSG_SYS_KEY_DOWN,  // a key pressed while Alt is held, or F10
    OS_MSG_SYS_KEY_UP,
    OS_MSG_CHAR,
    OS_MSG_MOUSE_MOVE,
    OS_MSG_BUTTON_DOWN,
    OS_MSG_BUTTON_UP,
    OS_MSG_WHEEL,
    OS_MSG_ENTER_SIZE_MOVE,
    OS_MSG_EXIT_SIZE_MOVE,
};

struct os_message_t {
    os_message_kind_t kind = OS_MSG_PAINT;
    native_window_t* window = nullptr;
    // Keys: the scan code, 128 added for extended keys. Characters: the
    // character. Buttons: 0 left, 1 middle, 2 right.
    uint32_t code = 0;
    // Keys: 3 Shift, 0x30 Control, 0x0C left Alt, added together.
    uint32_t modifiers = 0;
    bool repeat = false;     // key down: the key was already down
    bool windows_key = false;  // a Windows (GUI) key is held
    int32_t x = 0;           // mouse position in client pixels
    int32_t y = 0;
    int32_t wheel = 0;       // wheel delta, 120 a notch, positive away from the user
};

using window_procedure_t = void (*)(const os_message_t& message);

// Whether a display could be asked for a window at all (an X or Wayland
// display is named, or a video driver is chosen explicitly).
bool platform_display_available();
bool platform_video_start();
void platform_video_stop();
bool platform_screen_size(int32_t& width, int32_t& height);
// The desktop's display mode; false when no display answers.
bool platform_desktop_mode(uint32_t& width, uint32_t& height, uint32_t& bits_per_pixel, uint32_t& refresh_rate);

// One full-screen mode of the primary display. The bits count the colour
// channels (24 for 8-bit red, green and blue); the bytes are a pixel's size.
struct platform_display_mode_t {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bits_per_pixel = 0;
    uint32_t bytes_per_pixel = 0;
    uint32_t refresh_rate = 0;
};
// The primary display's modes by index, as the display lists them; false past
// the last one or when no display answers. The window system stands of both
// render back ends list their modes through this one call.
bool platform_display_mode(uint32_t index, platform_display_mode_t& out);

// The client area at (x, y) of the given size; user_data comes back with every message.
native_window_t* platform_window_create(const char* title, int32_t x, int32_t y, uint32_t width, uint32_t height,
                                        bool full_screen, bool hidden, void* user_data);
void platform_window_destroy(native_window_t* window);
void* platform_window_user_data(const native_window_t* window);
uint32_t platform_window_id(const native_window_t* window);
void platform_window_client_size(const native_window_t* window, uint32_t& width, uint32_t& height);

enum window_show_t { WINDOW_SHOW_NORMAL, WINDOW_SHOW_MINIMISED_NO_ACTIVATE, WINDOW_HIDE };
void platform_window_show(native_window_t* window, window_show_t how);
void platform_window_minimise(native_window_t* window);
// Raises the window, gives it the input focus and makes it the foreground window.
void platform_window_bring_to_front(native_window_t* window);
// Foreground, shown and not minimised.
bool platform_window_is_active(const native_window_t* window);
bool platform_window_has_focus(const native_window_t* window);
bool platform_window_visible(const native_window_t* window);  // shown and not minimised
bool platform_window_minimised(const native_window_t* window);
// Whether the keyboard focus that the window lost went to another window of
// this program (one of its dialogs) rather than to another program. False
// where the window system cannot tell.
bool platform_focus_went_to_own_window(const native_window_t* window);

void platform_cursor_screen_position(int32_t& x, int32_t& y);
void platform_cursor_set_screen_position(int32_t x, int32_t y);
void platform_screen_to_client(const native_window_t* window, int32_t& x, int32_t& y);
void platform_cursor_set_client_position(native_window_t* window, int32_t x, int32_t y);
// Captures the mouse for the window and hides the cursor, or undoes both.
void platform_window_capture_mouse(native_window_t* window, bool capture);

// Takes every pending event and hands the messages it makes to the procedure.
void platform_pump_messages(window_procedure_t procedure);
// Called by the procedure inside a key down: hands on the character
// messages that directly follow it for the same window.
void platform_dispatch_waiting_characters(native_window_t* window);

}  // namespace zarel
