/*
 * Finds the X display and window behind an SDL window, and swaps in an Xlib error handler that
 * does nothing while a trap object lives.
 */
#include "platform/x11_window.h"

#include <SDL.h>
#include <SDL_syswm.h>

namespace zarel {

namespace {

int ignore_x_error(Display*, XErrorEvent*) { return 0; }

}  // namespace

std::optional<x11_window_t> x11_window_of(const native_window_t* window)
{
    SDL_SysWMinfo info;
    // SDL checks this version before it fills the record, so it must be set first.
    SDL_VERSION(&info.version);
    if (!window || !window->sdl || !SDL_GetWindowWMInfo(window->sdl, &info) || info.subsystem != SDL_SYSWM_X11)
        return std::nullopt;
    return x11_window_t{info.info.x11.display, info.info.x11.window};
}

x11_error_trap_t::x11_error_trap_t(Display* display)
    : display_(display), previous_(XSetErrorHandler(ignore_x_error))
{
}

x11_error_trap_t::~x11_error_trap_t()
{
    XSync(display_, False);
    // Xlib keeps one handler per process, so nested traps must end in reverse order.
    XSetErrorHandler(previous_);
}

}  // namespace zarel
