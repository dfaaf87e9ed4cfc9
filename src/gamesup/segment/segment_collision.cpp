// The collision step: triangle meshes and boxes in the map's physics scene
// for the segments near vehicles, made from the geometry the visual step
// built (world metres, 32-bit indices).
//
// The prefab, model and buildings collision builders live beside their
// visual builders (prefab_collision.cpp, model_collision.cpp,
// buildings_collision.cpp).
#include <vector>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/physics/physics_scene.h"
#include "gamesup/physics/physics_shape.h"
#include "gamesup/segment/segment.h"
#include "gamesup/segment/segment_builders.h"
#include "gamesup/segment/segment_collision.h"
#include "gamesup/segment/terrain_cells.h"
#include "render/material.h"
#include "system/log.h"

namespace zarel {

namespace {

// Twice the least area (m²) of a triangle the solver is given: far below any
// face a model or the ground means to have.
constexpr float min_face_area_twice = 1e-6f;

bool collision_built(segment_t& segment)
{
    segment.flags |= SEGF_collision;
    return true;
}

physics_scene_t* scene_of(const kdop_item_u* item)
{
    core_ctrl_u* controller = item ? item->controller() : nullptr;
    return controller ? controller->physics_scene.get() : nullptr;
}

// The group of a surface: its material's substance through the controller.
uint32_t surface_group(const kdop_item_u* item, const resource_tie_t<material_u>& material)
{
    const core_ctrl_u* controller = item ? item->controller() : nullptr;
    // A segment's collision can be asked for before anything drew it: its
    // material's record is loaded now, or the surface would read as the
    // default group (a road driven as verge).
    if (material && material->get_item())
        material->get_item()->ensure_resident();
    const material_t* data = material ? material->material() : nullptr;
    if (!controller || !data)
        return segment_default_group;
    return controller->get_substance_collision_group(data->substance);
}

resource_tie_t<material_u> terrain_material(const core_road_item_u& road, uint16_t index)
{
    const core_ctrl_u* controller = road.controller();
    const core_resource_server_u* server = controller ? controller->resource_server.get() : nullptr;
    return server ? server->get_terrain_material(int16_t(index)) : resource_tie_t<material_u>();
}

// A strip across the road: each row's vertex of its first column, then of
// its second, each column a run of two vertices a row in a piece.
struct strip_column_t {
    int32_t piece;
    uint32_t first;  // the run's first vertex
    uint32_t which;  // 0 or 1 within a row's pair
};

void add_strips(segment_t& segment, kdop_item_u* item, const std::vector<std::pair<strip_column_t, strip_column_t>>& strips,
                uint32_t group)
{
    const uint32_t steps = segment.step_count;
    const uint32_t rows = steps + 1;
    std::vector<vec3_t> vertices;
    std::vector<uint32_t> indices;
    vertices.reserve(strips.size() * 2 * rows);
    indices.reserve(strips.size() * 6 * steps);
    for (const auto& [a, b] : strips) {
        const uint32_t base = uint32_t(vertices.size());
        for (uint32_t r = 0; r < rows; ++r)
            for (const strip_column_t& column : {a, b}) {
                if (column.piece < 0 || uint32_t(column.piece) >= segment.pieces.count())
                    return;
                const auto& source = segment.pieces[uint32_t(column.piece)].vertices;
                const uint32_t at = column.first + 2 * r + column.which;
                if (at >= source.count())
                    return;
                vertices.push_back(segment.origin_metres + source[at].position);
            }
        for (uint32_t i = 0; i < steps; ++i) {
            const uint32_t v = base + 2 * i;
            for (uint32_t index : {v, v + 1, v + 2, v + 2, v + 1, v + 3})
                indices.push_back(index);
        }
    }
    segment_add_trimesh_shape(segment, item, vertices.data(), uint32_t(vertices.size()), indices.data(),
                              uint32_t(indices.size()), group, segment_surface_material);
}

// A whole piece, its triangles entered as (i0, i2, i1).
void add_piece_mirrored(segment_t& segment, kdop_item_u* item, const segment_data_t& piece, uint32_t group)
{
    std::vector<vec3_t> vertices;
    vertices.reserve(piece.vertices.count());
    for (const segment_vertex_t& vertex : piece.vertices)
        vertices.push_back(segment.origin_metres + vertex.position);
    std::vector<uint32_t> indices;
    indices.reserve(piece.indices.count());
    for (uint32_t i = 0; i + 2 < piece.indices.count(); i += 3) {
        indices.push_back(piece.indices[i]);
        indices.push_back(piece.indices[i + 2]);
        indices.push_back(piece.indices[i + 1]);
    }
    segment_add_trimesh_shape(segment, item, vertices.data(), uint32_t(vertices.size()), indices.data(),
                              uint32_t(indices.size()), group, segment_surface_material);
}

void add_road_surface(segment_t& segment, core_road_item_u& road)
{
    const uint32_t rows = segment.step_count + 1;
    const strip_column_t right_outer{1, 0, 0};
    const strip_column_t left_outer{2, 0, 1};
    const bool median = segment.median_piece != -1;
    const bool kerb = segment.kerb_piece != -1;
    const int32_t transitions = median ? segment.median_piece + 1 : -1;
    const strip_column_t median_right{transitions, 0, 1};
    const strip_column_t median_left{transitions, 2 * rows, 0};
    const auto kerb_block = [&](uint32_t block, uint32_t which) {
        return strip_column_t{segment.kerb_piece, block * 2 * rows, which};
    };
    std::vector<std::pair<strip_column_t, strip_column_t>> strips;
    if (!kerb && !median) {
        strips.push_back({left_outer, right_outer});
    } else if (!kerb) {
        strips.push_back({median_right, right_outer});
        strips.push_back({left_outer, median_left});
    } else {
        strips.push_back({kerb_block(0, 1), right_outer});
        strips.push_back({left_outer, kerb_block(5, 0)});
        if (!median) {
            strips.push_back({kerb_block(3, 1), kerb_block(2, 0)});
        } else {
            strips.push_back({median_right, kerb_block(2, 0)});
            strips.push_back({kerb_block(3, 1), median_left});
        }
    }
    const core_ctrl_u* controller = road.controller();
    const resource_tie_t<material_u> material =
        road.get_road_material(controller ? controller->resource_server.get() : nullptr);
    add_strips(segment, &road, strips, surface_group(&road, material));
}

void add_terrain_grids(segment_t& segment, core_road_item_u& road, bool both_sides)
{
    if (segment.first_terrain_piece < 0 || uint32_t(segment.first_terrain_piece) >= segment.pieces.count())
        return;
    const segment_data_t& grid = segment.pieces[uint32_t(segment.first_terrain_piece)];
    const uint32_t rows = segment.step_count + 1;
    const uint32_t right = terrain_side_quads(road, 0);
    const uint32_t left = both_sides ? terrain_side_quads(road, 1) : 0u;
    if (right)
        segment_add_grid_shape(segment, right + 1, segment.step_count, grid.vertices.data(), grid.vertices.count(), 0,
                               &road, surface_group(&road, terrain_material(road, road.right.terrain_shader)));
    const uint32_t offset = right ? (right + 1) * rows : 0;
    if (left && offset <= grid.vertices.count())
        segment_add_grid_shape(segment, left + 1, segment.step_count, grid.vertices.data() + offset,
                               grid.vertices.count() - offset, 1, &road,
                               surface_group(&road, terrain_material(road, road.left.terrain_shader)));
}

}  // namespace

bool segment_add_trimesh_shape(segment_t& segment, kdop_item_u* item, const vec3_t* vertices, uint32_t vertex_count,
                               const uint32_t* indices, uint32_t index_count, uint32_t group, uint32_t material)
{
    // A triangle without area has no side for the solver to push a body
    // out of: terrain rows of a zero first step, and node terrain rows that
    // stop where they meet, give such triangles, and the solver is left
    // only the ones with a face.
    std::vector<uint32_t> faced;
    faced.reserve(index_count);
    for (uint32_t i = 0; i + 2 < index_count; i += 3) {
        const uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
        if (a >= vertex_count || b >= vertex_count || c >= vertex_count)
            continue;
        if (vec3_t::length(vec3_t::cross(vertices[b] - vertices[a], vertices[c] - vertices[a])) <= min_face_area_twice)
            continue;
        faced.insert(faced.end(), {a, b, c});
    }
    // A mesh without a triangle is no shape: the solver refuses one without
    // indices.
    if (vertex_count == 0 || faced.empty())
        return false;
    physics_scene_t* scene = scene_of(item);
    if (!scene)
        return false;
    std::unique_ptr<physics_shape_t> shape = scene->create_shape();
    if (!shape)
        return false;
    if (!shape->init_trimesh_copy(nullptr, vertices, vertex_count, faced.data(), uint32_t(faced.size())))
        return false;
    shape->owner = item;
    shape->group = group;
    shape->face_contacts = group == segment_boundary_group;
    shape->set_material(material);
    segment.shapes.push_back(std::move(shape));
    return true;
}

bool segment_add_grid_shape(segment_t& segment, uint32_t columns, uint32_t steps, const segment_vertex_t* run,
                            uint32_t run_count, uint32_t side, kdop_item_u* item, uint32_t group)
{
    if (columns < 2 || steps == 0 || uint64_t(columns) * (steps + 1) > run_count)
        return false;
    std::vector<vec3_t> vertices;
    vertices.reserve(size_t(columns) * (steps + 1));
    for (uint32_t i = 0; i < columns * (steps + 1); ++i)
        vertices.push_back(segment.origin_metres + run[i].position);
    std::vector<uint32_t> indices;
    indices.reserve(size_t(columns - 1) * steps * 6);
    for (uint32_t row = 0; row < steps; ++row)
        for (uint32_t i = 0; i + 1 < columns; ++i) {
            const uint32_t a = row * columns + i, b = a + 1, c = a + columns, d = c + 1;
            const uint32_t right[6] = {a, b, c, b, d, c};
            const uint32_t left[6] = {a, c, b, b, c, d};
            for (uint32_t k = 0; k < 6; ++k)
                indices.push_back(side == 1 ? left[k] : right[k]);
        }
    return segment_add_trimesh_shape(segment, item, vertices.data(), uint32_t(vertices.size()), indices.data(),
                                     uint32_t(indices.size()), group, segment_surface_material);
}

void segment_add_piece_shapes(segment_t& segment, kdop_item_u* item, bool no_boundary)
{
    for (uint32_t i = 0; i < segment.collision_pieces.count(); ++i) {
        const segment_col_data_t& piece = segment.collision_pieces[i];
        const uint32_t group = i == 0 && !no_boundary ? segment_boundary_group : segment_default_group;
        segment_add_trimesh_shape(segment, item, piece.vertices.data(), piece.vertices.count(), piece.indices.data(),
                                  piece.indices.count(), group, segment_surface_material);
    }
}

bool segment_build_road_collision(segment_t& segment, kdop_item_u* item)
{
    // The second pass's job may still grow the piece array.
    segment.wait_for_job();
    auto* road = dynamic_cast<core_road_item_u*>(item);
    if (!road || segment.pieces.count() < 3)
        return collision_built(segment);
    add_terrain_grids(segment, *road, true);
    add_road_surface(segment, *road);
    if (segment.median_piece >= 0 && uint32_t(segment.median_piece) < segment.pieces.count())
        add_piece_mirrored(segment, item, segment.pieces[uint32_t(segment.median_piece)],
                           surface_group(item, terrain_material(*road, road->center_material)));
    segment_add_piece_shapes(segment, item, road->item_flags & ROAD_no_boundary);
    return collision_built(segment);
}

bool segment_build_terrain_collision(segment_t& segment, kdop_item_u* item)
{
    segment.wait_for_job();
    auto* road = dynamic_cast<core_road_item_u*>(item);
    // An item of the road kind that is no road item has no geometry.
    if (!road)
        return collision_built(segment);
    if (segment.step_count == 0)
        return false;
    add_terrain_grids(segment, *road, false);
    segment_add_piece_shapes(segment, item, road->item_flags & ROAD_no_boundary);
    return collision_built(segment);
}


void segment_add_box_shapes(segment_t& segment)
{
    kdop_item_u* item = segment.owner.get();
    physics_scene_t* scene = scene_of(item);
    for (uint32_t i = 0; scene && i < segment.collision_boxes.count(); ++i) {
        const segment_collision_box_t& box = segment.collision_boxes[i];
        std::unique_ptr<physics_shape_t> shape = scene->create_shape();
        if (!shape || !shape->init_box(nullptr, box.size * scene->inverse_scale, nullptr))
            continue;
        shape->set_world_position(box.centre);
        shape->owner = item;
        shape->group = segment_default_group;
        shape->set_material(segment_box_material);
        segment.shapes.push_back(std::move(shape));
    }
    segment.flags |= SEGF_physics_boxes;
}

}  // namespace zarel
