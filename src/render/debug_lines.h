// Coloured 3D lines for debugging and editing. Anything may add lines during
// a frame; they collect in fixed pages of vertices and the game's controllers
// draw them all at once with one prototype, a vertex-colour material and a
// batch of their own, then throw them away.
//
// Main thread only; the page list is global and takes no lock.
#pragma once

#include <cstdint>

namespace zarel {

class pp_camera_u;
template <typename T, int N>
struct mat_sq_t;
using mat4_t = mat_sq_t<float, 4>;

struct gfx_line_vertex_t {
    float x, y, z;
    // Packed, red in the low byte.
    uint32_t color;
};
static_assert(sizeof(gfx_line_vertex_t) == 16, "drawn straight from the pages with a 16-byte stride");

constexpr uint32_t lines_page_vertices = 4090;
// Lines nobody draws (a menu hiding the scene) stop collecting here rather
// than eating memory frame after frame: 130,880 segments.
constexpr uint32_t lines_max_pages = 64;

// Fatal when the line effect "dry.vcol.over.fx" cannot be had.
void lines_init();
void lines_shutdown();

// The polyline through `count` points (three floats each): count - 1
// segments, moved by `matrix` when one is given. Past the page bound the rest
// is dropped, with one error until the next lines_draw.
void lines_add(const float* points, uint32_t count, uint32_t color, const mat4_t* matrix);
void lines_add_segment(const float* a, const float* b, uint32_t color, const mat4_t* matrix);

// The camera the lines are drawn with; null puts the module's own back.
void lines_set_camera(pp_camera_u* camera);

// One draw of a line list per page, then every page is freed.
void lines_draw();

// What is waiting to be drawn, for the tools and tests.
uint32_t lines_page_count();
uint32_t lines_vertex_count();
// Vertex `index` of those waiting, counted across the pages; an index at or
// past lines_vertex_count is a broken contract.
gfx_line_vertex_t lines_vertex(uint32_t index);
// The camera packet in the lines' first packet slot, null before lines_init.
const pp_camera_u* lines_camera();

}  // namespace zarel
