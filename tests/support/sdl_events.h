// SDL events synthesised for a window, as the window's and the input
// stand-in's tests push them onto SDL's queue for the next pump.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <cstring>

namespace zarel::test {

inline void push_sdl_key(uint32_t window_id, bool down, SDL_Scancode scan_code, uint16_t mod = KMOD_NONE,
                         bool repeat = false)
{
    SDL_Event event = {};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = window_id;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.scancode = scan_code;
    event.key.keysym.mod = mod;
    SDL_PushEvent(&event);
}

inline void push_sdl_text(uint32_t window_id, const char* characters)
{
    SDL_Event event = {};
    event.type = SDL_TEXTINPUT;
    event.text.windowID = window_id;
    std::strncpy(event.text.text, characters, sizeof event.text.text - 1);
    SDL_PushEvent(&event);
}

inline void push_sdl_window_event(uint32_t window_id, SDL_WindowEventID what)
{
    SDL_Event event = {};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = window_id;
    event.window.event = uint8_t(what);
    SDL_PushEvent(&event);
}

// A position in the window and the motion since the last one.
inline void push_sdl_motion(uint32_t window_id, int32_t x, int32_t y, int32_t dx = 0, int32_t dy = 0)
{
    SDL_Event event = {};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = window_id;
    event.motion.x = x;
    event.motion.y = y;
    event.motion.xrel = dx;
    event.motion.yrel = dy;
    SDL_PushEvent(&event);
}

inline void push_sdl_wheel(uint32_t window_id, int32_t notches)
{
    SDL_Event event = {};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.windowID = window_id;
    event.wheel.y = notches;
    event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    SDL_PushEvent(&event);
}

inline void push_sdl_button(uint32_t window_id, bool down, uint8_t button)
{
    SDL_Event event = {};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.windowID = window_id;
    event.button.button = button;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    SDL_PushEvent(&event);
}

}  // namespace zarel::test
