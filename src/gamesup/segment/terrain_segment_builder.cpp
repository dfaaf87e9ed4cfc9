// The terrain builder of terrain-only road items, and the terrain cells and
// mesh that the road builder shares.
//
// Stand-in: the steps take the kind and finish with no geometry; the job
// functions do nothing.
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/segment/road_build_data.h"
#include "gamesup/segment/segment.h"
#include "gamesup/segment/segment_builders.h"
#include "gamesup/segment/terrain_cells.h"
#include "gamesup/segment/terrain_mesh.h"
#include "system/cvar.h"

namespace zarel {

bool segment_build_terrain(segment_t& segment, kdop_item_u* item)
{
    if (segment.build_step == 0) {
        segment.kind = SEGMENT_terrain;
        segment.owner.assign(item);
        segment.flags |= SEGF_visual_done;
    }
    ++segment.build_step;
    return true;
}

bool segment_build_terrain_extras(segment_t& segment, kdop_item_u*)
{
    segment.flags |= SEGF_second_pass_done;
    return true;
}

bool water_reflection_enabled()
{
    const cvar_t* variable = find_cvar("g_reflection");
    return !variable || (cvar_get_int(variable) & 1);
}

void segment_build_terrain_indices(segment_t& segment)
{
    if (const auto* data = dynamic_cast<const road_build_data_t*>(segment.build_data.get()))
        terrain_build_cell_indices(segment, *data);
}
void segment_build_terrain_mesh(segment_t& segment)
{
    if (const auto* data = dynamic_cast<const road_build_data_t*>(segment.build_data.get()))
        terrain_build_mesh(segment, *data);
}
// Every slot's piece draws the same grid with its own indices.
void segment_copy_terrain_vertices(segment_t& segment)
{
    if (segment.first_terrain_piece < 0)
        return;
    const uint32_t first = uint32_t(segment.first_terrain_piece);
    for (uint32_t slot = 1; slot < segment.terrain_piece_count && first + slot < segment.pieces.count(); ++slot) {
        const segment_data_t& grid = segment.pieces[first];
        segment_data_t& copy = segment.pieces[first + slot];
        if (copy.vertices.count() != grid.vertices.count())
            continue;
        for (uint32_t i = 0; i < grid.vertices.count(); ++i)
            copy.vertices[i] = grid.vertices[i];
    }
}

}  // namespace zarel
