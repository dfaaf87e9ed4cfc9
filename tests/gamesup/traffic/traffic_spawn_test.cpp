#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "../management/road_network.h"
#include "gamesup/camera/core_camera.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/physics/physics_types.h"
#include "gamesup/traffic/core_traffic.h"
#include "gamesup/traffic/test_traffic.h"
#include "support/recording_physics.h"
#include "support/traffic_chains.h"
#include "zlcore/math/mt_random.h"

namespace zarel::test::spawning {

namespace {

constexpr uint32_t no_vehicle = core_traffic_u::none;

// Roads along +x at z = 0 and a camera and truck standing 400 m off them,
// far enough that nothing is refused for being near them unless a test
// moves them.
class traffic_spawn : public road_network {
public:
    void SetUp() override
    {
        road_network::SetUp();
        register_unit_type(bank, &core_camera_u::descriptor);
        owner_ptr_ret_t<test_traffic_u> made = create_default_unit<test_traffic_u>();
        traffic.adopt(made);
        traffic->controller = controller;
        traffic->init(21);
        traffic->cruise_speed = 0.0f;
        mt_random_t::seed(*traffic->rng, 1234);
        controller->traffic = traffic.get();
        controller->player_position = far_away;
        look_from(away);
    }
    void TearDown() override
    {
        controller->traffic = nullptr;
        traffic.reset();
        if (scene_swapped)
            std::swap(controller->physics_scene, scene);
        scene.reset();
        road_network::TearDown();
        // The controller's camera manager held it to the end.
        camera.reset();
    }

    // One road id of straight items along +x from x, each of the given
    // length, in the network.
    std::vector<core_road_item_u*> stretch(float x, uint32_t road_id, road_look_u* with,
                                           const std::vector<float>& lengths)
    {
        std::vector<core_road_item_u*> roads;
        node_item_u* from = add_node({x, 0, 0});
        for (float length : lengths) {
            x += length;
            node_item_u* to = add_node({x, 0, 0});
            roads.push_back(road(from, to, with));
            roads.back()->chain_id = road_id;
            from = to;
        }
        for (core_road_item_u* each : roads)
            traffic->add_road_item(each);
        return roads;
    }
    // A vehicle linked to the lane at t, where the items would have put it.
    core_traffic_vehicle_t& vehicle_at(core_road_item_u* on, int32_t lane, float t)
    {
        const uint32_t index = traffic->spawn_vehicle(false);
        EXPECT_NE(index, no_vehicle);
        core_traffic_vehicle_t& vehicle = traffic->get_vehicle(index);
        traffic->link_vehicle_to_road(vehicle, on, lane, t);
        vehicle.t = t;
        vehicle.position = vehicle.physics_position = on->start_node()->position_metres() + vec3_t{t * on->length, 0, 0};
        return vehicle;
    }
    core_traffic_u::road_group_t& group(uint32_t road_id) { return *traffic->find_road_group(road_id); }
    // The camera at the point looking along -z, with a wide view.
    void look_from(const vec3_t& at)
    {
        if (!camera) {
            camera.move_assign(create_default_unit<core_camera_u>());
            camera->horizontal_fov = 90.0f;
            camera->vertical_fov = 90.0f;
            controller->set_active_camera(camera.get());
        }
        const int32_t cells[3] = {0, 0, 0};
        camera->set_anchor(at, cells);
        // Where the camera sees from, as its update leaves it.
        camera->view_offset = at;
    }
    // The controller's physics world answers every ray with these hits.
    recording_scene_t& sight_scene(const std::vector<physics_shape_t*>& in_the_way)
    {
        scene = std::make_unique<recording_scene_t>(physics.record, physics.refuse);
        auto* recording = static_cast<recording_scene_t*>(scene.get());
        float distance = 10.0f;
        for (physics_shape_t* shape : in_the_way) {
            physics_ray_collision_t hit;
            hit.shape = shape;
            hit.distance = distance;
            distance += 10.0f;
            recording->ray_hits.push_back(hit);
        }
        std::swap(controller->physics_scene, scene);
        scene_swapped = true;
        return *recording;
    }

    const vec3_t far_away{0.0f, 0.0f, 5000.0f};
    // A camera here looks away from every road of the tests.
    const vec3_t away{0.0f, 2.0f, -5000.0f};
    owner_ptr_t<test_traffic_u> traffic;
    owner_ptr_t<core_camera_u> camera;
    recording_server_t physics;
    std::unique_ptr<physics_scene_t> scene;
    bool scene_swapped = false;
};

// A box of the sizes standing alone in the world.
std::unique_ptr<recording_shape_t> box(const vec3_t& size)
{
    auto shape = std::make_unique<recording_shape_t>();
    shape->kind = PHYSICS_SHAPE_box;
    shape->parameters[0] = size.x;
    shape->parameters[1] = size.y;
    shape->parameters[2] = size.z;
    return shape;
}

}  // namespace

// The new vehicle goes into the largest gap of its lane on the item, drawn
// over the 40 % of the gap just behind its middle; an empty lane puts it in
// the middle, and a gap under the car spawn gap refuses it.
TEST_F(traffic_spawn, the_new_vehicle_takes_the_largest_gap_of_its_lane)
{
    struct gap_case_t {
        float length;
        std::vector<float> others;
        float low;
        float high;
    };
    const std::vector<gap_case_t> cases = {
        {100.0f, {}, 0.5f, 0.5f},
        // Behind the one vehicle: gap 0.7, middle 0.35.
        {2000.0f, {0.7f}, 0.07f, 0.35f},
        // Two equal gaps of 0.375 (exact in binary): the one in front wins,
        // middle 0.6875.
        {2000.0f, {0.875f, 0.5f, 0.125f}, 0.5375f, 0.6875f},
        // 0.9 - 0.5 and 0.5 - 0.1 are 0.39999998 and 0.40000001 in floats:
        // the gap behind is the larger, middle 0.3.
        {2000.0f, {0.9f, 0.5f, 0.1f}, 0.14f, 0.3f},
        // The largest gap is 35 m: refused.
        {100.0f, {0.8f, 0.45f, 0.1f}, -1.0f, -1.0f},
    };
    uint32_t road_id = 1;
    for (const gap_case_t& each : cases) {
        SCOPED_TRACE(each.others.size());
        core_road_item_u* item = stretch(0.0f, road_id, look(0.0f, 3), {each.length})[0];
        for (float t : each.others)
            vehicle_at(item, 1, t);
        for (int draw = 0; draw < 20; ++draw) {
            const uint32_t free_before = traffic->free_count;
            const uint32_t index = traffic->spawn_on_road(group(road_id), 1, item);
            if (each.low < 0.0f) {
                EXPECT_EQ(index, no_vehicle);
                EXPECT_EQ(traffic->free_count, free_before);
                break;
            }
            ASSERT_NE(index, no_vehicle);
            const float t = traffic->get_vehicle(index).t;
            if (each.low == each.high) {
                EXPECT_FLOAT_EQ(t, each.low);
            } else {
                EXPECT_GE(t, each.low - 1e-5f);
                EXPECT_LT(t, each.high);
            }
            EXPECT_EQ(traffic_chain_fault(*traffic.get()), "");
            traffic->unlink_vehicle(index);
            traffic->despawn_vehicle(index);
        }
        while (traffic->active_count > 0) {
            traffic->unlink_vehicle(traffic->active[0]);
            traffic->despawn_vehicle(traffic->active[0]);
        }
        traffic->remove_road_item(item);
        ++road_id;
    }
}

// Outside daylight spawning stops while fewer than 3/4 of the AI slots are
// free, in integers: 74 of 100 stops it, 75 lets it on; by day it goes on.
TEST_F(traffic_spawn, at_night_spawning_waits_for_three_quarters_of_the_slots)
{
    traffic.reset();
    owner_ptr_ret_t<test_traffic_u> made = create_default_unit<test_traffic_u>();
    traffic.adopt(made);
    traffic->controller = controller;
    traffic->init(101);
    // No car storage here: the first car drives every slot.
    traffic->model_pool.assign(core_traffic_u::model_pool_size, {0});
    traffic->cruise_speed = 0.0f;
    controller->traffic = traffic.get();
    stretch(0.0f, 1, look(0.0f, 2), {100.0f, 100.0f, 100.0f});
    look_from({150.0f, 2.0f, -400.0f});
    while (traffic->free_count > 74)
        traffic->spawn_vehicle(false);

    controller->game_minutes = 2 * 60;
    EXPECT_EQ(traffic->try_spawn(), no_vehicle);
    EXPECT_EQ(traffic->free_count, 74u);
    controller->game_minutes = 12 * 60;
    const uint32_t spawned = traffic->try_spawn();
    ASSERT_NE(spawned, no_vehicle);
    EXPECT_EQ(traffic->free_count, 73u);

    traffic->unlink_vehicle(spawned);
    traffic->despawn_vehicle(spawned);
    traffic->despawn_vehicle(traffic->active[0]);
    ASSERT_EQ(traffic->free_count, 75u);
    // A day later the same hour: the clock wraps.
    controller->game_minutes = 26 * 60;
    EXPECT_NE(traffic->try_spawn(), no_vehicle);
}

// A one-way road fills only the lanes along its direction; a two-way road
// both directions, every lane of each.
TEST_F(traffic_spawn, a_one_way_road_spawns_only_on_positive_lanes)
{
    stretch(0.0f, 1, look(0.0f, 3, true), {100.0f});
    stretch(0.0f, 2, look(0.0f, 3, false), {100.0f});
    std::set<int32_t> one_way;
    std::set<int32_t> two_way;
    for (int i = 0; i < 200; ++i) {
        one_way.insert(traffic->pick_spawn_lane(group(1)));
        two_way.insert(traffic->pick_spawn_lane(group(2)));
    }
    EXPECT_EQ(one_way, (std::set<int32_t>{1, 2, 3}));
    EXPECT_EQ(two_way, (std::set<int32_t>{-3, -2, -1, 1, 2, 3}));
}

// The least dense road near the camera wins, the earlier of equals; a road
// at its limit (lower with the low-traffic flag) or without an item of 30 m
// near the camera is passed over.
TEST_F(traffic_spawn, the_least_crowded_road_near_the_camera_is_chosen)
{
    look_from({0.0f, 2.0f, 400.0f});
    road_look_u* one_lane = look(0.0f, 1);
    core_road_item_u* first = stretch(0.0f, 1, one_lane, {100.0f, 100.0f, 100.0f})[0];
    core_road_item_u* second = stretch(0.0f, 2, one_lane, {100.0f, 100.0f, 100.0f})[0];
    EXPECT_EQ(traffic->find_spawn_road(), &group(1));

    vehicle_at(first, 1, 0.5f);
    EXPECT_EQ(traffic->find_spawn_road(), &group(2));
    vehicle_at(second, 1, 0.5f);
    EXPECT_EQ(traffic->find_spawn_road(), &group(1));

    // One vehicle per 300 m of lane is over one per 450 m.
    group(1).items[0]->item_flags |= 0x800000;
    EXPECT_EQ(traffic->find_spawn_road(), &group(2));
    group(2).items[0]->item_flags |= 0x800000;
    EXPECT_EQ(traffic->find_spawn_road(), nullptr);

    // Out of the camera's 750 m, whatever the density.
    group(1).items[0]->item_flags = 0;
    look_from({0.0f, 2.0f, 1000.0f});
    EXPECT_EQ(traffic->find_spawn_road(), nullptr);
    EXPECT_EQ(traffic->pick_spawn_item(group(1)), nullptr);
}

// An item is long enough by its node coordinates cut to sixteenths of a
// metre: the cut floors, so the same 29.996 m counts along -x and not along
// +x.
TEST_F(traffic_spawn, the_item_length_limit_reads_the_cut_coordinates)
{
    struct length_case_t {
        int32_t dx;
        bool candidate;
    };
    const length_case_t cases[] = {
        {7680, true}, {7679, false}, {-7679, true}, {-7664, false}, {7696, true},
    };
    look_from({0.0f, 2.0f, 300.0f});
    road_look_u* one_lane = look(0.0f, 1);
    uint32_t road_id = 1;
    for (const length_case_t& each : cases) {
        SCOPED_TRACE(each.dx);
        node_item_u* a = add_node({0.0f, 0.0f, 0.0f});
        node_item_u* b = add_node({float(each.dx) / 256.0f, 0.0f, 0.0f});
        ASSERT_EQ(b->position[0] - a->position[0], each.dx);
        core_road_item_u* item = road(a, b, one_lane);
        item->chain_id = road_id;
        traffic->add_road_item(item);
        EXPECT_EQ(traffic->find_spawn_road() != nullptr, each.candidate);
        traffic->remove_road_item(item);
        ++road_id;
    }
}

// A sight line that meets only the player's truck or a small box reaches
// its point; anything else solid hides it. The line starts half the least
// view distance out and stops the radius short of the point.
TEST_F(traffic_spawn, only_solid_things_other_than_the_truck_hide_a_point)
{
    std::unique_ptr<recording_shape_t> truck = box({3.0f, 4.0f, 8.0f});
    std::unique_ptr<recording_shape_t> post = box({1.2f, 5.0f, 5.0f});
    std::unique_ptr<recording_shape_t> house = box({10.0f, 8.0f, 10.0f});
    auto hill = std::make_unique<recording_shape_t>();
    hill->kind = PHYSICS_SHAPE_trimesh;
    traffic->player_shape = truck.get();

    const struct {
        std::vector<physics_shape_t*> hits;
        bool hidden;
    } cases[] = {
        {{}, false},
        {{truck.get()}, false},
        {{post.get()}, false},
        {{truck.get(), post.get()}, false},
        {{truck.get(), house.get()}, true},
        {{hill.get()}, true},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.hits.size());
        recording_scene_t& world = sight_scene(each.hits);
        EXPECT_EQ(traffic->spawn_point_hidden(world, {0, 0, 0}, {300, 0, 0}, 2.0f), each.hidden);
        EXPECT_EQ(world.query_group, 27);
        EXPECT_NEAR(world.ray_origin.x, 125.0f, 1e-3f);
        EXPECT_NEAR(world.ray_length, 300.0f - 125.0f - 2.0f, 1e-3f);
        std::swap(controller->physics_scene, scene);
        scene_swapped = false;
    }
}

// Inside the view a new vehicle stays only when a solid thing hides it: the
// player's truck and small boxes do not, so such a vehicle is taken back.
TEST_F(traffic_spawn, a_vehicle_in_view_stays_only_behind_something_solid)
{
    core_road_item_u* item = stretch(0.0f, 1, look(0.0f, 1), {100.0f})[0];
    look_from({50.0f, 2.0f, 400.0f});
    std::unique_ptr<recording_shape_t> truck = box({3.0f, 4.0f, 8.0f});
    std::unique_ptr<recording_shape_t> post = box({1.2f, 5.0f, 5.0f});
    std::unique_ptr<recording_shape_t> house = box({10.0f, 8.0f, 10.0f});
    traffic->player_shape = truck.get();

    const struct {
        std::vector<physics_shape_t*> hits;
        bool stays;
    } cases[] = {
        {{}, false},
        {{truck.get()}, false},
        {{post.get()}, false},
        {{house.get()}, true},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.hits.size());
        sight_scene(each.hits);
        const uint32_t index = traffic->spawn_on_road(group(1), 1, item);
        EXPECT_EQ(index != no_vehicle, each.stays);
        if (index != no_vehicle) {
            traffic->unlink_vehicle(index);
            traffic->despawn_vehicle(index);
        }
        std::swap(controller->physics_scene, scene);
        scene_swapped = false;
    }
    // Looking away, nothing needs to hide it.
    look_from({50.0f, 2.0f, -400.0f});
    EXPECT_NE(traffic->spawn_on_road(group(1), 1, item), no_vehicle);
}

// A vehicle too near the camera, the truck or another vehicle of its lane
// number is taken back at once: its slot free again, the chains and the
// road's count as they were.
TEST_F(traffic_spawn, a_rejected_vehicle_leaves_nothing_behind)
{
    core_road_item_u* item = stretch(0.0f, 1, look(0.0f, 2), {100.0f})[0];
    core_road_item_u* elsewhere = stretch(0.0f, 2, look(0.0f, 2), {300.0f})[0];
    enum case_t { near_camera, near_truck, near_other, clear };
    for (int case_index = near_camera; case_index <= clear; ++case_index) {
        const case_t what = case_t(case_index);
        SCOPED_TRACE(int(what));
        look_from(away);
        controller->player_position = far_away;
        if (what == near_camera)
            look_from({50.0f, 2.0f, -240.0f});
        if (what == near_truck)
            controller->player_position = {50.0f, 0.0f, 90.0f};
        if (what == near_other)
            vehicle_at(elsewhere, 2, 0.2f);
        const uint32_t free_before = traffic->free_count;
        const uint32_t count_before = group(1).vehicle_count;
        const uint32_t index = traffic->spawn_on_road(group(1), 2, item);
        if (what == clear) {
            ASSERT_NE(index, no_vehicle);
            EXPECT_EQ(traffic->get_vehicle(index).mode, uint32_t(core_traffic_vehicle_t::mode_driving));
            EXPECT_EQ(group(1).vehicle_count, count_before + 1);
            continue;
        }
        EXPECT_EQ(index, no_vehicle);
        EXPECT_EQ(traffic->free_count, free_before);
        EXPECT_EQ(group(1).vehicle_count, count_before);
        EXPECT_EQ(group(1).lanes[2 + core_traffic_u::max_lane].head, no_vehicle);
        EXPECT_EQ(traffic_chain_fault(*traffic.get()), "");
        if (what == near_other) {
            traffic->unlink_vehicle(traffic->active[0]);
            traffic->despawn_vehicle(traffic->active[0]);
        }
    }
}

// Nothing spawns on an item that holds a wreck; the next item is free.
TEST_F(traffic_spawn, an_item_with_a_wreck_is_refused)
{
    const std::vector<core_road_item_u*> items = stretch(0.0f, 1, look(0.0f, 2), {200.0f, 200.0f});
    core_traffic_vehicle_t& wreck = vehicle_at(items[0], -2, 0.5f);
    traffic->crash_partners[wreck.slot_index] = traffic->actor_slot();
    EXPECT_EQ(traffic->spawn_on_road(group(1), 1, items[0]), no_vehicle);
    EXPECT_NE(traffic->spawn_on_road(group(1), 1, items[1]), no_vehicle);
}

// The vehicle is placed where the item puts it at t, at the speed of a
// slower vehicle ahead of it.
TEST_F(traffic_spawn, a_new_vehicle_stands_on_its_curve_at_the_leaders_speed)
{
    core_road_item_u* item = stretch(0.0f, 1, look(0.0f, 1), {2000.0f})[0];
    traffic->cruise_speed = 25.0f;
    core_traffic_vehicle_t& leader = vehicle_at(item, 1, 0.9f);
    // Slower than the lowest of the lane's cruise speeds, which the item's
    // precache puts in place of the definition's speed.
    leader.speed = 8.0f;
    const uint32_t index = traffic->spawn_on_road(group(1), 1, item);
    ASSERT_NE(index, no_vehicle);
    const core_traffic_vehicle_t& vehicle = traffic->get_vehicle(index);
    EXPECT_EQ(vehicle.ahead, leader.slot_index);
    EXPECT_FLOAT_EQ(vehicle.speed, 8.0f);
    EXPECT_FLOAT_EQ(vehicle.target_speed, 8.0f);
    // Drawn behind the middle of the gap behind the leader; the item put it
    // there.
    EXPECT_NEAR(vehicle.position.x, vehicle.distance, 1e-2f);
    EXPECT_GT(vehicle.distance, 0.09f * 2000.0f);
    EXPECT_EQ(vehicle.physics_position.x, vehicle.position.x);
}

}  // namespace zarel::test::spawning
