// The one table from SDL's scan codes (USB usages) to the keyboard's own scan
// codes, read by the window messages and the DirectInput stand-in alike.
// Only src/platform/ includes this.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace zarel {

// One notch of a mouse wheel, in the units of the wheel messages and the
// mouse's wheel axis.
inline constexpr int32_t wheel_notch = 120;

// The raw keyboard codes, 128 added for extended keys: num lock 69, pause
// 197, print screen 183. 0 for keys the table does not know.
uint32_t keyboard_scan_code(SDL_Scancode usage);
// The codes of the window's key messages: the same, except that num lock is
// 197 there and pause 69.
uint32_t window_scan_code(SDL_Scancode usage);

}  // namespace zarel
