// What the prefab builder keeps between its visual step and its job: the
// placement of the prefab model in the segment, the model's visible parts,
// and per node with terrain the edge, the neighbouring roads' noise and the
// profile, all read on the main thread so that the job reads no map unit.
#pragma once

#include <cstdint>
#include <vector>

#include "gamesup/segment/segment.h"
#include "gamesup/world/road_defs.h"
#include "model/model_template.h"
#include "zlcore/math/mat_sq.h"
#include "zlcore/math/quat.h"
#include "zlcore/math/sphere.h"
#include "zlcore/units/unit_ptr.h"

namespace zarel {

class core_prefab_item_u;
class core_road_item_u;
class kdop_item_u;
class node_item_u;
class prefab_desc_u;

// The effect whose model pieces take the vertex brightness in their alpha.
inline constexpr const char* prefab_weight_effect = "ryn.dif_spec.weight.fx";

// The terrain of one prefab node, a piece of its own.
struct prefab_terrain_node_t {
    uint32_t item_node = 0;
    uint32_t descriptor_node = 0;
    uint32_t quads = 0;
    uint32_t piece = 0;
    // The edge points (segment space) and their normals (turned), X each.
    std::vector<vec3_t> edge;
    std::vector<vec3_t> edge_normals;
    // Where the first and last rows' directions come from (segment space).
    vec3_t start_from{};
    vec3_t end_from{};
    float first_amplitude = 0.0f;
    float other_amplitude = 0.0f;
    float table[terrain_profile_u::table_size] = {};
};

class prefab_build_data_t : public segment_build_data_t {
public:
    // Prefab space onto segment space: p' = rotation p + translation.
    mat4_t placement{};
    quat_t rotation;
    vec3_t translation{};
    int32_t vis_part = -1;
    uint32_t vis_count = 0;
    uint32_t vis_first = 0;
    int32_t ntl_part = -1;
    uint32_t ntl_count = 0;
    uint32_t ntl_first = 0;
    uint32_t node_count = 0;
    uint32_t boundary_vertices = 0;
    uint32_t boundary_indices = 0;
    link_ptr_t<model_template_u> model;
    link_ptr_t<prefab_desc_u> descriptor;
    // Per model piece (vis, then ntl): the brightness goes to its alpha.
    std::vector<bool> weight;
    std::vector<sphere_t> spheres;
    bool use_perlin = true;
    float boundary_dist = 0.0f;
    std::vector<prefab_terrain_node_t> terrain;
};

// The road item across a prefab's node: none without a live forward item;
// when the forward item is a prefab, the node's backward item (flag 0),
// else the forward item (flag 1); only a live road item is answered.
core_road_item_u* prefab_road_across_node(const node_item_u* node, uint32_t& flag);
// The node's terrain quads (low byte of its word) kept to 0..63, with a
// line naming the item when it is more.
uint32_t prefab_node_quad_count(const core_prefab_item_u& prefab, uint32_t descriptor_node);
// The model-piece colour rules: without `use_perlin` the colour as it is;
// with it each RGB byte times 2 x brightness (clamped to 255) and the alpha
// the brightness (weight) or kept.
uint32_t prefab_piece_colour(uint32_t colour, float brightness, bool use_perlin, bool weight);
// The rotation of the item's angles and the translation that puts the
// descriptor's origin node on item node 0 (the segment's origin).
void prefab_placement(const core_prefab_item_u& prefab, const uint8_t* descriptor, quat_t& rotation,
                      vec3_t& translation);
// Whether descriptor node e has terrain: edge points the file holds and a
// quad count; its quads and first edge point when it has.
bool prefab_node_terrain(const core_prefab_item_u& prefab, const uint8_t* descriptor, uint32_t e, uint32_t& quads,
                         uint32_t& first_edge);
// Main-thread sizing: false when the descriptor is not loaded yet or the
// template is missing.
bool prefab_data_prolog(segment_t& segment, core_prefab_item_u& prefab, prefab_build_data_t& data);

}  // namespace zarel
