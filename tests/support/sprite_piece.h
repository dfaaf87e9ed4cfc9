// A sprite model made by hand: piece 0 of a template pointed at arrays the
// test keeps (positions, texture coordinates, colours, 16-bit indices).
#pragma once

#include <cstdint>

#include "model/model_template.h"

namespace zarel::test {

inline void set_sprite_piece(model_template_u& model, const float* positions, const float* texcoords,
                             const uint32_t* colours, const uint16_t* indices, uint32_t vertex_count,
                             uint32_t index_count)
{
    model.piece_count = 1;
    model.piece_positions.set_count(1);
    model.piece_positions[0] = positions;
    model.piece_normals.set_count(1);
    model.piece_texcoords.set_count(1);
    model.piece_texcoords[0] = texcoords;
    model.piece_colors.set_count(1);
    model.piece_colors[0] = colours;
    model.piece_indices.set_count(1);
    model.piece_indices[0] = indices;
    model.piece_vertex_counts.set_count(1);
    model.piece_vertex_counts[0] = vertex_count;
    model.piece_index_counts.set_count(1);
    model.piece_index_counts[0] = index_count;
}

}  // namespace zarel::test
