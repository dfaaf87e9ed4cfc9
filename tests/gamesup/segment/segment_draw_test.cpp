// Segment pieces made ready to draw, drawn relative to a view, the editor's
// collision lines, and the helpers the builders share (shade, grid normals,
// visible piece count).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../management/map_test_support.h"
#include "gamesup/segment/segment.h"
#include "gamesup/segment/segment_draw.h"
#include "gamesup/segment/segment_geometry.h"
#include "gamesup/segment/segment_draw_setup.h"
#include "gamesup/segment/segment_pp_model.h"
#include "gamesup/segment/value_noise.h"
#include "gamesup/world/world_fixture.h"
#include "model/model_desc.h"
#include "model/model_template.h"
#include "render/debug_lines.h"
#include "support/recording_draw_context.h"

namespace zarel::test {
namespace {

// A view that lists what it is given and the spheres it is asked about,
// seeing those whose centre lies left of x = 100.
class sphere_view_t : public recording_draw_context_t {
public:
    bool is_visible(const vec3_t& centre, float radius) const override
    {
        asked.push_back({centre, radius});
        return centre.x < 100.0f;
    }
    struct asked_t {
        vec3_t centre;
        float radius;
    };
    mutable std::vector<asked_t> asked;
};

class segment_draw : public map_fixture {
protected:
    void SetUp() override
    {
        map_fixture::SetUp();
        for (const unit_descriptor_t* d : {&parameter_packet_u::descriptor, &segment_pp_model_u::descriptor})
            register_unit_type(bank, d);
        set_segment_packet_maker(make_segment_model_packet);
    }
    void TearDown() override
    {
        set_segment_packet_maker(nullptr);
        lists_.clear();
        map_fixture::TearDown();
    }

    // A packet list of `count` fresh packets, kept for the test.
    const packet_array_t* list(uint32_t count)
    {
        lists_.emplace_back(std::make_unique<array_dyn_t<link_ptr_t<parameter_packet_u>>>());
        auto& made = *lists_.back();
        made.set_count(count);
        for (uint32_t i = 0; i < count; ++i) {
            owner_ptr_ret_t<parameter_packet_u> packet = create_default_unit<parameter_packet_u>();
            made[i].assign(packet.get());
            packet.take();
        }
        return &made;
    }
    // A piece of one triangle around the local point, set up to draw.
    static segment_data_t& triangle_piece(segment_t& segment, const vec3_t& at, uint32_t flags = 0)
    {
        segment_data_t& piece = *segment_append_piece(segment);
        piece.vertices.set_count(3);
        piece.vertices[0].position = at;
        piece.vertices[1].position = at + vec3_t{1, 0, 0};
        piece.vertices[2].position = at + vec3_t{0, 0, 1};
        piece.indices.set_count(3);
        for (uint16_t i = 0; i < 3; ++i)
            piece.indices[i] = i;
        piece.flags = flags;
        segment_setup_piece_render(segment, int32_t(segment.pieces.count() - 1), nullptr, 0);
        segment_compute_piece_bounds(segment, int32_t(segment.pieces.count() - 1));
        return piece;
    }

private:
    std::vector<std::unique_ptr<array_dyn_t<link_ptr_t<parameter_packet_u>>>> lists_;
};

// Each packet set takes its list (sets past 3 the default one) with the
// segment's model packet in slot 1; the prototype reads the piece's packets
// and arrays, and still does once the piece has moved.
TEST_F(segment_draw, set_up_pieces_take_the_list_of_their_set_and_read_their_own_arrays)
{
    for (uint32_t set = 0; set < 4; ++set)
        controller->segment_packet_lists[set] = list(3 + set);
    segment_t* segment = controller->alloc_segment();
    ASSERT_NE(segment->packet.get(), nullptr);
    const struct {
        uint32_t set;
        uint32_t list;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {9, 0}};
    for (const auto& c : cases) {
        segment_data_t& piece = *segment_append_piece(*segment);
        const int32_t index = int32_t(segment->pieces.count() - 1);
        segment_setup_piece_render(*segment, index, nullptr, c.set);
        const packet_array_t& given = *controller->segment_packet_lists[c.list];
        ASSERT_EQ(piece.packets.count(), given.count()) << c.set;
        EXPECT_EQ(piece.packets[0].get(), given[0].get()) << c.set;
        EXPECT_EQ(piece.packets[1].get(), segment->packet.get()) << c.set;
        EXPECT_EQ(piece.proto->packets, &piece.packets);
        EXPECT_EQ(piece.radius, -1.0f);
    }

    segment_data_t& piece = triangle_piece(*segment, {5, 0, 0});
    r_proto_t* proto = piece.proto.get();
    ASSERT_EQ(proto->vertex_refs.size(), 1u);
    ASSERT_EQ(proto->index_refs.size(), 1u);
    EXPECT_EQ(proto->vertex_refs[0].range().data, piece.vertices.data());
    EXPECT_EQ(proto->index_refs[0].range().count, 3u);
    // Growing the array moves every piece: the prototype follows.
    segment->pieces.reserve(100);
    segment_data_t& moved = segment->pieces[segment->pieces.count() - 1];
    ASSERT_EQ(moved.proto.get(), proto);
    EXPECT_EQ(proto->packets, &moved.packets);
    EXPECT_EQ(proto->vertex_refs[0].range().data, moved.vertices.data());
    EXPECT_EQ(proto->vertex_refs[0].range().count, 3u);
    EXPECT_EQ(proto->index_refs[0].range().data, moved.indices.data());

    // A controller without lists leaves two slots; the joint piece is -1.
    controller->segment_packet_lists[0] = nullptr;
    segment->joint_piece = std::make_unique<segment_data_t>();
    segment_setup_piece_render(*segment, -1, nullptr, 0);
    ASSERT_EQ(segment->joint_piece->packets.count(), 2u);
    EXPECT_EQ(segment->joint_piece->packets[0].get(), nullptr);
    EXPECT_EQ(segment->joint_piece->packets[1].get(), segment->packet.get());
}

using segment_draw_death = segment_draw;

TEST_F(segment_draw_death, a_list_without_the_model_slot_or_a_piece_past_the_end_ends_the_program)
{
    controller->segment_packet_lists[0] = list(1);
    segment_t* segment = controller->alloc_segment();
    segment_append_piece(*segment);
    EXPECT_DEATH(segment_setup_piece_render(*segment, 0, nullptr, 0), "Index outside array boundaries");
    EXPECT_DEATH(segment_setup_piece_render(*segment, 1, nullptr, 2), "Index outside array boundaries");
    EXPECT_DEATH(segment_setup_piece_render(*segment, -1, nullptr, 2), "Index outside array boundaries");
}

// Only pieces no cache holds and the view sees are drawn, the joint piece
// first; their spheres are moved by the origins' difference, and the model
// packet is placed the same way. Once no piece is left to draw on its own
// the segment draws its joint piece and its item only.
TEST_F(segment_draw, the_joint_piece_then_the_visible_pieces_no_cache_holds)
{
    test_item_u* item = add_item({0, 0, 0}, {1, 1, 1});
    segment_t segment;
    segment.owner.assign(item);
    const int32_t origin[3] = {1000000 * 256, 256, -512};
    segment.set_origin(origin);
    segment.joint_piece = std::make_unique<segment_data_t>();
    segment_setup_piece_render(segment, -1, nullptr, 0);
    // Room for every piece: the references below stay where they are.
    segment.pieces.reserve(16);
    segment_data_t& seen = triangle_piece(segment, {0, 0, 0});
    const uint32_t cached_flags[] = {SEGP_never_alone, 0x40, 0x80, SEGP_far, SEGP_refilled};
    for (const uint32_t flags : cached_flags)
        triangle_piece(segment, {0, 0, 0}, flags);
    segment_data_t& far = triangle_piece(segment, {200, 0, 0});
    triangle_piece(segment, {0, 0, 0}).indices.clear();
    triangle_piece(segment, {0, 0, 0}).proto.reset();

    sphere_view_t view;
    view.view_origin[0] = 1000000 * 256 - 10 * 256;
    segment.draw(&view);
    EXPECT_EQ(view.added(), (std::vector<r_proto_t*>{segment.joint_piece->proto.get(), seen.proto.get()}));
    ASSERT_EQ(view.asked.size(), 2u);
    EXPECT_EQ(view.asked[0].centre, (seen.centre + vec3_t{10, 1, -2}));
    EXPECT_EQ(view.asked[1].centre, (far.centre + vec3_t{10, 1, -2}));
    EXPECT_EQ(view.asked[0].radius, seen.radius);
    EXPECT_EQ(item->draws, 1);
    EXPECT_FALSE(segment.flags & SEGF_all_cached);
    const auto* packet = static_cast<const segment_pp_model_u*>(segment.packet.get());
    EXPECT_EQ(packet->matrix[3], 10.0f);
    EXPECT_EQ(packet->matrix[7], 1.0f);
    EXPECT_EQ(packet->matrix[11], -2.0f);
    EXPECT_EQ(packet->origin[0], origin[0]);

    // The cube view draws the joint piece alone.
    recording_draw_context_t cube;
    segment.draw_cube(&cube);
    EXPECT_EQ(cube.added(), (std::vector<r_proto_t*>{segment.joint_piece->proto.get()}));

    // Every piece now held by a cache: flagged on the first draw, after
    // which the pieces are not looked at again.
    for (segment_data_t& piece : segment.pieces)
        piece.flags |= SEGP_never_alone;
    sphere_view_t again;
    segment.draw(&again);
    EXPECT_TRUE(segment.flags & SEGF_all_cached);
    segment.pieces[0].flags = 0;
    sphere_view_t cached;
    segment.draw(&cached);
    EXPECT_EQ(cached.added(), (std::vector<r_proto_t*>{segment.joint_piece->proto.get()}));
    EXPECT_TRUE(cached.asked.empty());
    EXPECT_EQ(item->draws, 3);
}

TEST_F(segment_draw, a_segment_without_pieces_is_reported_and_its_item_not_drawn)
{
    add_item({0, 0, 0}, {1, 1, 1});
    test_item_u* item = add_item({0, 0, 0}, {1, 1, 1});
    segment_t segment;
    segment.owner.assign(item);
    recording_draw_context_t view;
    segment.draw(&view);
    EXPECT_TRUE(log.has("Empty segment! (item 1)", LOG_ERROR));
    EXPECT_EQ(item->draws, 0);
    // All cached, it has nothing to say: only the item draws.
    log.messages.clear();
    segment.flags |= SEGF_all_cached;
    segment.draw(&view);
    EXPECT_TRUE(log.messages.empty());
    EXPECT_EQ(item->draws, 1);
}

// Three lines a triangle of the first collision piece, moved by minus the
// view origin; the colour marks a road whose wall is a half step; items
// without a boundary draw none.
TEST_F(segment_draw, collision_lines_follow_the_boundary_wall)
{
    test_item_u* item = add_item({0, 0, 0}, {1, 1, 1});
    const struct {
        uint32_t kind;
        uint32_t item_flags;
        uint32_t colour;  // 0: no lines
    } cases[] = {
        {SEGMENT_road, 0, 0xFF0000FF},         {SEGMENT_terrain, 0x1000000, 0xFF00FFFF},
        {SEGMENT_road, 0x8000000, 0},          {SEGMENT_prefab, 0x10000, 0},
        {SEGMENT_prefab, 0x1000000, 0xFF0000FF}, {SEGMENT_model, 0x8000000, 0xFF0000FF},
    };
    for (const auto& c : cases) {
        segment_t segment;
        segment.kind = c.kind;
        segment_append_piece(segment);
        segment.collision_pieces.set_count(2);
        segment_col_data_t& wall = segment.collision_pieces[0];
        wall.vertices.set_count(3);
        wall.vertices[0] = {10, 0, 0};
        wall.vertices[1] = {11, 0, 0};
        wall.vertices[2] = {10, 2, 0};
        wall.indices.set_count(3);
        for (uint32_t i = 0; i < 3; ++i)
            wall.indices[i] = i;
        item->item_flags = c.item_flags;
        recording_draw_context_t view;
        view.view_origin[0] = 10 * 256;
        segment_draw_collision_debug(segment, item, view);
        if (c.colour == 0) {
            EXPECT_EQ(lines_vertex_count(), 0u) << c.kind;
            continue;
        }
        ASSERT_EQ(lines_vertex_count(), 6u) << c.kind;
        const float expected[6][2] = {{1, 0}, {0, 0}, {0, 2}, {1, 0}, {0, 0}, {0, 2}};
        for (uint32_t i = 0; i < 6; ++i) {
            const gfx_line_vertex_t v = lines_vertex(i);
            EXPECT_EQ(v.color, c.colour);
            EXPECT_EQ(v.x, expected[i][0]) << i;
            EXPECT_EQ(v.y, expected[i][1]) << i;
        }
        lines_draw();
    }
    segment_t no_collision;
    segment_append_piece(no_collision);
    recording_draw_context_t view;
    segment_draw_collision_debug(no_collision, item, view);
    segment_draw_collision_debug(no_collision, nullptr, view);
    EXPECT_EQ(lines_vertex_count(), 0u);
    segment_t empty;
    segment_draw_collision_debug(empty, item, view);
    EXPECT_TRUE(log.has_prefix("Empty segment!"));
}

// Brightness from table B at the world position's nearest whole metres;
// 0.5 (a noise of 0) while no controller holds the tables.
TEST_F(segment_draw, the_shade_reads_table_b_at_the_world_position)
{
    segment_t segment;
    const int32_t origin[3] = {300 * 256 + 128, 0, -2 * 256};
    segment.set_origin(origin);
    EXPECT_EQ(segment_shade(segment, {0, 0, 0}), 0.5f);
    noise_tables_acquire();
    const float* b = noise_table_b();
    const struct {
        vec3_t local;
        uint32_t i, j;
    } cases[] = {{{0, 5, 0}, 44, 254}, {{1.0f, 0, 2.5f}, 46, 0}, {{-0.6f, 0, 0.4f}, 44, 254}};
    for (const auto& c : cases) {
        const float expected = std::min(b[c.i * 256 + c.j] * 0.35f + 0.5f, 1.0f);
        EXPECT_EQ(segment_shade(segment, c.local), expected) << c.i << ", " << c.j;
        EXPECT_LE(segment_shade(segment, c.local), 1.0f);
    }
    noise_tables_release();
}

// A 3 x 3 grid sloping up along x: interior normals lean against the
// slope, the ends of each row (tangents levelled) stand upright, the
// winding turns them over, an edge gives its own, and tangents that are
// parallel or gone give (0, 1, 0).
TEST(segment_grid_normals, rows_columns_edges_and_degenerate_tangents)
{
    std::vector<segment_vertex_t> grid(9);
    for (uint32_t r = 0; r < 3; ++r)
        for (uint32_t c = 0; c < 3; ++c)
            grid[r * 3 + c].position = {float(c), float(c), float(r)};
    const float h = std::sqrt(0.5f);
    const auto near = [](const vec3_t& a, const vec3_t& b) {
        return std::fabs(a.x - b.x) < 1e-6f && std::fabs(a.y - b.y) < 1e-6f && std::fabs(a.z - b.z) < 1e-6f;
    };

    segment_grid_normals_with_edge(2, grid, 2, false, {});
    segment_grid_normals(2, 2, grid, false);
    for (uint32_t r = 0; r < 3; ++r) {
        EXPECT_TRUE(near(grid[r * 3 + 0].normal, {0, 1, 0})) << r;
        EXPECT_TRUE(near(grid[r * 3 + 1].normal, {-h, h, 0})) << r;
        EXPECT_TRUE(near(grid[r * 3 + 2].normal, {0, 1, 0})) << r;
    }
    segment_grid_normals_with_edge(2, grid, 2, true, {});
    EXPECT_TRUE(near(grid[4].normal, {h, -h, 0}));
    EXPECT_TRUE(near(grid[1].normal, {-h, h, 0}));  // the first row is not the interior's

    std::vector<segment_vertex_t> edge(3);
    edge[1].normal = {0, 0, 1};
    segment_grid_normals_with_edge(2, grid, 2, false, edge);
    EXPECT_EQ(grid[3].normal, (vec3_t{0, 0, 1}));
    EXPECT_TRUE(near(grid[4].normal, {-h, h, 0}));

    // The rows on top of each other: no along tangent.
    for (uint32_t c = 0; c < 3; ++c)
        grid[6 + c].position = grid[c].position;
    grid[4].normal = {};
    segment_grid_normals_with_edge(2, grid, 2, false, {});
    EXPECT_EQ(grid[4].normal, (vec3_t{0, 1, 0}));
    // Fewer than two rows: no interior.
    grid[4].normal = {};
    segment_grid_normals_with_edge(1, grid, 2, false, {});
    EXPECT_EQ(grid[4].normal, (vec3_t{}));
}

TEST(segment_grid_normals_death, a_grid_shorter_than_its_size_ends_the_program)
{
    std::vector<segment_vertex_t> grid(8);
    EXPECT_DEATH(segment_grid_normals(2, 2, grid, false), "Index outside array boundaries");
}

using segment_visible_pieces = world_fixture;

TEST_F(segment_visible_pieces, count_the_parts_vis_and_ntl)
{
    put_z_model("plant", {{"vis", {0, 1, 2}}, {"shadow", {0, 1, 2}}, {"ntl", {0, 1, 2}}});
    put_z_model("bare", {{"body", {0, 1, 2}}});
    for (const auto& [name, count] : {std::pair{"/model/plant.zmd", 2u}, std::pair{"/model/bare.zmd", 0u}}) {
        model_desc_u* desc = load_model_desc(name);
        ASSERT_NE(desc, nullptr) << name;
        model_template_u* model = desc->create_template(0, 0, false);
        ASSERT_NE(model, nullptr) << name;
        EXPECT_EQ(segment_count_visible_pieces(model), count) << name;
        destroy_unit(model);
    }
    EXPECT_EQ(segment_count_visible_pieces(nullptr), 0u);
}

}  // namespace
}  // namespace zarel::test
