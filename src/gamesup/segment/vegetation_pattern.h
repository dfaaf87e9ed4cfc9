// Where plants may stand: a fixed pattern of 616 evenly spread points in the
// unit square (no two closer than 0.0101, even across its edges), laid on
// world-aligned tiles so that a rebuilt segment grows the same plants. The
// pattern tiled three by three is kept in one box tree while a map
// controller runs; the vegetation placers look up the points of a box in it.
#pragma once

#include <cstdint>

#include "gamesup/management/box_tree_builder.h"
#include "zlcore/math/vec.h"

namespace zarel {

constexpr uint32_t vegetation_pattern_size = 616;
constexpr uint32_t vegetation_pattern_tile_count = 9;

// Points (x, 0, z) with 0 <= x, z < 1; the last is (0, 0, 0).
extern const vec3_t vegetation_pattern[vegetation_pattern_size];
// The tiles of the tree, in their order: (0, 0), (1, 0), (0, 1), (1, 1),
// (2, 0), (2, 1), (2, 2), (0, 2), (1, 2) in x and z.
extern const vec3_t vegetation_pattern_offsets[vegetation_pattern_tile_count];

// A point of the tree: (tile << 24) | point, at pattern point + tile offset.
constexpr uint32_t vegetation_pattern_id(uint32_t tile, uint32_t point) { return tile << 24 | point; }
vec3_t vegetation_pattern_point(uint32_t id);

// (Re)builds the tree over the 9 x 616 points, freeing the one before; a
// leaf holds one point, or points closer than a millimetre.
void vegetation_pattern_tree_build();
void vegetation_pattern_tree_free();
// Empty while no controller holds it.
const box_tree_t& vegetation_pattern_tree();

}  // namespace zarel
