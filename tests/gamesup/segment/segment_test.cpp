#include "gamesup/segment/segment.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "../management/map_test_support.h"
#include "gamesup/management/item/bezier.h"
#include "gamesup/segment/segment_builders.h"
#include "gamesup/segment/segment_cache.h"
#include "gamesup/segment/segment_neighbourhood.h"
#include "render/parameter_packet.h"
#include "support/fake_segment_builder.h"

namespace zarel::test {
namespace {

using segment_steps = map_fixture;

int warnings(const recording_handler_t& log, const std::string& text)
{
    return int(std::count_if(log.messages.begin(), log.messages.end(),
                             [&](const auto& m) { return m.first == text && m.second == LOG_WARNING; }));
}

const char pending_warning[] = "[segment] Performance warning: pending segment task!";

// The default builder takes each step by the item's kind; the kind builders
// finish at once with no geometry. A kind without segment geometry is done
// with every step at once and builds no collision.
TEST_F(segment_steps, steps_dispatch_on_the_item_kind)
{
    const struct {
        kdop_item_type_t kind;
        uint32_t flags;
        uint32_t segment_kind;
        bool collision;
    } cases[] = {
        {KIT_road, 0, SEGMENT_road, true},       {KIT_road, 0x10000, SEGMENT_terrain, true},
        {KIT_prefab, 0, SEGMENT_prefab, true},   {KIT_buildings, 0, SEGMENT_buildings, true},
        {KIT_model, 0, SEGMENT_model, true},     {KIT_city, 0, SEGMENT_none, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(kdop_item_type_name(c.kind));
        test_item_u* item = add_item({0, 0, 0}, {1, 1, 1}, c.kind);
        item->item_flags = c.flags;
        segment_t segment;
        EXPECT_TRUE(segment.build_visual(item));
        EXPECT_EQ(segment.kind, c.segment_kind);
        EXPECT_TRUE(segment.flags & SEGF_visual_done);
        EXPECT_EQ(segment.owner.get(), c.segment_kind == SEGMENT_none ? nullptr : item);
        EXPECT_TRUE(segment.build_second_pass(item));
        EXPECT_TRUE(segment.flags & SEGF_second_pass_done);
        EXPECT_TRUE(segment.build_collision(item));
        EXPECT_EQ(bool(segment.flags & SEGF_collision), c.collision);
        segment_add_box_shapes(segment);
        EXPECT_TRUE(segment.flags & SEGF_physics_boxes);
    }
}

TEST_F(segment_steps, the_shown_bit_tells_the_item_and_the_cache_once_a_change)
{
    test_item_u* item = add_item({0, 0, 0}, {1, 1, 1});
    segment_t segment;
    segment.owner.assign(item);
    item->segment = &segment;
    segment.set_shown(true);
    segment.set_shown(true);
    segment.set_shown(false);
    EXPECT_EQ(item->shown_calls, (std::vector<bool>{true, false}));
    // Each change asked the cache about the item: not ready, so it waits
    // for its index refresh.
    EXPECT_EQ(controller->segment_cache->pending_count(), 2u);
}

// Release frees what the segment holds and tells the controller (the item
// leaves both caches) and the item; a private segment tells nobody. A reset
// starts the segment again but keeps its model packet.
TEST_F(segment_steps, release_and_reset_free_everything_but_the_model_packet)
{
    register_unit_type(bank, &parameter_packet_u::descriptor);
    set_segment_packet_maker([] {
        link_ptr_t<parameter_packet_u> made;
        owner_ptr_ret_t<parameter_packet_u> packet = create_default_unit<parameter_packet_u>();
        made.assign(packet.get());
        packet.take();
        return made;
    });
    segment_t segment;
    set_segment_packet_maker(nullptr);
    const parameter_packet_u* packet = segment.packet.get();
    ASSERT_NE(packet, nullptr);

    test_segment_item_u* item = add_segment_item({0, 0, 0}, {1, 1, 1});
    item->segment = &segment;
    segment.owner.assign(item);
    const auto fill = [&] {
        segment.pieces.set_count(2);
        segment.joint_piece = std::make_unique<segment_data_t>();
        segment.collision_pieces.set_count(1);
        segment.collision_boxes.set_count(2);
        segment.left_detail_cells.set_count(3);
        segment.right_detail_cells.set_count(3);
        segment.neighbourhood = std::make_unique<segment_neighbourhood_t>(*item, 0.0f);
        segment.build_data = std::make_unique<segment_build_data_t>();
        segment.flags |= SEGF_collision | SEGF_physics_boxes | SEGF_shown;
        controller->segment_cache->cache_item(item, false);
    };
    const auto expect_released = [&] {
        EXPECT_EQ(segment.pieces.count() + segment.collision_pieces.count() + segment.collision_boxes.count() +
                      segment.left_detail_cells.count() + segment.right_detail_cells.count(),
                  0u);
        EXPECT_EQ(segment.joint_piece, nullptr);
        EXPECT_EQ(segment.neighbourhood, nullptr);
        EXPECT_EQ(segment.build_data, nullptr);
        EXPECT_EQ(segment.flags & ~SEGF_private, uint32_t(SEGF_shown));
    };

    fill();
    segment.release_geometry();
    expect_released();
    EXPECT_EQ(item->left_view, 1);
    EXPECT_FALSE(controller->segment_cache->is_cached(item));

    fill();
    segment.flags |= SEGF_private | SEGF_ready;
    segment.release_geometry();
    segment.flags &= ~SEGF_ready;
    expect_released();
    EXPECT_EQ(item->left_view, 1);
    EXPECT_TRUE(controller->segment_cache->is_cached(item));

    fill();
    segment.kind = SEGMENT_road;
    segment.first_terrain_piece = segment.kerb_piece = segment.median_piece = 4;
    segment.terrain_piece_count = segment.step_count = segment.build_step = 3;
    segment.touch(99);
    const int32_t origin[3] = {256, 512, -256};
    segment.set_origin(origin);
    EXPECT_EQ(segment.origin_metres, (vec3_t{1.0f, 2.0f, -1.0f}));
    segment.reset();
    EXPECT_EQ(segment.packet.get(), packet);
    EXPECT_EQ(segment.owner.get(), nullptr);
    EXPECT_EQ(segment.flags | segment.kind | segment.terrain_piece_count | segment.step_count | segment.build_step,
              0u);
    EXPECT_EQ(segment.last_use_us, 0u);
    EXPECT_EQ(segment.origin[0] | segment.origin[1] | segment.origin[2], 0);
    EXPECT_EQ(segment.first_terrain_piece & segment.kerb_piece & segment.median_piece, -1);
    EXPECT_EQ(segment.pieces.count() + segment.collision_boxes.count() + segment.left_detail_cells.count(), 0u);
    EXPECT_EQ(segment.neighbourhood, nullptr);
    item->segment = nullptr;
}

// A job still queued when the geometry goes is taken off its list without
// running; the warning comes once, and the reset after it waits for nothing.
TEST_F(segment_steps, a_queued_job_at_release_is_dropped_with_one_warning)
{
    bool ran = false;
    segment_t segment;
    auto job = std::make_unique<fake_segment_builder_t::scripted_job_t>(
        segment, [&ran](fake_segment_builder_t::scripted_job_t&) { ran = true; });
    segment_build_job_t* queued = job.get();
    segment.submit_job(std::move(job));
    ASSERT_EQ(queued->current_state(), JOB_QUEUED);
    EXPECT_FALSE(segment.jobs_finished());
    segment.release_geometry();
    segment.reset();
    EXPECT_FALSE(ran);
    EXPECT_EQ(segment.job, nullptr);
    EXPECT_EQ(warnings(log, pending_warning), 1);

    // A job that is done goes without a word.
    auto done = std::make_unique<fake_segment_builder_t::scripted_job_t>(segment, nullptr);
    segment.submit_job(std::move(done));
    fake_segment_builder_t::run_job(segment);
    EXPECT_TRUE(segment.jobs_finished());
    EXPECT_FALSE(segment.job_pending());
    EXPECT_EQ(segment.job, nullptr);
    segment.submit_job(std::make_unique<fake_segment_builder_t::scripted_job_t>(segment, nullptr));
    fake_segment_builder_t::run_job(segment);
    segment.release_geometry();
    EXPECT_EQ(warnings(log, pending_warning), 1);
}

// The shapes stay while the last collision request is at most 1,500,000 us
// back; a clock behind the stamp counts as no time gone.
TEST_F(segment_steps, keep_or_trim_keeps_the_shapes_for_a_second_and_a_half)
{
    const struct {
        uint64_t now;
        bool kept;
    } cases[] = {
        {1000, true},
        {1000 + segment_t::collision_keep_us, true},
        {1001 + segment_t::collision_keep_us, false},
        {10, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.now);
        segment_t segment;
        segment.touch(1000);
        segment.flags = SEGF_collision | SEGF_physics_boxes | SEGF_shown;
        segment.keep_or_trim(c.now);
        EXPECT_EQ(segment.flags, c.kept ? uint32_t(SEGF_collision | SEGF_physics_boxes | SEGF_shown)
                                        : uint32_t(SEGF_shown));
    }
}

// Vertices (1, 2, 3) and (-2, 0, 5) from the origin (100, 10, -50) m,
// widened by 0.5: x from 97.5 to 101.5, z from -47.5 to -44.5; on the
// diagonals (x+z)/2 spans the vertices' 1.5 to 2 and (x-z)/2 their -3.5 to
// -1, widened, then moved by (100 - 50)/2 = 25 and (100 + 50)/2 = 75.
TEST_F(segment_steps, the_item_box_comes_from_the_vertices_of_pieces_with_indices)
{
    test_item_u* item = add_item({0, 0, 0}, {1, 1, 1});
    segment_t segment;
    const int32_t origin[3] = {100 * 256, 10 * 256, -50 * 256};
    segment.set_origin(origin);
    segment.pieces.set_count(2);
    segment.pieces[0].vertices.set_count(2);
    segment.pieces[0].vertices[0].position = {1, 2, 3};
    segment.pieces[0].vertices[1].position = {-2, 0, 5};
    segment.pieces[0].indices.set_count(3);
    // No indices: its far vertex does not count.
    segment.pieces[1].vertices.set_count(1);
    segment.pieces[1].vertices[0].position = {500, 500, 500};
    ASSERT_TRUE(kdop_segment_item_u::compute_kdop_from_segment(segment, *item));
    const float minima[5] = {97.5f, 9.5f, -47.5f, 25.0f + 1.5f - 0.5f, 75.0f - 3.5f - 0.5f};
    const float maxima[5] = {101.5f, 12.5f, -44.5f, 25.0f + 2.0f + 0.5f, 75.0f - 1.0f + 0.5f};
    for (int axis = 0; axis < 5; ++axis) {
        EXPECT_FLOAT_EQ(item->bounds.minima[axis], minima[axis]) << axis;
        EXPECT_FLOAT_EQ(item->bounds.maxima[axis], maxima[axis]) << axis;
    }

    // None at all: logged with the item's index, a box of 50 m around node 0.
    node_item_u* first = add_node({10, 20, 30});
    item->attach_nodes(first, add_node({40, 20, 30}));
    segment.pieces[0].indices.clear();
    EXPECT_FALSE(kdop_segment_item_u::compute_kdop_from_segment(segment, *item));
    EXPECT_TRUE(log.has("Empty item: " + std::to_string(item->item_index()), LOG_ERROR));
    const kdop_bounds_t around = box_bounds({-40, -30, -20}, {60, 70, 80});
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_FLOAT_EQ(item->bounds.minima[axis], around.minima[axis]) << axis;
        EXPECT_FLOAT_EQ(item->bounds.maxima[axis], around.maxima[axis]) << axis;
    }
    EXPECT_FLOAT_EQ(item->bounds.minima[3], 20.0f - 50.0f);
    EXPECT_FLOAT_EQ(item->bounds.maxima[4], -10.0f + 50.0f);
}

// Pieces without geometry lie where no view sees them; the others get the
// sphere around their vertices' box.
TEST_F(segment_steps, piece_bounds_are_spheres_around_the_vertices)
{
    segment_t segment;
    segment.pieces.set_count(3);
    for (uint32_t i = 0; i < 2; ++i) {
        segment_data_t& piece = segment.pieces[i];
        piece.vertices.set_count(2);
        piece.vertices[0].position = {0, 0, 0};
        piece.vertices[1].position = {2, 4, 4};
        piece.indices.set_count(3);
        piece.proto = smart_proto_t::adopt(proto_alloc());
    }
    segment.pieces[1].indices.clear();
    segment_compute_piece_bounds(segment, 0);
    EXPECT_EQ(segment.pieces[1].radius, -1.0f);
    segment_compute_piece_bounds(segment);
    EXPECT_EQ(segment.pieces[0].centre, (vec3_t{1, 2, 2}));
    EXPECT_FLOAT_EQ(segment.pieces[0].radius, 3.0f);
    for (uint32_t i = 1; i < 3; ++i) {
        EXPECT_EQ(segment.pieces[i].centre, (vec3_t{0, 900000, 0})) << i;
        EXPECT_EQ(segment.pieces[i].radius, 0.0f) << i;
    }
}

// A water piece holds one use of its level wherever it moves; the use goes
// with the piece.
TEST_F(segment_steps, a_water_piece_holds_one_use_of_its_level_through_moves)
{
    segment_t segment;
    segment.pieces.set_count(1);
    ASSERT_TRUE(segment.pieces[0].take_water_level(*controller, 12.0f));
    segment.pieces[0].proto = smart_proto_t::adopt(proto_alloc());
    ASSERT_EQ(controller->water_levels.size(), 1u);
    // Growing the array moves the piece several times.
    segment.pieces.set_count(40);
    EXPECT_EQ(controller->water_levels[0]->references, 1u);
    EXPECT_TRUE(segment.pieces[0].flags & SEGP_water);
    EXPECT_EQ(segment.pieces[0].proto->packets, &segment.pieces[0].packets);
    // Moved over a piece of another level, that one's use goes first.
    segment.pieces[39].take_water_level(*controller, 30.0f);
    ASSERT_EQ(controller->water_levels.size(), 2u);
    segment.pieces[39] = std::move(segment.pieces[0]);
    ASSERT_EQ(controller->water_levels.size(), 1u);
    EXPECT_EQ(controller->water_levels[0]->level, 12.0f);
    EXPECT_FALSE(segment.pieces[0].flags & SEGP_water);
    segment.pieces.clear();
    EXPECT_TRUE(controller->water_levels.empty());
}

TEST_F(segment_steps, refreshing_drops_the_detail_pieces)
{
    segment_t* segment = controller->alloc_segment();
    segment->pieces.set_count(4);
    const uint32_t flags[] = {0x3F, 0x40, 0x201, 0x80};
    for (uint32_t i = 0; i < 4; ++i)
        segment->pieces[i].flags = flags[i];
    controller->refresh_cached_segments();
    ASSERT_EQ(segment->pieces.count(), 2u);
    EXPECT_EQ(segment->pieces[1].flags, 0x201u);
}

TEST(bezier, ends_middle_and_unit_tangents)
{
    vec3_t point;
    vec3_t tangent;
    const vec3_t start{0, 0, 0};
    const vec3_t end{9, 0, 0};
    const vec3_t handle{3, 0, 0};
    bezier_point_and_tangent(start, handle, end, handle, 0.0f, point, tangent);
    EXPECT_EQ(point, start);
    EXPECT_NEAR(tangent.x, 1.0f, 1e-6f);
    bezier_point_and_tangent(start, handle, end, handle, 0.5f, point, tangent);
    EXPECT_NEAR(point.x, 4.5f, 1e-5f);
    // A bend: the curve leaves along the start handle and arrives along the
    // end handle.
    bezier_point_and_tangent(start, {0, 0, 4}, {4, 0, 4}, {4, 0, 0}, 1.0f, point, tangent);
    EXPECT_EQ(point, (vec3_t{4, 0, 4}));
    EXPECT_NEAR(tangent.x, 1.0f, 1e-6f);
    EXPECT_NEAR(vec3_t::length(tangent), 1.0f, 1e-6f);
    bezier_point_and_tangent(start, {0, 0, 4}, {4, 0, 4}, {4, 0, 0}, 0.0f, point, tangent);
    EXPECT_NEAR(tangent.z, 1.0f, 1e-6f);
}

}  // namespace
}  // namespace zarel::test
