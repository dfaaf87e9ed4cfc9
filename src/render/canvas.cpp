#include "render/canvas.h"

#include <cmath>

#include "render/zml_buffer.h"
#include "render/zml_layout.h"
#include "system/log.h"

namespace zarel {

canvas_state_t canvas_state;
uint32_t canvas_colour = 0xFFFFFFFFu;

void canvas_init()
{
    delete canvas_state.item_buffer;
    canvas_state.item_buffer = new zml_buffer_t(canvas_item_buffer_size);
    if (!canvas_state.item_buffer->storage)
        log_error("[gfx] no memory for the canvas item buffer");
    canvas_state.clip_enabled = 0;
    zml_reset_image_attributes();
    zml_reset_state();
}

void canvas_shutdown()
{
    zml_clear_used_fonts();
    delete canvas_state.item_buffer;
    canvas_state.item_buffer = nullptr;
}

void canvas_set_area(bool pixel_mode, const rect_t& area, uint32_t reference_width, uint32_t reference_height)
{
    canvas_state_t& c = canvas_state;
    if (c.virtual_width == 0 || c.virtual_height == 0 || reference_width == 0 || reference_height == 0)
        ZL_FATAL("canvas_set_area with an empty canvas or reference size");
    c.pixels_per_unit_x = float(reference_width) / float(c.virtual_width);
    c.pixels_per_unit_y = float(reference_height) / float(c.virtual_height);
    c.units_per_pixel_x = float(c.virtual_width) / float(reference_width);
    c.units_per_pixel_y = float(c.virtual_height) / float(reference_height);
    c.pixel_mode = pixel_mode;
    c.area = area;
    if (pixel_mode) {
        c.area.left = std::floor(area.left * c.pixels_per_unit_x + 0.5f);
        c.area.right = std::floor(area.right * c.pixels_per_unit_x + 0.5f);
        c.area.top = std::floor(area.top * c.pixels_per_unit_y + 0.5f);
        c.area.bottom = std::floor(area.bottom * c.pixels_per_unit_y + 0.5f);
    }
    c.area.left += c.offset_x;
    c.area.right += c.offset_x;
    zml_reset_state();
}

float canvas_snap_x(float x)
{
    if (canvas_state.pixel_mode)
        return x;
    return std::floor(x * canvas_state.pixels_per_unit_x + 0.5f) * canvas_state.units_per_pixel_x;
}

float canvas_snap_y(float y)
{
    if (canvas_state.pixel_mode)
        return y;
    return std::floor(y * canvas_state.pixels_per_unit_y + 0.5f) * canvas_state.units_per_pixel_y;
}

// A push past the stack's end changes nothing and is counted, so that its
// restore can be skipped: a clip that could not be saved is never set,
// and every outer level gets its own state back.
void canvas_set_clip(const rect_t& r, bool force)
{
    canvas_state_t& c = canvas_state;
    if (c.clip_depth >= canvas_clip_stack_size) {
        ++c.clip_refused;
        log_error("[gfx] clip nesting deeper than %u levels ignored", canvas_clip_stack_size);
        return;
    }
    const rect_t previous =
        c.clip_enabled ? c.clip : rect_t{0.0f, float(c.virtual_width), float(c.virtual_height), 0.0f};
    c.clip_stack[c.clip_depth++] = canvas_clip_entry_t{c.clip, c.clip_enabled, c.clip_non_empty};
    c.clip = r;
    c.clip_non_empty = c.clip.clip_to(previous) ? 1 : 0;
    c.clip_enabled = (force || r.left > 0.0f || r.right < float(c.virtual_width) || r.bottom > 0.0f ||
                      r.top < float(c.virtual_height))
                         ? 1
                         : 0;
}

void canvas_restore_clip()
{
    canvas_state_t& c = canvas_state;
    if (c.clip_refused > 0) {
        --c.clip_refused;
        return;
    }
    if (c.clip_depth == 0)
        return;
    const canvas_clip_entry_t& entry = c.clip_stack[--c.clip_depth];
    c.clip = entry.clip;
    c.clip_enabled = entry.enabled;
    c.clip_non_empty = entry.non_empty;
}

bool clip_textured_rect(rect_t& quad, const rect_t& clip, tex_rect_t& tex, bool clip_x)
{
    const int inside = rect_t::classify(clip, quad);
    if (inside < 0)
        return false;
    if (inside > 0)
        return true;
    if (clip_x) {
        if (quad.right > clip.right) {
            const float f = (quad.right - clip.right) / quad.width();
            quad.right = clip.right;
            tex.s1 -= std::fabs(tex.s0 - tex.s1) * f;
        }
        if (quad.left < clip.left) {
            const float f = (clip.left - quad.left) / quad.width();
            quad.left = clip.left;
            tex.s0 += std::fabs(tex.s0 - tex.s1) * f;
        }
    }
    if (quad.bottom < clip.bottom) {
        const float f = (clip.bottom - quad.bottom) / quad.height();
        quad.bottom = clip.bottom;
        tex.t1 -= std::fabs(tex.t1 - tex.t0) * f;
    }
    if (quad.top > clip.top) {
        const float f = (quad.top - clip.top) / quad.height();
        quad.top = clip.top;
        tex.t0 += std::fabs(tex.t1 - tex.t0) * f;
    }
    return true;
}

}  // namespace zarel
