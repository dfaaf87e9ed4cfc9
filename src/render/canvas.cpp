/*
 * Scales areas to the reference grid, measures marked-up text, keeps the nested clip and submits
 * textured quads to a pipeline. Most of it works on the shared canvas_state: canvas_set_area
 * stores the scales that layout_area and the snapping functions read, and canvas_init must have
 * made the item buffer before text can be measured. Quads share one pair of packets, which
 * canvas_get_camera_packet builds on demand. clip_textured_rect stands apart and works only on
 * what its caller passes in.
 */
#include "render/canvas.h"

#include <cmath>
#include <cstring>

#include "render/p2ct_vertex.h"
#include "render/parameter_packet.h"
#include "render/render_pipeline.h"
#include "render/render_proto.h"
#include "render/zml_buffer.h"
#include "render/zml_layout.h"
#include "system/log.h"
#include "system/memory_server.h"
#include "zlcore/collections/arrays/array_dyn.h"
#include "zlcore/math/color.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

constinit canvas_state_t canvas_state;
uint32_t canvas_colour = 0xFFFFFFFFu;

namespace {

constinit array_dyn_t<link_ptr_t<parameter_packet_u>> camera_packets;
// These two links decide when a slot of camera_packets is filled again: slot 0 follows the camera,
// slot 1 the model.
constinit link_ptr_t<pp_camera_u> cached_camera;
constinit link_ptr_t<pp_model_identity_u> cached_model;

buffer_range_t quad_range(const buffer_ref_t&) { return buffer_range_t{nullptr, 4}; }
const stream_descriptor_t quad_stream = {&p2ct_vertex_layout, quad_range};

// The area as layout works in it: in pixel mode whole reference pixels,
// and moved by the canvas's horizontal offset.
rect_t layout_area(const rect_t& area)
{
    const canvas_state_t& c = canvas_state;
    rect_t out = area;
    if (c.pixel_mode) {
        // Adding a half before floor rounds to the nearest pixel. At 1.25 pixels per unit, an edge
        // at 101 gives 126.25 and becomes 126, while 102 gives 127.5 and becomes 128. Each edge is
        // rounded by itself, so two areas that share an edge still meet without a gap.
        out.left = std::floor(area.left * c.pixels_per_unit_x + 0.5f);
        out.right = std::floor(area.right * c.pixels_per_unit_x + 0.5f);
        out.top = std::floor(area.top * c.pixels_per_unit_y + 0.5f);
        out.bottom = std::floor(area.bottom * c.pixels_per_unit_y + 0.5f);
    }
    out.left += c.offset_x;
    out.right += c.offset_x;
    return out;
}

// Lays the text out after the item buffer's end and replaces out with the
// bounds of the items that are not hidden, when there are any; the items
// are dropped again and the mark-up state reset.
void measure_layout(rect_t& out, const char* text)
{
    zml_buffer_t* buffer = canvas_state.item_buffer;
    if (!buffer || !buffer->storage) {
        zml_reset_state();
        return;
    }
    const uint32_t saved_count = buffer->item_count;
    buffer->measuring = 1;
    // Layout appends from the old end, so items already in the buffer are not overwritten. The
    // saved cursor and end are what drop the measured items again afterwards.
    buffer->saved_cursor = buffer->cursor;
    buffer->saved_end = buffer->end;
    buffer->cursor = buffer->end;
    zml_layout(*buffer, text);
    bool first = true;
    // A null saved end means nothing had been laid out yet, so the walk starts at the storage
    // itself.
    for (uint8_t* at = buffer->saved_end ? buffer->saved_end : buffer->storage; at < buffer->end;) {
        const auto* item = reinterpret_cast<const zml_item_t*>(at);
        // The step comes before the hidden test, since the continue would otherwise stay on the
        // same item forever.
        at += item->size();
        if (item->flags() & zml_item_hidden)
            continue;
        // The first visible item replaces the caller's starting rectangle. Extending it instead
        // would pull that starting point into the bounds.
        if (first)
            out = item->rect();
        else
            out.extend_by(item->rect());
        first = false;
    }
    buffer->measuring = 0;
    buffer->cursor = buffer->saved_cursor;
    buffer->end = buffer->saved_end;
    // The measured items are gone, so they no longer count.
    buffer->item_count = saved_count;
    zml_reset_state();
}

void drop_camera_packets()
{
    camera_packets.clear();
    cached_camera.reset();
    cached_model.reset();
}

}  // namespace

void canvas_init()
{
    // Deleting the old buffer first lets init be called again without a leak.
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
    // The links are static, so without this they would hold on to the packets after the canvas has
    // shut down.
    drop_camera_packets();
}

void canvas_measure_text(rect_t& out, const char* text)
{
    const rect_t area = canvas_state.area;
    out = rect_t{area.left, area.left, area.top, area.top};
    measure_layout(out, text);
}

const array_t<link_ptr_t<parameter_packet_u>>* canvas_get_camera_packet()
{
    // If the array cannot grow to two slots it is returned as it is, so a caller may get fewer
    // than two.
    if (camera_packets.count() < 2 && !camera_packets.set_count(2))
        return &camera_packets;
    memory_server_t* server = current_memory_server();
    unit_system_t* system = server ? server->unit_system() : nullptr;
    // Each packet is checked separately, so the death of one does not rebuild the other.
    if (system && cached_camera.is_dead()) {
        cached_camera = acquire_packet_unit(system);
        if (pp_camera_u* camera = cached_camera.get())
            pp_camera_u::set_from_placement(camera, placement_t{}, {0, 0, 0});
        camera_packets[0].assign(cached_camera.get());
    }
    if (system && cached_model.is_dead()) {
        unit_base_t* unit = unit_system_t::create_unit(system, &pp_model_identity_u::descriptor);
        cached_model.reset();
        // A unit can come back null or not live; the link then stays empty and slot 1 is given
        // null.
        if (unit && unit->is_live())
            cached_model.assign(static_cast<pp_model_identity_u*>(unit));
        camera_packets[1].assign(cached_model.get());
    }
    return &camera_packets;
}

void canvas_draw_quad(const rect_t& p, const tex_rect_t& t, render_pipeline_t* pipeline, c_item_t* material,
                      uint32_t colour)
{
    r_proto_t* proto = proto_alloc();
    if (!proto)
        return;
    const uint32_t c = modulate_color(colour, canvas_colour);
    // The corners run around the quad from the bottom left, as a fan needs. The top edge takes t0
    // and the bottom edge t1, which clip_textured_rect relies on when it moves them.
    const p2ct_vertex_t quad[4] = {
        {p.left, p.bottom, c, t.s0, t.t1},
        {p.left, p.top, c, t.s0, t.t0},
        {p.right, p.top, c, t.s1, t.t0},
        {p.right, p.bottom, c, t.s1, t.t1},
    };
    proto->set_material(material);
    proto->primitive_type = r_triangle_fan;
    proto->packets = canvas_get_camera_packet();
    r_buffer_t* buffer = r_buffer_create(uint32_t(sizeof(quad)), r_buffer_sysmem);
    if (buffer) {
        proto->vertex_refs.push_back(buffer_ref_t(&quad_stream, buffer, nullptr, nullptr, 4));
        // The vertices are copied before the pipeline gets the prototype, so it is never handed an
        // unfilled buffer.
        std::memcpy(buffer->data, quad, sizeof(quad));
        if (pipeline)
            pipeline->add(proto);
    }
    // Gives up this function's own reference on every path after the allocation, including those
    // where no buffer or pipeline was there.
    proto_release_reference(proto);
}

void canvas_set_area(bool pixel_mode, const rect_t& area, uint32_t reference_width, uint32_t reference_height)
{
    canvas_state_t& c = canvas_state;
    // All four sizes are divisors below, so a zero would give infinite scales.
    if (c.virtual_width == 0 || c.virtual_height == 0 || reference_width == 0 || reference_height == 0)
        ZL_FATAL("canvas_set_area with an empty canvas or reference size");
    // A 1280 pixel reference over a 1024 unit canvas gives 1.25 pixels per unit and 0.8 units per
    // pixel.
    c.pixels_per_unit_x = float(reference_width) / float(c.virtual_width);
    c.pixels_per_unit_y = float(reference_height) / float(c.virtual_height);
    c.units_per_pixel_x = float(c.virtual_width) / float(reference_width);
    c.units_per_pixel_y = float(c.virtual_height) / float(reference_height);
    c.pixel_mode = pixel_mode;
    // layout_area reads the pixel mode and the scales, so they must be stored before this.
    c.area = layout_area(area);
    zml_reset_state();
}

rect_t canvas_draw_text(const char* text, const rect_t& area)
{
    canvas_state_t& c = canvas_state;
    const rect_t previous = c.area;
    c.area = layout_area(area);
    zml_reset_state();
    // Items are in canvas units, the horizontal offset included.
    rect_t bounds{area.left + c.offset_x, area.left + c.offset_x, area.top, area.top};
    measure_layout(bounds, text);
    c.area = previous;
    // measure_layout has already reset the mark-up state, but with the temporary area still
    // current; it is reset once more now that the old area is back.
    zml_reset_state();
    return bounds;
}

float canvas_snap_x(float x)
{
    if (canvas_state.pixel_mode)
        return x;
    // Rounds in pixels, then converts back to units. With 1.25 pixels per unit, 10.3 becomes
    // 12.875 pixels, rounds to 13 and returns as 10.4.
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
    // With no clip enabled, the new one is bounded by the whole canvas.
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
    // Refused pushes are the innermost ones, so the first restores belong to them. After 18 pushes
    // on 16 levels, two restores only count down and the third pops level 16.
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
    // Negative means there is nothing to draw, positive that the quad needs no cut, and zero that
    // some edge may cross the clip.
    const int inside = rect_t::classify(clip, quad);
    if (inside < 0)
        return false;
    if (inside > 0)
        return true;
    if (clip_x) {
        if (quad.right > clip.right) {
            // The fraction must be taken before the edge moves, because width() depends on it. A
            // quad from 0 to 100 cut at 75 loses 0.25 of its width, so s from 0 to 1 ends at 0.75.
            const float f = (quad.right - clip.right) / quad.width();
            quad.right = clip.right;
            tex.s1 -= std::fabs(tex.s0 - tex.s1) * f;
        }
        if (quad.left < clip.left) {
            // Width and s range may already be reduced by the right cut, and they shrink together.
            // Continuing that example with a left clip of 15, the fraction is 15 / 75 = 0.2 and s0
            // becomes 0.2 * 0.75 = 0.15.
            const float f = (clip.left - quad.left) / quad.width();
            quad.left = clip.left;
            tex.s0 += std::fabs(tex.s0 - tex.s1) * f;
        }
    }
    if (quad.bottom < clip.bottom) {
        // The bottom edge carries t1: raising the bottom of a 40 unit quad by 10 takes a quarter
        // off the t range at that end.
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
