/*
 * Turns the terrain vertices of a road segment into a grid of cells, finds the cell under a ground
 * point and lists the corners of the cells a stamp covers. stamp_grid_of_segment builds the grid
 * the other functions read; find_stamp_cell_in_grid gives the row and signed column that
 * build_stamp_outline takes as its centre. Both reach the vertices through cell_corners, so they
 * agree on the layout. A grid without rows makes the search fail and leaves the outline empty.
 */
#include "gamesup/management/editor/stamp_cells.h"

#include "gamesup/management/item/core_road_item.h"
#include "gamesup/segment/road_build_data.h"
#include "gamesup/segment/segment.h"

namespace zarel {

uint32_t stamp_grid_t::side_start(bool left) const
{
    if (!left || right_quads == 0)
        return 0;
    // Two rows of cells and 3 right quads make 3 lines of 4 vertices, so the left side starts at
    // vertex 12.
    return (rows + 1) * (right_quads + 1);
}

bool stamp_grid_t::cell_corners(bool left, uint32_t m, uint32_t o, vec3_t out[4]) const
{
    const uint32_t quads = left ? left_quads : right_quads;
    const uint64_t start = side_start(left);
    const uint64_t stride = uint64_t(quads) + 1;
    // With 4 vertices to a line, cell (1, 2) on the right takes vertices 6, 10, 11 and 7. The
    // products are taken in 64 bits so that they cannot wrap to a small index that passes the
    // check below.
    const uint64_t at[4] = {start + m * stride + o, start + (m + 1) * stride + o, start + (m + 1) * stride + o + 1,
                            start + m * stride + o + 1};
    for (int k = 0; k < 4; ++k) {
        if (at[k] >= vertices.size())
            return false;
        out[k] = vertices[size_t(at[k])];
    }
    return true;
}

stamp_grid_t stamp_grid_of_segment(const segment_t& segment, const core_road_item_u& road)
{
    stamp_grid_t grid;
    if (segment.first_terrain_piece < 0 || uint32_t(segment.first_terrain_piece) >= segment.pieces.count())
        return grid;
    grid.terrain_only = (road.item_flags & ROAD_terrain_only) != 0;
    const uint32_t index = road_item_index(road);
    grid.right_quads = road_side_quad_count(road.right, index);
    grid.left_quads = grid.terrain_only ? 0 : road_side_quad_count(road.left, index);
    const uint32_t per_row =
        (grid.right_quads ? grid.right_quads + 1 : 0) + (grid.left_quads ? grid.left_quads + 1 : 0);
    const auto& vertices = segment.pieces[uint32_t(segment.first_terrain_piece)].vertices;
    const uint32_t count = vertices.count();
    // The zero test comes first because the remainder divides by per_row. With 3 right and 2 left
    // quads a line has 4 + 3 = 7 vertices: 21 vertices give 2 rows of cells, 20 are refused.
    if (per_row == 0 || count < 2 * per_row || count % per_row != 0) {
        grid.right_quads = grid.left_quads = 0;
        return grid;
    }
    grid.rows = count / per_row - 1;
    grid.vertices.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
        grid.vertices.push_back(vertices[i].position + segment.origin_metres);
    return grid;
}

bool point_in_quad(const vec3_t quad[4], float x, float z)
{
    bool inside = false;
    for (int i = 0; i < 4; ++i) {
        const vec3_t& a = quad[(i + 3) % 4];
        const vec3_t& b = quad[i];
        // An edge with equal z at both ends would divide by zero below.
        if (a.z == b.z)
            continue;
        const bool between = (z >= a.z && z <= b.z) || (z >= b.z && z <= a.z);
        if (!between)
            continue;
        const float crossing = a.x + (z - a.z) / (b.z - a.z) * (b.x - a.x);
        if (x > crossing)
            inside = !inside;
    }
    return inside;
}

bool find_stamp_cell_in_grid(const stamp_grid_t& grid, float x, float z, int32_t& row, int32_t& column,
                             std::vector<vec3_t>& corners)
{
    row = column = 0;
    for (bool left : {false, true}) {
        if (left && grid.terrain_only)
            break;
        const uint32_t quads = left ? grid.left_quads : grid.right_quads;
        for (uint32_t m = 0; m < grid.rows; ++m)
            for (uint32_t o = 0; o < quads; ++o) {
                vec3_t quad[4];
                if (!grid.cell_corners(left, m, o, quad))
                    return false;
                if (point_in_quad(quad, x, z)) {
                    corners.assign(quad, quad + 4);
                    row = int32_t(m);
                    // The shift by one keeps column 0 free for "no cell", which
                    // build_stamp_outline relies on.
                    column = left ? -int32_t(o + 1) : int32_t(o + 1);
                    return true;
                }
            }
    }
    return false;
}

void build_stamp_outline(std::vector<vec3_t>& outline, const stamp_grid_t& grid, int32_t row, int32_t column,
                         uint32_t width, uint32_t height, const std::vector<uint32_t>& mask)
{
    outline.clear();
    if (column == 0)
        return;
    const bool left = column < 0;
    const int64_t quads = left ? grid.left_quads : grid.right_quads;
    // Undoes the shift: column -3 is quad 2 of the left side.
    const int64_t o0 = (left ? -int64_t(column) : int64_t(column)) - 1;
    for (uint32_t i = 0; i < height; ++i)
        for (uint32_t j = 0; j < width; ++j) {
            // A width of 4 centred on row 5 covers rows 3 to 6, a width of 3 rows 4 to 6.
            const int64_t m = int64_t(row) + j - width / 2;
            const int64_t o = o0 + i - height / 2;
            const size_t at = size_t(i) * width + j;
            if (m < 0 || m >= int64_t(grid.rows) || o < 0 || o >= quads || at >= mask.size() || mask[at] == 0)
                continue;
            vec3_t quad[4];
            if (grid.cell_corners(left, uint32_t(m), uint32_t(o), quad))
                outline.insert(outline.end(), quad, quad + 4);
        }
}

}  // namespace zarel
