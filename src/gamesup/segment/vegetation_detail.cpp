// Detail vegetation: small ground cover wherever the ground's texture has a
// detail vegetation kind, on the terrain grids beside roads (through the
// detail cells the terrain set-up writes), on the median and on prefabs
// (vegetation_prefab.cpp), drawn only
// near the camera (detail pieces). A quarter of the density at the medium
// detail: the pattern tile's edge doubled.
#include <cmath>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/item/core_prefab_item.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/segment/segment_builders.h"
#include "gamesup/segment/segment_cache.h"
#include "gamesup/segment/vegetation_detail.h"
#include "gamesup/segment/vegetation_planting.h"
#include "gamesup/segment/vegetation_prefab.h"
#include "render/material.h"
#include "system/log.h"

namespace zarel {

namespace {

// Each side and the median get their own seed from the item's index: for item 10 the right side
// takes (10 + 0 + 666) x 333 = 225108, the left 225441, the median (10 + 675) x 333 = 228105.
// Changing any of these regrows the roads differently.
constexpr uint32_t seed_factor = 333;
constexpr uint32_t side_seed = 666;
constexpr uint32_t median_seed = 675;
constexpr uint16_t no_centre_material = 0xFFFF;
// Above any index into detail_kinds, so a cell with this value fails the range test and grows
// nothing.
constexpr uint32_t no_detail_cell = 0xFFFFFFFFu;
// The road's item flags that keep detail vegetation off a side.
constexpr uint32_t road_no_detail_right = 0x10000000;
constexpr uint32_t road_no_detail_left = 0x20000000;

const detail_vegetation_data_u* detail_settings(const kdop_item_u& item)
{
    const core_ctrl_u* controller = item.controller();
    const core_resource_server_u* server = controller ? controller->resource_server.get() : nullptr;
    return server ? server->detail_vegetation.get() : nullptr;
}

// The definitions and the templates' piece 0, copied for the job.
void take_detail_kinds(vegetation_build_t& build, const core_resource_server_u& server,
                       const detail_vegetation_data_u& settings)
{
    // A dead definition still gets an entry, with no models, because a detail cell names its kind
    // by position: dropping one would shift every later kind.
    for (uint32_t i = 0; i < server.detail_vegetation_defs.count(); ++i) {
        vegetation_build_t::detail_kind_t& kind = build.detail_kinds.emplace_back();
        if (const detail_vegetation_def_u* definition = server.detail_vegetation_defs.at(i)) {
            kind.texture_hash = definition->texture_hash;
            for (uint32_t m = 0; m < definition->model_indices.count(); ++m)
                kind.models.push_back(definition->model_indices[m]);
        }
    }
    // The kinds' model numbers index this list, so a template without a piece keeps its place as
    // an empty mesh.
    for (uint32_t t = 0; t < settings.shared_templates.count(); ++t)
        build.detail_meshes.push_back(vegetation_piece_mesh(settings.shared_templates.at(t), 0));
    build.detail_wrap_size = settings.wrap_size;
    build.detail_min_distance = settings.min_distance;
    build.detail_max_global = settings.max_distance;
    build.detail_model_scale_coef = settings.model_scale_tweak_coef;
    build.detail_wrap_coef = settings.wrap_size_tweak_coef;
}

// The list of models must not be empty, since one is picked by its size. The plant's position is
// stored in the segment's frame, while the ground shade is looked up at the world point.
void add_detail_instance(vegetation_placer_t& placer, vegetation_build_t& build, const segment_t& segment,
                         const std::vector<uint32_t>& models, const vec3_t& point, const vec3_t& normal, float scale)
{
    // A full placer leaves before the random draws and the counting, so no plant is counted that
    // is not also kept.
    if (!placer.room_for_instance(build.item_index))
        return;
    tree_info_t& plant = placer.instances.emplace_back();
    // The model is drawn before the heading; swapping the two draws would change the plants grown
    // from a seed.
    plant.model = models[vegetation_pick(placer.random, uint32_t(models.size()))];
    plant.position = point - segment.origin_metres;
    plant.normal = normal;
    plant.colour = 0xFF000000u | segment_ground_shade_colour(segment, point);
    plant.scale = scale;
    plant.own_normals = true;
    plant.heading = vegetation_fraction(placer.random) * 360.0f;
    count_detail_instance(build, plant.model);
}

}  // namespace

// The first kind with the key wins. Kinds of dead definitions carry hash 0 and no models, so a
// caller has to check the models as well as the pointer.
const vegetation_build_t::detail_kind_t* detail_kind_of_key(const vegetation_build_t& build, uint32_t key)
{
    for (const vegetation_build_t::detail_kind_t& kind : build.detail_kinds)
        if (kind.texture_hash == key)
            return &kind;
    return nullptr;
}

// Walks a grid stored row by row. With cells, each quad grows the kind its cell names and models
// is ignored; without them every quad grows from models.
void detail_plant_grid(vegetation_placer_t& placer, vegetation_build_t& build, const segment_t& segment,
                       const segment_data_t& terrain, uint32_t first_vertex, uint32_t rows, uint32_t columns,
                       float band_max, const std::vector<uint32_t>* models, const array_dyn_t<uint32_t>* cells)
{
    const uint32_t stride = columns + 1;
    // 2 rows of 4 columns need 3 x 5 = 15 vertices from first_vertex on. The sum is worked in 64
    // bits so that it cannot wrap, and a grid that does not fit grows nothing.
    if (uint64_t(first_vertex) + uint64_t(stride) * (rows + 1) > terrain.vertices.count())
        return;
    const segment_vertex_t* grid = &terrain.vertices[first_vertex];
    const vec3_t origin = segment.origin_metres;
    for (uint32_t r = 0; r < rows; ++r) {
        const segment_vertex_t* row = grid + r * stride;
        const vec3_t a = origin + row[0].position;
        const vec3_t b = origin + row[stride].position;
        for (uint32_t i = 0; i < columns; ++i) {
            // 0 means plant this quad, a positive answer skips it alone, and a negative one ends
            // the row.
            const int32_t cut =
                clip_quad_to_band(i, origin, placer.corners, row, stride, a, b, build.detail_min_distance, band_max);
            if (cut < 0)
                break;
            if (cut > 0)
                continue;
            const std::vector<uint32_t>* grows = models;
            if (cells) {
                // Cells the terrain set-up did not write grow nothing.
                const uint64_t cell_index = uint64_t(r) * columns + i;
                // Quad 1 of row 2 in a grid of 4 columns reads cell 2 x 4 + 1 = 9.
                const uint32_t cell = cell_index < cells->count() ? (*cells)[uint32_t(cell_index)] : no_detail_cell;
                grows = cell < build.detail_kinds.size() ? &build.detail_kinds[cell].models : nullptr;
            }
            if (!grows || grows->empty())
                continue;
            collect_pattern_points(placer);
            for (const vec3_t& point : placer.points)
                add_detail_instance(placer, build, segment, *grows, point, row[i + 1].normal, 1.0f);
        }
    }
}


// Names the ground by the hash of its texture's name, which is matched against a definition's
// texture_hash. A failure answers 0 with found false, so found is what to test. The upper layer
// falls back to the first texture when there is no second.
uint32_t segment_ground_key(const segment_data_t& piece, bool upper_layer, bool& found)
{
    found = false;
    c_item_t* item = piece.proto.get() ? piece.proto.get()->material : nullptr;
    // Residency is asked for before the size and class are read, and both are checked before the
    // data is taken for a material_t.
    if (!item || !item->ensure_resident() || item->data_size < sizeof(material_t) ||
        item->content_class != material_content_class)
        return 0;
    const auto* material = static_cast<const material_t*>(item->data);
    const c_item_t* texture = upper_layer && material->textures[1].get() ? material->textures[1].get()
                                                                          : material->textures[0].get();
    if (!texture)
        return 0;
    found = true;
    return texture_name_hash(texture->name().c_str());
}

// Detail meshes all go into slot 0, so the set must have its slot before planting starts. The
// range test matches the one in vegetation_write_detail: what is not counted must not be written.
void count_detail_instance(vegetation_build_t& build, uint32_t model)
{
    if (model >= build.detail_meshes.size())
        return;
    const vegetation_mesh_t& mesh = build.detail_meshes[model];
    count_instance(build.sets[vegetation_build_t::detail_set], 0, mesh.vertex_count, mesh.index_count);
}

// Plants on each triangle, using the normal of its first vertex. The placer works with three
// corners meanwhile and gets its old count back at the end, so it can go on to plant quads.
void place_detail_on_piece(vegetation_placer_t& placer, vegetation_build_t& build, const segment_t& segment,
                           const segment_data_t& piece, float scale, const std::vector<uint32_t>& models)
{
    const uint32_t corners = placer.corner_count;
    placer.corner_count = 3;
    const vec3_t origin = segment.origin_metres;
    const uint32_t vertex_count = piece.vertices.count();
    // An incomplete last triangle is left out: 8 indices give t = 0 and 3 only.
    for (uint32_t t = 0; t + 3 <= piece.indices.count(); t += 3) {
        const uint16_t i0 = piece.indices[t], i1 = piece.indices[t + 1], i2 = piece.indices[t + 2];
        if (i0 >= vertex_count || i1 >= vertex_count || i2 >= vertex_count)
            continue;
        placer.corners[0] = origin + piece.vertices[i0].position;
        placer.corners[1] = origin + piece.vertices[i1].position;
        placer.corners[2] = origin + piece.vertices[i2].position;
        collect_pattern_points(placer);
        for (const vec3_t& point : placer.points)
            add_detail_instance(placer, build, segment, models, point, piece.vertices[i0].normal, scale);
    }
    placer.corner_count = corners;
}

void detail_vegetation_prepare(segment_t& segment, kdop_item_u& item)
{
    const core_ctrl_u* controller = item.controller();
    const core_resource_server_u* server = controller ? controller->resource_server.get() : nullptr;
    const detail_vegetation_data_u* settings = detail_settings(item);
    if (!controller || controller->get_detail_vegetation() == 0 || !server || !settings ||
        settings->shared_templates.count() == 0)
        return;
    vegetation_build_t& build = vegetation_new_build(segment, item);
    take_detail_kinds(build, *server, *settings);
    if (auto* prefab = dynamic_cast<core_prefab_item_u*>(&item))
        detail_vegetation_prepare_prefab(build, segment, *prefab);
    if (auto* road = dynamic_cast<core_road_item_u*>(&item)) {
        // A road with no terrain quads and no median leaves the record without a detail slot,
        // which is how detail_vegetation_build knows to do nothing.
        if (vegetation_side_quads(road->right.quad_count) == 0 && vegetation_side_quads(road->left.quad_count) == 0 &&
            road->center_material == no_centre_material && segment.median_piece < 0)
            return;
        if (segment.median_piece >= 0 && uint32_t(segment.median_piece) < segment.pieces.count())
            build.median_key =
                segment_ground_key(segment.pieces[uint32_t(segment.median_piece)], false, build.has_median_key);
    }
    // Entry 0 exists because the templates were counted above. Its material serves the whole
    // detail set.
    build.sets[vegetation_build_t::detail_set].add_slot(build.detail_meshes[0].material.get());
}

// One placer plants the right side, the left side and the median, so the instance limit holds for
// them together, and all plants are written at once at the end. A prefab has its own planting and
// shares only the write.
void detail_vegetation_build(segment_t& segment, kdop_item_u* item)
{
    vegetation_build_t* build = vegetation_build_of(segment);
    if (!build || build->detail_level == 0 || build->detail_meshes.empty() ||
        build->sets[vegetation_build_t::detail_set].slots.empty())
        return;
    if (auto* prefab = dynamic_cast<core_prefab_item_u*>(item)) {
        vegetation_placer_t placer(4);
        placer.instance_limit = build->instance_limit;
        placer.wrap_size = build->detail_level == 1 ? build->detail_wrap_size * 2.0f : build->detail_wrap_size;
        detail_vegetation_plant_prefab(placer, *build, segment, *prefab);
        vegetation_write_detail(segment, *build, placer.instances);
        build->instances = std::move(placer.instances);
        return;
    }
    auto* road = dynamic_cast<core_road_item_u*>(item);
    if (!road)
        return;
    const uint32_t quads[2] = {vegetation_side_quads(road->right.quad_count),
                               vegetation_side_quads(road->left.quad_count)};
    if (quads[0] == 0 && quads[1] == 0 && road->center_material == no_centre_material)
        return;
    vegetation_placer_t placer(4);
    placer.instance_limit = build->instance_limit;
    placer.wrap_size = build->detail_level == 1 ? build->detail_wrap_size * 2.0f : build->detail_wrap_size;
    const bool terrain_only = road->item_flags & ROAD_terrain_only;
    const uint32_t rows = segment.step_count;
    // Points into the piece list, so it is good only until vegetation_write_detail appends to that
    // list; all planting comes before.
    const segment_data_t* terrain =
        segment.first_terrain_piece >= 0 && uint32_t(segment.first_terrain_piece) < segment.pieces.count()
            ? &segment.pieces[uint32_t(segment.first_terrain_piece)]
            : nullptr;
    const uint32_t no_detail[2] = {road_no_detail_right, road_no_detail_left};
    const array_dyn_t<uint32_t>* cells[2] = {&segment.right_detail_cells, &segment.left_detail_cells};
    for (uint32_t s = 0; s < (terrain_only ? 1u : 2u); ++s) {
        // Seeded afresh for each side, ahead of the tests, so one side's random draws do not
        // depend on what grew on the other.
        mt_random_t::seed(placer.random, (build->item_index + s + side_seed) * seed_factor);
        if ((road->item_flags & no_detail[s]) || rows == 0 || quads[s] == 0 || !terrain)
            continue;
        placer.side_flag = s == 1;
        // The left grid follows the right one: 4 quads and 10 rows on the right take 5 x 11 = 55
        // vertices, so the left starts at 55, or at 0 with no right quads. The right's quads count
        // even when its detail is switched off.
        const uint32_t first_vertex = s == 1 && quads[0] ? (quads[0] + 1) * (rows + 1) : 0;
        detail_plant_grid(placer, *build, segment, *terrain, first_vertex, rows, quads[s], build->detail_max_global,
                          nullptr, cells[s]);
    }
    if (road->center_material != no_centre_material && !terrain_only && segment.median_piece >= 0 &&
        uint32_t(segment.median_piece) < segment.pieces.count() && build->has_median_key) {
        mt_random_t::seed(placer.random, (build->item_index + median_seed) * seed_factor);
        const vegetation_build_t::detail_kind_t* kind = detail_kind_of_key(*build, build->median_key);
        if (kind && !kind->models.empty())
            place_detail_on_piece(placer, *build, segment, segment.pieces[uint32_t(segment.median_piece)], 1.0f,
                                  kind->models);
    }
    vegetation_write_detail(segment, *build, placer.instances);
    build->instances = std::move(placer.instances);
}

// Allocates from the counts, writes, then bounds, in that order. The plants must come in the order
// they were counted in, because write_instance splits the batches where counting did.
void vegetation_write_detail(segment_t& segment, vegetation_build_t& build, const std::vector<tree_info_t>& plants)
{
    vegetation_batch_set_t& set = build.sets[vegetation_build_t::detail_set];
    if (set.slots.empty())
        return;
    build.detail_piece = vegetation_allocate_pieces(segment, set, vegetation_detail_flags);
    for (const tree_info_t& plant : plants)
        if (plant.model < build.detail_meshes.size())
            write_instance(segment, set, 0, plant, build.detail_meshes[plant.model]);
    vegetation_batch_bounds(segment, set);
}

void detail_vegetation_finish(segment_t& segment, kdop_item_u&)
{
    vegetation_build_t* build = vegetation_build_of(segment);
    if (!build)
        return;
    // The materials are read from the record, so they are given out before the reset destroys it.
    if (build->detail_level != 0)
        vegetation_batch_materials(segment, build->sets[vegetation_build_t::detail_set]);
    segment.build_data.reset();
}

// Removes no piece itself: it takes the owner item out of both segment caches, each when present.
// The controller is the segment's pool if set, else the owner's. Both are read first, and the
// segment is not touched once a cache has been asked to let the item go.
void segment_drop_detail_pieces(segment_t& segment)
{
    kdop_item_u* item = segment.owner.get();
    core_ctrl_u* controller = segment.pool ? segment.pool : item ? item->controller() : nullptr;
    if (!item || !controller)
        return;
    if (controller->segment_cache)
        controller->segment_cache->uncache_item(item, true);
    if (controller->segment_cache_cube)
        controller->segment_cache_cube->uncache_item(item, true);
}

}  // namespace zarel
