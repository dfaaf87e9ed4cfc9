#include "ui/tooltip.h"

#include <cmath>

#include "render/zml_bin_buffer.h"
#include "ui/window_manager.h"

namespace zarel::ui {

ZL_UNIT_ATTRIBUTES(tooltip_u, "ui::tooltip")

void tooltip_u::forget_shift_after_layout(bool was_laid_out)
{
    if (!was_laid_out && laid_out)
        shift_x = shift_y = 0.0f;
}

void tooltip_u::update()
{
    const bool was_laid_out = laid_out;
    text_u::update();
    forget_shift_after_layout(was_laid_out);
}

void tooltip_u::get_markup_bounds(rect_t& out)
{
    const bool was_laid_out = laid_out;
    text_u::get_markup_bounds(out);
    forget_shift_after_layout(was_laid_out);
}

void tooltip_u::markup_pass()
{
    if (laid_out_items.item_count > 0) {
        const ui_globals_t& globals = ui_globals();
        const window_u* window = get_window();
        const float width =
            float(window && window->reference_width ? window->reference_width : globals.reference_width);
        const float height =
            float(window && window->reference_height ? window->reference_height : globals.reference_height);
        rect_t r;
        laid_out_items.rewind();
        laid_out_items.get_bounds(r);
        // Where the text would stand unshifted.
        r.left -= shift_x;
        r.right -= shift_x;
        r.top -= shift_y;
        r.bottom -= shift_y;
        float x = r.left < 0.0f ? -r.left : (r.right > width ? width - r.right : 0.0f);
        float y = r.bottom < 0.0f ? -r.bottom : (r.top > height ? height - r.top : 0.0f);
        // Whole screen pixels, so the glyphs stay on the pixel grid.
        if (globals.viewport_width && globals.viewport_height) {
            const float sx = width / float(globals.viewport_width);
            const float sy = height / float(globals.viewport_height);
            x = std::floor(x / sx + 0.5f) * sx;
            y = std::floor(y / sy + 0.5f) * sy;
        }
        laid_out_items.rewind();
        laid_out_items.translate(x - shift_x, y - shift_y);
        laid_out_items.rewind();
        shift_x = x;
        shift_y = y;
    }
    text_u::markup_pass();
}

}  // namespace zarel::ui
