#include "gamesup/segment/prefab_terrain_rows.h"

#include <algorithm>
#include <cmath>

namespace zarel {

namespace {

constexpr float unbounded_reach = 3.4028235e38f;

// The z component of the cross product of two plan-view (x, z) vectors.
float plan_cross(const vec3_t& a, const vec3_t& b) { return a.x * b.z - a.z * b.x; }

}  // namespace

std::vector<float> prefab_terrain_row_reaches(const std::vector<vec3_t>& starts, const std::vector<vec3_t>& directions)
{
    const size_t count = std::min(starts.size(), directions.size());
    std::vector<float> reach(count, unbounded_reach);
    // Every pair, not only neighbours: the first and last rows of a corner
    // meet although the rows between them may not meet either.
    for (size_t a = 0; a < count; ++a)
        for (size_t b = a + 1; b < count; ++b) {
            const float turn = plan_cross(directions[a], directions[b]);
            // Parallel rows never meet; rows along one line only touch,
            // which folds nothing.
            if (std::fabs(turn) < 1e-6f)
                continue;
            const vec3_t gap = starts[b] - starts[a];
            const float along_a = plan_cross(gap, directions[b]) / turn;
            const float along_b = plan_cross(gap, directions[a]) / turn;
            if (!(along_a >= 0.0f && along_b >= 0.0f))
                continue;
            reach[a] = std::min(reach[a], along_a);
            reach[b] = std::min(reach[b], along_b);
        }
    return reach;
}

uint32_t prefab_terrain_row_open_columns(const segment_vertex_t* row, uint32_t quads)
{
    const vec3_t stop = row[quads].position;
    uint32_t first_stopped = quads;
    while (first_stopped > 0 && row[first_stopped - 1].position.x == stop.x &&
           row[first_stopped - 1].position.y == stop.y && row[first_stopped - 1].position.z == stop.z)
        --first_stopped;
    if (first_stopped == quads)
        return quads;
    return first_stopped == 0 ? 0 : first_stopped - 1;
}

}  // namespace zarel
