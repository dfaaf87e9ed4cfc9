#include "gamesup/segment/segment.h"

#include <gtest/gtest.h>

#include "../management/map_test_support.h"
#include "gamesup/management/item/bezier.h"
#include "gamesup/segment/segment_cache.h"

namespace zarel::test {
namespace {

using segment_steps = map_fixture;

// Until the builders arrive every step completes at once: the flags walk
// through the states the items follow, by the item's kind.
TEST_F(segment_steps, build_steps_complete_at_once_by_kind)
{
    const struct {
        kdop_item_type_t kind;
        uint32_t flags;
        bool builds;
        uint32_t segment_kind;
    } cases[] = {
        {KIT_road, 0, true, SEGMENT_road},      {KIT_road, 0x10000, true, SEGMENT_terrain},
        {KIT_prefab, 0, true, SEGMENT_prefab},  {KIT_buildings, 0, true, SEGMENT_buildings},
        {KIT_model, 0, true, SEGMENT_model},    {KIT_city, 0, false, SEGMENT_none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(kdop_item_type_name(c.kind));
        test_item_u* item = add_item({0, 0, 0}, {1, 1, 1}, c.kind);
        item->item_flags = c.flags;
        segment_t segment;
        EXPECT_EQ(segment.build_visual(item), c.builds);
        EXPECT_EQ(segment.kind, c.segment_kind);
        EXPECT_EQ(bool(segment.flags & SEGF_visual_done), c.builds);
    }
    test_item_u* road = add_item({0, 0, 0}, {1, 1, 1});
    segment_t segment;
    segment.build_second_pass(road);
    EXPECT_TRUE(segment.jobs_finished());
    EXPECT_TRUE(segment.build_collision(road));
    segment.create_collision_boxes();
    EXPECT_EQ(segment.flags, uint32_t(SEGF_second_pass_done | SEGF_collision | SEGF_physics_boxes));
}

TEST_F(segment_steps, shown_bit_and_release_tell_the_owner)
{
    test_item_u* item = add_item({0, 0, 0}, {1, 1, 1});
    segment_t segment;
    segment.owner.assign(item);
    item->segment = &segment;
    segment.set_shown(true);
    segment.set_shown(true);
    segment.set_shown(false);
    EXPECT_EQ(item->shown_calls, (std::vector<bool>{true, false}));
    // Each change asked the cache about the item: not ready, so queued.
    EXPECT_TRUE(controller->segment_cache->is_queued(item));

    segment.flags |= SEGF_collision | SEGF_physics_boxes | SEGF_shown;
    segment.release_geometry();
    EXPECT_EQ(item->left_view, 1);
    EXPECT_EQ(segment.flags, uint32_t(SEGF_shown));
    segment.flags |= SEGF_detached;
    segment.release_geometry();
    EXPECT_EQ(item->left_view, 1);
    segment.reset();
    EXPECT_EQ(segment.owner.get(), nullptr);
    EXPECT_EQ(segment.flags, 0u);
}

TEST_F(segment_steps, collision_data_is_kept_while_used_and_trimmed_after)
{
    test_item_u* item = add_item({0, 0, 0}, {1, 1, 1});
    segment_t older;
    segment_t newer;
    older.build_collision(item);
    newer.build_collision(item);
    EXPECT_EQ(segment_t::collision_list().first(), &newer);
    older.touch_at(1000);
    older.keep_or_trim(1000 + segment_t::collision_keep_us);
    EXPECT_EQ(segment_t::collision_list().first(), &older);
    EXPECT_TRUE(older.flags & SEGF_collision);
    older.flags |= SEGF_physics_boxes | SEGF_shown;
    older.keep_or_trim(1001 + segment_t::collision_keep_us);
    EXPECT_EQ(older.flags, uint32_t(SEGF_shown));
    EXPECT_EQ(segment_t::collision_list().first(), &newer);

    // Touching moves a pooled segment to the front of its pool's list.
    segment_t* first = controller->alloc_segment();
    segment_t* second = controller->alloc_segment();
    EXPECT_EQ(controller->segment_pool.first(), first);
    second->touch_at(5);
    EXPECT_EQ(controller->segment_pool.first(), second);
    EXPECT_EQ(second->last_use_us, 5u);
}

TEST_F(segment_steps, cache_takes_ready_items_at_once_and_others_when_ready)
{
    segment_cache_u& cache = *controller->segment_cache.get();
    test_item_u* ready = add_item({0, 0, 0}, {1, 1, 1});
    test_item_u* pending = add_item({0, 0, 0}, {1, 1, 1});
    segment_t ready_segment;
    segment_t pending_segment;
    ready_segment.flags = SEGF_ready;
    ready->segment = &ready_segment;
    pending->segment = &pending_segment;

    cache.request_item(nullptr);
    cache.request_item(ready);
    cache.request_item(pending);
    cache.request_item(pending);
    EXPECT_TRUE(cache.is_cached(ready));
    EXPECT_EQ(cache.queued_count(), 1u);
    cache.update();
    EXPECT_FALSE(cache.is_cached(pending));
    pending_segment.flags |= SEGF_ready;
    cache.update();
    EXPECT_TRUE(cache.is_cached(pending));
    EXPECT_EQ(cache.queued_count(), 0u);

    // A refresh takes the changed pieces again; without it the item goes.
    ready_segment.flags |= SEGF_pieces_changed;
    cache.uncache_item(ready, true);
    EXPECT_TRUE(cache.is_cached(ready));
    EXPECT_FALSE(ready_segment.flags & SEGF_pieces_changed);
    cache.uncache_item(ready, false);
    EXPECT_FALSE(cache.is_cached(ready));
    EXPECT_EQ(cache.cached_count(), 1u);

    // A queued item that dies leaves the queue at the next update.
    test_item_u* doomed = add_item({0, 0, 0}, {1, 1, 1});
    cache.request_item(doomed);
    controller->items.set_count(controller->items.count() - 1);
    cache.update();
    EXPECT_EQ(cache.queued_count(), 0u);

    segment_cache_cube_u& cube = *controller->segment_cache_cube.get();
    ready_segment.owner.assign(ready);
    cube.add_segment(&ready_segment);
    EXPECT_TRUE(cube.is_cached(ready));
    cube.uncache_item(ready, false);
    EXPECT_EQ(cube.cached_count(), 0u);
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
