// The X server behind an SDL window, for the few questions SDL does not
// answer (which program holds the focus, which buttons are really held).
// Only src/platform/ includes this.
#pragma once

#include <X11/Xlib.h>

#include <optional>

#include "platform/sdl_window_internal.h"

namespace zarel {

struct x11_window_t {
    Display* display = nullptr;
    Window window = 0;
};

// The window's display and X window; none where SDL runs on another window
// system (the offscreen driver, Wayland) or the window is gone.
std::optional<x11_window_t> x11_window_of(const native_window_t* window);

// While one lives, X errors are ignored: a window can go between two
// requests about it, and Xlib's default handler would end the program. Its
// end waits for the server's answers, so that no error comes after it.
class x11_error_trap_t {
public:
    explicit x11_error_trap_t(Display* display);
    ~x11_error_trap_t();
    x11_error_trap_t(const x11_error_trap_t&) = delete;
    x11_error_trap_t& operator=(const x11_error_trap_t&) = delete;

private:
    Display* display_;
    XErrorHandler previous_;
};

}  // namespace zarel
