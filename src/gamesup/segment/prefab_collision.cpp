// The collision of prefab items: the model's "coll" part under the prefab's
// placement, then the node terrain pieces and the boundary wall.
#include <vector>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/item/core_prefab_item.h"
#include "gamesup/segment/prefab_build_data.h"
#include "gamesup/segment/segment.h"
#include "gamesup/segment/segment_builders.h"
#include "gamesup/segment/segment_collision.h"
#include "gamesup/world/bend_weights.h"
#include "gamesup/world/prefab_desc_file.h"
#include "model/model_template.h"
#include "render/material.h"
#include "system/log.h"

namespace zarel {

namespace {

// Prefab parts whose material has no game material take this group, not
// the default one.
constexpr uint32_t prefab_part_group = 15;

// A missing controller, or a material without a record, gives segment_default_group. The
// model-piece loop below then swaps that for prefab_part_group, while the terrain loop keeps it.
uint32_t substance_group(const core_ctrl_u* controller, const resource_tie_t<material_u>& material)
{
    // Collision may be asked for before anything drew the piece: its
    // material's record is loaded now, or it would read as the default.
    if (material && material->get_item())
        material->get_item()->ensure_resident();
    const material_t* record = material ? material->material() : nullptr;
    if (!controller || !record)
        return segment_default_group;
    return controller->get_substance_collision_group(record->substance);
}

// Null covers three cases alike: no live model, no descriptor on it, or a descriptor that is not
// ready. With null, prefab_placement uses a zero offset, while the terrain collision adds nothing
// at all, the boundary wall included.
const uint8_t* ready_descriptor(const core_prefab_item_u& prefab)
{
    const prefab_model_u* definition = prefab.model.get();
    prefab_desc_u* desc = definition && definition->is_live() ? definition->prefab_desc.get() : nullptr;
    return desc && desc->is_ready() ? desc->get_data() : nullptr;
}

// A piece's triangles as (i0, i2, i1).
void turned_indices(const uint16_t* triangles, uint32_t count, std::vector<uint32_t>& out)
{
    // A count that is no multiple of three is cut down: 7 indices give 6, and the loop stops after
    // t = 3 because 6 + 2 is not below 7.
    out.resize(count / 3 * 3);
    for (uint32_t t = 0; t + 2 < count; t += 3) {
        // Swapping the last two corners reverses the winding, so the triangle faces the other way
        // for the collision shape.
        out[t] = triangles[t];
        out[t + 1] = triangles[t + 2];
        out[t + 2] = triangles[t + 1];
    }
}

}  // namespace

// An item that is no prefab counts as done and returns true. False means that the model template,
// its geometry or the pieces of its "coll" part could not be had, and no shape has been added by
// then.
bool segment_build_prefab_collision(segment_t& segment, kdop_item_u* item)
{
    auto* prefab = dynamic_cast<core_prefab_item_u*>(item);
    if (!prefab)
        return true;
    core_ctrl_u* controller = prefab->controller();
    core_resource_server_u* server = controller ? controller->resource_server.get() : nullptr;
    model_template_u* model = server && prefab->model ? server->get_prefab_model_template(prefab->look, prefab->model.get())
                                                      : nullptr;
    model_geom_u* geom = model ? model->get_geom() : nullptr;
    const int32_t part = geom ? geom->find_part_by_name("coll") : -1;
    uint32_t first = 0, count = 0;
    // Without a model or geometry the part is -1, so the first test also keeps the second from
    // dereferencing a null model.
    if (part < 0 || !model_part_pieces(*model, uint32_t(part), first, count))
        return false;
    // The second pass's job may still grow the pieces.
    segment.wait_for_job();
    quat_t rotation;
    vec3_t translation;
    prefab_placement(*prefab, ready_descriptor(*prefab), rotation, translation);
    std::vector<vec3_t> vertices;
    std::vector<uint32_t> indices;
    for (uint32_t p = first; p < first + count; ++p) {
        const float* positions = model->piece_positions[p];
        const uint16_t* triangles = model->piece_indices[p];
        if (!positions || !triangles)
            continue;
        vertices.resize(model->piece_vertex_counts[p]);
        // The placement gives metres relative to the segment's origin; adding origin_metres turns
        // them into world positions, the space the shapes of this file are built in.
        for (uint32_t v = 0; v < vertices.size(); ++v)
            vertices[v] = quat_rotate_vector(rotation, {positions[3 * v], positions[3 * v + 1], positions[3 * v + 2]}) +
                          translation + segment.origin_metres;
        turned_indices(triangles, model->piece_index_counts[p], indices);
        uint32_t group = substance_group(controller, model->get_piece_material(p));
        // This also catches a record whose own substance maps to the default group, not just a
        // missing material.
        if (group == segment_default_group)
            group = prefab_part_group;
        segment_add_trimesh_shape(segment, prefab, vertices.data(), uint32_t(vertices.size()), indices.data(),
                                  uint32_t(indices.size()), group, segment_surface_material);
    }
    // The collision boxes are the box step's alone, so a prefab whose
    // segment was ready before this request does not get them twice.
    return true;
}

bool segment_build_prefab_terrain_collision(segment_t& segment, kdop_item_u* item)
{
    auto* prefab = dynamic_cast<core_prefab_item_u*>(item);
    const uint8_t* descriptor = prefab ? ready_descriptor(*prefab) : nullptr;
    if (!descriptor)
        return true;
    // The pieces read below are filled and grown by jobs, so reading them has to wait until the
    // job is over.
    segment.wait_for_job();
    const core_ctrl_u* controller = prefab->controller();
    const core_resource_server_u* server = controller ? controller->resource_server.get() : nullptr;
    const uint32_t nodes = prefab_file::node_count(descriptor);
    uint32_t contributing = 0;
    std::vector<vec3_t> vertices;
    std::vector<uint32_t> indices;
    for (uint32_t j = 0; j < nodes; ++j) {
        // The walk starts at the descriptor node the prefab is anchored by and wraps round: origin
        // 2 of 4 nodes gives 2, 3, 0, 1. prefab_data_prolog appends the terrain pieces in this
        // order too.
        const uint32_t e = (prefab->origin + j) % nodes;
        uint32_t quads = 0, first_edge = 0;
        if (e >= core_prefab_item_u::node_slot_count || !prefab_node_terrain(*prefab, descriptor, e, quads, first_edge))
            continue;
        // Nodes without terrain take no number. With the first terrain piece at 5 and terrain at
        // the first and third nodes visited, those two read pieces 5 and 6.
        const int64_t index = int64_t(segment.first_terrain_piece) + contributing++;
        // first_terrain_piece is -1 when the segment got no terrain, hence the signed 64-bit index
        // and the test before the lookup.
        if (segment.first_terrain_piece < 0 || index >= segment.pieces.count())
            continue;
        const segment_data_t& piece = segment.pieces[uint32_t(index)];
        vertices.resize(piece.vertices.count());
        // Terrain vertices were already placed when the piece was built, so they need just the
        // origin, not the placement.
        for (uint32_t v = 0; v < vertices.size(); ++v)
            vertices[v] = piece.vertices[v].position + segment.origin_metres;
        turned_indices(piece.indices.data(), piece.indices.count(), indices);
        const resource_tie_t<material_u> material =
            server ? server->get_terrain_material(prefab->terrain_material[e]) : resource_tie_t<material_u>();
        segment_add_trimesh_shape(segment, prefab, vertices.data(), uint32_t(vertices.size()), indices.data(),
                                  uint32_t(indices.size()), substance_group(controller, material),
                                  segment_surface_material);
    }
    // The flag drops the wall alone; the terrain shapes above have been added by now.
    if (prefab->item_flags & PREFAB_no_boundary)
        return true;
    if (segment.collision_pieces.count() == 0) {
        log_error("[segment] Prefab %u has no boundary wall to collide with; it gets none.",
                  controller ? controller->get_item_index(prefab) & 0xFFFFFF : prefab->item_index());
        return true;
    }
    // prefab_build_terrain writes the wall vertices in world metres with the origin included, so
    // they go in unchanged, and their indices are not turned either.
    const segment_col_data_t& walls = segment.collision_pieces[0];
    if (walls.vertices.count() != 0)
        segment_add_trimesh_shape(segment, prefab, walls.vertices.data(), walls.vertices.count(), walls.indices.data(),
                                  walls.indices.count(), segment_boundary_group, segment_surface_material);
    return true;
}

}  // namespace zarel
