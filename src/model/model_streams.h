// The stream kinds of model pieces: each reads one of the template's
// per-piece arrays. A reference names its kind, its buffer, the instance
// (owner) and the piece (detail); it resolves to the array's offset from the
// instance's vertex or index base, which is the array's address for a
// skinned instance, whose streams use the default render buffer.
#pragma once

#include <cstdint>

#include "render/render_proto.h"

namespace zarel {

// Which per-piece array of the template a kind reads.
enum model_piece_array_t : uint32_t {
    piece_array_positions,
    piece_array_normals,
    piece_array_tangents,
    piece_array_texcoords,
    piece_array_colors,
    piece_array_second_colors,
    piece_array_indices,
};

extern const stream_descriptor_t model_position_stream;
extern const stream_descriptor_t model_normal_stream;
extern const stream_descriptor_t model_color_stream;
extern const stream_descriptor_t model_texcoord0_stream;
extern const stream_descriptor_t model_texcoord1_stream;
extern const stream_descriptor_t model_second_color_stream;
extern const stream_descriptor_t model_tangent_stream;
extern const stream_descriptor_t model_index_stream;

}  // namespace zarel
