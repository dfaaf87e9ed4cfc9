/*
 * Draws a frame from corner, edge and inside images plus a text by writing them as markup and
 * laying that out. refresh() marks the layout dirty and, with 0x4, measures the images; the next
 * update() of a visible frame runs build(), which lays out each piece into laid_out_items.
 * markup_pass() then only adds those stored items to the layer. A change to an image path
 * therefore needs refresh(4) to take effect.
 */
#include "ui/frame_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "render/canvas.h"
#include "render/material.h"
#include "render/zml_bin_buffer.h"
#include "render/zml_layout.h"
#include "system/log.h"
#include "system/memory_manager.h"
#include "system/memory_server.h"
#include "system/resource_item.h"
#include "ui/window_manager.h"

namespace zarel::ui {

ZL_UNIT_ATTRIBUTES(frame_u, "ui::frame", ZL_ATTR(color), ZL_ATTR(corner), ZL_ATTR(inside), ZL_ATTR(vline),
                   ZL_ATTR(hline), ZL_ATTR(text), ZL_ATTR(inside_tile), ZL_ATTR(inside_inset), ZL_ATTR(tile))

namespace {

// The texture size of the material at the path; false when the path is
// empty, the material cannot be loaded or it has no texture.
bool material_texture_size(const string_dyn_t& path, uint32_t& width, uint32_t& height)
{
    memory_manager_t* manager = current_memory_manager();
    if (!manager || (path.c_str()[0] == 0))
        return false;
    resource_request_t request;
    request.mode = 3;  // loaded, or nothing
    request.name = path.c_str();
    c_item_t* item = manager->get_resource(request);
    // The class is checked before the cast below, since the path may name a resource that is not a
    // material.
    if (!item || item->content_class != material_content_class)
        return false;
    const auto* material = static_cast<const material_t*>(item->lock_data());
    const bool sized = material && material->get_size(width, height);
    // Only a lock that returned data is paired with an unlock.
    if (material)
        item->unlock_data();
    return sized;
}

// Formats once into a stack buffer that holds every piece with paths of
// ordinary length; only a longer one is formatted a second time. Printing
// the pieces costs almost as much as laying them out.
std::string format_piece(const char* format, auto... values)
{
    char first[512];
    const int length = std::snprintf(first, sizeof first, format, values...);
    if (length <= 0)
        return {};
    // snprintf returns the full length without the terminator, so 511 characters still fit here
    // while 512 have been cut and need the second pass.
    if (size_t(length) < sizeof first)
        return std::string(first, size_t(length));
    std::string out(size_t(length), '\0');
    // The extra one is the string's own terminator, where snprintf writes its closing zero.
    std::snprintf(out.data(), out.size() + 1, format, values...);
    return out;
}

}  // namespace

frame_u::frame_u()
{
    pass_flags = 1;
    behaviour_flags &= uint16_t(~UI_BEHAVIOUR_SELECTABLE);
}

void frame_u::measure_images()
{
    // Each texture holds several cells: four corners in a 2 by 2 grid, two vertical edges side by
    // side, two horizontal edges one above the other. A 64 by 64 corner texture thus gives corners
    // of 32 by 32. The references let the loop write straight into the frame's members.
    const struct {
        const string_dyn_t& path;
        frame_image_t& image;
        uint32_t columns;  // cells across the texture
        uint32_t rows;     // cells down the texture
    } images[] = {
        {corner, corner_image, 2, 2},
        {vline, vline_image, 2, 1},
        {hline, hline_image, 1, 2},
        {inside, inside_image, 1, 1},
    };
    for (const auto& entry : images) {
        uint32_t width = 0;
        uint32_t height = 0;
        entry.image = {};
        // The image was reset just before, so one that cannot be measured stays not ok and
        // piece_markup() leaves it out.
        if (!material_texture_size(entry.path, width, height))
            continue;
        entry.image = {true, width / entry.columns, height / entry.rows};
    }
}

std::vector<std::string> frame_u::piece_markup(float w, float h, float ui_w, float ui_h) const
{
    // Each piece is laid out separately, which is why each image piece sets the colour again. The
    // text comes last and carries no tint of its own.
    std::vector<std::string> pieces;
    const unsigned long tint = color;
    const int cw = int(corner_image.width);
    const int ch = int(corner_image.height);
    const int vw = int(vline_image.width);
    const int hh = int(hline_image.height);
    // The four corners are shifted by the frame's size less one cell. In a frame of 200 by 100
    // with 32 by 32 cells, the right ones get HSHIFT 168 and the bottom ones VSHIFT 68.
    if (corner_image.ok) {
        const char* path = corner.c_str();
        pieces.push_back(format_piece(
            "<COLOR VALUE=%08lX><IMG SRC=%s LEFT=0.5 TOP=0.5 WIDTH=%d HEIGHT=%d><RET><OFFSET VSHIFT=%.1f>"
            "<IMG SRC=%s LEFT=0.5 BOTTOM=0.5 WIDTH=%d HEIGHT=%d><RET><OFFSET HSHIFT=%.1f>"
            "<IMG SRC=%s TOP=0.5 RIGHT=0.5 WIDTH=%d HEIGHT=%d><RET><OFFSET VSHIFT=%.1f HSHIFT=%.1f>"
            "<IMG SRC=%s RIGHT=0.5 BOTTOM=0.5 WIDTH=%d HEIGHT=%d>",
            tint, path, cw, ch, double(h - float(ch)), path, cw, ch, double(w - float(cw)), path, cw, ch,
            double(h - float(ch)), double(w - float(cw)), path, cw, ch));
    }
    if (inside_image.ok) {
        // The inset keeps the inside off the corners and edges; one that
        // leaves no room draws no inside.
        const int ox = inside_inset ? std::min(cw, vw) : 0;
        // The smaller of corner and edge counts, so a frame that has only one of the two gets no
        // inset.
        const int oy = inside_inset ? std::min(ch, hh) : 0;
        if (float(2 * ox) < ui_w && float(2 * oy) < ui_h)
            pieces.push_back(format_piece(
                "<COLOR VALUE=%08lX><OFFSET HSHIFT=%d VSHIFT=%d><IMG SRC=%s %s WIDTH=%.1f HEIGHT=%.1f>", tint, ox, oy,
                inside.c_str(), inside_tile ? "XSCALE=REPEAT YSCALE=REPEAT" : "XSCALE=STRETCH YSCALE=STRETCH",
                double(w - float(2 * ox)), double(h - float(2 * oy))));
    }
    const char* scale = tile ? "REPEAT" : "STRETCH";
    // Edges fill the gap between the corners: at width 200 with corners of 32 they start at 32 and
    // are 136 long. A frame with no room between its corners gets no edge, and without a corner
    // image the edge runs the full length.
    if (hline_image.ok && w > float(2 * cw)) {
        const char* path = hline.c_str();
        const double length = double(w - float(2 * cw));
        pieces.push_back(format_piece(
            "<COLOR VALUE=%08lX><OFFSET HSHIFT=%.1f><IMG SRC=%s XSCALE=%s TOP=0.5 WIDTH=%.1f HEIGHT=%d><RET>"
            "<OFFSET HSHIFT=%.1f VSHIFT=%.1f><IMG SRC=%s XSCALE=%s BOTTOM=0.5 WIDTH=%.1f HEIGHT=%d>",
            tint, double(cw), path, scale, length, hh, double(cw), double(h - float(hh)), path, scale, length, hh));
    }
    if (vline_image.ok && h > float(2 * ch)) {
        const char* path = vline.c_str();
        const double length = double(h - float(2 * ch));
        pieces.push_back(format_piece(
            "<COLOR VALUE=%08lX><OFFSET VSHIFT=%.1f><IMG SRC=%s YSCALE=%s LEFT=0.5 WIDTH=%d HEIGHT=%.1f><RET>"
            "<OFFSET HSHIFT=%.1f VSHIFT=%.1f><IMG SRC=%s YSCALE=%s RIGHT=0.5 WIDTH=%d HEIGHT=%.1f>",
            tint, double(ch), path, scale, vw, length, double(w - float(vw)), double(ch), path, scale, vw, length));
    }
    if (text.c_str()[0] != 0)
        pieces.emplace_back(text.c_str());
    return pieces;
}

void frame_u::build()
{
    const ui_globals_t& globals = ui_globals();
    const float ui_w = std::fabs(coords_l - coords_r);
    const float ui_h = std::fabs(coords_b - coords_t);
    float w = ui_w;
    float h = ui_h;
    // Scales from reference units to the viewport: a frame 100 wide, with a reference width of 800
    // and a viewport of 1600, is laid out 200 wide.
    if (p2p_zml) {
        w = w * float(globals.viewport_width) / float(globals.reference_width);
        h = h * float(globals.viewport_height) / float(globals.reference_height);
    }
    laid_out_items.clear();
    zml_buffer_t* shared = zml_layout_buffer();
    for (const std::string& piece : piece_markup(w, h, ui_w, ui_h)) {
        if (!shared)
            break;
        canvas_set_area(p2p_zml, coords().to_rect(), globals.viewport_width, globals.viewport_height);
        // Whatever another caller left behind is not this frame's.
        shared->clear();
        zml_layout(*shared, piece.c_str());
        // The pieces appended so far stay and are shown.
        if (!laid_out_items.append(*shared)) {
            log_error("[ui] frame %u: no memory for its laid-out pieces, shown in part.", id);
            shared->clear();
            break;
        }
        shared->clear();
        laid_out = true;
    }
    // Cleared even when memory ran out, so the frame does not try again at each update; the next
    // refresh with 0x1 or 0x4 does.
    dirty = false;
    if (window_u* window = get_window())
        window->invalidate(this);
}

void frame_u::init_after_load()
{
    view_u::init_after_load();
    // The call is virtual, so a derived class can fill in its image paths before they are
    // measured.
    refresh(4);
}

void frame_u::update()
{
    window_u* window = get_window();
    if (!is_visible()) {
        // Only the first update after hiding invalidates the window. Clearing built also keeps
        // markup_pass() from adding the items, while the layout itself is kept for the next
        // showing.
        if (built) {
            if (window)
                window->invalidate(this);
            built = false;
        }
        return;
    }
    // A frame shown again with a valid layout only needs invalidating; build() does that itself
    // when the layout is dirty.
    const bool now_built = !built;
    built = true;
    if (dirty)
        build();
    else if (now_built && window)
        window->invalidate(this);
}

void frame_u::markup_pass()
{
    if (!built)
        return;
    add_to_layer(laid_out_items);
}

void frame_u::move_by(float dx, float dy, uint32_t flags)
{
    // A dirty layout will be built anew anyway, so moving its items would be wasted. Otherwise,
    // with flag 2, the finished items move along and no new layout is needed.
    if (dirty || !(flags & 2)) {
        view_u::move_by(dx, dy, flags);
        return;
    }
    move_keeping_layout(dx, dy, flags, {&laid_out_items});
}

bool frame_u::attribute_applies(const unit_attribute_t& attribute) const
{
    // Neither a target of the pointer nor of the keyboard.
    return is_not_pointer_or_tab_key(attribute);
}

void frame_u::reset_state(uint32_t flags)
{
    // The layout depends on the viewport's size, so it is built again; the images' own sizes do
    // not, and are not measured again.
    if (flags & ui_reset_screen_size) {
        laid_out = false;
        dirty = true;
    }
    view_u::reset_state(flags);
}

void frame_u::refresh(uint32_t flags)
{
    if (flags & (1 | 4)) {
        laid_out = false;
        dirty = true;
    }
    // Measuring asks the memory manager for the materials, so a mere change of size, 0x1, skips
    // it.
    if (flags & 4)
        measure_images();
    view_u::refresh(flags);
}

}  // namespace zarel::ui
