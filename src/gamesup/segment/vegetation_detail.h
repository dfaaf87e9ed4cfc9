// The detail vegetation's pieces of work shared with the tests: the ground
// key of a piece, counting and writing detail plants, planting on every
// triangle of a piece, and taking the detail pieces out of the caches.
#pragma once

#include <cstdint>
#include <vector>

#include "gamesup/segment/vegetation_build.h"

namespace zarel {

// The hash of the name of the texture in slot 0 of the piece's material (slot
// 1, the upper layer of a blend, when asked and the material has one);
// found false when the piece has no material or no such texture.
uint32_t segment_ground_key(const segment_data_t& piece, bool upper_layer, bool& found);

// Counts piece 0 of the detail template into the detail batches; a model
// outside the list counts nothing.
void count_detail_instance(vegetation_build_t& build, uint32_t model);

// The first kind growing on the ground of the key; null for none.
const vegetation_build_t::detail_kind_t* detail_kind_of_key(const vegetation_build_t& build, uint32_t key);

// A terrain grid (as the tree builder's) cut to the band [minimum of the
// settings, band_max] quad by quad; each quad grows the given models, or
// with cells (row x columns + column) the models of the kind its cell names
// (none for -1 or a cell past the list).
void detail_plant_grid(vegetation_placer_t& placer, vegetation_build_t& build, const segment_t& segment,
                       const segment_data_t& terrain, uint32_t first_vertex, uint32_t rows, uint32_t columns,
                       float band_max, const std::vector<uint32_t>* models, const array_dyn_t<uint32_t>* cells);

// Plants on every triangle of the piece (no band), from the candidate
// models, at the scale.
void place_detail_on_piece(vegetation_placer_t& placer, vegetation_build_t& build, const segment_t& segment,
                           const segment_data_t& piece, float scale, const std::vector<uint32_t>& models);

// The detail pieces made from the counts (flags 0x43) and every plant
// written into them.
void vegetation_write_detail(segment_t& segment, vegetation_build_t& build, const std::vector<tree_info_t>& plants);

// Takes the segment's detail pieces out of the segment cache and the cube
// cache (the item left the detail box); the far pieces they stood in for
// go back.
void segment_drop_detail_pieces(segment_t& segment);

}  // namespace zarel
