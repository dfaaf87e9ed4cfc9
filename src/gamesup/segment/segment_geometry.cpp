/*
 * Computes vertex shades and grid normals, and counts a model's visible pieces. The two grid
 * functions split the rows between them: one does the interior, the other the first and last row,
 * and both go through row_normals, which reads positions and writes normals. They can run in
 * either order, but the positions they read must be final.
 */
#include "gamesup/segment/segment_geometry.h"

#include <algorithm>
#include <cmath>

#include "gamesup/segment/segment.h"
#include "gamesup/segment/value_noise.h"
#include "model/model_template.h"
#include "system/log.h"

namespace zarel {

namespace {

constexpr float shade_scale = 0.35f;
constexpr float shade_base = 0.5f;
constexpr float shortest_normal = 0.01f;
constexpr vec3_t up{0.0f, 1.0f, 0.0f};

// With along (0, 0, 1) and across (1, 0, 0), winding false gives (0, 1, 0) and winding true (0,
// -1, 0).
vec3_t normal_of(const vec3_t& along, const vec3_t& across, bool winding)
{
    vec3_t normal = winding ? vec3_t::cross(across, along) : vec3_t::cross(along, across);
    const float length = vec3_t::length(normal);
    // Negated so that a NaN length also takes the upright normal; dividing by a length near 0
    // would blow up rounding noise.
    if (!(length > shortest_normal))
        return up;
    return normal * (1.0f / length);
}

// The row's next minus previous vertex; at its ends one sided and level.
vec3_t across_tangent(const segment_vertex_t* row, uint32_t columns, uint32_t column)
{
    // A single vertex has no neighbour in its row; the zero tangent makes normal_of fall back to
    // up.
    if (columns == 0)
        return {};
    vec3_t tangent;
    if (column == 0)
        tangent = row[1].position - row[0].position;
    else if (column == columns)
        tangent = row[columns].position - row[columns - 1].position;
    else
        return row[column + 1].position - row[column - 1].position;
    tangent.y = 0.0f;
    return tangent;
}

// The normals of one row, its along tangents from the rows `before` and
// `after` (either may be the row itself).
void row_normals(std::span<segment_vertex_t> grid, uint32_t columns, uint32_t row, uint32_t before, uint32_t after,
                 bool winding, const segment_vertex_t* edge)
{
    const uint32_t width = columns + 1;
    segment_vertex_t* vertices = grid.data() + size_t(row) * width;
    const segment_vertex_t* previous = grid.data() + size_t(before) * width;
    const segment_vertex_t* next = grid.data() + size_t(after) * width;
    for (uint32_t column = 0; column <= columns; ++column) {
        if (column == 0 && edge) {
            vertices[0].normal = edge->normal;
            continue;
        }
        const vec3_t along = next[column].position - previous[column].position;
        vertices[column].normal = normal_of(along, across_tangent(vertices, columns, column), winding);
    }
}

void check_grid(uint32_t rows, uint32_t columns, size_t size)
{
    // A grid with 4 for rows and 2 for columns needs 5 x 3 = 15 vertices.
    if ((uint64_t(rows) + 1) * (uint64_t(columns) + 1) > size)
        ZL_FATAL("Index outside array boundaries.");
}

}  // namespace

float segment_shade(const segment_t& segment, const vec3_t& local)
{
    const float* table = noise_table_b();
    if (!table)
        return shade_base;
    // Origins are in 1/256 m, so 640 is 2.5 m. Doubles keep the fraction that a float would lose
    // at large coordinates.
    const double x = double(segment.origin[0]) / 256.0 + double(local.x);
    const double z = double(segment.origin[2]) / 256.0 + double(local.z);
    // A noise value of 1 gives 0.85; the cap acts from about 1.43 up.
    return std::min(noise_table_at(table, x, z) * shade_scale + shade_base, 1.0f);
}

void segment_grid_normals_with_edge(uint32_t rows, std::span<segment_vertex_t> grid, uint32_t columns,
                                    bool winding, std::span<const segment_vertex_t> edge)
{
    if (rows < 2)
        return;
    check_grid(rows, columns, grid.size());
    // The loop below reads edge[1] to edge[rows - 1], so rows entries are enough.
    if (!edge.empty() && edge.size() < rows)
        ZL_FATAL("Index outside array boundaries.");
    for (uint32_t row = 1; row < rows; ++row)
        row_normals(grid, columns, row, row - 1, row + 1, winding, edge.empty() ? nullptr : &edge[row]);
}

void segment_grid_normals(uint32_t rows, uint32_t columns, std::span<segment_vertex_t> grid, bool winding)
{
    check_grid(rows, columns, grid.size());
    if (rows == 0) {
        // One row: no along tangent, so every normal is the upright one.
        row_normals(grid, columns, 0, 0, 0, winding, nullptr);
        return;
    }
    // With rows = 1 both calls use the same along tangent, row 1 minus row 0.
    row_normals(grid, columns, 0, 0, 1, winding, nullptr);
    row_normals(grid, columns, rows, rows - 1, rows, winding, nullptr);
}

uint32_t segment_count_visible_pieces(const model_template_u* model)
{
    const model_geom_u* geometry = model ? model->get_geom() : nullptr;
    if (!geometry)
        return 0;
    uint32_t total = 0;
    for (const char* name : {"vis", "ntl"}) {
        const int32_t part = geometry->find_part_by_name(name);
        uint32_t count = 0;
        uint32_t first = 0;
        if (part >= 0 && geometry->get_part_pieces(uint32_t(part), count, first))
            total += count;
    }
    return total;
}

}  // namespace zarel
