// The byte layouts of the four model files: descriptor (.zmd), geometry
// (.zmg), animation (.zma) and collision description (.zmc). All are
// little-endian, every "offset" is a u32 from the start of the file, and the
// files are used in place: the engine reads them through the records below,
// laid over the loaded bytes, once the checks of model_file_check.h passed.
//
// Names are 64-bit tokens; in a record they are two u32 halves, because
// several records (locators, 44 bytes) put them on 4-byte boundaries only.
//
// Standard library only: the model tool, which cannot link the engine, lays
// files out with model_file_writer.h over these same definitions.
#pragma once

#include <cstdint>

namespace zarel {

// Marks an absent per-vertex array of a piece, and a locator without hookup.
constexpr uint32_t model_no_offset = 0xFFFFFFFFu;

inline uint64_t model_token_bits(const uint32_t (&halves)[2])
{
    return uint64_t(halves[0]) | uint64_t(halves[1]) << 32;
}

// Descriptor.
constexpr uint32_t zmd_version = 4;
constexpr uint32_t zmd_header_size = 60;
enum zmd_attribute_type_t : uint32_t {
    zmd_attribute_value = 0,
    zmd_attribute_value_alt = 1,
    zmd_attribute_text = 5,
};

struct zmd_header_t {
    uint32_t version;
    uint32_t material_count;
    uint32_t look_count;
    uint32_t unused_12;
    uint32_t variant_count;
    uint32_t part_count;
    uint32_t unused_24;
    // Bytes of attribute values per variant.
    uint32_t row_size;
    uint32_t unused_32;
    uint32_t look_names;
    uint32_t variant_names;
    // Per part {first, end} into the definitions.
    uint32_t attribute_ranges;
    uint32_t attribute_values;
    uint32_t attribute_definitions;
    // Look-major: look l, material m at l * material_count + m.
    uint32_t material_paths;
};
static_assert(sizeof(zmd_header_t) == zmd_header_size);

struct zmd_range_t {
    uint32_t first;
    uint32_t end;
};

struct zmd_definition_t {
    uint32_t name[2];
    uint32_t type;
    // Types 0 and 1: byte offset within a variant's row; type 5: file offset
    // of the text.
    uint32_t value;
};
static_assert(sizeof(zmd_definition_t) == 16);

// Geometry.
constexpr uint32_t zmg_magic = 0x5A6D6711u;
constexpr uint32_t zmg_header_size = 116;
constexpr uint8_t zmg_root_parent = 255;

struct zmg_header_t {
    uint32_t magic;
    uint32_t piece_count;
    uint32_t part_count;
    uint32_t bone_count;
    uint32_t locator_count;
    float centre[3];
    float radius;
    uint32_t unused_36[6];
    uint32_t bones;
    uint32_t parts;
    uint32_t locators;
    uint32_t pieces;
    uint32_t strings;
    uint32_t unused_80[3];
    uint32_t vertex_data;
    uint32_t vertex_data_size;
    uint32_t unused_100;
    // Bytes after the vertex block that the shared vertex buffer takes too.
    uint32_t vertex_extra;
    uint32_t index_data;
    uint32_t index_data_size;
};
static_assert(sizeof(zmg_header_t) == zmg_header_size);

struct zmg_part_t {
    uint32_t name[2];
    uint32_t piece_count;
    uint32_t first_piece;
    uint32_t locator_count;
    uint32_t first_locator;
};
static_assert(sizeof(zmg_part_t) == 24);

struct zmg_locator_t {
    uint32_t name[2];
    float position[3];
    float unused_20;
    // w, x, y, z.
    float orientation[4];
    // Within the string pool; -1 for none.
    int32_t hookup;
};
static_assert(sizeof(zmg_locator_t) == 44);

struct zmg_piece_t {
    uint32_t index_count;
    uint32_t vertex_count;
    uint32_t influences;
    uint32_t material;
    float centre[3];
    float radius;
    uint32_t unused_32[6];
    uint32_t positions;
    uint32_t normals;
    uint32_t texcoords;
    uint32_t colors;
    uint32_t second_colors;
    uint32_t tangents;
    uint32_t indices;
    uint32_t weight_sets;
    uint32_t bone_indices;
    uint32_t weights;
};
static_assert(sizeof(zmg_piece_t) == 96);

struct zmg_bone_t {
    uint32_t name[2];
    float rest[16];
    float inverse_bind[16];
    float scale_orientation[4];
    float rotation[4];
    float translation[3];
    float scale[3];
    float scale_sign;
    uint8_t parent;
    uint8_t padding[3];
};
static_assert(sizeof(zmg_bone_t) == 200);

// Animation.
constexpr uint32_t zma_version = 3;
constexpr uint32_t zma_header_size = 44;
constexpr uint16_t zma_root_translations = 0x2;
constexpr uint16_t zma_root_rotations = 0x4;

struct zma_header_t {
    uint32_t version;
    uint32_t token[2];
    uint16_t frame_count;
    uint16_t flags;
    uint32_t channel_count;
    float length;
    uint32_t durations;
    uint32_t channel_bones;
    // Frame-major: frame count x channel count records.
    uint32_t keys;
    // Frame count + 1 entries each (entry 0 unused): 3 floats per
    // translation, a quaternion per rotation.
    uint32_t root_translations;
    uint32_t root_rotations;
};
static_assert(sizeof(zma_header_t) == zma_header_size);

struct zma_key_t {
    float scale_orientation[4];
    float rotation[4];
    float translation[3];
    float scale[3];
};
static_assert(sizeof(zma_key_t) == 56);

// Collision description.
constexpr uint32_t zmc_version = 5;
constexpr uint32_t zmc_header_size = 40;

enum zmc_item_kind_t : uint32_t {
    zmc_box = 1,
    zmc_sphere = 2,
    zmc_capsule = 3,
    zmc_plane = 4,
    zmc_mesh = 5,
    zmc_end = 6,
};

struct zmc_header_t {
    uint32_t version;
    uint32_t look_count;
    uint32_t variant_count;
    // Physics materials per look.
    uint32_t material_count;
    uint32_t unused_16;
    uint32_t look_names;
    uint32_t variant_names;
    uint32_t materials;
    uint32_t meshes;
    // One offset per variant, each to its item stream.
    uint32_t variants;
};
static_assert(sizeof(zmc_header_t) == zmc_header_size);

struct zmc_mesh_t {
    uint32_t index_count;
    uint32_t vertex_count;
    uint32_t vertices;
    uint32_t indices;
};
static_assert(sizeof(zmc_mesh_t) == 16);

// What every item of a stream begins with; the kind's own fields follow.
struct zmc_item_t {
    uint32_t kind;
    uint32_t size;
    uint32_t material;
    float value;
    // The mesh index of kind 5; the builder's tag for the others.
    uint32_t tag[2];
};
static_assert(sizeof(zmc_item_t) == 24);

// Field offsets of the kinds' own data.
constexpr uint32_t zmc_item_position = 24;
constexpr uint32_t zmc_item_orientation = 36;
constexpr uint32_t zmc_item_extent = 52;
constexpr uint32_t zmc_item_radius = 36;

// The least size of an item of each kind; 8 for a kind no builder knows
// (its size still steps to the next item), 4 for the end, whose size field
// is not read.
constexpr uint32_t zmc_item_min_size(uint32_t kind)
{
    switch (kind) {
    case zmc_box: return 64;
    case zmc_sphere: return 40;
    case zmc_capsule: return 60;
    case zmc_plane: return 40;
    case zmc_mesh: return 24;
    case zmc_end: return 4;
    default: return 8;
    }
}

}  // namespace zarel
