// SDL's idea of which mouse buttons are held, put right by the X server's.
// A press that opens a dialog of ours is let go over the dialog, so SDL
// never sees the release; it takes the button as still held and drops the
// next press as no change, and the first click after the dialog is lost.
// When our window has the focus again, each button SDL takes as held that
// the server knows is up gets a release sent to the window, which SDL reads
// as it reads any release.
#include <SDL.h>

#include "platform/x11_window.h"

namespace zarel {

namespace {

// The buttons the core protocol's state mask holds, numbered as SDL
// numbers them (left, middle, right).
constexpr struct {
    int sdl;
    unsigned int x_mask;
} tracked_buttons[] = {{SDL_BUTTON_LEFT, Button1Mask}, {SDL_BUTTON_MIDDLE, Button2Mask}, {SDL_BUTTON_RIGHT, Button3Mask}};

}  // namespace

void sdl_release_stale_mouse_buttons(const native_window_t* window)
{
    const Uint32 believed = SDL_GetMouseState(nullptr, nullptr);
    const std::optional<x11_window_t> x11 = believed ? x11_window_of(window) : std::nullopt;
    if (!x11)
        return;
    Display* display = x11->display;
    const Window target = x11->window;
    // The window can go between the question and the answer.
    const x11_error_trap_t trap(display);
    Window root = None;
    Window child = None;
    int root_x = 0, root_y = 0, x = 0, y = 0;
    unsigned int held = 0;
    if (XQueryPointer(display, target, &root, &child, &root_x, &root_y, &x, &y, &held)) {
        for (const auto& button : tracked_buttons) {
            if (!(believed & SDL_BUTTON(button.sdl)) || (held & button.x_mask))
                continue;
            XEvent release{};
            release.xbutton.type = ButtonRelease;
            release.xbutton.display = display;
            release.xbutton.window = target;
            release.xbutton.root = root;
            release.xbutton.time = CurrentTime;
            release.xbutton.x = x;
            release.xbutton.y = y;
            release.xbutton.x_root = root_x;
            release.xbutton.y_root = root_y;
            release.xbutton.state = held | button.x_mask;
            release.xbutton.button = unsigned(button.sdl);
            release.xbutton.same_screen = True;
            XSendEvent(display, target, False, ButtonReleaseMask, &release);
        }
    }
}

}  // namespace zarel
