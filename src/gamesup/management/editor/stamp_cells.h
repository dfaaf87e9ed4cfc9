// The terrain cells of a road's segment as the stamp brush sees them: the
// right side's rows of vertices first, then the left side's, each row one
// vertex more than the side has quads. A cell is named by its row along the
// road and a signed column: +c the c-th quad to the right, -c to the left.
#pragma once

#include <cstdint>
#include <vector>

#include "zlcore/math/vec.h"

namespace zarel {

class core_road_item_u;
struct segment_t;

struct stamp_grid_t {
    // World positions in metres, right side first.
    std::vector<vec3_t> vertices;
    // Terrain rows along the road (cells per column).
    uint32_t rows = 0;
    uint32_t right_quads = 0, left_quads = 0;
    // A terrain-only road has its right side only.
    bool terrain_only = false;

    // The first vertex of a side: the left one follows the right one when
    // the right side has quads, else it starts at vertex 0.
    uint32_t side_start(bool left) const;
    // The four corners of cell (m, o) of a side, in the order (m, o),
    // (m + 1, o), (m + 1, o + 1), (m, o + 1); false when a corner lies past
    // the vertices.
    bool cell_corners(bool left, uint32_t m, uint32_t o, vec3_t out[4]) const;
};

// The terrain grid of a road's segment (its first terrain piece, vertices
// moved by the segment's origin); no rows when the segment has no terrain or
// its vertices do not fit the road's sides.
stamp_grid_t stamp_grid_of_segment(const segment_t& segment, const core_road_item_u& road);

// The even-odd rule in the ground plane (x, z): edges from corner 3 to 0,
// then 0 to 1 and on; an edge counts when the point's z lies between its
// ends (either end included), the ends' z differ and the point lies right
// of the crossing.
bool point_in_quad(const vec3_t quad[4], float x, float z);

// The cell under the point (metres): right side, then left; its row and
// signed column, and the cell's corners in `corners` (untouched when there
// is none, since only a found cell is drawn). False when none.
bool find_stamp_cell_in_grid(const stamp_grid_t& grid, float x, float z, int32_t& row, int32_t& column,
                             std::vector<vec3_t>& corners);

// The corners of every cell a stamp of width x height (mask bytes row by row,
// non-zero where it covers) covers when centred on the cell: width runs
// along the road, height across it; cells outside the side are left out.
void build_stamp_outline(std::vector<vec3_t>& outline, const stamp_grid_t& grid, int32_t row, int32_t column,
                         uint32_t width, uint32_t height, const std::vector<uint32_t>& mask);

}  // namespace zarel
