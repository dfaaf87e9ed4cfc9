// What the vegetation builders keep between a segment's main-thread steps
// and its vegetation jobs: the models of every live scheme with the pieces
// they draw, the batches the placed plants are counted into and written to,
// and what the detail vegetation reads of the ground.
//
// The record lives in the segment's build data from the prepare step to the
// finish step; the job reads the models' pieces through plain views taken
// on the main thread, so it touches no unit.
#pragma once

#include <cstdint>
#include <vector>

#include "gamesup/segment/segment.h"
#include "gamesup/segment/vegetation_placer.h"
#include "render/material.h"
#include "zlcore/math/aabox.h"
#include "zlcore/units/unit_ptr.h"

namespace zarel {

class model_template_u;
class vegetation_data_u;
class vegetation_model_u;

// The most vertices one batch holds: its indices are 16-bit.
constexpr uint32_t vegetation_batch_vertex_limit = 65535;

// The piece flags of the vegetation pieces: far plants (drawn always),
// near plants close to the camera (a detail piece) and far from it, the
// shadows, and the detail vegetation.
constexpr uint32_t vegetation_far_flags = 0x9;
constexpr uint32_t vegetation_near_flags = 0x83;
constexpr uint32_t vegetation_near_far_flags = 0x101;
constexpr uint32_t vegetation_shadow_flags = 0x13;
constexpr uint32_t vegetation_detail_flags = 0x43;

// The near distance of plants that are always near (medians, model parts).
constexpr float vegetation_always_near = 3.4028235e38f;

// A plant's collision box: centre in world metres, full sizes.
using vegetation_col_data_t = segment_collision_box_t;

// One model piece as the job reads it: arrays of the model's geometry, and
// the material slot of its batch set.
struct vegetation_mesh_t {
    const float* positions = nullptr;  // 3 floats a vertex
    const float* normals = nullptr;    // 3 floats a vertex
    const float* texcoords = nullptr;  // 2 floats a vertex
    const uint32_t* colours = nullptr;
    const uint16_t* indices = nullptr;
    uint32_t vertex_count = 0;
    uint32_t index_count = 0;
    uint32_t slot = 0;
    resource_tie_t<material_u> material;
};

// The pieces of a template's part, each with its material; none when the
// template lacks the part.
std::vector<vegetation_mesh_t> vegetation_part_meshes(model_template_u* model, const char* part);
// A template's piece as a view; an index past its pieces gives none.
vegetation_mesh_t vegetation_piece_mesh(model_template_u* model, uint32_t piece);

// One model of a registered scheme.
struct model_info_t {
    owner_ptr_t<model_template_u> far_model;
    // The first piece of the far model's part "vis" (no vertices without
    // one).
    vegetation_mesh_t far_piece;
    resource_tie_t<material_u> shadow_material;
    vec3_t shadow_size{};
    float shadow_rect[4] = {-1.0f, -1.0f, -1.0f, -1.0f};  // u, v minimum, u, v maximum
    bool use_collision = false;
    vec3_t colbox_size{};
    // Null without a near model or while the vegetation detail is off.
    owner_ptr_t<model_template_u> near_model;
    // Near plants of this model draw its near groups (a near template was
    // made).
    bool near_drawn = false;
    // Group 0: the part "high" ("medium" at the medium detail), drawn near
    // the camera; group 1: the part "low", drawn away from it.
    std::vector<vegetation_mesh_t> near[2];

    bool has_near() const { return near_drawn; }
};

// Batches of one group of pieces with 16-bit indices: one material slot a
// material, each split into batches below the vertex limit.
struct vegetation_batch_set_t {
    struct batch_t {
        uint32_t vertices = 0;  // counted
        uint32_t indices = 0;
        uint32_t written_vertices = 0;
        uint32_t written_indices = 0;
        aabox_t box;
    };
    struct slot_t {
        resource_tie_t<material_u> material;
        int32_t first_piece = -1;
        uint32_t current = 0;
        std::vector<batch_t> batches;
    };

    // The slot of the material, appended when new.
    uint32_t slot_of(material_u* material);
    // A slot of one empty batch, for a material or none.
    uint32_t add_slot(material_u* material);
    // Every slot back to its first batch with nothing written, for the
    // writing pass.
    void start_writing();

    std::vector<slot_t> slots;
    resource_tie_t<material_u> shadow_material;
};

// A "veg_" part of a prefab model, the two schemes assigned to it, and its
// first piece's triangles in the segment's frame.
struct vegetation_part_t {
    uint32_t first_piece = 0;
    link_ptr_t<vegetation_data_u> schemes[2];
    std::vector<vec3_t> positions;
    std::vector<vec3_t> normals;
    std::vector<uint16_t> indices;
};

// A prefab node's terrain strip (in item node order) and its two schemes.
struct vegetation_node_t {
    uint32_t descriptor_node = 0;
    uint32_t terrain_word = 0;
    link_ptr_t<vegetation_data_u> schemes[2];
    // The strip's piece (-1 without one), its vertex rows less one and its
    // quads across.
    int32_t piece = -1;
    uint32_t rows = 0;
    uint32_t columns = 0;
    // The strip's ground key, for the detail vegetation.
    uint32_t key = 0;
    bool has_key = false;
};

class vegetation_build_t : public segment_build_data_t {
public:
    // The prefab's own pieces (its terrain strips follow them) and nodes.
    uint32_t piece_base = 0;
    uint32_t node_count = 0;
    std::vector<model_info_t> models;
    // The model count of each registered scheme, in registration order: the
    // job walks the schemes in the same order and takes their slices.
    std::vector<uint32_t> scheme_slices;
    // The most plants the job places (see vegetation_instance_limit).
    uint32_t instance_limit = vegetation_instance_limit;
    // The plants the last job placed, in placing order (kept until finish).
    std::vector<tree_info_t> instances;

    enum set_t : uint32_t { far_set = 0, near_set = 1, near_far_set = 2, detail_set = 3 };
    vegetation_batch_set_t sets[4];
    int32_t far_piece = -1;
    int32_t near_piece[2] = {-1, -1};
    int32_t shadow_piece = -1;
    int32_t detail_piece = -1;

    std::vector<vegetation_node_t> nodes;
    std::vector<vegetation_part_t> parts;

    // Taken on the main thread for the job.
    uint32_t item_index = 0;
    int32_t detail_level = 0;  // g_detail_veg
    float shadow_intensity = 0.0f;
    vec3_t light_direction{0.0f, -1.0f, 0.0f};

    // The detail vegetation: the model scale and wrap size factors of a
    // prefab (the settings' coefficients when its definition tweaks them),
    // the ground keys of the median and of the prefab's own pieces (~0 for
    // none), and the prefab's band maximum (squared metres; negative for
    // none).
    float detail_scale = 1.0f;
    float detail_wrap = 1.0f;
    float detail_model_scale_coef = 1.0f;
    float detail_wrap_coef = 1.0f;
    uint32_t median_key = 0;
    bool has_median_key = false;
    std::vector<uint32_t> piece_keys;
    float detail_max_distance = -1.0f;
    // The detail definitions' texture hashes and model indices, and the
    // shared detail templates' piece 0, copied on the main thread.
    struct detail_kind_t {
        uint32_t texture_hash = 0;
        std::vector<uint32_t> models;
    };
    std::vector<detail_kind_t> detail_kinds;
    std::vector<vegetation_mesh_t> detail_meshes;
    float detail_wrap_size = 100.0f;
    float detail_min_distance = 0.0f;
    float detail_max_global = 100.0f;
};

// The segment's vegetation record, or null.
vegetation_build_t* vegetation_build_of(segment_t& segment);

// Counts a piece of v vertices and k indices into the slot's current batch,
// starting a new batch when it would pass the vertex limit.
void count_instance(vegetation_batch_set_t& set, uint32_t slot, uint32_t vertices, uint32_t indices);
// Appends one piece a batch of every slot (from the first slot's batches
// on), sized by the counts, with the flags; the first piece of each slot is
// recorded. Answers the first piece made, or -1. Empty slots make no pieces.
int32_t vegetation_allocate_pieces(segment_t& segment, vegetation_batch_set_t& set, uint32_t flags);
// A plant's turn about the vertical: the cosine and sine of its heading,
// none unless the heading is above 0.
struct plant_turn_t {
    float cosine = 1.0f;
    float sine = 0.0f;
};
plant_turn_t plant_turn(const tree_info_t& instance);
// Writes the piece of the instance into the slot's current batch, split as
// when counting. A plant written as several pieces passes its turn, worked
// out once.
void write_instance(segment_t& segment, vegetation_batch_set_t& set, uint32_t slot, const tree_info_t& instance,
                    const vegetation_mesh_t& piece);
void write_instance(segment_t& segment, vegetation_batch_set_t& set, uint32_t slot, const tree_info_t& instance,
                    const vegetation_mesh_t& piece, const plant_turn_t& turn);
// Each batch piece of the set takes the sphere around its batch's box; what
// the writes left of its vertices and indices is cleared. Follows the writes
// of every set whose pieces were allocated.
void vegetation_batch_bounds(segment_t& segment, const vegetation_batch_set_t& set);
// Gives each batch piece with vertices its slot's material.
void vegetation_batch_materials(segment_t& segment, const vegetation_batch_set_t& set);

// The item's index in its map, for the seeds.
uint32_t vegetation_item_index(const kdop_item_u& item);

}  // namespace zarel
