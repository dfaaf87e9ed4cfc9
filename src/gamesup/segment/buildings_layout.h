// The layout of a buildings row that the visual step and the collision step
// share: which building stands where, which parts of its model it shows,
// the sections between the buildings along the item's curve and the bend
// that carries a model vertex from the model's straight frame onto the
// curve.
#pragma once

#include <cstdint>
#include <vector>

#include "gamesup/segment/segment.h"
#include "render/material.h"
#include "zlcore/math/quat.h"
#include "zlcore/math/vec.h"
#include "zlcore/units/resource_tie.h"

namespace zarel {

class buildings_item_u;
class building_model_u;
class model_template_u;

// Items shorter than this build nothing.
constexpr float buildings_shortest = 2.5f;
// A material slot of this many vertices or more is left out.
constexpr uint32_t buildings_slot_vertex_limit = 0x10000;

// One model piece of a building and the material slot it goes to.
struct mdl_piece_t {
    uint32_t model_piece = 0;
    uint32_t slot = 0;
};

// One building of the row.
struct seg_bld_t {
    uint32_t model_index = 0;
    // Its place in the item's lists (a model that cannot be had leaves a
    // gap).
    uint32_t entry = 0;
    // The item's word: the model index and the look byte of each level.
    uint32_t word = 0;
    // The building's own model: its width and slope rule.
    building_model_u* model = nullptr;
    // The model whose parts were chosen, whose geometry, vertex weights
    // and locators the piece indices below name: the building's own, or
    // for an alternate-model row the first building's.
    building_model_u* geometry = nullptr;
    // The part whose locators carry hookups: the last part added; -1 none.
    int32_t hookup_part = -1;
    std::vector<mdl_piece_t> pieces;
};

class seg_bld_ctx_t : public segment_build_data_t {
public:
    std::vector<resource_tie_t<material_u>> slots;
    std::vector<uint32_t> slot_vertices;
    std::vector<uint32_t> slot_indices;
    std::vector<seg_bld_t> pieces;
    float fit = 1.0f;
    bool start_cap = true;
    bool end_cap = true;
    // Metres from node 0 to node 1, the handles at both ends, the length.
    vec3_t end_offset{};
    vec3_t start_handle{};
    vec3_t end_handle{};
    float length = 0.0f;
};

// A point across the curve between two buildings.
struct seg_bld_section_t {
    vec3_t point{};
    vec3_t tangent{};
    vec3_t right{};
};

// The row's buildings in order (their models prepared when needed), the
// caps, the fit factor and the curve relative to node 0.
void seg_bld_layout(seg_bld_ctx_t& context, buildings_item_u& item);
// Each building's model pieces and the material slots with their totals.
// A choice byte past its level's names, or a building without a choice
// word, adds no part for that level (logged unless `report` is off).
void seg_bld_choose_parts(seg_bld_ctx_t& context, buildings_item_u& item, bool report = true);
// The collision parts: "startcol", "centercol", "endcol" (or their "5m"
// forms) for an alternate-model row, "coll" otherwise; no slots.
void seg_bld_choose_collision_parts(seg_bld_ctx_t& context);
// The width a building takes along the curve: its model's width, or the
// centre width of an alternate model away from a capped end.
float seg_bld_piece_width(const seg_bld_ctx_t& context, uint32_t piece);
// Sections 0..n for n buildings: building j lies between j and j + 1.
std::vector<seg_bld_section_t> seg_bld_sections(const seg_bld_ctx_t& context);
// A model point (x, y, z) of weight w bent between two sections; the end
// height follows the curve only when `follow` (alternate or follow_dir).
vec3_t seg_bld_bend(const seg_bld_section_t& start, const seg_bld_section_t& end, const float* point, float weight,
                    bool follow);
// The turn of a building's normals and hookups: the heading and pitch of
// the end section's reversed tangent.
quat_t seg_bld_piece_rotation(const seg_bld_section_t& end);
// Whether the building's end heights follow the curve.
bool seg_bld_follows(const seg_bld_t& piece);
// The item's 24-bit index, for messages.
uint32_t seg_bld_item_index(const buildings_item_u& item);

}  // namespace zarel
