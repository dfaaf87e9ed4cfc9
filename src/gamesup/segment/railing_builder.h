// Railings along roads and terrain-only items: model sections bent along
// the road's curve, one section a row step, drawn pieces by material and one
// collision record a side.
//
// The records are prepared and the pieces allocated on the main thread in
// the visual step; the road and terrain jobs then write the meshes on the
// worker, touching only the railing pieces and their own collision records.
#pragma once

#include <cstdint>
#include <vector>

#include "gamesup/world/railing_parts.h"
#include "render/material.h"
#include "zlcore/units/resource_tie.h"

namespace zarel {

class core_road_item_u;
class railing_model_u;
class road_build_data_t;
struct segment_t;

// The invert flags of the road item's flag word: the railing of that side
// faces the other way.
constexpr uint32_t ROAD_invert_right_railing = 0x20000;
constexpr uint32_t ROAD_invert_left_railing = 0x40000;

// Sizes a drawn railing piece may reach: its indices are 16-bit.
constexpr uint32_t railing_piece_vertex_limit = 65536;

// A geometry piece of the railing's template and the slot (the railing
// piece) it goes into.
struct railing_piece_t {
    uint32_t piece = 0;
    uint32_t slot = 0;
};

// One side's railing as the job builds it.
struct seg_rail_t {
    std::vector<resource_tie_t<material_u>> materials;
    std::vector<uint32_t> vertex_counts;
    std::vector<uint32_t> index_counts;
    std::vector<railing_piece_t> sections[railing_section_count];
    uint32_t collision_vertices = 0;
    uint32_t collision_indices = 0;
    // The first template piece of each section's collision part.
    uint32_t collision_part[railing_section_count] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    bool start_enabled = true;
    bool end_enabled = true;

    // Taken on the main thread for the job: the model (null: no railing on
    // this side), the side's offset in metres as the road gives it, whether
    // the section is mirrored, and whether a slot outgrew its piece.
    const railing_model_u* model = nullptr;
    float offset = 0.0f;
    bool mirror = false;
    bool too_large = false;
};

// The slot of the material, a new one with no vertices or indices when the
// record has none yet.
uint32_t railing_find_material_slot(seg_rail_t& record, const resource_tie_t<material_u>& material);

// Fills the records of both sides (right first) for a road of `steps` rows
// steps; a terrain-only item gets the right side alone, and only from two
// steps on.
void railing_prepare_records(road_build_data_t& data, core_road_item_u& road, uint32_t steps);
// Appends one piece a material slot to each side with a railing and sizes
// it; a slot of 65536 vertices or more gets an empty piece (logged) and
// leaves its side unbuilt.
bool railing_allocate_pieces(const core_road_item_u& road, segment_t& segment, road_build_data_t& data);
// One side's meshes and collision record (worker).
void railing_build_side(segment_t& segment, const road_build_data_t& data, const seg_rail_t& record,
                        int32_t first_piece, bool right_side);

}  // namespace zarel
