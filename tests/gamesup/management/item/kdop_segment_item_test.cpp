#include "gamesup/management/item/kdop_segment_item.h"

#include <gtest/gtest.h>

#include "../map_test_support.h"
#include "gamesup/segment/segment_cache.h"
#include "gamesup/segment/segment_draw_setup.h"
#include "support/fake_segment_builder.h"
#include "system/log.h"

namespace zarel::test {
namespace {

class segment_item : public map_fixture {
public:
    void SetUp() override
    {
        map_fixture::SetUp();
        item = add_segment_item({0, 0, -20}, {10, 5, -10});
    }
    // Some live item in the cut-plane list hides every item without nodes.
    void hide_by_cut_plane() { controller->cut_planes.push_back(link_ptr_t<kdop_item_u>(add_item({0, 0, 0}, {1, 1, 1}))); }

    fake_segment_builder_t builder;
    test_segment_item_u* item = nullptr;
};

TEST_F(segment_item, over_budget_without_a_segment_only_joins_the_active_list)
{
    item->prepare(true);
    EXPECT_EQ(item->segment, nullptr);
    EXPECT_EQ(controller->segment_count, 0u);
    EXPECT_TRUE(item->runtime_flags & IRF_active);
    EXPECT_EQ(controller->active_items.count(), 1u);
    item->prepare(true);
    EXPECT_EQ(controller->active_items.count(), 1u);
}

// One step a call: the segment is taken with its visual step, the second pass
// runs on the next call, the third makes it ready, shown and cached.
TEST_F(segment_item, steps_run_one_a_pass_until_the_segment_is_ready)
{
    item->prepare(false);
    ASSERT_NE(item->segment, nullptr);
    EXPECT_EQ(item->segment->owner.get(), item);
    EXPECT_EQ(item->segment->flags, uint32_t(SEGF_visual_done));
    item->prepare(true);
    EXPECT_EQ(builder.second_pass_calls, 0u);
    item->prepare(false);
    EXPECT_EQ(builder.second_pass_calls, 1u);
    EXPECT_FALSE(item->segment->flags & SEGF_ready);
    item->prepare(true);
    EXPECT_TRUE(item->segment->flags & SEGF_ready);
    EXPECT_TRUE(item->segment_ready());
    EXPECT_EQ(item->ready_calls, 1);
    EXPECT_EQ(item->shown_calls, std::vector<bool>{true});
    EXPECT_TRUE(controller->segment_cache->is_cached(item));
    // Ready: each pass moves it to the front of the pool; only collision
    // requests stamp its last use.
    segment_t* other = controller->alloc_segment();
    ASSERT_EQ(controller->segment_pool.first(), item->segment);
    other->move_to_front();
    fake_now_us = 777;
    item->prepare(true);
    EXPECT_EQ(controller->segment_pool.first(), item->segment);
    EXPECT_EQ(item->segment->last_use_us, 0u);
    EXPECT_EQ(item->ready_calls, 1);
}

// Over budget means spent strictly above the budget: the call that finds
// the budget exactly spent still starts work, so the first item of a frame
// always does.
TEST_F(segment_item, the_budget_is_over_only_when_strictly_exceeded)
{
    test_item_u* probe = add_item({0, 0, 0}, {1, 1, 1});
    controller->prepare_budget_ms = 10.0f;
    for (const float spent : {0.0f, 10.0f, 10.001f}) {
        controller->prepare_spent_ms = spent;
        controller->timed_prepare(probe);
    }
    EXPECT_EQ(probe->prepared, (std::vector<bool>{false, false, true}));
    controller->pre_update();
    EXPECT_EQ(controller->prepare_spent_ms, 0.0f);
}

TEST_F(segment_item, a_refused_visual_step_gives_the_segment_back)
{
    builder.visual_refuses = true;
    item->prepare(false);
    EXPECT_EQ(item->segment, nullptr);
    EXPECT_EQ(controller->segment_count, 0u);

    // Refused later, after the segment was taken.
    builder.visual_refuses = false;
    builder.visual_steps = 3;
    item->prepare(false);
    ASSERT_NE(item->segment, nullptr);
    builder.visual_refuses = true;
    item->prepare(false);
    EXPECT_EQ(item->segment, nullptr);
    EXPECT_EQ(controller->segment_count, 0u);
}

// A limit of N gives N segments; the next item logs the exhausted pool and
// asks again at its next pass.
TEST_F(segment_item, an_exhausted_pool_leaves_the_item_for_a_later_pass)
{
    controller->segment_limit = 2;
    test_segment_item_u* second = add_segment_item({0, 0, 0}, {1, 1, 1});
    test_segment_item_u* third = add_segment_item({0, 0, 0}, {1, 1, 1});
    item->prepare(false);
    second->prepare(false);
    EXPECT_FALSE(log.has("Segment pool exhausted!", LOG_ERROR));
    third->prepare(false);
    EXPECT_EQ(third->segment, nullptr);
    EXPECT_EQ(controller->segment_count, 2u);
    EXPECT_TRUE(log.has("Segment pool exhausted!", LOG_ERROR));
    controller->segment_limit = 3;
    third->prepare(false);
    EXPECT_NE(third->segment, nullptr);
}

TEST_F(segment_item, a_cut_plane_hides_the_item_before_and_after_its_segment_is_ready)
{
    hide_by_cut_plane();
    item->prepare(false);
    EXPECT_EQ(item->segment, nullptr);

    controller->cut_planes.clear();
    for (int i = 0; i < 3; ++i)
        item->prepare(false);
    ASSERT_TRUE(item->segment && (item->segment->flags & SEGF_ready));
    ASSERT_TRUE(item->segment->flags & SEGF_shown);

    // A suspended cache keeps the shown bit as it is.
    hide_by_cut_plane();
    controller->segment_cache->suspended = true;
    item->prepare(false);
    EXPECT_TRUE(item->segment->flags & SEGF_shown);
    controller->segment_cache->suspended = false;
    item->prepare(false);
    ASSERT_NE(item->segment, nullptr);
    EXPECT_FALSE(item->segment->flags & SEGF_shown);
    EXPECT_EQ(item->shown_calls, (std::vector<bool>{true, false}));
    EXPECT_EQ(controller->segment_count, 1u);

    controller->cut_planes.clear();
    item->prepare(false);
    EXPECT_TRUE(item->segment->flags & SEGF_shown);
}

// After an edit the next call runs every step to the end, over budget or
// not; quick rebuilds skip the second pass.
TEST_F(segment_item, rebuilds_finish_in_one_call)
{
    builder.visual_steps = 3;
    builder.second_pass_steps = 2;
    item->prepare(false);
    ASSERT_NE(item->segment, nullptr);
    item->runtime_flags |= IRF_rebuild_full | IRF_bounds_from_segment;
    item->prepare(true);
    EXPECT_EQ(builder.visual_calls, 3u);
    EXPECT_EQ(builder.second_pass_calls, 2u);
    EXPECT_TRUE(item->segment->flags & SEGF_ready);
    EXPECT_EQ(item->runtime_flags & IRF_segment_rebuild_mask, 0u);
    // The stand-in segment has no pieces to take bounds from.
    EXPECT_TRUE(log.has("Empty item: 0", LOG_ERROR));

    test_segment_item_u* quick = add_segment_item({0, 0, 0}, {1, 1, 1});
    quick->prepare(false);
    quick->runtime_flags |= IRF_rebuild_quick;
    builder.second_pass_calls = 0;
    quick->prepare(true);
    EXPECT_EQ(builder.second_pass_calls, 0u);
    EXPECT_TRUE(quick->segment->flags & SEGF_ready);
    EXPECT_EQ(quick->runtime_flags & IRF_segment_rebuild_mask, 0u);

    // A second step that cannot be done ends the call instead of spinning.
    test_segment_item_u* refused = add_segment_item({0, 0, 0}, {1, 1, 1});
    refused->prepare(false);
    builder.visual_steps = 1;
    builder.second_pass_refuses = true;
    refused->runtime_flags |= IRF_rebuild_full;
    builder.second_pass_calls = 0;
    refused->prepare(false);
    EXPECT_EQ(builder.second_pass_calls, 1u);
    EXPECT_FALSE(refused->segment->flags & SEGF_ready);
    EXPECT_TRUE(refused->runtime_flags & IRF_rebuild_full);
}

TEST_F(segment_item, ready_bounds_come_from_the_vertices)
{
    item->prepare(false);
    const int32_t origin[3] = {256 * 100, 0, 0};
    item->segment->set_origin(origin);
    item->segment->pieces.set_count(1);
    segment_data_t& piece = item->segment->pieces[0];
    piece.vertices.set_count(2);
    piece.vertices[0].position = {1.0f, 2.0f, 3.0f};
    piece.vertices[1].position = {2.0f, 2.0f, 3.0f};
    piece.indices.set_count(3);
    item->runtime_flags |= IRF_rebuild_full | IRF_bounds_from_segment;
    item->prepare(false);
    EXPECT_FLOAT_EQ(item->bounds.minima[0], 100.5f);
    EXPECT_FLOAT_EQ(item->bounds.maxima[0], 102.5f);
    EXPECT_FLOAT_EQ(item->bounds.maxima[2], 3.5f);
}

// Only once the segment shows everything from the cache (all cached) are
// its detail pieces swapped in while the item overlaps the detail box, and
// out again when it leaves it.
TEST_F(segment_item, detail_pieces_follow_the_detail_box_once_all_is_cached)
{
    for (int i = 0; i < 3; ++i)
        item->prepare(false);
    segment_t* segment = item->segment;
    ASSERT_TRUE(segment && (segment->flags & SEGF_ready));
    // One triangle the cache can hold, taken in from the queue first.
    segment->pieces.set_count(1);
    segment->pieces[0].vertices.set_count(3);
    segment->pieces[0].indices.set_count(3);
    segment_setup_piece_render(*segment, 0, nullptr, 0);
    controller->segment_cache->update();
    ASSERT_TRUE(controller->segment_cache->has_member(item));
    controller->near_view_box = item->bounds;
    item->prepare(false);
    EXPECT_FALSE(segment->flags & SEGF_detail_cached);
    segment->flags |= SEGF_all_cached;
    item->prepare(false);
    EXPECT_TRUE(segment->flags & SEGF_detail_cached);
    controller->near_view_box = box_bounds({500, 500, 500}, {501, 501, 501});
    item->prepare(false);
    EXPECT_FALSE(segment->flags & SEGF_detail_cached);
    EXPECT_TRUE(controller->segment_cache->is_cached(item));
}

TEST_F(segment_item, collision_is_built_at_once_unless_the_road_has_none)
{
    item->item_flags = kdop_segment_item_u::no_collision_flag;
    item->build_collision();
    EXPECT_EQ(item->segment, nullptr);

    item->item_flags = 0;
    builder.visual_steps = 2;
    fake_now_us = 5;
    item->build_collision();
    ASSERT_NE(item->segment, nullptr);
    EXPECT_EQ(builder.visual_calls, 2u);
    EXPECT_EQ(item->segment->flags, uint32_t(SEGF_visual_done | SEGF_collision));
    EXPECT_EQ(item->segment->last_use_us, 5u);
    EXPECT_EQ(controller->segment_pool.first(), item->segment);

    // A failed collision step keeps the synchronous mark for the retry.
    test_segment_item_u* failing = add_segment_item({0, 0, 0}, {1, 1, 1});
    builder.collision_refuses = true;
    failing->build_collision();
    EXPECT_TRUE(failing->segment->flags & SEGF_synchronous);
    EXPECT_FALSE(failing->segment->flags & SEGF_collision);

    // Refused visual step: the segment goes back.
    test_segment_item_u* refused = add_segment_item({0, 0, 0}, {1, 1, 1});
    builder.visual_refuses = true;
    refused->build_collision();
    EXPECT_EQ(refused->segment, nullptr);
    EXPECT_EQ(controller->segment_count, 2u);

    // A ready segment with its collision built is only stamped, and gets
    // its box shapes once.
    builder.visual_refuses = builder.collision_refuses = false;
    for (int i = 0; i < 3; ++i)
        failing->prepare(false);
    failing->build_collision();
    EXPECT_TRUE(failing->segment->flags & SEGF_physics_boxes);
    const uint32_t visual_calls = builder.visual_calls;
    const uint32_t collision_calls = builder.collision_calls;
    fake_now_us = 9;
    failing->build_collision();
    EXPECT_EQ(builder.visual_calls, visual_calls);
    EXPECT_EQ(builder.collision_calls, collision_calls);
    EXPECT_EQ(failing->segment->last_use_us, 9u);
    EXPECT_EQ(failing->segment->flags & (SEGF_physics_boxes | SEGF_synchronous), uint32_t(SEGF_physics_boxes));
}

TEST_F(segment_item, destroying_the_item_gives_back_all_but_a_private_segment)
{
    item->prepare(false);
    test_segment_item_u* holder = add_segment_item({0, 0, 0}, {1, 1, 1});
    holder->prepare(false);
    segment_t* kept = holder->segment;
    kept->flags |= SEGF_private;
    ASSERT_EQ(controller->segment_count, 2u);

    controller->items.clear();
    run_deferred_unit_destruction();
    EXPECT_EQ(controller->segment_count, 1u);
    EXPECT_EQ(controller->segment_pool.first(), kept);
    EXPECT_EQ(kept->owner.get(), nullptr);
}

// Members of the item's pieces in a cache's entries.
uint32_t members_of(const segment_cache_base_u& cache, const kdop_item_u* item)
{
    uint32_t count = 0;
    for (const segment_cache_item_t* entry = cache.first_entry(); entry; entry = entry->next)
        for (const segment_cache_item_t::item_info_t& member : entry->members)
            count += member.item.stored() == item ? 1 : 0;
    return count;
}

// The pool frees a ready, cached segment (as a view pass does when the item
// is out of reach) and the item builds it again when it comes back, lap
// after lap: its six pieces leave both caches every time and come back
// once, and no refill meets a member without a segment. Destroying the item
// takes its pieces out too, and a segment freed while its item waits in the
// queue only leaves the queue.
TEST_F(segment_item, a_freed_segment_leaves_both_caches_and_comes_back_once)
{
    segment_cache_u& cache = *controller->segment_cache.get();
    segment_cache_cube_u& cube = *controller->segment_cache_cube.get();
    builder.pieces = 6;
    const auto build_and_cache = [&] {
        for (int step = 0; step < 3; ++step)
            item->prepare(false);
        ASSERT_TRUE(item->segment && (item->segment->flags & SEGF_ready));
        ASSERT_TRUE(cache.is_queued(item));
        cache.rebuild_buffers();
        cube.cache_segment(item->segment);
        cube.refill_buffers();
        cube.notify_items_for_view(nullptr);
    };
    for (int lap = 0; lap < 3; ++lap) {
        SCOPED_TRACE(lap);
        build_and_cache();
        EXPECT_EQ(members_of(cache, item), 6u);
        EXPECT_EQ(members_of(cube, item), 6u);
        ASSERT_EQ(cache.entry_count(), 1u);
        EXPECT_EQ(cache.first_entry()->vertex_bytes, 6u * 3u * 36u);
        EXPECT_EQ(cache.first_entry()->vertices_written, 18u);
        EXPECT_EQ(cache.first_entry()->indices_written, 18u);

        controller->free_segment(item->segment);
        EXPECT_EQ(item->segment, nullptr);
        EXPECT_EQ(members_of(cache, item), 0u);
        EXPECT_EQ(members_of(cube, item), 0u);
        EXPECT_EQ(cache.entry_count(), 0u);
        cube.refill_buffers();
        EXPECT_EQ(cube.entry_count(), 0u);
    }

    build_and_cache();
    test_segment_item_u* waiting = add_segment_item({0, 0, 0}, {1, 1, 1});
    for (int step = 0; step < 3; ++step)
        waiting->prepare(false);
    ASSERT_TRUE(cache.is_queued(waiting));
    controller->free_segment(waiting->segment);
    EXPECT_FALSE(cache.is_queued(waiting));

    controller->items.clear();
    run_deferred_unit_destruction();
    EXPECT_EQ(cache.entry_count(), 0u);
    cube.refill_buffers();
    EXPECT_EQ(cube.entry_count(), 0u);
    for (const auto& [text, level] : log.messages)
        EXPECT_NE(level, LOG_ERROR) << text;
}

// A second controller (the game's after the menu's) is made and destroyed
// around the first one's items: an item still gives its segment back to the
// pool it came from, and both pools keep their counts.
TEST_F(segment_item, a_dying_item_gives_its_segment_to_its_own_pool)
{
    item->prepare(false);
    ASSERT_NE(item->segment, nullptr);
    owner_ptr_t<test_ctrl_u> newer(create_default_unit<test_ctrl_u>());
    segment_t* other = newer->alloc_segment();
    ASSERT_EQ(controller->segment_count, 1u);

    controller->items.clear();
    run_deferred_unit_destruction();
    EXPECT_EQ(controller->segment_count, 0u);
    EXPECT_EQ(newer->segment_count, 1u);
    EXPECT_EQ(newer->segment_pool.first(), other);
    newer.reset();
    run_deferred_unit_destruction();
    add_segment_item({0, 0, 0}, {1, 1, 1})->prepare(false);
    EXPECT_EQ(controller->segment_count, 1u);
    EXPECT_FALSE(log.has("Segment pool exhausted!", LOG_ERROR));
}

using segment_item_death = segment_item;

TEST_F(segment_item_death, a_segment_given_to_another_pool_ends_the_program)
{
    item->prepare(false);
    owner_ptr_t<test_ctrl_u> newer(create_default_unit<test_ctrl_u>());
    EXPECT_DEATH(newer->free_segment(item->segment), "A segment was given back to a pool it does not belong to.");
    // Given back twice, a segment is in no pool the second time.
    segment_t* segment = item->segment;
    controller->free_segment(segment);
    EXPECT_DEATH(controller->free_segment(segment), "A segment was given back to a pool it does not belong to.");
}

TEST_F(segment_item, overlap_with_the_view_box_is_tested_axis_by_axis)
{
    controller->near_view_box = box_bounds({0, 0, -30}, {10, 10, -15});
    EXPECT_TRUE(overlaps_view_box(*item, *controller));
    // Touching counts; apart on the diagonal axes alone does not.
    item->bounds = box_bounds({10, 10, -15}, {20, 20, -5});
    EXPECT_TRUE(overlaps_view_box(*item, *controller));
    item->bounds.minima[4] = 100.0f;
    EXPECT_FALSE(overlaps_view_box(*item, *controller));
}

}  // namespace
}  // namespace zarel::test
