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
