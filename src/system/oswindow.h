// Operating-system windows: a table of eight window records, the window
// procedure that turns window messages into input events, the activation of
// the render window and the message pump the main loop runs each frame.
#pragma once

#include <cstdint>

#include "zlcore/strings/mstring.h"

namespace zarel {

struct native_window_t;

enum oswindow_type_t : uint32_t {
    OSWINDOW_PROBE = 1,        // 1 x 1, made and dropped while a render back end probes its driver
    OSWINDOW_RENDER = 2,
    OSWINDOW_RENDER_ALT = 3,   // a render window as well; the display set-up picks the kind
    OSWINDOW_APPLICATION = 4,  // hidden, created first; its title is the program's
    OSWINDOW_MAIN = 5,
};

constexpr uint32_t oswindow_table_size = 8;

struct oswindow_t {
    string_dyn_t title;
    native_window_t* handle = nullptr;
    int32_t saved_cursor_x = 0;  // screen position while captured
    int32_t saved_cursor_y = 0;
    uint8_t attached = 0;        // made outside this module: released, never destroyed
    int32_t capture_count = 0;
    uint32_t client_width = 0;
    uint32_t client_height = 0;
    uint8_t full_screen = 0;
    // A pixel format was set on the window; it keeps it for its life.
    uint8_t pixel_format_set = 0;
    oswindow_type_t kind = OSWINDOW_PROBE;

    static void capture_mouse(oswindow_t* record);
    static void release_mouse(oswindow_t* record);
    static void center_cursor(oswindow_t* record);
};

struct client_rect_t {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// A windowed client area centred on a screen of the given size.
client_rect_t centred_client_rect(uint32_t screen_width, uint32_t screen_height, uint32_t width, uint32_t height);

bool register_window_class(const char* module_name);
void unregister_window_class();
// Fatal when all eight records are in use.
oswindow_t* construct_oswindow(oswindow_type_t kind);
void release_oswindow(oswindow_t* record);
bool create_os_window(bool full_screen, uint32_t width, uint32_t height, oswindow_t* record, const char* title);
void destroy_os_window(oswindow_t* record);
// Null stands for the render window.
void detach_oswindow(oswindow_t* record);
// Kind 3 also finds kind 2.
oswindow_t* find_oswindow(oswindow_type_t kind);
bool create_application_window(const char* module_name, const char* title);
oswindow_t* create_window_of_kind(const char* title, oswindow_type_t kind, uint32_t width, uint32_t height,
                                  bool full_screen);
// Null stands for the render window. A main window is shown minimised without activation.
void show_os_window(oswindow_t* record);
void activate_render_window();
// The application window and the game's main window are hidden; the render
// window keeps the focus.
void hide_main_window();
void destroy_all_windows();
void recenter_captured_cursor(oswindow_t* record);

// Handles every pending window event and keeps a captured cursor near the
// centre of the render window.
void pump_messages();
// The messages of the game's own windows alone, without the dialog back
// end's: what a modal dialog's run dispatches beside its own.
void pump_window_messages();

oswindow_t* application_window();
oswindow_t* render_window();
// The modeless dialog that sees messages before the windows do.
void set_modeless_dialog(native_window_t* dialog);
// The last cursor position the window procedure saw, in client pixels.
void last_cursor_position(int32_t& x, int32_t& y);

}  // namespace zarel
