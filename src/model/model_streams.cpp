/*
 * Defines the vertex and index streams through which prototypes read a model's pieces. Each
 * descriptor joins a layout, the one shared resolver and the kind of piece array to read. When a
 * reference is resolved, its owner gives the instance, its detail the piece and its stream the
 * kind, and from these come an offset and an element count.
 */
#include "model/model_streams.h"

#include "model/model_inst.h"

namespace zarel {

namespace {

constexpr vertex_attribute_t position_element[] = {{vertex_float3 * 256, ".position"}};
constexpr vertex_attribute_t normal_element[] = {{vertex_float3 * 256, ".normal"}};
constexpr vertex_attribute_t color_element[] = {{vertex_color * 256, ".color"}};
constexpr vertex_attribute_t texcoord0_element[] = {{vertex_float2 * 256, ".tex_coord_0"}};
constexpr vertex_attribute_t texcoord1_element[] = {{vertex_float2 * 256, ".tex_coord_1"}};
constexpr vertex_attribute_t second_color_element[] = {{vertex_color * 256, ".color_1"}};
constexpr vertex_attribute_t tangent_element[] = {{vertex_float4 * 256, ".tangent"}};

// Every array holds a single attribute, so the first number is that attribute's size in bytes: 12
// for three floats, 8 for two, 16 for four and 4 for a colour.
constexpr vertex_layout_t position_layout = {12, 1, position_element};
constexpr vertex_layout_t normal_layout = {12, 1, normal_element};
constexpr vertex_layout_t color_layout = {4, 1, color_element};
constexpr vertex_layout_t texcoord0_layout = {8, 1, texcoord0_element};
constexpr vertex_layout_t texcoord1_layout = {8, 1, texcoord1_element};
constexpr vertex_layout_t second_color_layout = {4, 1, second_color_element};
constexpr vertex_layout_t tangent_layout = {16, 1, tangent_element};

// The answer is null for tangents or second colours when setup_pieces found that the model has
// none. A kind not listed falls through to the indices.
const void* piece_array(const model_inst_u& inst, uint32_t which, uint32_t piece)
{
    switch (which) {
    case piece_array_positions: return inst.piece_positions[piece];
    case piece_array_normals: return inst.piece_normals[piece];
    case piece_array_tangents: return inst.piece_tangents[piece];
    case piece_array_texcoords: return inst.piece_texcoords[piece];
    case piece_array_colors: return inst.piece_colors[piece];
    case piece_array_second_colors: return inst.piece_second_colors[piece];
    default: return inst.piece_indices[piece];
    }
}

// The offset from the base is taken in integers: for a skinned instance the
// base is null and the "offset" is the array's address.
buffer_range_t resolve_piece_stream(const buffer_ref_t& reference)
{
    const auto& inst = *static_cast<const model_inst_u*>(reference.owner);
    // The detail pointer is never followed: it carries the piece number itself.
    const auto piece = uint32_t(reinterpret_cast<uintptr_t>(reference.detail));
    const uint32_t which = reference.stream->piece_array;
    const bool indices = which == piece_array_indices;
    const auto base = reinterpret_cast<uintptr_t>(indices ? inst.index_base : inst.vertex_base);
    // With a base of 0x1000 and an array at 0x1400 the range starts at 0x400; with a null base it
    // starts at 0x1400.
    const auto at = reinterpret_cast<uintptr_t>(piece_array(inst, which, piece));
    return {reinterpret_cast<const void*>(at - base),
            indices ? inst.piece_index_counts[piece] : inst.piece_vertex_counts[piece]};
}

}  // namespace

// The closing flag is true for positions, normals and tangents, the three arrays that skin_part
// rewrites, and false for the others.
const stream_descriptor_t model_position_stream = {&position_layout, resolve_piece_stream, piece_array_positions,
                                                   true};
const stream_descriptor_t model_normal_stream = {&normal_layout, resolve_piece_stream, piece_array_normals, true};
const stream_descriptor_t model_color_stream = {&color_layout, resolve_piece_stream, piece_array_colors, false};
const stream_descriptor_t model_texcoord0_stream = {&texcoord0_layout, resolve_piece_stream, piece_array_texcoords,
                                                    false};
// Both texture coordinate kinds read the same piece array, so the two attributes receive equal
// values.
const stream_descriptor_t model_texcoord1_stream = {&texcoord1_layout, resolve_piece_stream, piece_array_texcoords,
                                                    false};
const stream_descriptor_t model_second_color_stream = {&second_color_layout, resolve_piece_stream,
                                                       piece_array_second_colors, false};
const stream_descriptor_t model_tangent_stream = {&tangent_layout, resolve_piece_stream, piece_array_tangents, true};
const stream_descriptor_t model_index_stream = {&index16_layout, resolve_piece_stream, piece_array_indices, false};

}  // namespace zarel
