// What the road builder's visual step works out on the main thread and its
// mesh job and the main-thread finish then read: the piece sizes, the
// piece indices and the cross-section, all fixed before the job runs, so the
// job writes through plain pointers into arrays of their final size.
#pragma once

#include <cstdint>
#include <vector>

#include "gamesup/segment/railing_builder.h"
#include "gamesup/segment/road_cross_section.h"
#include "gamesup/segment/segment.h"
#include "gamesup/segment/terrain_cells.h"

namespace zarel {

class core_road_item_u;
struct road_side_t;

// The road surface, its two side strips, then the optional pieces.
enum road_piece_t : int32_t {
    ROAD_PIECE_surface = 0,
    ROAD_PIECE_right_strip = 1,
    ROAD_PIECE_left_strip = 2,
};

class road_build_data_t : public segment_build_data_t {
public:
    bool right_strip_material = false;
    bool left_strip_material = false;
    uint32_t line_vertices = 0, line_indices = 0;
    uint32_t kerb_vertices = 0, kerb_indices = 0;
    uint32_t right_terrain_vertices = 0, left_terrain_vertices = 0;
    uint32_t right_terrain_quads = 0, left_terrain_quads = 0;
    uint32_t crack_vertices = 0, crack_indices = 0;
    // The terrain slots: the base slots, then a pair for each stamp that
    // shares none; the stamps the cells read, taken on the main thread.
    uint32_t right_base_slot = 0, left_base_slot = 0, slot_count = 0;
    std::vector<terrain_stamp_t> stamps;
    // Per slot the index of its detail vegetation definition, -1 for none
    // (none at all on a private segment).
    std::vector<int32_t> slot_detail_definitions;
    // A terrain-only item: side 0 alone.
    bool terrain_only = false;
    // The previous road has another road material: its first row is a
    // joint piece of its own.
    bool joint = false;
    int32_t median_transition_piece = -1;
    int32_t line_piece = -1;
    int32_t crack_piece = -1;
    int32_t left_railing_piece = -1;
    int32_t right_railing_piece = -1;
    // The railings, right first; a side without one has no model.
    seg_rail_t rails[2];
    // The terrain edge point counts of every node of the prefab before and
    // after the road, in the prefab descriptor's node order.
    std::vector<uint32_t> previous_prefab_terrain;
    std::vector<uint32_t> next_prefab_terrain;

    // Taken on the main thread for the job: the road, its index for
    // messages and seeds, its step count and its cross-section at row 0.
    core_road_item_u* road = nullptr;
    uint32_t item_index = 0;
    uint32_t steps = 0;
    road_cross_section_t section;
    // The line widths of the road definition.
    float full_line_width = 0.32f;
    float broken_line_width = 0.2f;
};

// The build data of a segment whose visual step runs; a broken contract
// when it has none of a road.
road_build_data_t& road_build_data(segment_t& segment);

// A side's terrain quad count from the map, read as the int16 it is stored
// as and kept to 0..63: more would run past the terrain profile tables and
// the 16-bit indices of a terrain piece (logged with the item's index).
uint32_t road_side_quad_count(const road_side_t& side, uint32_t item_index);

// The surface pieces' vertex rows: 2 vertices a row and half, 4 with
// shoulders.
inline uint32_t road_surface_row_width(const road_cross_section_t& section) { return section.shoulders ? 4u : 2u; }

// The terrain edge point counts of the prefabs at either end of the road,
// taken on the main thread for the terrain blends.
void road_collect_prefab_terrain(const core_road_item_u& road, road_build_data_t& data);

// The index of the item for messages and seeds.
uint32_t road_item_index(const core_road_item_u& road);

}  // namespace zarel
