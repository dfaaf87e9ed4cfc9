// Lays the model files out from plain descriptions: what the model tool
// reads from its readable descriptions, and what the tests build in code.
// Every field no model class reads is written as 0; tables are 4-aligned,
// blocks 16-aligned, so the engine can use the arrays in place.
//
// Standard library only (with the token encoding, itself standard library
// only): the model tool cannot link the engine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zarel {

struct model_desc_source_t {
    struct attribute_t {
        std::string name;
        // 0 or 1: one value per variant; 5: a text; any other type is
        // written with a value of 0.
        uint32_t type = 0;
        std::vector<uint32_t> values;
        std::string text;
    };

    uint32_t material_count = 0;
    std::vector<std::string> looks;
    std::vector<std::string> variants;
    // One list of attributes per part; the part count is its length.
    std::vector<std::vector<attribute_t>> parts;
    // Per look, material_count paths.
    std::vector<std::vector<std::string>> material_paths;
};

struct model_geom_source_t {
    struct bone_t {
        std::string name;
        float rest[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        float inverse_bind[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        float scale_orientation[4] = {1, 0, 0, 0};
        float rotation[4] = {1, 0, 0, 0};
        float translation[3] = {0, 0, 0};
        float scale[3] = {1, 1, 1};
        float scale_sign = 1;
        uint8_t parent = 255;
    };
    struct locator_t {
        std::string name;
        float position[3] = {0, 0, 0};
        float orientation[4] = {1, 0, 0, 0};
        // Empty: no hookup.
        std::string hookup;
    };
    struct piece_t {
        uint32_t material = 0;
        float centre[3] = {0, 0, 0};
        float radius = 0;
        // Per vertex: 3, 3, 2 floats, one colour.
        std::vector<float> positions;
        std::vector<float> normals;
        std::vector<float> texcoords;
        std::vector<uint32_t> colors;
        // Empty: the piece has none (-1 in the file).
        std::vector<uint32_t> second_colors;
        std::vector<float> tangents;
        std::vector<uint16_t> indices;
        // Skinned models: a weight set per vertex; per set `influences` bone
        // indices and as many weights (byte / 255).
        uint32_t influences = 0;
        std::vector<uint16_t> weight_sets;
        std::vector<uint8_t> bone_indices;
        std::vector<uint8_t> weights;
    };
    struct part_t {
        std::string name;
        uint32_t first_piece = 0;
        uint32_t piece_count = 0;
        uint32_t first_locator = 0;
        uint32_t locator_count = 0;
    };

    float centre[3] = {0, 0, 0};
    float radius = 0;
    std::vector<bone_t> bones;
    std::vector<part_t> parts;
    std::vector<locator_t> locators;
    std::vector<piece_t> pieces;
    // Bytes the shared vertex buffer takes after the vertex block.
    uint32_t vertex_extra = 0;
};

struct model_anim_source_t {
    struct key_t {
        float scale_orientation[4] = {1, 0, 0, 0};
        float rotation[4] = {1, 0, 0, 0};
        float translation[3] = {0, 0, 0};
        float scale[3] = {1, 1, 1};
    };

    // Handed out as the animation's token; empty gives 0.
    std::string name;
    float length = 0;
    // The frame count is their count.
    std::vector<float> durations;
    std::vector<uint8_t> channel_bones;
    // Frame-major: durations.size() x channel_bones.size() keys.
    std::vector<key_t> keys;
    // Frame count + 1 entries each when present (3 floats, 4 floats).
    std::vector<float> root_translations;
    std::vector<float> root_rotations;
};

struct model_coll_source_t {
    struct mesh_t {
        std::vector<float> vertices;
        std::vector<uint16_t> indices;
    };
    struct item_t {
        uint32_t kind = 0;
        uint32_t material = 0;
        float value = 0;
        float position[3] = {0, 0, 0};
        float orientation[4] = {1, 0, 0, 0};
        // Box: sizes; capsule: its two dimensions in the first two.
        float extent[3] = {0, 0, 0};
        float radius = 0;
        float plane[4] = {0, 0, 0, 0};
        uint32_t mesh = 0;
    };

    std::vector<std::string> looks;
    std::vector<std::string> variants;
    uint32_t material_count = 0;
    // Per look, material_count values.
    std::vector<std::vector<uint32_t>> materials;
    std::vector<mesh_t> meshes;
    // Per variant its items; the writer ends each stream.
    std::vector<std::vector<item_t>> variant_items;
};

// False, with the reason in `error`, for a description that cannot be laid
// out (a name that is no token, a table of the wrong length).
bool write_model_desc(const model_desc_source_t& source, std::vector<uint8_t>& out, std::string& error);
bool write_model_geom(const model_geom_source_t& source, std::vector<uint8_t>& out, std::string& error);
bool write_model_anim(const model_anim_source_t& source, std::vector<uint8_t>& out, std::string& error);
bool write_model_coll(const model_coll_source_t& source, std::vector<uint8_t>& out, std::string& error);

}  // namespace zarel
