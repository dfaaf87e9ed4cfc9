// The 2D canvas: the virtual resolution all 2D drawing works in (origin at
// the bottom left, y upward), its snapping to the pixel grid, the area the
// next text is laid out into, the clip with its stack, the colour every 2D
// quad is multiplied by, and the item buffer immediate text is laid out in.
//
// Main thread only. The UI writes the sizes, the colour and the clip around
// each window it draws; the mark-up layout and its compiled buffers read them.
#pragma once

#include <cstdint>

#include "render/rect.h"

namespace zarel {

class c_item_t;
class parameter_packet_u;
class render_pipeline_t;
class zml_buffer_t;
template <typename T>
class array_t;
template <typename T>
class link_ptr_t;

constexpr uint32_t canvas_clip_stack_size = 16;
constexpr uint32_t canvas_item_buffer_size = 262144;

struct canvas_clip_entry_t {
    rect_t clip;
    uint8_t enabled;
    uint8_t non_empty;
};

struct canvas_state_t {
    uint32_t virtual_width = 1024;
    uint32_t virtual_height = 768;
    float aspect = 4.0f / 3.0f;
    float offset_x = 0.0f;

    // Layout works in reference pixels and converts back at its end.
    bool pixel_mode = false;
    float pixels_per_unit_x = 1.0f;
    float pixels_per_unit_y = 1.0f;
    float units_per_pixel_x = 1.0f;
    float units_per_pixel_y = 1.0f;

    rect_t area;

    rect_t clip;
    uint8_t clip_enabled = 0;
    uint8_t clip_non_empty = 1;
    canvas_clip_entry_t clip_stack[canvas_clip_stack_size] = {};
    uint32_t clip_depth = 0;
    // Pushes past the stack's end that were turned away; their restores are
    // skipped so that every other push and restore stays paired.
    uint32_t clip_refused = 0;

    zml_buffer_t* item_buffer = nullptr;
};

extern canvas_state_t canvas_state;
// Packed (red in the low byte), 0xFFFFFFFF at start.
extern uint32_t canvas_colour;

// Makes the 256 KB item buffer, empty, with the clip off.
void canvas_init();
void canvas_shutdown();

// Sets the scales between canvas units and the reference grid (reference
// width and height in pixels) and makes the area current; in pixel mode the
// area's edges are given in canvas units and stored in reference pixels.
void canvas_set_area(bool pixel_mode, const rect_t& area, uint32_t reference_width, uint32_t reference_height);

// The nearest pixel-grid position; unchanged in pixel mode.
float canvas_snap_x(float x);
float canvas_snap_y(float y);

// Saves the clip and clips to r within it. The clip is enabled only when r
// leaves part of the canvas out or force is set.
void canvas_set_clip(const rect_t& r, bool force);
void canvas_restore_clip();

// Cuts a textured quad to the clip (horizontally only with clip_x) and moves
// its texture coordinates with the cut edges. False when nothing is visible.
bool clip_textured_rect(rect_t& quad, const rect_t& clip, tex_rect_t& tex, bool clip_x);

// The bounding rectangle of the text laid out in the current area; nothing
// is kept. An empty text gives the point at the area's left and top.
void canvas_measure_text(rect_t& out, const char* text);

// Lays the text out in the rectangle (canvas units, taken as
// canvas_set_area takes its area, with the current pixel mode and scales)
// and gives the bounding rectangle of the items that are not clipped;
// nothing is drawn or kept, and the current area and the mark-up state are
// as a reset leaves them. An empty text gives the point at the rectangle's
// left and top.
rect_t canvas_draw_text(const char* text, const rect_t& area);

// The packets of every 2D prototype: slot 0 a camera at the origin, slot 1
// the identity model. Made in the memory server's unit system on first use
// and again whenever one has died; empty slots without a server.
const array_t<link_ptr_t<parameter_packet_u>>* canvas_get_camera_packet();

// One textured quad as a triangle fan, its colour multiplied by the canvas
// colour. Nothing without a prototype or buffer.
void canvas_draw_quad(const rect_t& position, const tex_rect_t& texture, render_pipeline_t* pipeline,
                      c_item_t* material, uint32_t colour);

}  // namespace zarel
