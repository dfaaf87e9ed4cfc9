// The terrain grid beside a road (and of a terrain-only item): each row
// starts at the road's outer edge and runs out along the side's profile
// towards a curve 201 m beyond the road, with value-noise bumps, and an
// invisible wall stands at the boundary distance.
#include "gamesup/segment/terrain_mesh.h"

#include <cmath>
#include <span>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/item/bezier.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/segment/road_geometry.h"
#include "gamesup/segment/segment.h"
#include "gamesup/segment/segment_builders.h"
#include "gamesup/segment/segment_geometry.h"
#include "gamesup/segment/value_noise.h"
#include "gamesup/world/road_defs.h"
#include "zlcore/math/mt_random.h"

namespace zarel {

namespace {

constexpr float far_curve_distance = 201.0f;
constexpr float wall_half_height = 32.0f;
constexpr float city_raise = 0.2f;

float shoulder_noise(mt_random_t& generator, float amplitude)
{
    return (random_float01(generator) * 2.0f - 1.0f) * amplitude;
}

struct side_tables_t {
    float table[terrain_profile_u::table_size] = {};
};

void fill_table(side_tables_t& out, const road_side_t& side)
{
    if (const terrain_profile_u* profile = side.terrain_profile.get())
        profile->fill_height_table(out.table, side.profile_coefficient);
}

// One row of q + 1 vertices from F along D: vertex 0 at F, vertex i at the
// height F.y + height i; noise from vertex 2 on.
void build_row(segment_vertex_t* out, const vec3_t& start, const vec3_t& direction, uint32_t quads,
               const float* table, float amplitude, const vec3_t& origin, const float* noise)
{
    float along = 0.0f;
    for (uint32_t i = 0; i <= quads; ++i) {
        vec3_t position = start + direction * along;
        if (i >= 1)
            position.y = start.y + table[i];
        if (i >= 2 && noise && amplitude != 0.0f)
            position.y += noise_table_at(noise, double(origin.x + position.x), double(origin.z + position.z)) *
                          amplitude;
        out[i].position = position;
        out[i].u = 0.0f;
        out[i].v = 0.0f;
        if (i < terrain_profile_u::max_points)
            along += table[terrain_profile_u::max_points + i];
    }
}

// A side's start blend from the live road before this one: its profile
// table, its amplitude and the rows it takes (0: no blend).
struct start_blend_t {
    side_tables_t previous;
    float amplitude = 0.0f;
    uint32_t rows = 0;
};

// The table of row a: inside the start blend the heights go smoothly and
// the steps linearly from the previous road's table to this one's; row 0
// takes the previous table, row N (a road shorter than its blend) this one.
void row_table(float (&out)[terrain_profile_u::table_size], const float* own, const start_blend_t& blend, uint32_t a,
               uint32_t steps)
{
    constexpr uint32_t n = terrain_profile_u::max_points;
    if (blend.rows == 0 || a >= blend.rows || a == steps) {
        for (uint32_t i = 0; i < terrain_profile_u::table_size; ++i)
            out[i] = own[i];
        return;
    }
    if (a == 0) {
        for (uint32_t i = 0; i < terrain_profile_u::table_size; ++i)
            out[i] = blend.previous.table[i];
        return;
    }
    const float x = float(a) / float(blend.rows);
    for (uint32_t i = 0; i < n; ++i)
        out[i] = smooth_lerp(blend.previous.table[i], own[i], x);
    for (uint32_t i = n; i < terrain_profile_u::table_size; ++i)
        out[i] = (1.0f - x) * blend.previous.table[i] + x * own[i];
}

}  // namespace

float smooth_lerp(float a, float b, float x)
{
    const float e = float(3.0f * x * x - 2.0f * x * x * x);
    return (1.0f - e) * a + e * b;
}

float terrain_noise_amplitude(uint32_t item_flags, bool right)
{
    const uint32_t half = right ? 0x4u : 0x1u;
    const uint32_t none = right ? 0x8u : 0x2u;
    if (item_flags & none)
        return 0.0f;
    return item_flags & half ? 0.85f : 1.5f;
}

uint32_t terrain_transition_rows(uint32_t item_flags, bool right)
{
    const uint32_t eight = right ? 0x40u : 0x10u;
    const uint32_t four = right ? 0x80u : 0x20u;
    if (item_flags & eight)
        return 8;
    return item_flags & four ? 4 : 16;
}

void terrain_build_mesh(segment_t& segment, const road_build_data_t& data)
{
    const core_road_item_u* road = data.road;
    if (!road || segment.first_terrain_piece < 0 || uint32_t(segment.first_terrain_piece) >= segment.pieces.count())
        return;
    const uint32_t steps = data.steps;
    const uint32_t rows = steps + 1;
    const uint32_t qr = data.right_terrain_quads;
    const uint32_t ql = data.terrain_only ? 0u : data.left_terrain_quads;
    segment_data_t& grid = segment.pieces[uint32_t(segment.first_terrain_piece)];
    const uint32_t needed = (qr ? (qr + 1) * rows : 0) + (ql ? (ql + 1) * rows : 0);
    if (needed == 0 || grid.vertices.count() < needed)
        return;
    road_build_data_t walk_data;
    walk_data.section = data.section;
    walk_data.steps = steps;
    if (data.terrain_only) {
        walk_data.section.size_left = walk_data.section.size_right = 0.0f;
        walk_data.section.offset = walk_data.section.offset_target = walk_data.section.offset_step = 0.0f;
    }
    const road_cross_section_t& s0 = walk_data.section;
    const road_row_t first = road_row_at(s0, 0.0f);
    const road_row_t last = road_row_at(s0, 1.0f);
    const float right_reach = s0.size_right + far_curve_distance;
    const float left_reach = s0.size_left + far_curve_distance;
    const vec3_t right_far0 = s0.q0 + first.side * right_reach, right_far1 = s0.q3 + last.side * right_reach;
    const vec3_t left_far0 = s0.q0 - first.side * left_reach, left_far1 = s0.q3 - last.side * left_reach;

    const bool four_walls = qr && ql;
    segment_col_data_t* walls = nullptr;
    const bool boundary = !(road->item_flags & ROAD_no_boundary);
    if (boundary) {
        const uint32_t count = segment.collision_pieces.count();
        if (segment.collision_pieces.set_count(count + 1)) {
            walls = &segment.collision_pieces[count];
            if (!walls->vertices.set_count(rows * (four_walls ? 4 : 2)) ||
                !walls->indices.set_count(steps * (four_walls ? 12 : 6)))
                walls = nullptr;
        }
    }
    const core_ctrl_u* controller = road->controller();
    const core_resource_server_u* server = controller ? controller->resource_server.get() : nullptr;
    const float boundary_dist = server && server->road.get() ? server->road->boundary_dist : 0.0f;

    side_tables_t right_table, left_table;
    fill_table(right_table, road->right);
    fill_table(left_table, road->left);
    const float right_amplitude = terrain_noise_amplitude(road->item_flags, true);
    const float left_amplitude = terrain_noise_amplitude(road->item_flags, false);
    start_blend_t right_start, left_start;
    right_start.amplitude = right_amplitude;
    left_start.amplitude = left_amplitude;
    const node_item_u* start_node = road->start_node();
    const kdop_item_u* before = start_node ? start_node->backward_item.get() : nullptr;
    if (const auto* previous = dynamic_cast<const core_road_item_u*>(before); previous && previous->is_live()) {
        fill_table(right_start.previous, previous->right);
        fill_table(left_start.previous, previous->left);
        right_start.amplitude = terrain_noise_amplitude(previous->item_flags, true);
        left_start.amplitude = terrain_noise_amplitude(previous->item_flags, false);
        right_start.rows = terrain_transition_rows(road->item_flags, true);
        left_start.rows = terrain_transition_rows(road->item_flags, false);
    }
    float table[terrain_profile_u::table_size];
    const float* noise = noise_table_a();

    mt_random_t generator;
    mt_random_t::seed(generator, segment_random_seed(data.item_index));
    road_rows_t walk(walk_data);
    segment_vertex_t* right_grid = grid.vertices.data();
    segment_vertex_t* left_grid = grid.vertices.data() + (qr ? (qr + 1) * rows : 0);
    const vec3_t origin = segment.origin_metres;
    for (uint32_t r = 0; r <= steps; ++r) {
        const road_row_frame_t row = walk.next();
        const road_cross_section_t& s = walk.section;
        float nl = 0.0f, nr = 0.0f;
        if (r != 0 && r != steps && s.shoulder_noise > 0.0f) {
            nl = shoulder_noise(generator, s.shoulder_noise);
            nr = shoulder_noise(generator, s.shoulder_noise);
        }
        const float t = r >= steps ? 1.0f : float(r) / float(steps);
        const float right_shoulder = s.shoulders ? s.shoulder_size_right : 0.0f;
        const float left_shoulder = s.shoulders ? s.shoulder_size_left : 0.0f;
        const vec3_t raise{0.0f, s.city ? city_raise : 0.0f, 0.0f};
        const vec3_t& side = row.curve.side;
        if (qr) {
            vec3_t start = s.size_right > 0.0f
                               ? row.curve.point + side * (s.size_right + row.offset + s.right_width + right_shoulder + nr)
                               : row.curve.point;
            start = start + raise + vec3_t{0.0f, s.height_right, 0.0f};
            const vec3_t far = bezier_point(right_far1, s0.h1, s0.h0, right_far0, t);
            vec3_t direction{far.x - start.x, 0.0f, far.z - start.z};
            vec3_t::normalize(direction);
            row_table(table, right_table.table, right_start, r, steps);
            build_row(right_grid + r * (qr + 1), start, direction, qr, table,
                      r == 0 ? right_start.amplitude : right_amplitude, origin, noise);
            if (walls) {
                const vec3_t w = origin + start + side * boundary_dist;
                walls->vertices[2 * r] = w - vec3_t{0.0f, wall_half_height, 0.0f};
                walls->vertices[2 * r + 1] = w + vec3_t{0.0f, wall_half_height, 0.0f};
            }
        }
        if (ql) {
            vec3_t start = s.size_left > 0.0f
                               ? row.curve.point - side * (s.size_left + row.offset + s.left_width + left_shoulder + nl)
                               : row.curve.point;
            start = start + raise + vec3_t{0.0f, s.height_left, 0.0f};
            const vec3_t far = bezier_point(left_far1, s0.h1, s0.h0, left_far0, t);
            vec3_t direction{far.x - start.x, 0.0f, far.z - start.z};
            vec3_t::normalize(direction);
            row_table(table, left_table.table, left_start, r, steps);
            build_row(left_grid + r * (ql + 1), start, direction, ql, table,
                      r == 0 ? left_start.amplitude : left_amplitude, origin, noise);
            if (walls) {
                const uint32_t base = qr ? 2 * rows : 0;
                const vec3_t w = origin + start - side * boundary_dist;
                walls->vertices[base + 2 * r] = w - vec3_t{0.0f, wall_half_height, 0.0f};
                walls->vertices[base + 2 * r + 1] = w + vec3_t{0.0f, wall_half_height, 0.0f};
            }
        }
    }
    if (qr) {
        const std::span<segment_vertex_t> side(right_grid, (qr + 1) * rows);
        segment_grid_normals_with_edge(steps, side, qr, true, {});
        segment_grid_normals(steps, qr, side, true);
    }
    if (ql) {
        const std::span<segment_vertex_t> side(left_grid, (ql + 1) * rows);
        segment_grid_normals_with_edge(steps, side, ql, false, {});
        segment_grid_normals(steps, ql, side, false);
    }
    for (uint32_t i = 0; i < needed; ++i) {
        segment_vertex_t& vertex = grid.vertices[i];
        vertex.colour |= walk.section.colour(1, segment, vertex.position);
    }
    if (walls) {
        uint32_t* out = walls->indices.data();
        uint32_t side_base = 0;
        for (uint32_t side = 0; side < 2; ++side) {
            if (!(side == 0 ? qr : ql))
                continue;
            for (uint32_t r = 0; r < steps; ++r) {
                const uint32_t b = side_base + 2 * r;
                const uint32_t right[6] = {b, b + 1, b + 2, b + 2, b + 1, b + 3};
                const uint32_t left[6] = {b, b + 2, b + 1, b + 2, b + 3, b + 1};
                for (uint32_t i = 0; i < 6; ++i)
                    *out++ = side == 0 ? right[i] : left[i];
            }
            side_base += 2 * rows;
        }
    }
}

}  // namespace zarel
