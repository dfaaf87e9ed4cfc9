// The terrain beside roads: its material slots, the render set-up of its
// pieces, the cell codes and indices of its grid, and the welds of its rows
// with the neighbours'.
//
// A side's grid has a row of quads + 1 vertices for every row of the road;
// the right side (side 0) comes first in the first terrain piece, the left
// side's grid after it. Every material slot is a piece of its own.
#pragma once

#include <cstdint>
#include <vector>

#include "gamesup/segment/segment_data.h"

namespace zarel {

class core_road_item_u;
class road_build_data_t;
struct segment_t;

// A stamp as the job reads it, taken from the road's stamp on the main
// thread: its slot pair, its side and middle, and its cell masks stored
// column by column (the mask of row r, column c at c x rows + r).
struct terrain_stamp_t {
    uint32_t slot = 0;
    int32_t side_value = 0;  // > 0: side 0, < 0: side 1; the middle column is |value| - 1
    int32_t row_centre = 0;
    uint32_t rows = 0;
    uint32_t columns = 0;
    int16_t material = -1;
    std::vector<uint32_t> masks;
};

// A cell's code: its slot in bits 0-7, the combined mask of the stamps that
// touched it in bits 8-11 (0 for a base cell).
constexpr uint32_t terrain_cell_mask_shift = 8;
constexpr uint32_t terrain_cell_full_mask = 0xF00;
// The slot of a code is a byte: more slots are refused stamps.
constexpr uint32_t terrain_max_slots = 256;

// The code of cell (row k, column c) of a side: the base slot, painted over
// by each stamp of that side in order.
uint32_t terrain_cell_code(const std::vector<terrain_stamp_t>& stamps, uint32_t side, uint32_t base_slot, uint32_t k,
                           uint32_t c);

// The slots: one base slot for equal side materials, two otherwise, then a
// pair for each stamp that shares none with an earlier stamp of its material
// and side. A stamp whose material lies outside the terrain materials, or
// that would need a slot past the last, is left out with an error line.
void segment_assign_stamp_slots(const core_road_item_u& road, segment_t& segment, road_build_data_t& data);
// A piece for every slot after the first, as large as the first, and the
// render set-up of every slot's piece (none on a private segment).
// Also the detail vegetation definition of each slot, by its material's
// slot-0 texture name.
void segment_setup_terrain_pieces(segment_t& segment, road_build_data_t& data, const core_road_item_u& road);
// The cells of both sides into their slots' index lists (on the worker).
void terrain_build_cell_indices(segment_t& segment, const road_build_data_t& data);

// Two rows of vertices welded pair by pair: the midpoint of each pair (world
// metres) in each segment's own frame, the summed normal, the first colour
// with the second's alpha.
void terrain_weld_rows(segment_vertex_t* first, const vec3_t& first_origin, segment_vertex_t* second,
                       const vec3_t& second_origin, uint32_t count);
// A side's quad count (side 0 right, 1 left; none on the left of a
// terrain-only item) kept to 0..63 as the builders did, without their line.
uint32_t terrain_side_quads(const core_road_item_u& road, uint32_t side);
// The end row of road a onto the start row of road b.
void segment_weld_road_seam(core_road_item_u& a, core_road_item_u& b);
// A road's row welded with the vertices of a prefab's node terrain piece:
// with `road_end` the road's last row (the road first of each pair), else
// its first row (the prefab first). Side 0 is the road side facing the
// prefab's piece: the road's right in the last-row form, its left in the
// first-row form. At most the road side's quad count of columns; nothing
// for a terrain-only road or a segment without terrain.
void segment_weld_prefab_seam(core_road_item_u& road, const segment_t& prefab, segment_vertex_t* prefab_vertices,
                              uint32_t prefab_vertex_count, uint32_t side, uint32_t columns, bool road_end);

}  // namespace zarel
