// What the one event pump tells the SDL input stand-in: every event it takes
// off SDL's queue, and the windows that go. Only src/platform/ includes this.
#pragma once

#include <SDL.h>

namespace zarel {

struct native_window_t;

// While some input device of the stand-in is open, the pump runs even
// without video, so that game controllers keep reporting.
bool sdl_input_listening();
void sdl_input_feed(const SDL_Event& event);
// Devices cooperating with the window drop it before it is freed.
void sdl_input_forget_window(native_window_t* window);

}  // namespace zarel
