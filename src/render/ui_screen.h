// The UI's global sizes: the reference size every window is laid out in
// (1024 x 768 until the game sets it from its UI definition) and the
// viewport in screen pixels. The 2D canvas reads them and the keep-aspect
// rule of the layout; the window manager writes them.
#pragma once

#include <cstdint>

namespace zarel {

struct ui_size_t {
    uint32_t width;
    uint32_t height;
    // width / height.
    float aspect;
};

extern ui_size_t ui_reference_size;
extern ui_size_t ui_screen_size;

// A zero height keeps the old aspect: there is no ratio to take.
void ui_set_reference_size(uint32_t width, uint32_t height);
// Called after every change of the video mode.
void ui_set_screen_size(uint32_t width, uint32_t height);

}  // namespace zarel
