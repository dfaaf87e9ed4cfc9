// Mark-up layout and drawing: single-byte text with tags in angle brackets
// (font, colour, alignment, pen offsets, line breaks, images) turned into
// item records positioned in the canvas area, then drawn through the fonts'
// glyph batches and textured quads.
//
// The mark-up state is global and carries over from one layout to the next
// until it is reset; main thread only.
#pragma once

#include <cstdint>

#include "render/rect.h"

namespace zarel {

class render_pipeline_t;
class zml_buffer_t;

constexpr uint32_t zml_state_stack_size = 16;
constexpr const char* zml_default_font = "/system/font/default.font";
constexpr const char* zml_default_material = "/system/ui/default/uidefault.mat";

enum zml_stretch_t : uint32_t {
    zml_stretch_x = 0x1,
    zml_stretch_y = 0x2,
    zml_repeat_x = 0x4,
    zml_repeat_y = 0x8,
    zml_keep_aspect_left = 0x10,
    zml_keep_aspect_center = 0x20,
    zml_keep_aspect_right = 0x40,
    zml_stretch_full = 0x80,
    zml_stretch_left = 0x100,
    zml_stretch_right = 0x200,
};

enum zml_align_mode_t : uint32_t {
    zml_align_left = 0,
    zml_align_center = 1,
    zml_align_right = 2,
    zml_align_right_edge = 0x4,
    zml_valign_center = 0x8,
    zml_valign_top = 0x10,
    zml_valign_bottom = 0x20,
    zml_valign_bottom_edge = 0x40,
};

struct zml_font_state_t {
    float xscale = 1.0f;
    float yscale = 1.0f;
    // Extra advance per character, font pixels.
    float spacing = 0.0f;
    // Step between lines, font pixels; taken from the font by a font tag.
    float line_spacing = 0.0f;
    int32_t material_index = 0;
    char font_name[64] = {};
    // Whether the scales now map one font pixel to one reference pixel; the
    // p2p attribute converts only when it asks for the other mapping.
    uint8_t p2p = 0;
};

struct zml_align_state_t {
    uint32_t horizontal = zml_align_left;
    float left_edge = 0.0f;
    float right_edge = 0.0f;
    uint32_t vertical = zml_valign_top;
    float top_edge = 0.0f;
    float bottom_edge = 0.0f;
    // Offset of the first item of the vertically aligned block in
    // block_buffer; the block belongs to that buffer only.
    const zml_buffer_t* block_buffer = nullptr;
    uint32_t block_start = 0;
    // The items of the current line, counted back from the buffer's end.
    uint32_t line_item_count = 0;
    uint8_t round_up = 0;
};

struct zml_image_state_t {
    uint8_t valid = 0;
    char material_name[64] = {};
    uint32_t colour = 0xFFFFFFFFu;
    tex_rect_t tex;
    int32_t width = -1;
    int32_t height = -1;
    uint32_t stretch = 0;
    uint8_t p2p = 0;
    uint32_t texture_width = 1;
    uint32_t texture_height = 1;
    uint8_t clip_x = 0;
    uint8_t clip_y = 0;
};

struct zml_state_t {
    zml_font_state_t font;
    zml_font_state_t font_stack[zml_state_stack_size];
    uint32_t font_depth = 0;
    zml_align_state_t align;
    zml_align_state_t align_stack[zml_state_stack_size];
    uint32_t align_depth = 0;
    float pen_x = 0.0f;
    float pen_y = 0.0f;
    float start_pen_x = 0.0f;
    float start_pen_y = 0.0f;
    uint8_t verbatim = 0;
    uint8_t nowrap = 0;
    uint32_t text_colour = 0xFFFFFFFFu;
    zml_image_state_t image;
};

extern zml_state_t zml_state;

// Whether the layout passes its texts through the localiser; off at start.
extern uint8_t text_translation_flag;
// The localiser the layout passes its texts through: the UI's offers itself
// while it exists. Without one the texts stay as they are.
using zml_localize_t = const char* (*)(const char* text);
void zml_set_localize(zml_localize_t localize);

// Font and alignment to their defaults (edges at the area's left and top,
// stacks empty), no image, verbatim and nowrap off, white text, the pen at
// the area's left and top.
void zml_reset_state();
// No valid image, no stretch or repeat flags, no material name, image colour
// white, image pixel mapping off, texture size 1 x 1.
void zml_reset_image_attributes();
// Forgets the fonts that drawing has used.
void zml_clear_used_fonts();

// Appends the items of the text to the buffer and leaves its cursor on the
// first of them.
void zml_layout(zml_buffer_t& buffer, const char* text);
// The one shared buffer the text-only zml_layout writes into: the canvas
// item buffer, null outside canvas_init and canvas_shutdown. Callers copy
// what they need out of it and empty it (clear).
zml_buffer_t* zml_layout_buffer();
// Lays the text out into the shared buffer.
void zml_layout(const char* text);

// Moves the current line (its last line-item-count items) to the alignment
// and starts a new one.
void zml_align_line(zml_buffer_t& buffer);
// Moves the vertically aligned block to its place and starts a new one.
void zml_align_block(zml_buffer_t& buffer);

// Draws the buffer's items moved by (dx, dy).
void zml_draw(zml_buffer_t& buffer, render_pipeline_t* pipeline, float dx, float dy);
void zml_draw_and_reset(zml_buffer_t& buffer, render_pipeline_t* pipeline, float dx, float dy);

}  // namespace zarel
