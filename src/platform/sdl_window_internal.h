// What the SDL2 stand-ins share about a native window: the SDL window behind
// it and the state kept from its events. Only src/platform/ includes this.
#pragma once

#include <SDL.h>

namespace zarel {

struct native_window_t {
    SDL_Window* sdl = nullptr;
    void* user_data = nullptr;
    // Kept from the events received, so that pushed events and drivers that
    // keep no window state (offscreen) answer the same as a desktop.
    bool focus = false;
    bool shown = false;
    bool minimised = false;
    // The pixel format the window was made for (1-based); 0 before any.
    int32_t pixel_format = 0;
};

// Makes the SDL window again with the extra flags, in the same place, size,
// title and state, under the same record; SDL reads the OpenGL attributes of
// a window only when it makes one. False keeps the old window.
bool sdl_window_remake(native_window_t* window, uint32_t extra_flags);

// Each mouse button SDL takes as held while the X server knows it is up gets
// a release sent to the window (SDL drops a press of a button it takes as
// held). Nothing where the window system is no X server.
void sdl_release_stale_mouse_buttons(const native_window_t* window);

}  // namespace zarel
