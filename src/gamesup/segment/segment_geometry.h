// Small geometric helpers the segment builders share: the brightness shade
// of a vertex from the noise table, the normals of a grid of vertices, and
// how many pieces a model gives a segment.
#pragma once

#include <cstdint>
#include <span>

#include "gamesup/segment/segment_data.h"

namespace zarel {

class model_template_u;
struct segment_t;

// The vertex brightness at a position relative to the segment's origin:
// noise table B at the nearest whole metre of the world position (ties to
// even) x 0.35 + 0.5, at most 1.0; 0.5 while no one holds the tables.
float segment_shade(const segment_t& segment, const vec3_t& local);

// Normals of a grid of rows + 1 rows of columns + 1 vertices, row-major.
// A vertex's across tangent is its row's next minus previous vertex, one
// sided at the row's ends with the vertical part dropped; its along tangent
// runs from row to row. The normal is along x across (winding false) or
// across x along (winding true), normalised, or (0, 1, 0) when that is
// 0.01 long or less. A grid shorter than its rows and columns say is a
// broken contract.
//
// The interior rows 1 .. rows - 1 (none for fewer than two rows), the along
// tangent the next row's vertex minus the previous row's. With an edge (one
// vertex a row, at least rows of them), each of those rows' first vertex
// takes its edge vertex's normal, so the grid meets what it borders without
// a crease.
void segment_grid_normals_with_edge(uint32_t rows, std::span<segment_vertex_t> grid, uint32_t columns,
                                    bool winding, std::span<const segment_vertex_t> edge);
// The first row (along: the next row minus this) and the last row (this
// minus the previous row).
void segment_grid_normals(uint32_t rows, uint32_t columns, std::span<segment_vertex_t> grid, bool winding);

// The pieces of the model's parts "vis" and "ntl" (a part it lacks counts
// 0): how many pieces the model gives a segment.
uint32_t segment_count_visible_pieces(const model_template_u* model);

}  // namespace zarel
