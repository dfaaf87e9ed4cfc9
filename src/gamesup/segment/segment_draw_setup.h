// Pieces of a segment made ready to draw, on the main thread once a
// builder's job has filled them: a render prototype with the piece's
// material, the controller's packet list of the piece's packet set with the
// segment's model packet in slot 1, and the piece's own vertex and index
// arrays as its streams.
#pragma once

#include <cstdint>

namespace zarel {

class c_item_t;
class segment_data_t;
struct segment_t;

// The packet sets: 1 and 2 the per-variant lists (a road joint under a
// tunnel), 3 the second list, anything else the default list.
enum segment_packet_set_t : uint32_t {
    SEGMENT_PACKETS_default = 0,
    SEGMENT_PACKETS_variant_0 = 1,
    SEGMENT_PACKETS_variant_1 = 2,
    SEGMENT_PACKETS_second = 3,
};

// Piece index -1 is the joint piece. An index past the pieces, or -1
// without a joint piece, is a broken contract.
segment_data_t& segment_piece_at(segment_t& segment, int32_t index);

// The piece's prototype made anew. The packet list is the one the
// controller of the segment (its pool's, else its item's) gives for the
// set; a controller that gives none leaves the piece two slots, the model
// packet in the second. A list shorter than two is a broken contract.
void segment_setup_piece_render(segment_t& segment, int32_t piece, c_item_t* material, uint32_t packet_set);

// A default piece appended to the segment's pieces; null when the array
// cannot grow.
segment_data_t* segment_append_piece(segment_t& segment);

}  // namespace zarel
