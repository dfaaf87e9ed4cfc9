// The display's list of full-screen modes, shared by the window-system stand-ins
// of both render back ends.
#include <SDL.h>

#include <algorithm>
#include <cstdint>

#include "platform/native_window.h"

namespace zarel {

// The video subsystem is held for the call only when nobody holds it yet: the
// back ends list modes both before and after their windows exist.
bool platform_display_mode(uint32_t index, platform_display_mode_t& out)
{
    if (index > uint32_t(INT32_MAX) || !platform_display_available() || !platform_video_start())
        return false;
    SDL_DisplayMode mode;
    const bool found = SDL_GetDisplayMode(0, int(index), &mode) == 0;
    if (found) {
        out.width = uint32_t(std::max(mode.w, 0));
        out.height = uint32_t(std::max(mode.h, 0));
        out.bits_per_pixel = SDL_BITSPERPIXEL(mode.format);
        out.bytes_per_pixel = SDL_BYTESPERPIXEL(mode.format);
        out.refresh_rate = uint32_t(std::max(mode.refresh_rate, 0));
    }
    platform_video_stop();
    return found;
}

}  // namespace zarel
