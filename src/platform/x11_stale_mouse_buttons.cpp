// SDL's idea of which mouse buttons are held, put right by the X server's.
// A press that opens a dialog of ours is let go over the dialog, so SDL
// never sees the release; it takes the button as still held and drops the
// next press as no change, and the first click after the dialog is lost.
// When our window has the focus again, each button SDL takes as held that
// the server knows is up gets a release sent to the window, which SDL reads
// as it reads any release.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include "platform/sdl_window_internal.h"

namespace zarel {

namespace {

int ignore_x_error_of_a_gone_window(Display*, XErrorEvent*) { return 0; }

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
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!believed || !window || !window->sdl || !SDL_GetWindowWMInfo(window->sdl, &info) ||
        info.subsystem != SDL_SYSWM_X11)
        return;
    Display* display = info.info.x11.display;
    const Window target = info.info.x11.window;
    // The window can go between the question and the answer; its X error
    // must not reach the handler that ends the program.
    XErrorHandler previous = XSetErrorHandler(ignore_x_error_of_a_gone_window);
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
    XSync(display, False);
    XSetErrorHandler(previous);
}

}  // namespace zarel
