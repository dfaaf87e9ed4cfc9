#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "gamesup/management/core_ctrl.h"
#include "gamesup/segment/segment_cache.h"
#include "map_test_support.h"
#include "gamesup/segment/segment.h"
#include "gamesup/segment/segment_draw_setup.h"
#include "support/fake_segment_builder.h"
#include "support/recording_draw_context.h"

namespace zarel::test {
namespace {

class view_pass : public map_fixture {
public:
    // The segment pass runs only over a map with segment items.
    void SetUp() override
    {
        map_fixture::SetUp();
        add_item({5000, 0, 5000}, {5001, 1, 5001});
    }

    test_view_t view;
    fake_segment_builder_t builder;
};

void expect_box(const kdop_bounds_t& box, const vec3_t& lo, const vec3_t& hi)
{
    const kdop_bounds_t wanted = box_bounds(lo, hi);
    for (int axis = 0; axis < 5; ++axis) {
        EXPECT_NEAR(box.minima[axis], wanted.minima[axis], 0.01f) << "axis " << axis;
        EXPECT_NEAR(box.maxima[axis], wanted.maxima[axis], 0.01f) << "axis " << axis;
    }
}

// Looking down -z with 90 degrees and no display (taken as square): the far
// half width is the depth itself, the half height three quarters of it.
TEST_F(view_pass, perspective_boxes_grow_by_class)
{
    controller->compute_view_boxes(view);
    for (uint32_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const float d = 350.0f + 350.0f * float(k);
        expect_box(controller->visibility_boxes[k], {-d, -0.75f * d, -d}, {d, 0.75f * d, 0});
        const float kd = d * 1.31f;
        expect_box(controller->keep_boxes[k], {-kd, -0.75f * kd, -kd}, {kd, 0.75f * kd, 0});
        const float half = std::sqrt(2.0f * d * d) + 160.0f;
        expect_box(controller->segment_keep_boxes[k], {-half, -half, -half}, {half, half, half});
    }
    expect_box(controller->near_view_box, {-350, -262.5f, -350}, {350, 262.5f, 0});
}

TEST_F(view_pass, orthographic_views_change_only_the_visibility_boxes)
{
    controller->compute_view_boxes(view);
    const kdop_bounds_t keep = controller->keep_boxes[1];
    view.perspective = false;
    view.half_width = 10.0f;
    view.half_height = 5.0f;
    view.camera.position = {100, 0, 0};
    controller->compute_view_boxes(view);
    const float depths[] = {350, 700, 1050};
    for (uint32_t k = 0; k < 3; ++k)
        expect_box(controller->visibility_boxes[k], {90, -5, -depths[k]}, {110, 5, 0});
    expect_box(controller->keep_boxes[1], {keep.minima[0], keep.minima[1], keep.minima[2]},
               {keep.maxima[0], keep.maxima[1], keep.maxima[2]});
    expect_box(controller->near_view_box, {90, -5, -350}, {110, 5, 0});
}

// A visible item that leaves its keep box is not drawn that pass and leaves
// the list the next; a near item is drawn wherever it is.
TEST_F(view_pass, visible_items_leave_a_pass_after_their_keep_box)
{
    test_item_u* leaving = add_item({0, 0, -20}, {1, 1, -10}, KIT_model, 1);
    test_item_u* near = add_item({2, 0, -20}, {3, 1, -10}, KIT_model, 1);
    controller->rebuild_kdop_trees();
    controller->render_map(view);
    EXPECT_EQ(controller->visible_items.count(), 2u);
    EXPECT_EQ(leaving->draws, 1);

    near->runtime_flags |= IRF_near;
    for (test_item_u* item : {leaving, near})
        item->bounds = box_bounds({0, 0, 1000}, {1, 1, 1001});
    controller->render_map(view);
    EXPECT_EQ(leaving->draws, 1);
    EXPECT_TRUE(leaving->runtime_flags & IRF_leaving);
    EXPECT_EQ(leaving->left_view, 0);
    EXPECT_EQ(near->draws, 2);

    controller->render_map(view);
    EXPECT_EQ(leaving->left_view, 1);
    EXPECT_EQ(leaving->runtime_flags & (IRF_visible | IRF_leaving | IRF_culled), 0u);
    EXPECT_EQ(controller->visible_items.count(), 1u);
    EXPECT_EQ(near->draws, 3);
}

TEST_F(view_pass, freeable_segments_go_a_release_batch_a_pass)
{
    controller->rebuild_kdop_trees();
    for (int i = 0; i < 100; ++i)
        controller->alloc_segment()->centre = {0, 0, 100};
    // Ownerless segments near the view stay.
    controller->alloc_segment()->centre = {0, 0, 50};
    controller->render_map(view);
    EXPECT_EQ(controller->segment_count, 93u);
    controller->render_map(view);
    EXPECT_EQ(controller->segment_count, 85u);
    controller->segment_release_batch = 8192;
    controller->render_map(view);
    EXPECT_EQ(controller->segment_count, 1u);
}

TEST_F(view_pass, segments_with_collision_or_a_running_job_are_not_freed)
{
    controller->rebuild_kdop_trees();
    builder.leave_job = true;
    test_segment_item_u* item = add_segment_item({0, 0, 5000}, {1, 1, 5001});
    segment_t* with_job = controller->alloc_segment();
    with_job->owner.assign(item);
    item->segment = with_job;
    ASSERT_TRUE(with_job->build_visual(item));
    ASSERT_FALSE(with_job->jobs_finished());

    segment_t* with_collision = controller->alloc_segment();
    with_collision->centre = {0, 0, 1000};
    with_collision->flags |= SEGF_collision;
    with_collision->last_use_us = 0;
    fake_now_us = segment_t::collision_keep_us;
    controller->render_map(view);
    EXPECT_EQ(controller->segment_count, 2u);
    EXPECT_TRUE(with_collision->flags & SEGF_collision);

    // Trimmed a microsecond later, and then free in the same pass.
    fake_now_us = segment_t::collision_keep_us + 1;
    controller->render_map(view);
    EXPECT_EQ(controller->segment_count, 1u);
    EXPECT_EQ(controller->segment_pool.first(), with_job);

    builder.run_job(*with_job);
    controller->render_map(view);
    EXPECT_EQ(controller->segment_count, 0u);
    EXPECT_EQ(item->segment, nullptr);
    EXPECT_EQ(item->left_view, 1);
}

// Clearing the map does not wait for the frames: a job still queued is
// called off, with a warning.
TEST_F(view_pass, clearing_the_pool_calls_off_a_pending_job)
{
    builder.leave_job = true;
    test_segment_item_u* item = add_segment_item({0, 0, -20}, {1, 1, -10});
    item->prepare(false);
    ASSERT_NE(item->segment, nullptr);
    ASSERT_FALSE(item->segment->jobs_finished());
    controller->free_all_segments();
    EXPECT_EQ(item->segment, nullptr);
    EXPECT_TRUE(log.has("[segment] Performance warning: pending segment task!", LOG_WARNING));
}

// A shown segment whose item left its keep box is no longer shown; one
// inside stays. The cache only refreshes the ready segment's entries' indices
// (it has none here), so the item is not queued again.
TEST_F(view_pass, shown_segments_outside_their_keep_box_are_returned_to_the_cache)
{
    test_segment_item_u* inside = add_segment_item({0, 0, -20}, {1, 1, -10});
    test_segment_item_u* outside = add_segment_item({0, 0, 900}, {1, 1, 901});
    controller->rebuild_kdop_trees();
    for (test_segment_item_u* item : {inside, outside}) {
        for (int i = 0; i < 3; ++i)
            item->prepare(false);
        ASSERT_TRUE(item->segment->flags & SEGF_shown);
    }
    controller->segment_cache->uncache_item(outside, false);
    controller->render_map(view);
    EXPECT_TRUE(inside->segment->flags & SEGF_shown);
    ASSERT_NE(outside->segment, nullptr);
    EXPECT_FALSE(outside->segment->flags & SEGF_shown);
    EXPECT_EQ(outside->shown_calls, (std::vector<bool>{true, false}));
    EXPECT_FALSE(controller->segment_cache->is_cached(outside));
}

TEST_F(view_pass, the_scratch_segment_is_replaced_and_outside_the_pool)
{
    segment_t* first = controller->make_scratch_segment();
    EXPECT_EQ(first->flags, uint32_t(SEGF_scratch));
    segment_t* second = controller->make_scratch_segment();
    EXPECT_EQ(second->flags, uint32_t(SEGF_scratch));
    EXPECT_EQ(controller->segment_count, 0u);
    EXPECT_TRUE(controller->segment_pool.empty());
}

// The cube pass prepares what lies around the view and draws the complete
// segments' items and the visible items there.
TEST_F(view_pass, the_cube_pass_draws_what_lies_around_the_view)
{
    test_item_u* visible = add_item({0, 0, -20}, {1, 1, -10}, KIT_model, 1);
    test_segment_item_u* around = add_segment_item({0, 0, -30}, {1, 1, -25});
    controller->rebuild_kdop_trees();
    controller->render_map(view);
    visible->runtime_flags |= IRF_leaving;
    const int drawn = visible->draws;
    controller->render_cube_view(view, 100.0f, 90.0f);
    EXPECT_NE(around->segment, nullptr);
    EXPECT_FALSE(visible->runtime_flags & IRF_leaving);
    EXPECT_GT(visible->draws, drawn);
}

// The cube pass announces the ready segments in its box to the cube cache,
// refills and draws the cache, then the joint pieces: the entry's prototype
// comes before the joint's. The main cache is suspended only during the
// walk.
TEST_F(view_pass, the_cube_pass_draws_the_cube_cache_then_the_joint_pieces)
{
    test_segment_item_u* around = add_segment_item({0, 0, -30}, {1, 1, -25});
    controller->rebuild_kdop_trees();
    for (int i = 0; i < 3; ++i)
        around->prepare(false);
    segment_t* segment = around->segment;
    ASSERT_TRUE(segment && (segment->flags & SEGF_ready));
    segment->pieces.clear();
    segment_data_t& piece = *segment_append_piece(*segment);
    piece.vertices.set_count(3);
    piece.indices.set_count(3);
    piece.radius = 1.0f;
    segment_setup_piece_render(*segment, 0, nullptr, 0);
    segment->joint_piece = std::make_unique<segment_data_t>();
    segment_setup_piece_render(*segment, -1, nullptr, 0);

    class cube_view_t : public recording_draw_context_t {
    public:
        bool is_perspective() const override { return true; }
    } cube;
    controller->render_cube_view(cube, 100.0f, 90.0f);
    ASSERT_NE(piece.cache_entries[1], nullptr);
    EXPECT_FALSE(controller->segment_cache->suspended);
    const std::vector<r_proto_t*>& added = cube.added();
    const auto entry = std::find(added.begin(), added.end(), piece.cache_entries[1]->proto.get());
    const auto joint = std::find(added.begin(), added.end(), segment->joint_piece->proto.get());
    ASSERT_NE(entry, added.end());
    ASSERT_NE(joint, added.end());
    EXPECT_LT(entry, joint);
    EXPECT_EQ(piece.cache_entries[1]->indices_written, 3u);
}

}  // namespace
}  // namespace zarel::test
