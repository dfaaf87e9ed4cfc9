// The seams of a prefab's node terrain with the roads at its nodes: the road
// across item node i meets the first row of node i's terrain piece, the road
// across node i - 1 its last row; each welded road's terrain is copied to
// its slot siblings and its cached geometry refilled.
#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/item/core_prefab_item.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/segment/prefab_build_data.h"
#include "gamesup/segment/prefab_terrain_rows.h"
#include "gamesup/segment/segment.h"
#include "gamesup/segment/segment_builders.h"
#include "gamesup/segment/segment_cache.h"
#include "gamesup/segment/segment_geometry.h"
#include "gamesup/segment/terrain_cells.h"
#include "gamesup/world/prefab_desc_file.h"

namespace zarel {

namespace {

// A road leaving the node (flag 1) gives its first row, one arriving its
// last; `facing` is 0 for the road across node i, 1 for the road across
// node i - 1 (the side facing the piece, as the terrain's noise reads it).
void weld(core_prefab_item_u& prefab, segment_t& piece_segment, segment_data_t& piece, uint32_t first_vertex,
          uint32_t quads, const node_item_u* node, uint32_t facing)
{
    uint32_t flag = 0;
    core_road_item_u* road = prefab_road_across_node(node, flag);
    segment_t* road_segment = road ? road->get_segment() : nullptr;
    if (!road_segment || !(road_segment->flags & SEGF_visual_done) || first_vertex + quads + 1 > piece.vertices.count())
        return;
    // Past the point where the piece's row meets another row the road's
    // ground goes on alone: welding it to the row's stop point would pull
    // the road's row in, and the piece's row out over the road's ground.
    const uint32_t columns = prefab_terrain_row_open_columns(piece.vertices.data() + first_vertex, quads);
    segment_weld_prefab_seam(*road, piece_segment, piece.vertices.data() + first_vertex, quads + 1, facing, columns,
                             flag != 1);
    segment_copy_terrain_vertices(*road_segment);
    if (core_ctrl_u* controller = prefab.controller(); controller && controller->segment_cache)
        controller->segment_cache->request_refill(road);
}

}  // namespace

void prefab_fix_terrain_seams(kdop_item_u& item)
{
    auto* prefab = dynamic_cast<core_prefab_item_u*>(&item);
    segment_t* segment = prefab ? prefab->get_segment() : nullptr;
    if (!segment || !(segment->flags & SEGF_visual_done))
        return;
    const core_ctrl_u* controller = prefab->controller();
    core_resource_server_u* server = controller ? controller->resource_server.get() : nullptr;
    const prefab_model_u* definition = prefab->model.get();
    prefab_desc_u* desc = definition && definition->is_live() ? definition->prefab_desc.get() : nullptr;
    const uint8_t* descriptor = desc && desc->is_ready() ? desc->get_data() : nullptr;
    if (!server || !descriptor)
        return;
    const uint32_t count = prefab_file::node_count(descriptor);
    uint32_t piece = segment_count_visible_pieces(server->get_prefab_model_template(prefab->look, prefab->model.get()));
    for (uint32_t i = 0; i < count && i < core_prefab_item_u::node_slot_count; ++i) {
        const uint32_t e = (prefab->origin + i) % count;
        uint32_t quads = 0, first_edge = 0;
        if (e >= core_prefab_item_u::node_slot_count || !prefab_node_terrain(*prefab, descriptor, e, quads, first_edge))
            continue;
        if (piece >= segment->pieces.count())
            return;
        segment_data_t& terrain = segment->pieces[piece++];
        const uint32_t points = prefab_file::node(descriptor, e).terrain_points;
        const uint32_t before = i == 0 ? count - 1 : i - 1;
        weld(*prefab, *segment, terrain, 0, quads, prefab->nodes[i].get(), 0);
        if (before < core_prefab_item_u::node_slot_count)
            weld(*prefab, *segment, terrain, (points - 1) * (quads + 1), quads, prefab->nodes[before].get(), 1);
    }
}

}  // namespace zarel
