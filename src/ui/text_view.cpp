#include "ui/text_view.h"

#include <cmath>
#include <cstring>

#include "render/canvas.h"
#include "render/zml_bin_buffer.h"
#include "render/zml_layout.h"
#include "system/log.h"
#include "ui/window_manager.h"
#include "zlcore/math/color.h"

namespace zarel::ui {

ZL_UNIT_ATTRIBUTES(text_u, "ui::text", ZL_ATTR(text))

uint32_t ui_pack_colour_factors(const float factors[4])
{
    const auto byte_of = [](float factor) {
        const float held = factor >= 0.0f ? std::fmin(factor, 1.0f) : 0.0f;
        return uint32_t(std::rint(held * 255.0f));
    };
    return byte_of(factors[0]) << 24 | byte_of(factors[3]) << 16 | byte_of(factors[2]) << 8 | byte_of(factors[1]);
}

void text_u::destroy_attributes()
{
    destroy_unit_table(&descriptor, this);
    view_u::destroy_attributes();
}

unit_base_t* text_u::clone() const { return clone_unit_of_class(&descriptor, this); }

void text_u::lay_out()
{
    const ui_globals_t& globals = ui_globals();
    canvas_set_area(p2p_zml, coords().to_rect(), globals.viewport_width, globals.viewport_height);
    const uint32_t canvas_before = canvas_colour;
    canvas_colour = modulate_color(canvas_before, packed_colour());
    zml_buffer_t* shared = zml_layout_buffer();
    if (shared) {
        // Whatever another caller left behind is not this text's.
        shared->clear();
        zml_layout(*shared, text.c_str());
    }
    canvas_colour = canvas_before;
    if (!shared) {
        laid_out_items.clear();
    } else {
        if (!laid_out_items.copy_from(*shared)) {
            log_error("[ui] text view %u: no memory for its laid-out text, shown empty.", id);
            laid_out_items.clear();
        }
        shared->clear();
    }
    laid_out = true;
    if (window_u* window = get_window())
        window->invalidate(this);
}

void text_u::update()
{
    const bool now_visible = is_visible();
    if (now_visible && !laid_out)
        lay_out();
    if (now_visible != shown) {
        if (window_u* window = get_window())
            window->invalidate(this);
        shown = now_visible;
    }
}

void text_u::markup_pass()
{
    if (!shown)
        return;
    add_to_layer(laid_out_items);
}

void text_u::move_by(float dx, float dy, uint32_t flags)
{
    if (!laid_out || !(flags & 2)) {
        view_u::move_by(dx, dy, flags);
        return;
    }
    move_keeping_layout(dx, dy, flags, {&laid_out_items});
}

bool text_u::attribute_applies(const unit_attribute_t& attribute) const
{
    // A text takes no keyboard focus.
    return !(attribute.name && std::strcmp(attribute.name, "tab") == 0);
}

void text_u::reset_state(uint32_t flags)
{
    if (flags & ui_reset_screen_size)
        laid_out = false;
    view_u::reset_state(flags);
}

void text_u::refresh(uint32_t flags)
{
    if (flags & (1 | 4))
        laid_out = false;
    view_u::refresh(flags);
}

void text_u::set_text(const char* value)
{
    text.assign_cstr(value ? value : "");
    refresh(4);
}

void text_u::get_markup_bounds(rect_t& out)
{
    if (!laid_out)
        lay_out();
    laid_out_items.rewind();
    laid_out_items.get_bounds(out);
}

void text_u::set_colour(float alpha, float red, float green, float blue)
{
    const float wanted[4] = {alpha, red, green, blue};
    if (std::memcmp(wanted, colour, sizeof colour) == 0)
        return;
    std::memcpy(colour, wanted, sizeof colour);
    refresh(4);
}

}  // namespace zarel::ui
