// The rows of a prefab node's terrain. They fan out from the node's edge
// points, the first continuing the road across the node, the last the road
// across the node before; between two roads of a junction those rows
// converge, and run on past their meeting point they would cross, folding
// the piece over itself and over the roads' own ground. So a row stops
// where it meets another row (in plan view).
#pragma once

#include <cstdint>
#include <vector>

#include "gamesup/segment/segment_data.h"
#include "zlcore/math/vec.h"

namespace zarel {

// How far along its direction each row may run (metres; a huge value for a
// row that meets no other). Rows start at `starts` and run along the
// horizontal `directions`, one each.
std::vector<float> prefab_terrain_row_reaches(const std::vector<vec3_t>& starts, const std::vector<vec3_t>& directions);

// The columns of a built row (quads + 1 vertices) that a road's seam may
// share: a row that stopped early ends in a run of vertices all on its stop
// point, which no road vertex lies on; the columns before that run.
uint32_t prefab_terrain_row_open_columns(const segment_vertex_t* row, uint32_t quads);

}  // namespace zarel
