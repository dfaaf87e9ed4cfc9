/*
 * Drives a map controller call by call and reads back its public fields, its log messages and the
 * counters of the test items. Most tests share one fixture, reused under alias names for different
 * suites, while the core_ctrl_start suite also calls start() and so gets a physics world. Within a
 * test the steps build on each other: nodes, water levels, active items and the segment walk keep
 * their state from one check to the next, so reordering calls changes the expected numbers.
 * Failures are observed through return values such as -1 or null together with the logged error
 * text.
 */
#include "gamesup/management/core_ctrl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "gamesup/camera/camera_manager.h"
#include "gamesup/camera/core_camera.h"
#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/item/cut_plane_item.h"
#include "gamesup/management/item/traffic_light_timer.h"
#include "gamesup/vehicle/vehicle_storage.h"
#include "gamesup/physics/physics_actor.h"
#include "gamesup/physics/physics_scene.h"
#include "gamesup/physics/physics_server.h"
#include "gamesup/vehicle/physics_data.h"
#include "map_test_support.h"
#include "system/cvar.h"
#include "system/log.h"

namespace zarel {
namespace {

// A resource server whose overrides count the calls and do nothing else, so a test can see that
// the controller asked for a load or a release without any file being read.
class counting_server_u : public core_resource_server_u {
    ZL_UNIT_CLASS(counting_server_u, core_resource_server_u)
    void release_city_references() override { ++releases; }
    void load_all() override { ++full_loads; }
    int releases = 0;
    int full_loads = 0;
};
ZL_UNIT_ATTRIBUTES(counting_server_u, "counting_server")

using core_ctrl = test::map_fixture;

TEST_F(core_ctrl, a_new_controller_holds_the_defaults)
{
    EXPECT_EQ(controller->view_range, 350.0f);
    // The largest 32-bit value, so in practice no limit is set; the pool test lowers it to 3 to
    // reach the exhausted case.
    EXPECT_EQ(controller->segment_limit, 0xFFFFFFFFu);
    EXPECT_EQ(controller->segment_release_batch, 8u);
    EXPECT_EQ(controller->prepare_budget_ms, 20.0f);
    EXPECT_EQ(controller->current_map_version, 609u);
    EXPECT_EQ(controller->game_map_version, 0u);
    EXPECT_EQ(controller->water_levels.capacity(), 2u);
    ASSERT_NE(controller->traffic_light_timer.get(), nullptr);
    EXPECT_EQ(controller->traffic_light_timer->durations[0], 11.0f);
    EXPECT_EQ(controller->traffic_light_timer->durations[1], 2.0f);
    ASSERT_NE(controller->camera_manager.get(), nullptr);
    EXPECT_EQ(controller->get_active_camera(), nullptr);
    EXPECT_EQ(controller->get_camera_position(), (vec3_t{0, 0, 0}));
    EXPECT_EQ(controller->get_editor(), nullptr);
    EXPECT_EQ(controller->get_traffic(), nullptr);
    // No game material is bound: every surface is a plain road.
    EXPECT_EQ(controller->get_substance_collision_group(0), 13u);
    EXPECT_EQ(controller->get_substance_collision_group(256), 13u);
    EXPECT_EQ(controller->get_game_time_minutes(), 660);
    // A driven kilometre counts as one until a game says otherwise.
    EXPECT_EQ(controller->get_odometer_factor(), 1.0f);
    // Both answers are checked for kinds 0 to 23, so a kind wrongly counted as core fails as
    // surely as a missing one, for example 5, 13 or 23.
    for (uint32_t kind = 0; kind <= 23; ++kind) {
        const bool core = kind == 1 || kind == 2 || kind == 3 || kind == 4 || (kind >= 7 && kind <= 12) ||
                          kind == 17 || kind == 20 || kind == 22;
        EXPECT_EQ(controller->is_core_item_type(kind), core) << kind;
    }
}

// Nodes closer than 0.1 m are the same node.
TEST_F(core_ctrl, nodes_are_found_within_a_tenth_of_a_metre)
{
    node_item_u* node = controller->find_or_create_node({10.0f, 0.0f, 5.0f});
    ASSERT_NE(node, nullptr);
    // fixed_x is the coordinate times 256 with the fraction cut off toward zero: 10.11 gives
    // 2588.16 and so 2588, and -0.01 gives -2.56 and so -2, where rounding down would give -3. The
    // rows that match expect 2560, since the existing node keeps its own position and does not
    // move to the one asked for.
    const struct {
        vec3_t at;
        bool same;
        int32_t fixed_x;
    } cases[] = {{{10.05f, 0.0f, 5.0f}, true, 2560},
                 {{10.0f, 0.0f, 5.099f}, true, 2560},
                 {{10.11f, 0.0f, 5.0f}, false, 2588},
                 {{-0.01f, 0.0f, 0.0f}, false, -2}};
    for (const auto& c : cases) {
        // The count is taken again for each row because earlier rows may have added nodes. A new
        // node goes to the end of the array, so its index equals the count before the call.
        const uint32_t before = controller->nodes.count();
        node_item_u* found = controller->find_or_create_node(c.at);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found == node, c.same) << c.at.x;
        EXPECT_EQ(controller->nodes.count(), before + (c.same ? 0 : 1)) << c.at.x;
        EXPECT_EQ(found->position[0], c.fixed_x) << c.at.x;
        if (!c.same)
            EXPECT_EQ(controller->get_node_index(found), before);
    }
}

TEST_F(core_ctrl, water_levels_are_shared_within_half_a_metre_and_two_at_most)
{
    // A request within half a metre of an existing level returns that level's index and adds a
    // reference: 10.4 shares the level at 10, while 12 is too far away and takes the second place.
    const int32_t first = controller->acquire_water_level(10.0f);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(controller->acquire_water_level(10.4f), 0);
    EXPECT_EQ(controller->water_levels[0]->references, 2u);
    EXPECT_EQ(controller->acquire_water_level(12.0f), 1);
    log.messages.clear();
    // Both places are taken and no level lies near 30, so the call returns -1, logs the error and
    // leaves the two levels as they were.
    EXPECT_EQ(controller->acquire_water_level(30.0f), -1);
    EXPECT_TRUE(log.has("Maximal water level count exceeded!", LOG_ERROR));
    EXPECT_EQ(controller->water_levels.size(), 2u);

    // Each level names its own texture: the two that base.vkp stages.
    EXPECT_EQ(controller->water_levels[0]->texture_name, "/procedural/precise_water0.tobj");
    EXPECT_EQ(controller->water_levels[1]->texture_name, "/procedural/precise_water1.tobj");
    EXPECT_EQ(controller->water_texture_number(1), 1);

    controller->release_water_level(50.0f);
    EXPECT_TRUE(log.has("Missing water drawable for level 50", LOG_ERROR));
    // Release looks a level up by height with a tolerance, as acquire does. 10.2 and 9.9 both find
    // the level at 10: the first takes its references from 2 to 1, the second to 0, and then the
    // level is removed.
    controller->release_water_level(10.2f);
    EXPECT_EQ(controller->water_levels.size(), 2u);
    controller->release_water_level(9.9f);
    ASSERT_EQ(controller->water_levels.size(), 1u);
    // The level at 12 has moved from index 1 to index 0, so an index kept from before a removal
    // may name another level or none.
    EXPECT_EQ(controller->water_levels[0]->level, 12.0f);

    // A new level takes the released number again, however many maps a
    // program has loaded before, so its texture object exists.
    EXPECT_EQ(controller->acquire_water_level(20.0f), 1);
    // Index and texture number part ways after a removal: this level sits at index 1 but has
    // texture 0, because the level at 12, now at index 0, still holds texture 1.
    EXPECT_EQ(controller->water_levels[1]->texture_name, "/procedural/precise_water0.tobj");
}

TEST_F(core_ctrl, shadow_and_no_weather_areas_cover_the_rectangle_below_them)
{
    // The item serves as the owner of both areas; they are removed later by naming it, not by
    // their position.
    test::test_item_u* roof = add_item({0, 0, 0}, {1, 1, 1});
    // A 4 x 2 m half-size area at 10 m, turned a quarter about the vertical.
    controller->add_shadow_area(roof, {100, 10, 50}, {1, 0, 0}, 4.0f, 2.0f, 0.25f, 0.5f);
    controller->add_no_weather_area(roof, {100, 10, 50}, {1, 0, 0}, 4.0f, 2.0f);
    // With the direction along x, the 4 m half size runs along z and the 2 m one along x. So
    // (101.9, 53.9) is inside, being 1.9 and 3.9 m off the centre, while x = 103 is outside though
    // it would be inside an unturned area. The area's own height of 10 still counts as below it.
    const struct {
        vec3_t point;
        bool inside;
    } cases[] = {{{100, 0, 50}, true},   {{101.9f, 5, 53.9f}, true}, {{100, 11, 50}, false},
                 {{103, 0, 50}, false}, {{100, 0, 54.5f}, false},  {{100, 10, 50}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << " " << c.point.y << " " << c.point.z);
        // The flag picks between the area's two values, 0.25 by day and 0.5 by night. Outside the
        // area the value is 1 either way, and the no-weather test does not depend on the flag.
        controller->night = false;
        EXPECT_EQ(controller->shadow_value_at(c.point), c.inside ? 0.25f : 1.0f);
        controller->night = true;
        EXPECT_EQ(controller->shadow_value_at(c.point), c.inside ? 0.5f : 1.0f);
        EXPECT_EQ(controller->is_in_no_weather_area(c.point), c.inside);
    }
    controller->remove_shadow_area(roof);
    controller->remove_no_weather_area(roof);
    EXPECT_EQ(controller->shadow_value_at({100, 0, 50}), 1.0f);
    EXPECT_FALSE(controller->is_in_no_weather_area({100, 0, 50}));
}

TEST_F(core_ctrl, the_frame_update_runs_active_items_queued_collision_and_the_clocks)
{
    test::test_item_u* a = add_item({0, 0, 0}, {1, 1, 1});
    test::test_item_u* b = add_item({50, 0, 50}, {51, 1, 51});
    test::test_item_u* far = add_item({500, 0, 500}, {501, 1, 501});
    controller->rebuild_kdop_trees();
    controller->add_active(a);
    controller->add_active(b);
    // The largest of the three extents, 30, sets the size of the cube on all axes. Item a at the
    // origin falls within it and b, 50 m away in x and z, does not.
    controller->queue_collision_area({0, 0, 0}, {4, 30, 10});
    controller->update(1.0f);
    EXPECT_EQ(a->updates, 1);
    EXPECT_EQ(b->updates, 1);
    EXPECT_EQ(far->updates, 0);
    // The 30 m cube around the origin reaches a, not b.
    EXPECT_EQ(a->collisions, 1);
    EXPECT_EQ(b->collisions, 0);
    EXPECT_EQ(controller->traffic_light_timer->elapsed, 1.0f);

    // The queue is emptied; the active list keeps its items until told.
    controller->remove_active(a);
    // The update count of b rises while that of a stays, and a's collision count stays at 1
    // because the queued area was used up by the first update.
    controller->update(0.5f);
    EXPECT_EQ(a->updates, 1);
    EXPECT_EQ(b->updates, 2);
    EXPECT_EQ(a->collisions, 1);
    // The flag is set by hand so that the check after the clear has something to see: clearing
    // must reset the flag on the items as well as empty the list.
    b->runtime_flags |= IRF_active;
    controller->clear_active();
    EXPECT_EQ(b->runtime_flags & IRF_active, 0u);
    EXPECT_TRUE(controller->active_items.empty());

    // An update that takes itself and the next item off the list: the frame
    // still updates what was listed when it began, the next one nothing.
    controller->add_active(a);
    controller->add_active(b);
    b->removes_on_update = {b, a};
    // Both items were listed when this frame began, so a goes from 1 to 2 updates and b from 2 to
    // 3, although b removes the two of them during its own update. An update loop that read the
    // live list could skip one or step past its end.
    controller->update(0.1f);
    EXPECT_EQ(a->updates, 2);
    EXPECT_EQ(b->updates, 3);
    EXPECT_TRUE(controller->active_items.empty());
}

TEST_F(core_ctrl, the_segment_pool_stops_at_its_limit)
{
    controller->segment_limit = 3;
    std::vector<segment_t*> made;
    for (int i = 0; i < 3; ++i)
        made.push_back(controller->alloc_segment());
    EXPECT_EQ(controller->segment_count, 3u);
    // New segments are added at the tail, so the oldest one not used since stays first. The night
    // walk relies on this order, as it runs from the head to the tail.
    EXPECT_EQ(controller->segment_pool.first(), made[0]);
    EXPECT_EQ(controller->alloc_segment(), nullptr);
    EXPECT_TRUE(log.has("Segment pool exhausted!", LOG_ERROR));
    // The limit applies to the segments in use, not to the number ever made: freeing one of three
    // brings the count to 2 and the next allocation succeeds.
    controller->free_segment(made[1]);
    EXPECT_EQ(controller->segment_count, 2u);
    EXPECT_NE(controller->alloc_segment(), nullptr);
    controller->free_all_segments();
    EXPECT_EQ(controller->segment_count, 0u);
    EXPECT_TRUE(controller->segment_pool.empty());
}

// The switch walks the pool at a twentieth of it a second, passing over
// terrain; an empty pool's switch ends at the next update.
TEST_F(core_ctrl, night_switches_the_pool_over_twenty_seconds)
{
    controller->set_night(true);
    controller->update(0.01f);
    EXPECT_EQ(controller->switch_rate, 0.0f);

    std::vector<segment_t*> pool;
    for (int i = 0; i < 40; ++i) {
        pool.push_back(controller->alloc_segment());
        pool.back()->kind = i == 1 ? SEGMENT_terrain : SEGMENT_road;
    }
    // Night is already on from the call above, and nothing is switched before an update. The
    // change to day that follows sets the rate from the pool's size: 40 segments over 20 s is 2 a
    // second.
    controller->set_night(true);
    EXPECT_TRUE(controller->switched.empty());
    controller->set_night(false);
    EXPECT_EQ(controller->switch_rate, 2.0f);
    // One second is two steps: the first switches pool[0] and the second is spent on the terrain
    // segment pool[1], which is passed over. The walk then stands on pool[2], the segment freed
    // next.
    controller->update(1.0f);
    EXPECT_EQ(controller->switched, std::vector<segment_t*>{pool[0]});
    // A freed segment under the walk moves the walk on.
    controller->free_segment(pool[2]);
    // 0.4 s at 2 a second is 0.8 of a segment, yet one whole segment is switched. It is pool[3],
    // which the walk moved to when pool[2] was freed.
    controller->update(0.4f);
    EXPECT_EQ(controller->switched, (std::vector<segment_t*>{pool[0], pool[3]}));
    // More than enough time for the rest: 40 segments less the terrain one and the freed one leave
    // 38 switched in all, and the rate drops back to 0 as the walk ends.
    controller->update(20.0f);
    EXPECT_EQ(controller->switched.size(), 38u);
    EXPECT_EQ(controller->switch_rate, 0.0f);
}

// Every use moves a segment to the pool's head, behind the walk. Here the
// view uses, each second, the segment the walk would reach last: a segment
// used before the walk reaches it is switched then, so over the 20 s each
// segment is switched once.
TEST_F(core_ctrl, night_switch_reaches_segments_used_during_the_walk)
{
    std::vector<segment_t*> pool;
    for (int i = 0; i < 4; ++i)
        pool.push_back(controller->alloc_segment());
    // The order of switching depends on the uses, so the lists are compared sorted. Duplicates are
    // kept, so a segment switched twice fails the comparison just as a missed one does.
    const auto sorted = [](std::vector<segment_t*> segments) {
        std::sort(segments.begin(), segments.end());
        return segments;
    };
    controller->set_night(true);
    // Thirty seconds outlast the 20 s walk, so uses made after its end are covered too and must
    // not switch a segment again.
    for (int second = 0; second < 30; ++second) {
        // The tail segment is used unless the walk is standing on it; the pool then keeps turning
        // over in front of the walk.
        segment_t* last = controller->segment_pool.last();
        if (last != controller->switch_walk)
            last->move_to_front();
        controller->update(1.0f);
    }
    EXPECT_EQ(controller->switch_rate, 0.0f);
    EXPECT_EQ(sorted(controller->switched), sorted(pool));

    // A segment made during the walk is switched with the others; one made
    // or used after it keeps the materials of the time.
    controller->switched.clear();
    controller->set_night(false);
    // Allocated after set_night() and before the update, so it joins the tail while the walk is
    // under way. The single 30 s update must then reach all five segments.
    pool.push_back(controller->alloc_segment());
    controller->update(30.0f);
    EXPECT_EQ(sorted(controller->switched), sorted(pool));
    controller->switched.clear();
    controller->alloc_segment()->move_to_front();
    pool[0]->move_to_front();
    controller->update(1.0f);
    EXPECT_TRUE(controller->switched.empty());
}

TEST_F(core_ctrl, clearing_the_map_releases_the_cities_and_restores_the_versions)
{
    owner_ptr_ret_t<counting_server_u> server = create_default_unit<counting_server_u>();
    // The plain pointer is taken before adopt() hands the server to the controller, and it stays
    // usable after clear_map(), which releases the city references but keeps the server.
    counting_server_u* counting = server.get();
    controller->resource_server.adopt(server);
    controller->load_resources(true);
    EXPECT_EQ(counting->full_loads, 1);
    add_item({0, 0, 0}, {1, 1, 1});
    add_node({0, 0, 0});
    controller->rebuild_kdop_trees();
    controller->alloc_segment();
    // Both versions are moved off their defaults first; otherwise the checks for 609 and 0 below
    // would pass even if clearing left them alone.
    controller->current_map_version = 507;
    controller->game_map_version = 3;

    controller->clear_map();
    EXPECT_EQ(counting->releases, 1);
    EXPECT_EQ(controller->current_map_version, 609u);
    EXPECT_EQ(controller->game_map_version, 0u);
    EXPECT_EQ(controller->items.count(), 0u);
    EXPECT_EQ(controller->nodes.count(), 0u);
    EXPECT_EQ(controller->segment_count, 0u);
    EXPECT_EQ(controller->tree(0).root(), nullptr);
}

TEST_F(core_ctrl, removing_a_node_takes_it_out_of_the_array)
{
    node_item_u* a = add_node({0, 0, 0});
    node_item_u* b = add_node({1, 0, 0});
    // With two nodes, b ends up at index 0 whether the rest are shifted down or the last one fills
    // the gap, so this test does not settle the order for longer arrays.
    controller->remove_node(a);
    ASSERT_EQ(controller->nodes.count(), 1u);
    EXPECT_EQ(controller->nodes.at(0), b);
    controller->remove_node(nullptr);
    EXPECT_TRUE(log.has("Cannot find given node to remove !", LOG_ERROR));
    EXPECT_EQ(controller->nodes.count(), 1u);
}

// A listed cut plane hides an item without nodes at once, and an item whose
// nodes all lie on the far side of it from the camera; a plane that is gone
// hides nothing.
TEST_F(core_ctrl, listed_cut_planes_hide_what_lies_behind_them)
{
    // All the items get the same box, so the differing results below come from their nodes alone.
    // Each node is made in the map and then linked into the item's list, which grows by one.
    const auto item_on = [&](std::initializer_list<vec3_t> points) {
        test::test_item_u* item = add_item({0, 0, 0}, {1, 1, 1});
        for (const vec3_t& point : points) {
            const uint32_t n = item->item_nodes.count();
            item->item_nodes.set_count(n + 1);
            item->item_nodes[n].assign(add_node(point));
        }
        return item;
    };
    test::test_item_u* bare = item_on({});
    test::test_item_u* behind = item_on({{20, 0, -5}, {80, 0, -30}});
    test::test_item_u* astride = item_on({{20, 0, -5}, {80, 0, 30}});
    test::test_item_u* beyond_the_end = item_on({{20, 0, -5}, {120, 0, -30}});
    test::test_item_u* in_front = item_on({{50, 0, 5}});
    // No plane is listed yet, so even the item without nodes is visible.
    EXPECT_FALSE(controller->cut_planes_hide(bare));

    owner_ptr_ret_t<cut_plane_item_u> made = create_default_unit<cut_plane_item_u>();
    // The plane has to stay the last item appended, because the end of the test drops the last
    // item to make it vanish from the map.
    cut_plane_item_u* plane = controller->append_item(made);
    plane->nodes.set_count(2);
    plane->nodes[0].assign(add_node({0, 0, 0}));
    plane->nodes[1].assign(add_node({100, 0, 0}));
    plane->update_bounds(true);
    owner_ptr_t<core_camera_u> camera(create_default_unit<core_camera_u>());
    camera->world_position = {50, 2, 40};
    controller->set_active_camera(camera.get());
    // prepare() works out the camera's side from the active camera, so it must run after the
    // camera is set and again after each move. The plane runs along x from 0 to 100, and the
    // camera at x = 50, z = 40 is on side 1, that of positive z.
    plane->prepare(false);
    ASSERT_EQ(plane->camera_side, 1);
    // The list holds a link, not ownership; once the map drops the plane the entry remains but no
    // longer hides anything.
    controller->cut_planes.push_back(link_ptr_t<kdop_item_u>(plane));

    EXPECT_TRUE(controller->cut_planes_hide(bare));
    EXPECT_TRUE(controller->cut_planes_hide(behind));
    // One node in front is enough to keep an item visible, here the one at z = 30. The next item
    // has both nodes behind the line, but x = 120 lies past the plane's end at 100, so it could be
    // seen around it.
    EXPECT_FALSE(controller->cut_planes_hide(astride));
    EXPECT_FALSE(controller->cut_planes_hide(beyond_the_end));
    EXPECT_FALSE(controller->cut_planes_hide(in_front));
    // From outside the plane's ends the camera has no side.
    camera->world_position = {-50, 2, 40};
    plane->prepare(false);
    EXPECT_FALSE(controller->cut_planes_hide(behind));
    EXPECT_TRUE(controller->cut_planes_hide(bare));
    // A plane gone from the map hides nothing.
    controller->items.set_count(controller->items.count() - 1);
    EXPECT_FALSE(controller->cut_planes_hide(bare));
}

TEST_F(core_ctrl, the_active_camera_takes_the_custom_slot)
{
    owner_ptr_t<core_camera_u> camera(create_default_unit<core_camera_u>());
    // The anchor is in units of 1/256 m and the offset is in metres: 2560 / 256 + 0.5 = 10.5, 256
    // / 256 = 1 and -512 / 256 = -2.
    const int32_t anchor[3] = {2560, 256, -512};
    camera->set_anchor({0.5f, 0.0f, 0.0f}, anchor);
    controller->set_active_camera(camera.get());
    EXPECT_EQ(controller->camera_manager->current_mode, camera_manager_u::custom_mode);
    EXPECT_EQ(controller->get_active_camera(), camera.get());
    EXPECT_EQ(controller->get_camera_position(), (vec3_t{10.5f, 1.0f, -2.0f}));
    EXPECT_EQ(controller->get_camera_fixed_position()[2], -512);
}

// Every vehicle file in its order: the unit loaders name each one they cannot
// open.
TEST_F(core_ctrl, vehicle_files_are_read_in_their_order)
{
    controller->load_vehicle_storages(true);
    controller->load_vehicle_storages(false);
    controller->load_vehicle_definitions();
    std::vector<std::string> read;
    for (const auto& message : log.messages) {
        // The path is what stands between the prefix and the closing bracket, hence the extra 1
        // taken off the length: "can't init unit directory (/def/vehicle/chasis)" yields
        // "/def/vehicle/chasis". Messages with neither prefix are ignored.
        for (const std::string prefix : {"load_filtered_unit_array() - Failed to open file (", "can't init unit directory ("})
            if (message.first.rfind(prefix, 0) == 0)
                read.push_back(message.first.substr(prefix.size(), message.first.size() - prefix.size() - 1));
    }
    const std::vector<std::string> expected = {
        "/vehicle/trailer_eu/trailer_storage.kul",  "/vehicle/trailer_eu/trailer_storage.kul",
        "/vehicle/truck/truck_storage.kul",          "/vehicle/trailer_eu/trailer_traffic_storage.kul",
        "/vehicle/ai/traffic_storage.kul",           "/vehicle/truck/traffic_storage.kul",
        "/def/vehicle/chasis",                       "/def/vehicle/sound",
        "/def/vehicle/pacejka/pacejka.kul",          "/def/vehicle/transmission_names.kul",
        "/vehicle/truck/interior_storage.kul",       "/def/vehicle/accessories.kul",
        "/def/vehicle/upgrade.kul",                  "/def/vehicle/upgrade_addon.kul",
        "/def/vehicle/vehicle_defaults.kul",
    };
    // The whole list is compared, so an added, dropped or reordered file fails here. A change to
    // the loading order has to be made in the expected list as well.
    EXPECT_EQ(read, expected);
    // The storage object exists even though its file could not be opened.
    ASSERT_NE(controller->traffic_truck_storage.get(), nullptr);
    controller->free_vehicle_data();
    EXPECT_EQ(controller->trailer_storage.get(), nullptr);
}

TEST(traffic_curve, a_curve_moves_its_base_only_when_steeper_than_one)
{
    core_traffic_u::curve_t curve;
    // Above 1 in size, the rate times t is added to the base: 10 + 2 * 0.5 = 11 and 0 - 3 * 1 =
    // -3. A rate of exactly 1 does not count as steeper and leaves the base at 10.
    const struct {
        float rate, base, t, value;
    } cases[] = {{2.0f, 10.0f, 0.5f, 11.0f}, {1.0f, 10.0f, 0.5f, 10.0f}, {-3.0f, 0.0f, 1.0f, -3.0f},
                 {0.5f, 4.0f, 1.0f, 4.0f}};
    for (const auto& c : cases) {
        // The plain and the percent fields get the same numbers, so the percent result must be the
        // plain one divided by 100.
        curve.rate = curve.percent_rate = c.rate;
        curve.base = curve.percent_base = c.base;
        EXPECT_EQ(curve_value_at(curve, c.t), c.value) << c.rate;
        EXPECT_FLOAT_EQ(curve_percent_at(curve, c.t), c.value * 0.01f) << c.rate;
    }
}

class core_ctrl_start : public test::map_fixture {
protected:
    void TearDown() override
    {
        // A cvar left behind would carry g_colbox into the next test, and the one that expects no
        // collision boxes would then depend on the order of the tests.
        free_shadow_cvars();
        map_fixture::TearDown();
    }
};

TEST_F(core_ctrl_start, the_physics_world_is_set_up_on_start)
{
    // The cvar has to exist before start(), which takes the debug draw mode from it.
    create_shadow_cvar("g_colbox", "1");
    controller->start();
    const physics_scene_t* scene = controller->physics_scene.get();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(physics_server_t::current(), controller->physics_server.get());
    EXPECT_EQ(scene->steps_per_second, 60u);
    EXPECT_EQ(scene->scale, 1.0f);
    EXPECT_EQ(scene->get_gravity(), (vec3_t{0.0f, -9.81f, 0.0f}));
    EXPECT_EQ(scene->debug_draw_mode, 1);
    const float friction[5] = {0, 80, 30, 10, 10};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(scene->materials[i].friction, friction[i]) << i;

    const struct {
        uint32_t a, b;
        bool collide;
    } pairs[] = {
        {0, 0, true},    {2, 2, true},    {7, 13, true},   {24, 13, true},  {24, 21, true},  {24, 0, false},
        {24, 22, false}, {24, 24, false}, {6, 13, false},  {6, 20, true},   {26, 11, false}, {26, 20, true},
        {1, 1, false},   {5, 5, false},   {1, 5, false},   {12, 4, false},  {3, 7, false},   {3, 2, true},
        {9, 1, true},    {9, 4, true},    {9, 2, false},   {9, 9, false},   {10, 3, true},   {10, 4, false},
        {23, 8, true},   {23, 20, true},  {23, 22, false}, {23, 24, false}, {25, 1, true},   {25, 6, true},
        {25, 26, true},  {25, 2, false},  {25, 24, false}, {25, 9, false},  {8, 25, true},   {4, 9, true},
    };
    // These pairs are samples of the collision table. Group 13 is the one a surface without a game
    // material gets, so groups 7 and 24 hit such a road and group 6 passes through it.
    for (const auto& p : pairs)
        EXPECT_EQ(scene->groups_collide(p.a, p.b), p.collide) << p.a << "-" << p.b;
    // Each pair must give the same answer both ways round, so a rule added for one order alone
    // fails here, including for groups not sampled above.
    for (uint32_t a = 0; a < physics_group_count; ++a)
        for (uint32_t b = 0; b < physics_group_count; ++b)
            ASSERT_EQ(scene->groups_collide(a, b), scene->groups_collide(b, a)) << a << "-" << b;
    EXPECT_TRUE(log.has("[Ode] Starting physics server: Open Dynamics Engine (svn revision 1119)", LOG_INFO));
}

// Each update steps the world with the frame's time: 0.04 s is two steps
// with about 0.0067 s carried, and a falling body falls.
TEST_F(core_ctrl_start, the_update_steps_the_physics_world)
{
    controller->start();
    physics_scene_t& scene = *controller->physics_scene;
    // The body is a local, so it is destroyed at the end of the test, before the fixture's
    // TearDown() takes down the scene it belongs to.
    std::unique_ptr<physics_actor_dynamic_t> body = scene.create_dynamic_actor();
    body->set_mass_sphere(1.0f, 0.5f);
    // A sleeping body is left out of the stepping, so it is woken first; otherwise it would stay
    // at height 0 and the last check would fail.
    body->set_sleeping(false);
    controller->update(0.04f);
    EXPECT_NEAR(scene.accumulator, 0.0066667f, 1e-5f);
    EXPECT_LT(body->placement().position.y, 0.0f);
}

TEST_F(core_ctrl_start, without_g_colbox_no_collision_boxes_show)
{
    // No cvar is created here, so the draw mode stays 0. The physics definition file cannot be
    // opened either: that is logged and the data stays null, but the scene is still made.
    controller->start();
    EXPECT_EQ(controller->physics_scene->debug_draw_mode, 0);
    EXPECT_TRUE(log.has("load_unit_tree() - Failed to open file (/def/vehicle/physics.kul)", LOG_ERROR));
    EXPECT_EQ(controller->physics_data.get(), nullptr);
}

using core_ctrl_death = test::map_fixture;

TEST_F(core_ctrl_death, cloning_the_abstract_controller_is_fatal)
{
    // The qualified name calls the base class's own clone() and not an override. The call runs in
    // a child process, so its abort does not end the test program, and the message is matched as a
    // regular expression, hence the escaped full stop.
    EXPECT_DEATH(controller->core_ctrl_u::clone(), "Can not clone instance of abstract class core_ctrl_u\\.");
}

}  // namespace
}  // namespace zarel
