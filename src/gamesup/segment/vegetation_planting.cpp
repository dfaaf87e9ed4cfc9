/*
 * Plants a road's sides and median in two passes. The first, vegetation_plant_road, seeds the
 * random numbers and takes a model slice for each scheme, sets the placer's corners quad by quad,
 * and has place_vegetation_in_quad append plants to the placer's instances while counting their
 * vertices and indices into the build's batch sets. The second, vegetation_write, allocates pieces
 * from those counts and writes the same instances into them, so it has to run after all planting.
 * Shadows and collision boxes are also made in the second pass, from the finished list of plants.
 */
#include "gamesup/segment/vegetation_planting.h"

#include <algorithm>
#include <cmath>

#include "gamesup/management/item/core_road_item.h"
#include "gamesup/segment/projected_decal_builder.h"
#include "gamesup/segment/segment_draw_setup.h"
#include "zlcore/math/quat.h"
#include "system/log.h"

namespace zarel {

namespace {

constexpr uint32_t planting_seed_factor = 333;
constexpr uint32_t planting_side_seed = 666;
constexpr uint32_t planting_median_seed = 673;
constexpr uint32_t most_quads = 63;

float length(const vec3_t& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

}  // namespace

void vegetation_plant_grid(vegetation_planting_t& planting, const vegetation_data_u& scheme, const segment_data_t& terrain,
                uint32_t first_vertex, uint32_t rows, uint32_t columns, bool collision_allowed)
{
    // A row of n quads has n + 1 vertices. The sum below is made in 64 bits so that large counts
    // cannot wrap round and pass the test.
    const uint32_t stride = columns + 1;
    if (uint64_t(first_vertex) + uint64_t(stride) * (rows + 1) > terrain.vertices.count())
        return;
    const segment_vertex_t* grid = &terrain.vertices[first_vertex];
    const vec3_t origin = planting.segment.origin_metres;
    for (uint32_t r = 0; r < rows; ++r) {
        const segment_vertex_t* row = grid + r * stride;
        // Vertex 0 of the two rows gives the road edge points from which the band's distances are
        // measured.
        const vec3_t a = origin + row[0].position;
        const vec3_t b = origin + row[stride].position;
        for (uint32_t i = 0; i < columns; ++i) {
            const int32_t cut = clip_quad_to_band(i, origin, planting.placer.corners, row, stride, a, b,
                                                  scheme.min_offset, scheme.max_offset);
            // Columns run outwards from the road edge, so once a quad starts beyond the band the
            // rest of the row is given up, while a quad short of the band only skips itself.
            if (cut < 0)
                break;
            if (cut > 0)
                continue;
            // One normal serves the whole quad, and nearness is measured from the row's road edge
            // vertex. That reference stays segment-local, without the origin, because plant
            // positions are compared with it in that form.
            place_vegetation_in_quad(planting, row[i + 1].normal, row[0].position, collision_allowed);
        }
    }
}

namespace {

void plant_median(vegetation_planting_t& planting, const vegetation_data_u& scheme, const segment_data_t& median,
                  uint32_t rows)
{
    // The median is a strip of two vertices a row, one on each side, so rows quads need 2 * (rows
    // + 1) vertices.
    if (uint64_t(2) * (rows + 1) > median.vertices.count())
        return;
    // min_offset is a squared distance, hence the root; a negative one means no inset. The
    // scheme's max_offset plays no part on the median.
    const float inset = std::sqrt(std::fmax(scheme.min_offset, 0.0f));
    const vec3_t origin = planting.segment.origin_metres;
    vec3_t* c = planting.placer.corners;
    for (uint32_t r = 0; r < rows; ++r) {
        const vec3_t q0 = median.vertices[2 * r].position, q1 = median.vertices[2 * r + 1].position;
        const vec3_t q2 = median.vertices[2 * r + 2].position, q3 = median.vertices[2 * r + 3].position;
        // The strip's order (across, then along) is turned into the placer's, where c0 and c2
        // share a row and c0 and c1 share a side.
        c[0] = q0, c[1] = q2, c[2] = q1, c[3] = q3;
        if (inset > 0.0f) {
            const float w = length(q1 - q0), w2 = length(q3 - q2);
            // Narrower than both insets: the narrowed corners would cross.
            if (!(w >= 2.0f * inset) || !(w2 >= 2.0f * inset))
                continue;
            // Both ends move inwards by the inset. With a width of 8 m and an inset of 2 m, t is
            // 0.75, so c0 becomes three quarters q0 and one quarter q1, 2 m in from q0. The width
            // test above also keeps a zero width out of these divisions.
            const float t = (w - inset) / w, t2 = (w2 - inset) / w2;
            c[0] = q0 * t + q1 * (1.0f - t);
            c[2] = q1 * t + q0 * (1.0f - t);
            c[1] = q2 * t2 + q3 * (1.0f - t2);
            c[3] = q3 * t2 + q2 * (1.0f - t2);
        }
        for (uint32_t k = 0; k < 4; ++k)
            c[k] = c[k] + origin;
        place_vegetation_in_quad(planting, median.vertices[2 * r].normal, q0, false);
    }
}

// The tree's shadow box, cast from the tree away from the light's heading,
// projected onto the collected surfaces. A projection that would take the
// mesh past 16-bit indices is taken back (the mesh keeps the earlier ones).
void cast_shadow(vegetation_planting_t& planting, const tree_info_t& plant, const model_info_t& model,
                 decal_mesh_t& shadows)
{
    decal_projection_t box;
    box.centre = plant.position;
    // Only the plan-view sizes grow with the plant's scale; the box's height stays the model's
    // own.
    box.half_size = {plant.scale * model.shadow_size.x, model.shadow_size.y, plant.scale * model.shadow_size.z};
    const float heading = direction_to_euler_radians(planting.build.light_direction).x;
    box.rotation = quat_from_euler_radians({heading, 0.0f, 0.0f});
    box.mode = DECAL_cast;
    for (int i = 0; i < 4; ++i)
        box.texture_rect[i] = model.shadow_rect[i];
    // The mesh is shared by all the shadows of the segment, so its sizes are noted before the
    // projection adds to it. Cutting back to them drops this shadow alone.
    const size_t vertices = shadows.vertices.size(), indices = shadows.indices.size();
    current_projected_decal_builder().build(box, planting.segment, shadows);
    if (shadows.vertices.size() > vegetation_batch_vertex_limit) {
        shadows.vertices.resize(vertices);
        shadows.indices.resize(indices);
    }
}

int32_t add_shadow_piece(segment_t& segment, const decal_mesh_t& shadows, float intensity)
{
    // The count before the append is the index of the new piece, which the caller keeps in the
    // build.
    const int32_t index = int32_t(segment.pieces.count());
    segment_data_t* piece = segment_append_piece(segment);
    if (!piece || !piece->vertices.set_count(uint32_t(shadows.vertices.size())) ||
        !piece->indices.set_count(uint32_t(shadows.indices.size())))
        ZL_FATAL("Failed to make the vegetation shadow piece of a segment.");
    piece->flags = vegetation_shadow_flags;
    // The intensity goes into the alpha over white: 0.5 gives 127.5, cut to 127, and a colour of
    // 0x7FFFFFFF.
    const uint32_t alpha = uint32_t(std::trunc(intensity * 255.0f)) & 0xFF;
    aabox_t box;
    for (uint32_t v = 0; v < shadows.vertices.size(); ++v) {
        const decal_vertex_t& in = shadows.vertices[v];
        segment_vertex_t& out = piece->vertices[v];
        out.position = {in.position[0], in.position[1], in.position[2]};
        out.normal = {0.0f, 1.0f, 0.0f};
        out.colour = (alpha << 24) + 0xFFFFFFu;
        out.u = in.tex_coord[0];
        out.v = in.tex_coord[1];
        box.minimum = {std::min(box.minimum.x, out.position.x), std::min(box.minimum.y, out.position.y),
                       std::min(box.minimum.z, out.position.z)};
        box.maximum = {std::max(box.maximum.x, out.position.x), std::max(box.maximum.y, out.position.y),
                       std::max(box.maximum.z, out.position.z)};
    }
    // An index outside the vertices is written as 0, so the piece never refers to a vertex it does
    // not hold.
    for (uint32_t i = 0; i < shadows.indices.size(); ++i)
        piece->indices[i] = shadows.indices[i] < shadows.vertices.size() ? shadows.indices[i] : 0;
    const sphere_t sphere = aabox_t::bounding_sphere(box);
    piece->centre = sphere.centre;
    piece->radius = sphere.radius;
    return index;
}

}  // namespace

uint32_t vegetation_side_quads(uint16_t stored)
{
    // A stored 0xFFFF reads as -1 and gives 0 quads; a stored 70 gives 63.
    const int32_t quads = int16_t(stored);
    return quads < 0 ? 0u : std::min(uint32_t(quads), most_quads);
}

bool road_has_vegetation(const core_road_item_u& road)
{
    for (const road_side_t* side : {&road.right, &road.left}) {
        // A scheme on a side without quads does not count, as there is no grid to plant it on.
        if (vegetation_side_quads(side->quad_count) == 0)
            continue;
        for (const auto& link : side->vegetation)
            if (link.get())
                return true;
    }
    return road.center_vegetation.get() != nullptr;
}

vegetation_planting_t::vegetation_planting_t(segment_t& segment_, vegetation_build_t& build_)
    : segment(segment_), build(build_), placer(4)
{
    // Sides and median are both made of quads, hence the placer's 4 corners. The segment and the
    // build are held by reference and have to outlive the planting.
    placer.instance_limit = build.instance_limit;
}

bool vegetation_planting_t::take_scheme(const vegetation_data_u& scheme, float near_distance)
{
    if (next_slice >= build.scheme_slices.size())
        return false;
    // Slice and model positions move on even when the scheme is then refused, so later schemes
    // keep their own models. Slices of 3, 0 and 2 models start at 0, 3 and 3; the second plants
    // nothing.
    const uint32_t count = build.scheme_slices[next_slice++];
    placer.first_model = next_model;
    placer.model_count = count;
    next_model += count;
    if (count == 0 || uint64_t(placer.first_model) + count > build.models.size())
        return false;
    placer.wrap_size = scheme.wrap_size;
    placer.size_min = scheme.min_size_perc;
    placer.size_max = scheme.max_size_perc;
    placer.near_distance = near_distance;
    return true;
}

void place_vegetation_in_quad(vegetation_planting_t& planting, const vec3_t& ground_normal, const vec3_t& reference,
                              bool collision_allowed)
{
    vegetation_placer_t& placer = planting.placer;
    vegetation_build_t& build = planting.build;
    collect_pattern_points(placer);
    for (const vec3_t& point : placer.points) {
        // Once the limit is reached, the rest of this quad is dropped and later quads stop at
        // their first point. Plants already counted stay in the list.
        if (!placer.room_for_instance(build.item_index))
            return;
        tree_info_t& plant = placer.instances.emplace_back();
        // The draws come in a fixed order: model, scale, then a heading for plants with near
        // meshes only. Adding, removing or swapping a draw changes the plants that follow until
        // the next seed. The model count is above 0 here because take_scheme refuses an empty
        // slice.
        plant.model = placer.first_model + vegetation_pick(placer.random, placer.model_count);
        const model_info_t& model = build.models[plant.model];
        plant.position = point - planting.segment.origin_metres;
        plant.normal = ground_normal;
        plant.colour = 0xFF000000u | segment_ground_shade_colour(planting.segment, point);
        plant.scale = placer.size_min + vegetation_fraction(placer.random) * (placer.size_max - placer.size_min);
        plant.collision = collision_allowed && model.use_collision;
        const vec3_t away = plant.position - reference;
        // Both sides are squared metres, so no root is needed. The comparison is strict: a near
        // distance of 0 makes no plant near.
        plant.near = away.x * away.x + away.y * away.y + away.z * away.z < placer.near_distance;
        // own_normals also records which sets the plant was counted in, and vegetation_write goes
        // by it. A plant near enough but without near meshes is counted as far and keeps near set.
        if (plant.near && model.has_near()) {
            plant.own_normals = plant.own_colours = true;
            plant.heading = vegetation_fraction(placer.random) * 360.0f;
            for (uint32_t group = 0; group < 2; ++group)
                for (const vegetation_mesh_t& mesh : model.near[group])
                    count_instance(build.sets[vegetation_build_t::near_set + group], mesh.slot, mesh.vertex_count,
                                   mesh.index_count);
        } else {
            count_instance(build.sets[vegetation_build_t::far_set], 0, model.far_piece.vertex_count,
                           model.far_piece.index_count);
        }
    }
}

void vegetation_plant_road(vegetation_planting_t& planting, const core_road_item_u& road)
{
    segment_t& segment = planting.segment;
    vegetation_placer_t& placer = planting.placer;
    const uint32_t item = planting.build.item_index;
    const bool terrain_only = road.item_flags & ROAD_terrain_only;
    const road_side_t* sides[2] = {&road.right, &road.left};
    const uint32_t quads[2] = {vegetation_side_quads(road.right.quad_count),
                               vegetation_side_quads(road.left.quad_count)};
    const uint32_t rows = segment.step_count;
    // Without a valid terrain piece nothing is planted on the sides, but the loop below still runs
    // so that the schemes' slices are used up.
    const segment_data_t* terrain =
        segment.first_terrain_piece >= 0 && uint32_t(segment.first_terrain_piece) < segment.pieces.count()
            ? &segment.pieces[uint32_t(segment.first_terrain_piece)]
            : nullptr;
    for (uint32_t s = 0; s < (terrain_only ? 1u : 2u); ++s) {
        // The left grid follows the right one in the same piece. With 10 quads on the right and 20
        // rows it starts at vertex 11 * 21 = 231; with none on the right it starts at 0.
        const uint32_t first_vertex = s == 1 && quads[0] ? (quads[0] + 1) * (rows + 1) : 0;
        const bool collision =
            road.item_flags & (s == 0 ? ROAD_right_vegetation_collision : ROAD_left_vegetation_collision);
        for (uint32_t e = 0; e < road_side_t::vegetation_count; ++e) {
            // Seeding for each slot keeps one scheme's draws from shifting another's. For item 10,
            // right side, slot 1, the seed is 677 * 333 = 225441.
            mt_random_t::seed(placer.random, (item + e + s + planting_side_seed) * planting_seed_factor);
            const vegetation_data_u* scheme = sides[s]->vegetation[e].get();
            // An empty slot takes no slice, a live scheme takes one even if its side has no quads.
            // The build's slices therefore have to be registered in this order: right side, left
            // side, median.
            if (!scheme || !planting.take_scheme(*scheme, scheme->hi_poly_veg_distance))
                continue;
            placer.side_flag = s == 1;
            if (rows && quads[s] && terrain)
                vegetation_plant_grid(planting, *scheme, *terrain, first_vertex, rows, quads[s], collision);
        }
    }
    const vegetation_data_u* centre = road.center_vegetation.get();
    if (!centre || terrain_only || segment.median_piece < 0 || uint32_t(segment.median_piece) >= segment.pieces.count())
        return;
    mt_random_t::seed(placer.random, (item + planting_median_seed) * planting_seed_factor);
    if (!planting.take_scheme(*centre, vegetation_always_near))
        return;
    // The median's corners run the same way round as the left side's, so the diagonal test needs
    // the same flag.
    placer.side_flag = 1;
    plant_median(planting, *centre, segment.pieces[uint32_t(segment.median_piece)], rows);
}

void vegetation_write(vegetation_planting_t& planting)
{
    segment_t& segment = planting.segment;
    vegetation_build_t& build = planting.build;
    vegetation_batch_set_t& far = build.sets[vegetation_build_t::far_set];
    // The pieces get their room from the counts made while planting; a plant added after this
    // would have no room in them.
    build.far_piece = vegetation_allocate_pieces(segment, far, vegetation_far_flags);
    build.near_piece[0] =
        vegetation_allocate_pieces(segment, build.sets[vegetation_build_t::near_set], vegetation_near_flags);
    build.near_piece[1] =
        vegetation_allocate_pieces(segment, build.sets[vegetation_build_t::near_far_set], vegetation_near_far_flags);
    for (const tree_info_t& plant : planting.placer.instances) {
        const model_info_t& model = build.models[plant.model];
        const plant_turn_t turn = plant_turn(plant);
        // The choice of sets and slots has to mirror the counting in place_vegetation_in_quad,
        // mesh for mesh, or the batches would not fit what is written.
        if (plant.own_normals) {
            for (uint32_t group = 0; group < 2; ++group)
                for (const vegetation_mesh_t& mesh : model.near[group])
                    write_instance(segment, build.sets[vegetation_build_t::near_set + group], mesh.slot, plant, mesh,
                                   turn);
        } else {
            write_instance(segment, far, 0, plant, model.far_piece, turn);
        }
    }
    segment.collision_boxes.clear();
    decal_mesh_t shadows;
    for (const tree_info_t& plant : planting.placer.instances) {
        const model_info_t& model = build.models[plant.model];
        // This goes by near, not own_normals, so a near plant drawn with its far piece can still
        // cast a shadow.
        if (planting.shadows_wanted && plant.near && model.shadow_material)
            cast_shadow(planting, plant, model, shadows);
        if (!plant.collision)
            continue;
        const vec3_t size = model.colbox_size;
        // The box is in world metres, unlike the plant, and is centred half its height above the
        // plant's foot: a 2 m box is centred 1 m up. Its size does not follow the plant's scale.
        // Far plants get boxes too.
        const vegetation_col_data_t box{plant.position + segment.origin_metres + vec3_t{0.0f, size.y * 0.5f, 0.0f},
                                        size};
        const uint32_t n = segment.collision_boxes.count();
        if (!segment.collision_boxes.set_count(n + 1))
            ZL_FATAL("Failed to grow the collision boxes of a segment.");
        segment.collision_boxes[n] = box;
    }
    const float intensity = planting.shadows_wanted ? build.shadow_intensity : 0.0f;
    if (!shadows.indices.empty() && intensity >= 0.1f)
        build.shadow_piece = add_shadow_piece(segment, shadows, intensity);
    // The bounds come last, once the plants' vertices have been written.
    vegetation_batch_bounds(segment, far);
    vegetation_batch_bounds(segment, build.sets[vegetation_build_t::near_set]);
    vegetation_batch_bounds(segment, build.sets[vegetation_build_t::near_far_set]);
}

}  // namespace zarel
