/*
 * Draws a colour picker with a hue bar at the right, a saturation and value field at the left and
 * a cursor on each, and follows the pointer over them. The state is hue (0 to 6), saturation and
 * value, and the picture is derived from it: build_layout sets positions and hit rectangles, the
 * color methods fill vertex colours, and place_cursors moves the cursor quads. Four render
 * prototypes read these arrays in place, so rewriting an array is enough. Pointer messages reach
 * set_hue_at or set_sat_at through on_message, and both raise `changed`.
 */
#include "game/screens/widgets/ui_color_picker.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "render/canvas.h"
#include "render/render_pipeline.h"
#include "system/resource_item.h"
#include "ufs/fs.h"
#include "ui/ui_event.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(ui_color_picker_u, "ui_color_picker", ZL_ATTR(hue_width), ZL_ATTR(sat_width),
                   ZL_ATTR(hue_cursor), ZL_ATTR(sat_cursor))

namespace {

// Two triangles over the corner order that place_cursors writes: left low y, left high y, right
// low y, right high y.
const uint16_t cursor_indices[6] = {0, 1, 2, 2, 1, 3};

const ui_color_picker_u* picker_of(const buffer_ref_t& reference)
{
    // The cast is unchecked, so these streams may be referenced only with a picker as the owner,
    // as init_after_load does.
    return static_cast<const ui_color_picker_u*>(reference.owner);
}

// Each prototype reads its arrays in place: a pick rewrites colours and
// positions and fills no buffer.
buffer_range_t bar_vertices(const buffer_ref_t& r)
{
    const auto* p = picker_of(r);
    return p ? buffer_range_t{p->hue_bar_vertices.data(), uint32_t(p->hue_bar_vertices.size())} : buffer_range_t{};
}
buffer_range_t bar_indices(const buffer_ref_t& r)
{
    const auto* p = picker_of(r);
    return p ? buffer_range_t{p->hue_bar_indices.data(), uint32_t(p->hue_bar_indices.size())} : buffer_range_t{};
}
buffer_range_t field_vertices(const buffer_ref_t& r)
{
    const auto* p = picker_of(r);
    return p ? buffer_range_t{p->sat_field_vertices.data(), uint32_t(p->sat_field_vertices.size())}
             : buffer_range_t{};
}
buffer_range_t field_indices(const buffer_ref_t& r)
{
    const auto* p = picker_of(r);
    return p ? buffer_range_t{p->sat_field_indices.data(), uint32_t(p->sat_field_indices.size())}
             : buffer_range_t{};
}
buffer_range_t hue_cursor_vertices(const buffer_ref_t& r)
{
    const auto* p = picker_of(r);
    return p ? buffer_range_t{p->hue_cursor_quad.data(), 4} : buffer_range_t{};
}
buffer_range_t sat_cursor_vertices(const buffer_ref_t& r)
{
    const auto* p = picker_of(r);
    return p ? buffer_range_t{p->sat_cursor_quad.data(), 4} : buffer_range_t{};
}
buffer_range_t cursor_index_range(const buffer_ref_t&) { return {cursor_indices, 6}; }

// The order is shared by both stream tables, `protos` and `materials`: 0 the hue bar, 1 the field,
// 2 the hue cursor, 3 the field's cursor.
const stream_descriptor_t vertex_streams[4] = {{&sysmem_vertex_layout, bar_vertices},
                                               {&sysmem_vertex_layout, field_vertices},
                                               {&sysmem_vertex_layout, hue_cursor_vertices},
                                               {&sysmem_vertex_layout, sat_cursor_vertices}};
const stream_descriptor_t index_streams[4] = {{&index16_layout, bar_indices},
                                              {&index16_layout, field_indices},
                                              {&index16_layout, cursor_index_range},
                                              {&index16_layout, cursor_index_range}};

uint32_t colour_byte(float c)
{
    const float scaled = c * 255.0f;
    // Written as a negation so that a NaN also gives 0; converting a NaN or a value below the
    // range to an unsigned integer is undefined.
    if (!(scaled > 0.0f))
        return 0;
    return scaled >= 255.0f ? 255u : uint32_t(scaled);
}

uint32_t pack_truncated(float r, float g, float b)
{
    // Red sits in the lowest byte and alpha is full: (1, 0.5, 0) gives 0xFF007FFF, as 127.5 is cut
    // to 127.
    return colour_byte(r) | colour_byte(g) << 8 | colour_byte(b) << 16 | 0xFF000000u;
}

void set_position(pct_vertex_t& vertex, float x, float y)
{
    vertex.position[0] = x;
    vertex.position[1] = y;
    vertex.position[2] = 0.0f;
}

}  // namespace

ui_color_picker_u::ui_color_picker_u()
{
    // Texture corners in the quads' corner order, with v running against y. The hue cursor keeps
    // the white set here, while set_cursor_contrast recolours the other one.
    const float uv[4][2] = {{0.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};
    for (auto* quad : {&hue_cursor_quad, &sat_cursor_quad})
        for (size_t i = 0; i < 4; ++i) {
            (*quad)[i].color = 0xFFFFFFFFu;
            (*quad)[i].tex_coord[0] = uv[i][0];
            (*quad)[i].tex_coord[1] = uv[i][1];
        }
}

ui_color_picker_u::~ui_color_picker_u() = default;

void ui_color_picker_u::destroy_attributes()
{
    for (auto& material : materials)
        material.reset();
    // The prototypes refer to this picker's own arrays, so they are let go before the attributes
    // and the base class are torn down.
    for (auto& proto : protos)
        proto.reset();
    destroy_unit_table(&descriptor, this);
    view_u::destroy_attributes();
}

unit_base_t* ui_color_picker_u::clone() const { return clone_unit_of_class(&descriptor, this); }

void ui_color_picker_u::init_after_load()
{
    // Only the bar and the field take the white material; slots 2 and 3 are filled by load_cursor.
    // A missing file leaves the slot empty and the prototype without a material.
    for (uint32_t slot : {0u, 1u})
        materials[slot] = fs_file_exists(white_material) ? load_material(white_material) : resource_tie_t<material_u>();
    for (uint32_t i = 0; i < 4; ++i) {
        protos[i] = smart_proto_t::adopt(proto_alloc());
        r_proto_t* p = protos[i].get();
        p->primitive_type = r_triangle_list;
        p->packets = canvas_get_camera_packet();
        p->vertex_refs.emplace_back(&vertex_streams[i], nullptr, this, nullptr, -1);
        p->index_refs.emplace_back(&index_streams[i], nullptr, this, nullptr, -1);
        if (i < 2)
            p->set_material(materials[i] ? materials[i].get()->get_item() : nullptr);
    }
    // Comes after the prototypes exist, because load_cursor inside it hands the cursor materials
    // to prototypes 2 and 3. It must also precede place_cursors, which takes the cursor sizes from
    // those materials.
    build_layout();
    color_hue_bar();
    color_sat_field(hue);
    place_cursors();
    has_area = !area().is_unset();
}

void ui_color_picker_u::geometry_pass(render_pipeline_t* pipeline)
{
    if (!pipeline || !is_visible())
        return;
    for (uint32_t i = 0; i < 4; ++i) {
        r_proto_t* p = protos[i].get();
        // A cursor without a material is left out, since its quad cannot be sized; the bar and the
        // field are submitted regardless.
        if (!p || (i >= 2 && !materials[i]))
            continue;
        // A prototype that got no camera packet at load asks for one again here.
        if (!p->packets)
            p->packets = canvas_get_camera_packet();
        pipeline->add(p);
    }
}

bool ui_color_picker_u::on_message(ui::view_u* sender, int32_t code, const void* parameter)
{
    if (view_u::on_message(sender, code, parameter))
        return true;
    const auto* pointer = static_cast<const ui::ui_pointer_message_t*>(parameter);
    if (!pointer)
        return false;
    const float x = pointer->x;
    const float y = pointer->y;
    switch (code) {
    case ui::UI_MSG_POINTER_DOWN: {
        // `drag` is 0 for none, 1 for the bar and 2 for the field. A further press during a drag
        // is ignored, so the part pressed first keeps the pointer.
        if (drag != 0)
            break;
        // The bar wins where a narrow view lets the two overlap.
        if (hue_rect.contains(x, y)) {
            set_hue_at(y);
            drag = 1;
        } else if (sat_rect.contains(x, y)) {
            set_sat_at(x, y);
            drag = 2;
        } else {
            break;
        }
        // Reached only when a drag has begun; the release of the pointer gives the capture back.
        if (ui::window_u* window = get_window())
            window->capture_pointer(this, true, false);
        break;
    }
    case ui::UI_MSG_POINTER_UP:
        if (drag != 0) {
            drag = 0;
            if (ui::window_u* window = get_window())
                window->capture_pointer(this, false, false);
        }
        break;
    case ui::UI_MSG_POINTER_MOVED:
        // Only the part where the drag began reacts. A move outside its rectangle is dropped and
        // not clamped, so the last pick inside stays.
        if (drag == 1 && hue_rect.contains(x, y))
            set_hue_at(y);
        else if (drag == 2 && sat_rect.contains(x, y))
            set_sat_at(x, y);
        break;
    default: break;
    }
    return false;
}

void ui_color_picker_u::reset_state(uint32_t flags)
{
    view_u::reset_state(flags);
    // A drag must not outlast its capture: with `drag` left set, the next press would be ignored.
    if (flags & ui::ui_reset_capture)
        drag = 0;
}

void ui_color_picker_u::refresh(uint32_t flags)
{
    // Either of bits 0 and 2 calls for a new layout. The bar and field colours do not depend on
    // the view's rectangle and are not recomputed.
    if (flags & 5) {
        build_layout();
        place_cursors();
    }
}

void ui_color_picker_u::load_cursor(const string_dyn_t& path, uint32_t slot)
{
    // An empty path leaves the slot and its prototype alone, whereas a path to a missing file
    // empties both.
    if (!path.c_str()[0])
        return;
    materials[slot].reset();
    if (fs_file_exists(path.c_str()))
        materials[slot] = load_material(path.c_str());
    if (r_proto_t* p = protos[slot].get())
        p->set_material(materials[slot] ? materials[slot].get()->get_item() : nullptr);
}

// False when the slot has no item or the material gives no size. In the first case w and h are not
// written, so callers must test the result before using them.
bool ui_color_picker_u::cursor_size(uint32_t slot, float& w, float& h) const
{
    c_item_t* item = materials[slot] ? materials[slot].get()->get_item() : nullptr;
    if (!item)
        return false;
    const auto* data = static_cast<const material_t*>(item->lock_data());
    uint32_t width = 0;
    uint32_t height = 0;
    const bool sized = data && data->get_size(width, height);
    // Only a lock that gave data is paired with an unlock; the size has already been copied out.
    if (data)
        item->unlock_data();
    w = float(width);
    h = float(height);
    return sized;
}

void ui_color_picker_u::build_layout()
{
    load_cursor(hue_cursor, 2);
    load_cursor(sat_cursor, 3);
    const float L = coords_l;
    const float R = coords_r;
    const float T = coords_t;
    const float B = coords_b;

    // The bar is hue_width wide from the right edge but stops at the left one: with R = 200 and a
    // width of 30 it starts at 170, or at 180 if L is 180.
    const float xl = std::max(R - float(hue_width), L);
    for (uint32_t i = 0; i < bar_rows; ++i) {
        // Row 0 lies at the bottom and the last row exactly at the top. The left column fills the
        // first bar_rows vertices, the right column the next.
        const float y = B + float(i) * (T - B) / float(bar_rows - 1);
        set_position(hue_bar_vertices[i], xl, y);
        set_position(hue_bar_vertices[i + bar_rows], R, y);
    }
    for (uint32_t k = 0; k + 1 < bar_rows; ++k) {
        const uint16_t n = uint16_t(k);
        // 128 is the step from a left vertex to the right one of the same row, so it must equal
        // bar_rows. The first quad is 128, 129, 0 and 0, 129, 1.
        const uint16_t quad[6] = {uint16_t(n + 128), uint16_t(n + 129), n, n, uint16_t(n + 129), uint16_t(n + 1)};
        std::copy(quad, quad + 6, hue_bar_indices.begin() + k * 6);
    }
    hue_rect = ui::ui_rect_t{xl, R, T, B};

    // The field is sat_width wide from the left edge and is cut off at the right one.
    // place_cursors and set_sat_at repeat this limit and must change with it.
    const float xr = std::min(L + float(sat_width), R);
    for (uint32_t r = 0; r < field_side; ++r)
        for (uint32_t c = 0; c < field_side; ++c)
            set_position(sat_field_vertices[r * field_side + c], L + float(c) * (xr - L) / float(field_side - 1),
                         B + float(r) * (T - B) / float(field_side - 1));
    uint32_t at = 0;
    for (uint32_t r = 0; r + 1 < field_side; ++r)
        for (uint32_t c = 0; c + 1 < field_side; ++c) {
            const uint16_t n = uint16_t(r * field_side + c);
            // 32 is the step to the same column one row up, so it must equal field_side. The first
            // cell is 32, 33, 0 and 0, 33, 1.
            const uint16_t quad[6] = {uint16_t(n + 32), uint16_t(n + 33), n, n, uint16_t(n + 33), uint16_t(n + 1)};
            std::copy(quad, quad + 6, sat_field_indices.begin() + at);
            at += 6;
        }
    sat_rect = ui::ui_rect_t{L, xr, T, B};
}

void ui_color_picker_u::color_hue_bar()
{
    for (uint32_t i = 0; i < bar_rows; ++i) {
        float r = 0.0f, g = 0.0f, b = 0.0f;
        // The step is 6 / 128, which spreads the six sextants over 128 rows: row 64 has hue 3, row
        // 127 about 5.95.
        hsv_to_rgb(float(i) * 0.046875f, 1.0f, 1.0f, r, g, b);
        hue_bar_vertices[i].color = hue_bar_vertices[i + bar_rows].color = pack_truncated(r, g, b);
    }
}

void ui_color_picker_u::color_sat_field(float h)
{
    for (uint32_t r = 0; r < field_side; ++r)
        for (uint32_t c = 0; c < field_side; ++c) {
            float red = 0.0f, green = 0.0f, blue = 0.0f;
            // Saturation grows with the column and value with the row: with a side of 32, column
            // 16 has saturation 0.5, and row 0 is black.
            hsv_to_rgb(h, float(c) / float(field_side), float(r) / float(field_side), red, green, blue);
            sat_field_vertices[r * field_side + c].color = pack_truncated(red, green, blue);
        }
}

void ui_color_picker_u::place_cursors()
{
    const float L = coords_l;
    const float R = coords_r;
    const float T = coords_t;
    const float B = coords_b;
    float w = 0.0f, h = 0.0f;
    if (cursor_size(2, w, h)) {
        const int32_t half_bar = hue_width / 2;
        const int32_t half_w = int32_t(w) / 2;
        // Centres the cursor on the bar using whole halves: with R = 200, a bar of 30 and a cursor
        // of 16 it starts at 200 - 15 - 8 = 177. It never starts left of the view.
        const float x0 = std::max(R - float(half_bar) - float(half_w), L);
        // The inverse of set_hue_at: hue 3 lies at half the height.
        const float yc = B + std::fabs(T - B) * hue / 6.0f;
        const float half_h = h * 0.5f;
        set_position(hue_cursor_quad[0], x0, yc - half_h);
        set_position(hue_cursor_quad[1], x0, yc + half_h);
        set_position(hue_cursor_quad[2], x0 + w, yc - half_h);
        set_position(hue_cursor_quad[3], x0 + w, yc + half_h);
    }
    if (cursor_size(3, w, h)) {
        const float xr = std::min(L + float(sat_width), R);
        const float xs = L + saturation * (xr - L);
        const float ys = B + std::fabs(B - T) * value;
        const float half_w = w * 0.5f;
        const float half_h = h * 0.5f;
        set_position(sat_cursor_quad[0], xs - half_w, ys - half_h);
        set_position(sat_cursor_quad[1], xs - half_w, ys + half_h);
        set_position(sat_cursor_quad[2], xs + half_w, ys - half_h);
        set_position(sat_cursor_quad[3], xs + half_w, ys + half_h);
        // Every pick ends in place_cursors, so the contrast also follows a change of hue, which
        // leaves this cursor where it is.
        set_cursor_contrast();
    }
}

uint32_t ui_color_picker_u::current_color() const
{
    float r = 0.0f, g = 0.0f, b = 0.0f;
    hsv_to_rgb(hue, saturation, value, r, g, b);
    // Rounds where the drawn vertices truncate: 0.5 gives 128 here and 127 in pack_truncated.
    const auto rounded = [](float c) {
        const float scaled = std::round(c * 255.0f);
        return scaled > 0.0f ? (scaled >= 255.0f ? 255u : uint32_t(scaled)) : 0u;
    };
    return rounded(r) | rounded(g) << 8 | rounded(b) << 16 | 0xFF000000u;
}

void ui_color_picker_u::set_cursor_contrast()
{
    const uint32_t c = current_color();
    const uint32_t sum = (c & 0xFF) + (c >> 8 & 0xFF) + (c >> 16 & 0xFF);
    // The sum runs from 0 to 765 and the cursor turns black above 384: yellow (510) gets a black
    // cursor, pure red (255) a white one.
    const uint32_t colour = sum > 384 ? 0xFF000000u : 0xFFFFFFFFu;
    for (pct_vertex_t& corner : sat_cursor_quad)
        corner.color = colour;
}

// A view without height gives no hue rather than a NaN.
void ui_color_picker_u::set_hue_at(float y)
{
    const float span = coords_t - coords_b;
    // A quarter of the way up gives 0.25 * 6 = 1.5. The field shows the chosen hue, so it is
    // recoloured afterwards.
    hue = span != 0.0f ? (y - coords_b) / span * 6.0f : 0.0f;
    color_sat_field(hue);
    place_cursors();
    changed = true;
}

void ui_color_picker_u::set_sat_at(float x, float y)
{
    const float xr = std::min(coords_l + float(sat_width), coords_r);
    const float width = xr - coords_l;
    const float span = coords_t - coords_b;
    // The field's colours depend on the hue alone, so a pick here moves the cursor without
    // recolouring. A view without width or height gives 0.
    saturation = width != 0.0f ? (x - coords_l) / width : 0.0f;
    value = span != 0.0f ? (y - coords_b) / span : 0.0f;
    place_cursors();
    changed = true;
}

// Hue counts sextants, not degrees, and -1 stands for a grey of brightness v. For other hues
// outside 0 to 7 the outputs are not written, so callers set them beforehand; those here start
// from black.
void ui_color_picker_u::hsv_to_rgb(float h, float s, float v, float& r, float& g, float& b)
{
    if (h == -1.0f) {
        r = g = b = v;
        return;
    }
    // Checked before the conversion: a hue that is no number or far out of
    // the circle has no sextant.
    if (!(h >= 0.0f && h < 7.0f))
        return;
    // The whole part picks the sextant and f is the way through it. Hue 1.5 with s = v = 1 gives f
    // = 0.5, p = 0 and q = 0.5, hence (0.5, 1, 0).
    const int32_t i = int32_t(std::floor(h));
    const float f = h - float(i);
    const float p = v * (1.0f - s);
    const float q = v * (1.0f - s * f);
    const float t = v * (1.0f - s * (1.0f - f));
    switch (i) {
    // Hue 6 comes from a pick at the very top of the bar; f is 0 there, so t equals p and the
    // colour is the same red as at hue 0.
    case 0:
    case 6: r = v, g = t, b = p; break;
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    case 5: r = v, g = p, b = q; break;
    default: break;
    }
}

}  // namespace zarel
