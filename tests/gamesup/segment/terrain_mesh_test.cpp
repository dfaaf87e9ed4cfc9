// The terrain grid beside a road: its rows starting on the road's outer
// edge along the profile, no noise on the first two vertices of a row, the
// boundary walls and their removal, the amplitudes and transition lengths.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../management/item/road_fixture.h"
#include "gamesup/segment/road_build_data.h"
#include "gamesup/segment/segment_build_job.h"
#include "gamesup/segment/segment.h"
#include "gamesup/segment/terrain_mesh.h"
#include "gamesup/segment/value_noise.h"
#include "gamesup/world/road_defs.h"

namespace zarel::test {
namespace {

TEST(terrain_profile_blends, smooth_lerp_and_the_flag_tables)
{
    EXPECT_FLOAT_EQ(smooth_lerp(2.0f, 6.0f, 0.0f), 2.0f);
    EXPECT_FLOAT_EQ(smooth_lerp(2.0f, 6.0f, 0.5f), 4.0f);
    EXPECT_FLOAT_EQ(smooth_lerp(2.0f, 6.0f, 1.0f), 6.0f);
    EXPECT_FLOAT_EQ(smooth_lerp(0.0f, 1.0f, 0.25f), 0.15625f);
    const struct {
        uint32_t flags;
        float right, left;
        uint32_t right_rows, left_rows;
    } cases[] = {
        {0x0, 1.5f, 1.5f, 16, 16},     {0x4, 0.85f, 1.5f, 16, 16},   {0xC, 0.0f, 1.5f, 16, 16},
        {0x1, 1.5f, 0.85f, 16, 16},    {0x3, 1.5f, 0.0f, 16, 16},    {0x40, 1.5f, 1.5f, 8, 16},
        {0xC0, 1.5f, 1.5f, 8, 16},     {0x80, 1.5f, 1.5f, 4, 16},    {0x30, 1.5f, 1.5f, 16, 8},
        {0x20, 1.5f, 1.5f, 16, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        EXPECT_FLOAT_EQ(terrain_noise_amplitude(c.flags, true), c.right);
        EXPECT_FLOAT_EQ(terrain_noise_amplitude(c.flags, false), c.left);
        EXPECT_EQ(terrain_transition_rows(c.flags, true), c.right_rows);
        EXPECT_EQ(terrain_transition_rows(c.flags, false), c.left_rows);
    }
}

class terrain_mesh : public road_fixture {
protected:
    void SetUp() override
    {
        road_fixture::SetUp();
        server().road->boundary_dist = 50.0f;
        // Along -z, so the right side is -x... its side vector decides.
        road = add_road({0, 0, 0}, {0, 0, -60});
        road->length = 60.0f;
        road->start_node()->direction = road->end_node()->direction = {0.0f, 0.0f, -1.0f};
        road->right.quad_count = 3;
        road->left.quad_count = 0;
        road->right.terrain_profile.assign(server().terrain_profiles.at(0));  // hill: height 1, step 5
        log.messages.clear();
    }
    segment_t* build()
    {
        segments_.push_back(std::make_unique<segment_t>());
        segment_t* segment = segments_.back().get();
        while (!(segment->flags & SEGF_visual_done)) {
            segment->wait_for_job();
            if (!segment->build_visual(road))
                return nullptr;
        }
        return segment;
    }
    void TearDown() override
    {
        segments_.clear();
        road_fixture::TearDown();
    }

    core_road_item_u* road = nullptr;
    std::vector<std::unique_ptr<segment_t>> segments_;
};

// Vertex 0 of every row is the right strip's outer vertex; vertex 1 is one
// profile step out at the profile's height, without noise; the walls are 64
// m tall at the boundary distance.
TEST_F(terrain_mesh, rows_start_on_the_road_edge_and_walls_stand_beside_them)
{
    road->item_flags |= 0x8;  // no noise on the right, so every vertex is exact
    segment_t* segment = build();
    ASSERT_NE(segment, nullptr);
    ASSERT_NE(segment->first_terrain_piece, -1);
    const uint32_t steps = segment->step_count;
    const auto& grid = segment->pieces[uint32_t(segment->first_terrain_piece)].vertices;
    ASSERT_EQ(grid.count(), 4 * (steps + 1));
    const auto& strip = segment->pieces[1].vertices;
    for (uint32_t r = 0; r <= steps; ++r) {
        SCOPED_TRACE(r);
        const vec3_t edge = strip[2 * r].position;
        const segment_vertex_t* row = &grid[4 * r];
        EXPECT_NEAR(row[0].position.x, edge.x, 1e-4f);
        EXPECT_NEAR(row[0].position.y, edge.y, 1e-4f);
        EXPECT_NEAR(row[0].position.z, edge.z, 1e-4f);
        const vec3_t out = row[1].position - row[0].position;
        EXPECT_NEAR(std::sqrt(out.x * out.x + out.z * out.z), 5.0f, 1e-4f);
        EXPECT_NEAR(row[1].position.y, edge.y + 1.0f, 1e-4f);
        EXPECT_EQ(row[0].u, 0.0f);
    }
    ASSERT_EQ(segment->collision_pieces.count(), 1u);
    const segment_col_data_t& walls = segment->collision_pieces[0];
    ASSERT_EQ(walls.vertices.count(), 2 * (steps + 1));
    ASSERT_EQ(walls.indices.count(), 6 * steps);
    EXPECT_NEAR(walls.vertices[1].y - walls.vertices[0].y, 64.0f, 1e-4f);
    const vec3_t edge = segment->origin_metres + strip[0].position;
    const vec3_t foot = walls.vertices[0];
    EXPECT_NEAR(std::sqrt((foot.x - edge.x) * (foot.x - edge.x) + (foot.z - edge.z) * (foot.z - edge.z)), 50.0f,
                1e-3f);
    EXPECT_EQ(std::vector<uint32_t>(walls.indices.begin(), walls.indices.begin() + 6),
              (std::vector<uint32_t>{0, 1, 2, 2, 1, 3}));
}

// Noise moves vertices 2 on, never 0 and 1; "No Boundary" removes the walls.
TEST_F(terrain_mesh, noise_spares_the_first_two_vertices_and_no_boundary_has_no_walls)
{
    noise_tables_acquire();
    struct release_t {
        ~release_t() { noise_tables_release(); }
    } release;
    segment_t* quiet = build();
    ASSERT_NE(quiet, nullptr);
    road->item_flags |= ROAD_no_boundary;
    road->item_flags &= ~0xCu;
    road->right.quad_count = 3;
    segment_t* noisy = build();
    ASSERT_NE(noisy, nullptr);
    EXPECT_EQ(noisy->collision_pieces.count(), 0u);
    const auto& grid = noisy->pieces[uint32_t(noisy->first_terrain_piece)].vertices;
    const auto& strip = noisy->pieces[1].vertices;
    bool moved = false;
    for (uint32_t r = 0; r <= noisy->step_count; ++r) {
        const segment_vertex_t* row = &grid[4 * r];
        EXPECT_NEAR(row[0].position.y, strip[2 * r].position.y, 1e-4f);
        EXPECT_NEAR(row[1].position.y, strip[2 * r].position.y + 1.0f, 1e-4f);
        moved = moved || std::abs(row[2].position.y - (strip[2 * r].position.y + 1.0f)) > 1e-3f;
    }
    EXPECT_TRUE(moved) << "the noise table moved no vertex 2 or 3";
}

}  // namespace
}  // namespace zarel::test

namespace zarel::test {
namespace {

// A terrain-only item: the quad size by its flags (0x400 winning), too
// short below half a quad, the right side only with its walls.
TEST_F(terrain_mesh, terrain_only_items_build_their_right_side)
{
    const struct {
        uint32_t flags;
        float length;
        uint32_t steps;  // 0: too short
    } cases[] = {
        {0, 1.9f, 0}, {0, 2.0f, 1}, {0, 9.0f, 3}, {0x800, 30.0f, 3}, {0x400, 30.0f, 2}, {0xC00, 30.0f, 2},
        {0x400, 7.9f, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.flags) + " " + std::to_string(c.length));
        road->item_flags = ROAD_terrain_only | c.flags;
        road->length = c.length;
        road->left.quad_count = 2;
        log.messages.clear();
        segment_t* segment = build();
        if (c.steps == 0) {
            EXPECT_EQ(segment, nullptr);
            EXPECT_TRUE(log.has("Terrain segment is too short! (" + std::to_string(road->item_index()) + ")",
                                LOG_ERROR));
            continue;
        }
        ASSERT_NE(segment, nullptr);
        EXPECT_EQ(segment->kind, uint32_t(SEGMENT_terrain));
        EXPECT_EQ(segment->step_count, c.steps);
        ASSERT_EQ(segment->pieces.count(), 1u);
        EXPECT_EQ(segment->pieces[0].vertices.count(), 4 * (c.steps + 1));
        EXPECT_EQ(segment->pieces[0].indices.count(), 3 * 6 * c.steps);
        ASSERT_EQ(segment->collision_pieces.count(), 1u);
        EXPECT_EQ(segment->collision_pieces[0].vertices.count(), 2 * (c.steps + 1));
        EXPECT_TRUE(log.messages.empty());
    }
}

// A terrain-only item's second pass is the road's without the signs: the
// vegetation and detail vegetation jobs, then done without a neighbourhood.
TEST_F(terrain_mesh, terrain_only_items_walk_the_second_pass_without_signs)
{
    road->item_flags = ROAD_terrain_only | 0x400;
    road->length = 30.0f;
    segment_t* segment = build();
    ASSERT_NE(segment, nullptr);
    std::vector<uint32_t> kinds;
    for (int call = 0; call < 32 && !(segment->flags & SEGF_second_pass_done); ++call) {
        segment->wait_for_job();
        ASSERT_TRUE(segment->build_second_pass(road));
        if (segment->job && segment->job->kind != segment_build_job_t::surface_collection &&
            (kinds.empty() || kinds.back() != segment->job->kind))
            kinds.push_back(segment->job->kind);
    }
    EXPECT_TRUE(segment->flags & SEGF_second_pass_done);
    EXPECT_EQ(segment->neighbourhood, nullptr);
    EXPECT_EQ(segment->build_step, 6u);
    EXPECT_EQ(kinds, (std::vector<uint32_t>{segment_build_job_t::vegetation, segment_build_job_t::detail_vegetation}));
}

}  // namespace
}  // namespace zarel::test

namespace zarel::test {
namespace {

// After a road of another profile (hill: height 1, step 5; this one flat:
// height 0, step 1) the heights blend smoothly and the steps linearly over
// 16, 8 or 4 rows; row 0 takes the previous profile.
TEST_F(terrain_mesh, the_start_blends_from_the_previous_road)
{
    const struct {
        uint32_t flags;
        uint32_t rows;
    } cases[] = {{0x0, 16}, {0x40, 8}, {0x80, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        road->item_flags = 0x8 | ROAD_half_step;
        owner_ptr_ret_t<core_road_item_u> made = create_default_unit<core_road_item_u>();
        core_road_item_u* next = controller->append_item(made);
        node_item_u* from = road->end_node();
        node_item_u* to = add_node(from->position_metres() + vec3_t{0, 0, -100});
        next->attach_nodes(from, to);
        next->length = 100.0f;
        to->direction = {0.0f, 0.0f, -1.0f};
        next->look.assign(road->look.get());
        next->item_flags = 0x8 | ROAD_half_step | c.flags;
        next->right.quad_count = 2;
        next->left.quad_count = 0;
        next->right.terrain_profile.assign(server().terrain_profiles.at(1));  // flat
        core_road_item_u* own = road;
        road = next;
        segment_t* segment = build();
        road = own;
        ASSERT_NE(segment, nullptr);
        ASSERT_GT(segment->step_count, c.rows);
        const auto& grid = segment->pieces[uint32_t(segment->first_terrain_piece)].vertices;
        for (uint32_t a = 0; a <= c.rows; ++a) {
            SCOPED_TRACE(a);
            const float x = float(a) / float(c.rows);
            const segment_vertex_t* row = &grid[3 * a];
            const vec3_t out = row[1].position - row[0].position;
            EXPECT_NEAR(out.y, smooth_lerp(1.0f, 0.0f, x), 1e-4f);
            EXPECT_NEAR(std::sqrt(out.x * out.x + out.z * out.z), (1.0f - x) * 5.0f + x * 1.0f, 1e-4f);
        }
    }
}

}  // namespace
}  // namespace zarel::test
