// The terrain grid beside a road (and of a terrain-only item): each row
// starts at the road's outer edge and runs out along the side's profile
// towards a curve 201 m beyond the road, with value-noise bumps, and an
// invisible wall stands at the boundary distance.
#include "gamesup/segment/terrain_mesh.h"

#include <cmath>
#include <span>
#include <vector>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/item/bezier.h"
#include "gamesup/management/item/core_prefab_item.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/segment/road_geometry.h"
#include "gamesup/segment/segment.h"
#include "gamesup/segment/segment_builders.h"
#include "gamesup/segment/segment_geometry.h"
#include "gamesup/segment/value_noise.h"
#include "gamesup/world/road_defs.h"
#include "system/log.h"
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

// One row profile in two parts: the heights come first, and the horizontal steps between vertices
// start at index max_points. A side without a profile leaves both parts zero.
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
    // Running sum of the steps before vertex i: steps of 2, 4 and 4 put the vertices at 0, 2, 6
    // and 10 along the direction.
    float along = 0.0f;
    for (uint32_t i = 0; i <= quads; ++i) {
        vec3_t position = start + direction * along;
        // Vertex 0 ignores its table height and stays at the start, so the terrain meets the
        // road's edge without a gap.
        if (i >= 1)
            position.y = start.y + table[i];
        // The noise is looked up at the world position, not the segment-relative one, so segments
        // with different origins get the same bump at the same place. The first two vertices stay
        // smooth next to the road.
        if (i >= 2 && noise && amplitude != 0.0f)
            position.y += noise_table_at(noise, double(origin.x + position.x), double(origin.z + position.z)) *
                          amplitude;
        out[i].position = position;
        out[i].u = 0.0f;
        out[i].v = 0.0f;
        // The guard keeps the index within the step part of the table. From max_points on, the
        // distance no longer grows.
        if (i < terrain_profile_u::max_points)
            along += table[terrain_profile_u::max_points + i];
    }
}

// A side's blends: from the live road or prefab before this one (its
// profile table, its amplitude and the rows it takes; 0: no blend) and into
// the prefab after it (its table and the row the blend starts at).
constexpr uint32_t no_end_blend = 999999999u;

struct side_blend_t {
    side_tables_t previous;
    float amplitude = 0.0f;
    uint32_t rows = 0;
    side_tables_t next;
    // The default lies far above any row number in use, so the test for the end blend fails on
    // every row until a prefab sets a real row.
    uint32_t end_row = no_end_blend;
};

// At x = 0 the result is `from`, at x = 1 it is `to`. With x = 0.25, a height going from 0 to 8
// becomes 1.25 (its eased weight is 0.15625), while a step going from 0 to 8 becomes 2.
void mix_tables(float (&out)[terrain_profile_u::table_size], const float* from, const float* to, float x)
{
    constexpr uint32_t n = terrain_profile_u::max_points;
    for (uint32_t i = 0; i < n; ++i)
        out[i] = smooth_lerp(from[i], to[i], x);
    for (uint32_t i = n; i < terrain_profile_u::table_size; ++i)
        out[i] = (1.0f - x) * from[i] + x * to[i];
}

void copy_table(float (&out)[terrain_profile_u::table_size], const float* from)
{
    for (uint32_t i = 0; i < terrain_profile_u::table_size; ++i)
        out[i] = from[i];
}

// The table of row a: the heights go smoothly and the steps linearly from
// the previous item's table to this one's over the start blend (row 0 the
// previous table, row N of a road shorter than its blend this one), and
// from the end blend's row on to the next prefab's (row N its table).
void row_table(float (&out)[terrain_profile_u::table_size], const float* own, const side_blend_t& blend, uint32_t a,
               uint32_t steps)
{
    // The end blend is tested first, so it wins where a short road makes both blends overlap: with
    // 20 steps and 16 rows for each, end_row is 4, and rows 4 to 20 ignore the start blend.
    if (a >= blend.end_row) {
        // The last row is copied rather than mixed. This also keeps the division below away from
        // zero, since with one step end_row equals steps.
        if (a >= steps)
            copy_table(out, blend.next.table);
        else
            mix_tables(out, own, blend.next.table, float(a - blend.end_row) / float(steps - blend.end_row));
        return;
    }
    // The last row is tested before row 0, so it takes this road's own table even when the start
    // blend is longer than the road. The next road can then rely on that table when it builds its
    // own row 0.
    if (blend.rows == 0 || a >= blend.rows || a == steps) {
        copy_table(out, own);
        return;
    }
    if (a == 0) {
        copy_table(out, blend.previous.table);
        return;
    }
    // The weight is the row over the blend length: row 4 of a 16-row blend takes x = 0.25, so it
    // is still mostly the previous table.
    mix_tables(out, blend.previous.table, own, float(a) / float(blend.rows));
}

// The prefab's descriptor node at map node i + `step` where i is the
// prefab's slot holding `node`; -1 when the prefab does not hold the node.
int64_t prefab_descriptor_node(const core_prefab_item_u& prefab, const node_item_u* node, uint32_t count,
                               uint32_t step)
{
    // An empty mark list gives a count of zero, which must not reach the modulo below.
    if (count == 0)
        return -1;
    // The slot is moved on by `step`, wrapped, then turned by the prefab's origin. With 4 nodes,
    // origin 1 and the node in slot 3, step 0 gives (3 + 1) % 4 = 0 and step 1 gives (0 + 1) % 4 =
    // 1.
    for (uint32_t i = 0; i < core_prefab_item_u::node_slot_count; ++i)
        if (prefab.nodes[i].get() == node)
            return ((i + step) % count + prefab.origin) % count;
    return -1;
}

// The prefab's table of descriptor node e, when its terrain list marks the
// node; `missing` when the prefab lacks the node's entry or profile.
enum class prefab_table_t { filled, unmarked, missing };

prefab_table_t prefab_table(side_tables_t& out, const core_prefab_item_u& prefab, int64_t node,
                            const std::vector<uint32_t>& marks)
{
    // The -1 of prefab_descriptor_node ends up here and counts as missing. The sign is tested
    // before the cast, which would turn it into a huge index.
    if (node < 0 || uint64_t(node) >= marks.size())
        return prefab_table_t::missing;
    // An unmarked node is a normal case, so it is told apart from a missing one: the callers drop
    // the blend for both but log only the latter.
    if (marks[size_t(node)] == 0)
        return prefab_table_t::unmarked;
    if (uint64_t(node) >= core_prefab_item_u::node_slot_count || !prefab.terrain_profile[node].get())
        return prefab_table_t::missing;
    prefab.terrain_profile[node]->fill_height_table(out.table, prefab.profile_coefficient[node]);
    return prefab_table_t::filled;
}

const core_prefab_item_u* live_prefab(const kdop_item_u* item)
{
    // The cast gives null for a null item as well as for another item type, so callers may pass
    // whatever the node holds.
    const auto* prefab = dynamic_cast<const core_prefab_item_u*>(item);
    return prefab && prefab->is_live() ? prefab : nullptr;
}

// The start blends from the prefab behind node 0: its node there gives the
// left table, the next node the right one; an unmarked node means no blend.
void start_blends_from_prefab(side_blend_t& right, side_blend_t& left, const core_prefab_item_u& prefab,
                              const core_road_item_u& road, const road_build_data_t& data)
{
    right.rows = terrain_transition_rows(road.item_flags, true);
    left.rows = terrain_transition_rows(road.item_flags, false);
    const std::vector<uint32_t>& marks = data.previous_prefab_terrain;
    const uint32_t count = uint32_t(marks.size());
    const node_item_u* node = road.start_node();
    const prefab_table_t l = prefab_table(left.previous, prefab, prefab_descriptor_node(prefab, node, count, 0), marks);
    // The right table is looked up only when the left one was filled. Otherwise it inherits the
    // left result, so the decision below sees one common outcome.
    const prefab_table_t r =
        l == prefab_table_t::filled
            ? prefab_table(right.previous, prefab, prefab_descriptor_node(prefab, node, count, 1), marks)
            : l;
    if (l == prefab_table_t::missing || r == prefab_table_t::missing)
        log_error("[segment] Road %u: the prefab at its start lacks the terrain of its node; no blend there.",
                  data.item_index);
    // Both sides blend or neither does. Zero rows make row_table skip the previous tables, so one
    // that was already filled does no harm, and row 0 goes back to this road's own noise
    // amplitude.
    if (l != prefab_table_t::filled || r != prefab_table_t::filled) {
        right.rows = left.rows = 0;
        right.amplitude = terrain_noise_amplitude(road.item_flags, true);
        left.amplitude = terrain_noise_amplitude(road.item_flags, false);
    }
}

// The end blends into the prefab ahead of node 1: its node there gives the
// right table, the next node the left one.
void end_blends_into_prefab(side_blend_t& right, side_blend_t& left, const core_prefab_item_u& prefab,
                            const core_road_item_u& road, const road_build_data_t& data)
{
    const std::vector<uint32_t>& marks = data.next_prefab_terrain;
    const uint32_t count = uint32_t(marks.size());
    const node_item_u* node = road.end_node();
    const prefab_table_t r = prefab_table(right.next, prefab, prefab_descriptor_node(prefab, node, count, 0), marks);
    // Same scheme as at the start, with the sides swapped: the right table is found first, and the
    // left one takes over its result if that failed.
    const prefab_table_t l =
        r == prefab_table_t::filled ? prefab_table(left.next, prefab, prefab_descriptor_node(prefab, node, count, 1), marks)
                                    : r;
    if (l == prefab_table_t::missing || r == prefab_table_t::missing)
        log_error("[segment] Road %u: the prefab at its end lacks the terrain of its node; no blend there.",
                  data.item_index);
    // Leaving here keeps end_row at its default on both sides, so the road runs to its end on its
    // own tables.
    if (l != prefab_table_t::filled || r != prefab_table_t::filled)
        return;
    const auto end_row = [&](bool right_side) {
        const uint32_t rows = terrain_transition_rows(road.item_flags, right_side);
        // With 40 steps and 16 rows the blend starts at row 24. A road no longer than the blend
        // starts at row 1, which leaves row 0 to the start blend.
        return data.steps > rows ? data.steps - rows : 1u;
    };
    right.end_row = end_row(true);
    left.end_row = end_row(false);
}

}  // namespace

// The weight has zero slope at both ends, so heights leave one profile and reach the other without
// a kink; x = 0.5 gives exactly the middle. x is not clamped, so callers must keep it within 0..1.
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

// Sets up the far curves, the walls and the blends, then walks the rows once to place grid and
// wall vertices, and last adds normals, colours and wall indices. The grid piece must already have
// its vertices, because this function fills them but does not allocate them.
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
    // The right side's grid comes first and the left side's follows it in the same array. With 10
    // steps, 6 quads on the right and 4 on the left, that is 7 * 11 + 5 * 11 = 132 vertices.
    const uint32_t needed = (qr ? (qr + 1) * rows : 0) + (ql ? (ql + 1) * rows : 0);
    if (needed == 0 || grid.vertices.count() < needed)
        return;
    // The rows are walked on a copy of the section, because the build data is read-only here and a
    // terrain-only item needs other sizes.
    road_build_data_t walk_data;
    walk_data.section = data.section;
    walk_data.steps = steps;
    // A terrain-only item has no road surface. With zero sizes its rows start on the curve itself,
    // and the far curve lies exactly far_curve_distance from it.
    if (data.terrain_only) {
        walk_data.section.size_left = walk_data.section.size_right = 0.0f;
        walk_data.section.offset = walk_data.section.offset_target = walk_data.section.offset_step = 0.0f;
    }
    const road_cross_section_t& s0 = walk_data.section;
    const road_row_t first = road_row_at(s0, 0.0f);
    const road_row_t last = road_row_at(s0, 1.0f);
    // Measured from the road's curve, so the road's own size is added: a size_right of 9 puts the
    // far end points 210 m out.
    const float right_reach = s0.size_right + far_curve_distance;
    const float left_reach = s0.size_left + far_curve_distance;
    const vec3_t right_far0 = s0.q0 + first.side * right_reach, right_far1 = s0.q3 + last.side * right_reach;
    const vec3_t left_far0 = s0.q0 - first.side * left_reach, left_far1 = s0.q3 - last.side * left_reach;

    // Each wall takes two vertices per row and six indices per step, so two walls need 4 and 12.
    // At least one side has quads here, or `needed` would have been zero.
    const bool four_walls = qr && ql;
    segment_col_data_t* walls = nullptr;
    const bool boundary = !(road->item_flags & ROAD_no_boundary);
    if (boundary) {
        const uint32_t count = segment.collision_pieces.count();
        if (segment.collision_pieces.set_count(count + 1)) {
            walls = &segment.collision_pieces[count];
            // If either array cannot be had, `walls` goes back to null. The terrain is still
            // built, and the wall code below is skipped.
            if (!walls->vertices.set_count(rows * (four_walls ? 4 : 2)) ||
                !walls->indices.set_count(steps * (four_walls ? 12 : 6)))
                walls = nullptr;
        }
    }
    const core_ctrl_u* controller = road->controller();
    const core_resource_server_u* server = controller ? controller->resource_server.get() : nullptr;
    // Without a controller, server or road definition the distance is 0, and the wall stands right
    // at the start of the terrain rows.
    const float boundary_dist = server && server->road.get() ? server->road->boundary_dist : 0.0f;

    side_tables_t right_table, left_table;
    fill_table(right_table, road->right);
    fill_table(left_table, road->left);
    const float right_amplitude = terrain_noise_amplitude(road->item_flags, true);
    const float left_amplitude = terrain_noise_amplitude(road->item_flags, false);
    side_blend_t right_start, left_start;
    right_start.amplitude = right_amplitude;
    left_start.amplitude = left_amplitude;
    const node_item_u* start_node = road->start_node();
    const node_item_u* end_node = road->end_node();
    const kdop_item_u* before = start_node ? start_node->backward_item.get() : nullptr;
    // A road before this one ends on its own tables and its own amplitude, so row 0 takes both
    // from it and the two edges meet. The length of the blend comes from this road's flags.
    if (const auto* previous = dynamic_cast<const core_road_item_u*>(before); previous && previous->is_live()) {
        fill_table(right_start.previous, previous->right);
        fill_table(left_start.previous, previous->left);
        right_start.amplitude = terrain_noise_amplitude(previous->item_flags, true);
        left_start.amplitude = terrain_noise_amplitude(previous->item_flags, false);
        right_start.rows = terrain_transition_rows(road->item_flags, true);
        left_start.rows = terrain_transition_rows(road->item_flags, false);
    } else if (const core_prefab_item_u* prefab = live_prefab(before)) {
        start_blends_from_prefab(right_start, left_start, *prefab, *road, data);
    }
    // Only a prefab ahead needs an end blend. A road ahead takes over this road's tables in its
    // own start blend.
    if (const core_prefab_item_u* prefab = live_prefab(end_node ? end_node->forward_item.get() : nullptr))
        end_blends_into_prefab(right_start, left_start, *prefab, *road, data);
    float table[terrain_profile_u::table_size];
    const float* noise = noise_table_a();

    // Seeded only when the road draws shoulder noise: seeding costs more
    // than the rest of a short road's rows.
    mt_random_t generator;
    if (walk_data.section.shoulder_noise > 0.0f)
        mt_random_t::seed(generator, segment_random_seed(data.item_index));
    road_rows_t walk(walk_data);
    segment_vertex_t* right_grid = grid.vertices.data();
    // Left vertices begin after the whole right grid, or at the front when there is no right side.
    segment_vertex_t* left_grid = grid.vertices.data() + (qr ? (qr + 1) * rows : 0);
    const vec3_t origin = segment.origin_metres;
    for (uint32_t r = 0; r <= steps; ++r) {
        const road_row_frame_t row = walk.next();
        const road_cross_section_t& s = walk.section;
        float nl = 0.0f, nr = 0.0f;
        // The first and last rows get no noise, so the road's ends still line up with their
        // neighbours. Both values are drawn even if one side has no terrain, which keeps the
        // random sequence independent of the quad counts.
        if (r != 0 && r != steps && s.shoulder_noise > 0.0f) {
            nl = shoulder_noise(generator, s.shoulder_noise);
            nr = shoulder_noise(generator, s.shoulder_noise);
        }
        // The last row is set to exactly 1 instead of relying on the division, which also covers
        // zero steps.
        const float t = r >= steps ? 1.0f : float(r) / float(steps);
        const float right_shoulder = s.shoulders ? s.shoulder_size_right : 0.0f;
        const float left_shoulder = s.shoulders ? s.shoulder_size_left : 0.0f;
        const vec3_t raise{0.0f, s.city ? city_raise : 0.0f, 0.0f};
        const vec3_t& side = row.curve.side;
        if (qr) {
            // The row starts at the outer edge of everything the road has on this side: size 9,
            // offset 0.5, width 2 and shoulder 1 without noise put it 12.5 from the curve.
            vec3_t start = s.size_right > 0.0f
                               ? row.curve.point + side * (s.size_right + row.offset + s.right_width + right_shoulder + nr)
                               : row.curve.point;
            start = start + raise + vec3_t{0.0f, s.height_right, 0.0f};
            const vec3_t far = bezier_point(right_far1, s0.h1, s0.h0, right_far0, t);
            // The direction is flattened, so the table's steps are horizontal distances and the
            // slope comes from the table's heights alone.
            vec3_t direction{far.x - start.x, 0.0f, far.z - start.z};
            vec3_t::normalize(direction);
            row_table(table, right_table.table, right_start, r, steps);
            // Row 0 takes the amplitude of whatever lies before this road, as it shares that edge;
            // the other rows use this road's own.
            build_row(right_grid + r * (qr + 1), start, direction, qr, table,
                      r == 0 ? right_start.amplitude : right_amplitude, origin, noise);
            if (walls) {
                // Wall vertices are stored in world space, hence the added origin, while the grid
                // stays relative to it. Each row gives a lower vertex at the even index and an
                // upper one at the odd index, 64 m apart.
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
                // The left wall's vertices follow the right wall's two per row, or start at 0 if
                // there is no right wall. The index loop at the end must use the same layout.
                const uint32_t base = qr ? 2 * rows : 0;
                const vec3_t w = origin + start - side * boundary_dist;
                walls->vertices[base + 2 * r] = w - vec3_t{0.0f, wall_half_height, 0.0f};
                walls->vertices[base + 2 * r + 1] = w + vec3_t{0.0f, wall_half_height, 0.0f};
            }
        }
    }
    // Each side is passed as its own span, so no normals are formed across the road between the
    // two grids. The two sides run out in opposite directions, which is why the flag differs.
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
        // The colour is added with OR, so the bits set when the vertices were allocated survive.
        // This relies on the remaining bits being zero beforehand.
        vertex.colour |= walk.section.colour(1, segment, vertex.position);
    }
    if (walls) {
        uint32_t* out = walls->indices.data();
        uint32_t side_base = 0;
        for (uint32_t side = 0; side < 2; ++side) {
            // A side without quads is skipped without moving side_base, so a lone left wall starts
            // at vertex 0, just as its vertices were written.
            if (!(side == 0 ? qr : ql))
                continue;
            for (uint32_t r = 0; r < steps; ++r) {
                const uint32_t b = side_base + 2 * r;
                // The two sides use opposite winding, so the walls face opposite ways. For the
                // first step the right wall has triangles 0 1 2 and 2 1 3, the left one 0 2 1 and
                // 2 3 1.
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
