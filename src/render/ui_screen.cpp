/*
 * Keeps the two global UI sizes and recomputes the aspect whenever a width and height are stored.
 */
#include "render/ui_screen.h"

namespace zarel {

ui_size_t ui_reference_size{1024, 768, 4.0f / 3.0f};
ui_size_t ui_screen_size{1024, 768, 4.0f / 3.0f};

namespace {

void store_size(ui_size_t& size, uint32_t width, uint32_t height)
{
    size.width = width;
    size.height = height;
    // Without the casts, 1024 / 768 would be cut to 1.
    if (height != 0)
        size.aspect = float(width) / float(height);
}

}  // namespace

void ui_set_reference_size(uint32_t width, uint32_t height) { store_size(ui_reference_size, width, height); }

void ui_set_screen_size(uint32_t width, uint32_t height) { store_size(ui_screen_size, width, height); }

}  // namespace zarel
