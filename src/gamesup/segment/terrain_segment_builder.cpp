// The terrain builder of terrain-only road items, and the terrain cells and
// mesh that the road builder shares.
#include <cmath>
#include <memory>

#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/segment/road_builders.h"
#include "gamesup/segment/segment_build_job.h"
#include "gamesup/segment/segment_draw_setup.h"
#include "gamesup/segment/segment_pp_model.h"
#include "system/log.h"
#include "gamesup/segment/road_build_data.h"
#include "gamesup/segment/segment.h"
#include "gamesup/segment/segment_builders.h"
#include "gamesup/segment/terrain_cells.h"
#include "gamesup/segment/terrain_mesh.h"
#include "system/cvar.h"

namespace zarel {

namespace {

// The terrain quad size of a terrain-only item: 16 m with 0x400 (which
// wins), 12 m with 0x800, else 4 m.
float terrain_quad_size(uint32_t item_flags)
{
    if (item_flags & 0x400)
        return 16.0f;
    return item_flags & 0x800 ? 12.0f : 4.0f;
}

// Prepares everything the mesh job will read and submits the job last. False means that nothing
// was submitted: the item is too short, has no terrain quads, or an allocation failed.
bool terrain_visual_start(segment_t& segment, core_road_item_u& road)
{
    const uint32_t item_index = road_item_index(road);
    const float quad = terrain_quad_size(road.item_flags);
    // Half a quad is the least accepted length: with 16 m quads an item of 7 m is refused, while
    // one of 8 m gets a single step.
    if (road.length < quad * 0.5f) {
        log_error("Terrain segment is too short! (%u)", item_index);
        return false;
    }
    const uint32_t steps = terrain_step_count(road.item_flags, road.length);
    if (steps == 0)
        return false;
    const uint32_t quads = road_side_quad_count(road.right, item_index);
    // A row of q quads has q + 1 vertices, and n steps have n + 1 rows: 6 quads and 10 steps need
    // 7 * 11 = 77. Without quads there is nothing to build.
    const uint32_t vertices = quads ? (quads + 1) * (steps + 1) : 0;
    if (vertices == 0)
        return false;
    const node_item_u& start = *road.start_node();
    const node_item_u& end = *road.end_node();
    segment.centre = (start.position_metres() + end.position_metres()) * 0.5f;
    // The origin is set before the packet is placed, because the packet takes its position from
    // it.
    segment.set_origin(start.position);
    if (auto* packet = dynamic_cast<segment_pp_model_u*>(segment.packet.get()))
        packet->place_absolute(segment.origin);
    segment.build_data.reset();
    auto data = std::make_unique<road_build_data_t>();
    data->road = &road;
    data->item_index = item_index;
    data->steps = steps;
    data->terrain_only = true;
    data->right_terrain_quads = quads;
    data->right_terrain_vertices = vertices;
    segment.step_count = steps;
    road_make_cross_section(data->section, road, steps);
    // The reference stays valid after the move below, since moving the unique_ptr hands over the
    // pointer and leaves the object where it is.
    road_build_data_t& kept = *data;
    segment.build_data = std::move(data);
    railing_prepare_records(kept, road, steps);
    segment_assign_stamp_slots(road, segment, kept);
    road_collect_prefab_terrain(road, kept);
    // Taken before the append, so it is the index of the piece that is about to be added.
    segment.first_terrain_piece = int32_t(segment.pieces.count());
    segment.terrain_piece_count = 1;
    segment_data_t* terrain = segment_append_piece(segment);
    if (!terrain || !terrain->vertices.set_count(vertices))
        return false;
    // Sets the top byte and clears the rest, because terrain_build_mesh later adds its colour with
    // OR.
    for (segment_vertex_t& vertex : terrain->vertices)
        vertex.colour = 0xFF000000u;
    segment_setup_terrain_pieces(segment, kept, road);
    if (!railing_allocate_pieces(road, segment, kept))
        return false;
    // Must stay last: the job works on the segment, its pieces and its build data, so all of them
    // have to be complete by now.
    segment.submit_visual_job(std::make_unique<segment_build_job_t>(segment, segment_build_job_t::terrain_mesh));
    return true;
}

}  // namespace

uint32_t terrain_step_count(uint32_t item_flags, float length)
{
    const float d = terrain_quad_size(item_flags);
    // Rounding up means the quads never get longer than the nominal size, apart from float
    // rounding: 10 m with 4 m quads gives ceil(2.5) = 3 steps of about 3.33 m.
    return uint32_t(std::ceil(float(float(1.0f / d) * length)));
}

// Called repeatedly, one build step at a time: step 0 starts the job, step 1 waits for it and
// finishes, and later calls only count the step up. True also means "still waiting"; false comes
// only from a failed start, which leaves the step at 0.
bool segment_build_terrain(segment_t& segment, kdop_item_u* item)
{
    auto* road = dynamic_cast<core_road_item_u*>(item);
    switch (segment.build_step) {
    case 0:
        segment.kind = SEGMENT_terrain;
        segment.owner.assign(item);
        // An item that is not a road or has no curve has nothing to show, so it is marked done at
        // once and skips the waiting step.
        if (!road || !road->has_curve()) {
            segment.flags |= SEGF_visual_done;
            segment.build_step = 2;
            return true;
        }
        if (!terrain_visual_start(segment, *road))
            return false;
        segment.build_step = 1;
        return true;
    case 1:
        if (segment.job_pending())
            return true;
        // The job reads the build data, so the data may be dropped only after the pending test
        // above has passed.
        segment.build_data.reset();
        segment.flags |= SEGF_visual_done;
        // The seams are fixed only now, when this segment's own mesh is finished. Private segments
        // leave their neighbours alone.
        if (road && !(segment.flags & SEGF_private))
            segment_fix_neighbour_seams(*road);
        segment.build_step = 2;
        return true;
    default:
        ++segment.build_step;
        return true;
    }
}

// The road's second pass without the signs.
bool segment_build_terrain_extras(segment_t& segment, kdop_item_u* item)
{
    auto* road = dynamic_cast<core_road_item_u*>(item);
    // Marked as done although nothing was built, so that the second pass does not stay open for an
    // item that is not a road.
    if (!road) {
        segment.flags |= SEGF_second_pass_done;
        return true;
    }
    return road_second_pass_step(segment, *road, false);
}

bool water_reflection_enabled()
{
    const cvar_t* variable = find_cvar("g_reflection");
    // Reflection is on when the variable does not exist. Otherwise only its lowest bit counts: 1
    // and 3 turn it on, 0 and 2 turn it off.
    return !variable || (cvar_get_int(variable) & 1);
}

void segment_build_terrain_indices(segment_t& segment)
{
    // The cast gives null both for absent build data and for data of another kind, and in either
    // case nothing is built.
    if (const auto* data = dynamic_cast<const road_build_data_t*>(segment.build_data.get()))
        terrain_build_cell_indices(segment, *data);
}
void segment_build_terrain_mesh(segment_t& segment)
{
    if (const auto* data = dynamic_cast<const road_build_data_t*>(segment.build_data.get()))
        terrain_build_mesh(segment, *data);
}
// Every slot's piece draws the same grid with its own indices. A prefab's
// terrain pieces are one per node, each its own grid: copying its first
// over the others would stack every node's terrain on the first node's.
void segment_copy_terrain_vertices(segment_t& segment)
{
    if (segment.first_terrain_piece < 0 || segment.kind == SEGMENT_prefab)
        return;
    const uint32_t first = uint32_t(segment.first_terrain_piece);
    for (uint32_t slot = 1; slot < segment.terrain_piece_count && first + slot < segment.pieces.count(); ++slot) {
        const segment_data_t& grid = segment.pieces[first];
        segment_data_t& copy = segment.pieces[first + slot];
        // A piece with another vertex count is left as it is. Equal counts keep the copy below
        // within both arrays.
        if (copy.vertices.count() != grid.vertices.count())
            continue;
        for (uint32_t i = 0; i < grid.vertices.count(); ++i)
            copy.vertices[i] = grid.vertices[i];
    }
}

}  // namespace zarel
