// The pieces of the collision step the builders share: a triangle mesh of
// world positions as a shape of the segment, a terrain grid, the collision
// pieces, and the groups and materials they take.
#pragma once

#include <cstdint>

#include "gamesup/segment/segment_data.h"

namespace zarel {

class kdop_item_u;
struct segment_t;

// Groups of the scene's collision table and indices of its materials.
constexpr uint32_t segment_default_group = 13;
constexpr uint32_t segment_boundary_group = 9;
constexpr uint32_t segment_surface_material = 2;
constexpr uint32_t segment_box_material = 3;

// A static triangle mesh (copied) owned by the segment, its owner the item;
// false (nothing kept) without a triangle, without a scene or when the scene
// refuses it.
bool segment_add_trimesh_shape(segment_t& segment, kdop_item_u* item, const vec3_t* vertices, uint32_t vertex_count,
                               const uint32_t* indices, uint32_t index_count, uint32_t group, uint32_t material);
// A grid of `columns` vertices across and steps + 1 rows from the run; side
// 1 winds the other way.
bool segment_add_grid_shape(segment_t& segment, uint32_t columns, uint32_t steps, const segment_vertex_t* run,
                            uint32_t run_count, uint32_t side, kdop_item_u* item, uint32_t group);
// Every collision piece: the first is the boundary wall (group 9) unless
// the item has none.
void segment_add_piece_shapes(segment_t& segment, kdop_item_u* item, bool no_boundary);

}  // namespace zarel
