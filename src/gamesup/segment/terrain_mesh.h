// The terrain grid of a road's sides (or a terrain-only item's right side)
// and its boundary walls, built on the worker from the build data.
#pragma once

#include <cstdint>

#include "gamesup/segment/road_build_data.h"

namespace zarel {

// The rows of a terrain-only item of the length: ceil(length / quad size)
// in float.
uint32_t terrain_step_count(uint32_t item_flags, float length);
// e = 3x^2 - 2x^3 in float, then (1 - e) a + e b.
float smooth_lerp(float a, float b, float x);
// 1.5 m, 0.85 m with the side's 50 % bit, 0 with its 0 % bit (which wins).
float terrain_noise_amplitude(uint32_t item_flags, bool right);
// 16 rows, 8 with the side's 8-row bit (which wins), else 4 with its 4-row bit.
uint32_t terrain_transition_rows(uint32_t item_flags, bool right);
// The rows of both sides, their normals and colours, and the boundary walls
// (a collision record) unless the item has no boundary.
void terrain_build_mesh(segment_t& segment, const road_build_data_t& data);

}  // namespace zarel
