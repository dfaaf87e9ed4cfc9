// The model geometry resource (.zmg): parts, pieces, locators, bones and the
// vertex and index blocks, used in place. Models keep pointers into these
// bytes, so they hold a data lock on the item while they live; every
// accessor makes the item resident first and answers null, 0 or -1 when its
// bytes cannot be had.
#pragma once

#include <cstdint>
#include <string>

#include "model/model_file_layout.h"
#include "render/resource_unit.h"
#include "zlcore/units/token.h"

namespace zarel {

struct r_buffer_t;

class model_geom_u : public resource_unit_u {
    ZL_UNIT_CLASS(model_geom_u, resource_unit_u)

    void bind_item(c_item_t* bound) override;
    void unbind_item(c_item_t* bound) override;
    bool load() override;

    static unit_base_t* obtain_resource(const char* name);

    const zmg_header_t* get_header() const;
    uint32_t get_piece_count() const;
    uint32_t get_part_count() const;
    uint32_t get_bone_count() const;
    uint32_t get_locator_count() const;
    // The piece's sphere (centre x, y, z, radius); piece -1 is the whole
    // model's.
    bool get_bounding_sphere(int32_t piece, float out[4]) const;

    int32_t find_locator(token_t name) const;
    // Empty for a locator without hookup.
    std::string get_locator_hookup(uint32_t locator) const;
    // Position, the float after it, orientation (w, x, y, z).
    bool get_locator_transform(uint32_t locator, float out[8]) const;
    const zmg_locator_t* get_locator(uint32_t locator) const;
    // Count and first.
    bool get_part_locators(uint32_t part, uint32_t& count, uint32_t& first) const;
    bool get_part_pieces(uint32_t part, uint32_t& count, uint32_t& first) const;
    const zmg_part_t* get_part(uint32_t part) const;
    int32_t find_part(token_t name) const;
    int32_t find_part_by_name(const char* name) const;
    int32_t find_bone(token_t name) const;
    const zmg_bone_t* get_bones() const;

    const zmg_piece_t* get_piece(uint32_t piece) const;
    const float* get_piece_positions(uint32_t piece) const;
    const float* get_piece_normals(uint32_t piece) const;
    const float* get_piece_texcoords(uint32_t piece) const;
    const uint32_t* get_piece_colors(uint32_t piece) const;
    // Null for a piece without them.
    const uint32_t* get_piece_second_colors(uint32_t piece) const;
    const float* get_piece_tangents(uint32_t piece) const;
    const uint16_t* get_piece_indices(uint32_t piece) const;
    // Skinned models only; null for a rigid one.
    const uint16_t* get_piece_weight_sets(uint32_t piece) const;
    const uint8_t* get_piece_bone_indices(uint32_t piece) const;
    const uint8_t* get_piece_weights(uint32_t piece) const;
    uint32_t get_piece_material_index(uint32_t piece) const;

    // The shared render buffers of the rigid models: vertex, index and one
    // kept spare, each with its user count (made by the model instances).
    r_buffer_t* buffers[3] = {nullptr, nullptr, nullptr};
    uint32_t buffer_users[3] = {0, 0, 0};

private:
    const uint8_t* bytes() const;
    // A per-piece array at the offset in the piece record, null when absent.
    const uint8_t* piece_array(uint32_t piece, uint32_t offset) const;
};

model_geom_u* load_model_geom(const char* name);

}  // namespace zarel
