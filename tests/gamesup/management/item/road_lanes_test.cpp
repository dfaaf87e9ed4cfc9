#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../road_network.h"
#include "gamesup/management/item/core_prefab_item.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/traffic/core_traffic.h"
#include "system/log.h"

namespace zarel::test {

// A prefab that counts what the roads forward to it.
class counting_prefab_u : public core_prefab_item_u {
    ZL_UNIT_CLASS(counting_prefab_u, core_prefab_item_u)

    void ai_announce_vehicle(core_traffic_vehicle_t*) override { ++announced; }
    void ai_release_vehicle(core_traffic_vehicle_t*) override { ++released; }
    void ai_update_blocking(core_traffic_vehicle_t*) override { ++blocking; }

    int announced = 0;
    int released = 0;
    int blocking = 0;
};

ZL_UNIT_ATTRIBUTES(counting_prefab_u, "counting_prefab")

namespace {

// A traffic vehicle that counts the calls the roads make into it.
class test_vehicle_t : public core_traffic_vehicle_t {
public:
    void update_cruise_speed() override { ++speed_recomputed; }
    void resume() override { ++resumed; }

    int speed_recomputed = 0;
    int resumed = 0;
};

class road_lanes : public road_network {
public:
    void SetUp() override
    {
        road_network::SetUp();
        register_unit_type(bank, &counting_prefab_u::descriptor);
    }

    // Roads along +x (their right is +z) from x to x + length each, in a
    // chain.
    std::vector<core_road_item_u*> chain(float x, const std::vector<std::pair<float, road_look_u*>>& stretches)
    {
        std::vector<core_road_item_u*> roads;
        node_item_u* from = add_node({x, 0, 0});
        for (const auto& [stretch, with] : stretches) {
            x += stretch;
            node_item_u* to = add_node({x, 0, 0});
            roads.push_back(road(from, to, with));
            from = to;
        }
        return roads;
    }
    // The vehicle put on the road's lane at a distance, as the traffic puts
    // a new vehicle there.
    static void put(test_vehicle_t& vehicle, core_road_item_u* on, int32_t lane, float distance)
    {
        vehicle.lane = lane;
        vehicle.current_item.assign(on);
        on->ai_fill_vehicle_offsets(&vehicle);
        on->ai_precache_vehicle(&vehicle);
        vehicle.distance = distance;
        on->ai_advance_vehicle(&vehicle, 0.0f);
    }
};

// Two-way lanes lie |L| x 4.5 - 2.25 beyond the road's offset, right of
// their own direction; one-way lanes count from the left across the road.
// Left-hand traffic puts them on the left.
TEST_F(road_lanes, lanes_lie_at_their_offsets_across_the_road)
{
    const struct {
        float road_offset;
        int32_t lanes;
        bool one_way;
        bool left_hand;
        int32_t lane;
        float offset;
    } cases[] = {
        {1.0f, 2, false, false, 1, 3.25f},   {1.0f, 2, false, false, 2, 7.75f},
        {1.0f, 2, false, false, -1, 3.25f},  {0.0f, 2, true, false, 1, -2.25f},
        {0.0f, 2, true, false, 2, 2.25f},    {0.0f, 3, true, false, 1, -6.75f},
        {0.0f, 3, true, false, 2, -2.25f},   {0.0f, 3, true, false, 3, 2.25f},
        {1.0f, 2, false, true, 1, 3.25f},    {1.0f, 2, false, true, -2, 7.75f},
    };
    float x = 0.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lanes << (c.one_way ? " one-way" : " two-way") << " lane " << c.lane
                                        << (c.left_hand ? " left-hand" : ""));
        core_road_item_u* on = chain(x, {{100.0f, look(c.road_offset, c.lanes, c.one_way)}})[0];
        on->item_flags = c.left_hand ? ROAD_left_hand_traffic : 0;
        EXPECT_FLOAT_EQ(on->lane_offset(c.lane), c.offset);
        test_vehicle_t vehicle;
        put(vehicle, on, c.lane, 50.0f);
        // Right of the direction is +z forward, -z on the lanes against it.
        const float right = c.lane > 0 ? 1.0f : -1.0f;
        EXPECT_NEAR(vehicle.position.x, x + 50.0f, 1e-3f);
        EXPECT_NEAR(vehicle.position.z, right * (c.left_hand ? -c.offset : c.offset), 1e-3f);
        x += 200.0f;
    }
}

// From the previous road's offset and height to this road's: only a
// lateral change above 1 m and a height change above 1 cm are spread along
// the road; smaller ones stay at the start's value.
TEST_F(road_lanes, offsets_follow_the_previous_road_only_beyond_a_metre_and_a_centimetre)
{
    const struct {
        float road_offset;
        int32_t height_cm;
        float z;
        float y;
    } cases[] = {
        {0.8f, 1, 2.25f, 0.0f},
        {1.5f, 100, 3.0f, 0.5f},
        {-1.5f, -2, 1.5f, -0.01f},
    };
    float x = 0.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.road_offset << " m, " << c.height_cm << " cm");
        const std::vector<core_road_item_u*> roads =
            chain(x, {{100.0f, look(0.0f, 1)}, {100.0f, look(c.road_offset, 1)}});
        roads[1]->right.road_height_offset = c.height_cm;
        test_vehicle_t vehicle;
        put(vehicle, roads[1], 1, 50.0f);
        EXPECT_NEAR(vehicle.position.z, c.z, 1e-4f);
        EXPECT_NEAR(vehicle.position.y, c.y, 1e-4f);
        EXPECT_NEAR(vehicle.position.x, x + 150.0f, 1e-3f);
        x += 400.0f;
    }
}

// 10 m/s for half a second on the last 2 m: 3 m into the next road in the
// same call, whichever way the lane runs.
TEST_F(road_lanes, the_rest_of_a_step_goes_on_into_the_next_road)
{
    const std::vector<core_road_item_u*> roads = chain(0.0f, {{100.0f, look(0.0f, 2)}, {100.0f, look(0.0f, 2)}});
    test_vehicle_t forward;
    put(forward, roads[0], 1, 98.0f);
    forward.speed = 10.0f;
    roads[0]->ai_advance_vehicle(&forward, 0.5f);
    EXPECT_EQ(forward.current_item.get(), roads[1]);
    EXPECT_NEAR(forward.distance, 3.0f, 1e-4f);
    EXPECT_NEAR(forward.position.x, 103.0f, 1e-3f);
    EXPECT_EQ(forward.next_node.get(), roads[1]->end_node());
    EXPECT_FALSE(forward.remove);

    test_vehicle_t backward;
    put(backward, roads[1], -2, 98.0f);
    backward.speed = 10.0f;
    roads[1]->ai_advance_vehicle(&backward, 0.5f);
    EXPECT_EQ(backward.current_item.get(), roads[0]);
    EXPECT_NEAR(backward.position.x, 97.0f, 1e-3f);
    EXPECT_NEAR(backward.position.z, -6.75f, 1e-3f);
    EXPECT_EQ(backward.next_node.get(), roads[0]->start_node());
}

// Where the way ends, so does the route: a dead end, a road of fewer lanes
// (logged), a prefab without an entry curve for the lane (built or not), a
// ring of zero-length roads that would hand the same rest on for ever, and
// a vehicle standing past its curve's end.
TEST_F(road_lanes, the_hand_over_ends_the_route_where_the_way_ends)
{
    test_vehicle_t dead_end;
    core_road_item_u* alone = chain(0.0f, {{100.0f, look(0.0f, 2)}})[0];
    put(dead_end, alone, 1, 99.0f);
    dead_end.speed = 10.0f;
    alone->ai_advance_vehicle(&dead_end, 1.0f);
    EXPECT_TRUE(dead_end.remove);
    EXPECT_EQ(dead_end.current_item.get(), alone);

    const std::vector<core_road_item_u*> narrowing =
        chain(200.0f, {{100.0f, look(0.0f, 2)}, {100.0f, look(0.0f, 1)}});
    test_vehicle_t wide;
    put(wide, narrowing[0], 2, 99.0f);
    wide.speed = 10.0f;
    narrowing[0]->ai_advance_vehicle(&wide, 1.0f);
    EXPECT_TRUE(wide.remove);
    EXPECT_TRUE(log.has("Inconsistent lanes - 2 on 1 road !", LOG_ERROR));

    for (bool built : {false, true}) {
        SCOPED_TRACE(built ? "built prefab" : "prefab without a segment");
        core_road_item_u* before = chain(500.0f + (built ? 200.0f : 0.0f), {{100.0f, look(0.0f, 2)}})[0];
        core_prefab_item_u* ahead = prefab(before->end_node());
        if (built)
            ahead->segment = controller->alloc_segment();
        test_vehicle_t arriving;
        put(arriving, before, 1, 99.0f);
        arriving.speed = 10.0f;
        before->ai_advance_vehicle(&arriving, 1.0f);
        EXPECT_TRUE(arriving.remove);
        EXPECT_EQ(arriving.current_item.get(), before);
    }

    node_item_u* a = add_node({1000, 0, 0});
    node_item_u* b = add_node({1000, 0, 0});
    core_road_item_u* there = road(a, b, look(0.0f, 1));
    core_road_item_u* back = road(b, a, look(0.0f, 1));
    ASSERT_EQ(there->length, 0.0f);
    ASSERT_EQ(back->length, 0.0f);
    test_vehicle_t ringed;
    put(ringed, there, 1, 0.0f);
    ringed.speed = 10.0f;
    there->ai_advance_vehicle(&ringed, 0.1f);
    EXPECT_TRUE(ringed.remove);
    EXPECT_EQ(ringed.handover_depth, 0u);

    core_road_item_u* standing_road = chain(1200.0f, {{100.0f, look(0.0f, 1)}, {100.0f, look(0.0f, 1)}})[0];
    test_vehicle_t standing;
    put(standing, standing_road, 1, 50.0f);
    standing.distance = 120.0f;
    standing_road->ai_advance_vehicle(&standing, 0.1f);
    EXPECT_TRUE(standing.remove);
    EXPECT_EQ(standing.distance, 100.0f);
    EXPECT_EQ(standing.current_item.get(), standing_road);
}

// A lane change aims max(3 s of speed, 30 m) ahead, never past the curve's
// end, and drives a curve from where the vehicle is to there; at its end
// the vehicle goes on along the new lane from the saved distance.
TEST_F(road_lanes, lane_changes_aim_ahead_by_speed_within_the_curve)
{
    const struct {
        float speed;
        float distance;
        float target;
    } cases[] = {{5.0f, 100.0f, 130.0f}, {20.0f, 100.0f, 160.0f}, {20.0f, 990.0f, 1000.0f}, {0.0f, 0.0f, 30.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.speed << " m/s at " << c.distance);
        core_road_item_u* on = chain(0.0f, {{1000.0f, look(0.0f, 2)}})[0];
        test_vehicle_t vehicle;
        put(vehicle, on, 1, c.distance);
        vehicle.speed = c.speed;
        vehicle.indicators[0] = 1;
        const vec3_t from = vehicle.position;
        on->ai_change_lane(&vehicle, 2);
        EXPECT_EQ(vehicle.saved_distance, c.target);
        EXPECT_TRUE(vehicle.lane_change_active);
        EXPECT_EQ(vehicle.lane, 1);
        EXPECT_EQ(vehicle.distance, 0.0f);
        EXPECT_EQ(vehicle.position.x, from.x);
        EXPECT_EQ(vehicle.curve_start.x, from.x);
        EXPECT_NEAR(vehicle.curve_end.x, c.target, 1e-3f);
        EXPECT_NEAR(vehicle.curve_end.z, 6.75f, 1e-3f);
        EXPECT_NEAR(vehicle.curve_length, vec3_t::length(vehicle.curve_end - vehicle.curve_start), 1e-3f);
        EXPECT_EQ(vehicle.indicators[0], 1);
        if (c.speed == 0.0f)
            continue;
        // The traffic switches the lane itself; past the curve's end by 1 m
        // the vehicle drives on at the new lane.
        vehicle.lane = 2;
        on->ai_advance_vehicle(&vehicle, (vehicle.curve_length + 1.0f) / c.speed);
        EXPECT_FALSE(vehicle.lane_change_active);
        EXPECT_EQ(vehicle.indicators[0], 0);
        if (c.target < 1000.0f) {
            EXPECT_NEAR(vehicle.distance, c.target + 1.0f, 1e-2f);
            EXPECT_NEAR(vehicle.position.z, 6.75f, 1e-3f);
        } else {
            EXPECT_TRUE(vehicle.remove);
        }
    }
}

// The curve of a lane runs from the node it leaves to the node it goes to,
// its handles the node directions times a third of the road. The traffic's
// last slot (the player's vehicle) keeps its target speed and indicators; a
// waiting vehicle resumes; the light and the route are let go.
TEST_F(road_lanes, the_precache_sets_up_the_lanes_curve)
{
    core_road_item_u* on = chain(0.0f, {{90.0f, look(0.0f, 2)}})[0];
    owner_ptr_t<test_traffic_u> traffic(create_default_unit<test_traffic_u>());
    traffic->size_table(3);
    controller->traffic = traffic.get();

    test_vehicle_t vehicle;
    vehicle.lane = -1;
    vehicle.wait_state = 2;
    vehicle.indicators[1] = 1;
    vehicle.traffic_light_index = 2;
    vehicle.traffic_light.assign(controller->traffic_light_timer.get());
    vehicle.route[0] = 0x21;
    on->ai_precache_vehicle(&vehicle);
    EXPECT_EQ(vehicle.curve_start.x, 90.0f);
    EXPECT_EQ(vehicle.curve_end.x, 0.0f);
    EXPECT_NEAR(vehicle.curve_start_handle.x, -30.0f, 1e-4f);
    EXPECT_NEAR(vehicle.curve_end_handle.x, -30.0f, 1e-4f);
    EXPECT_EQ(vehicle.previous_node.get(), on->end_node());
    EXPECT_EQ(vehicle.next_node.get(), on->start_node());
    EXPECT_EQ(vehicle.curve_length, 90.0f);
    EXPECT_EQ(vehicle.resumed, 1);
    EXPECT_EQ(vehicle.wait_state, 0);
    EXPECT_EQ(vehicle.speed_recomputed, 1);
    EXPECT_EQ(vehicle.indicators[1], 0);
    EXPECT_EQ(vehicle.traffic_light_index, -1);
    EXPECT_EQ(vehicle.traffic_light.get(), nullptr);
    EXPECT_EQ(vehicle.route[0], 0);

    test_vehicle_t player;
    player.slot_index = 2;
    player.lane = 1;
    player.indicators[0] = 1;
    on->ai_precache_vehicle(&player);
    EXPECT_EQ(player.curve_start.x, 0.0f);
    EXPECT_EQ(player.speed_recomputed, 0);
    EXPECT_EQ(player.indicators[0], 1);
    controller->traffic = nullptr;

    // A road a broken map left without its end node has no curve to give.
    on->set_node(1, nullptr);
    test_vehicle_t stranded;
    stranded.lane = 1;
    on->ai_precache_vehicle(&stranded);
    EXPECT_TRUE(stranded.remove);
}

// Announcements go to the prefab ahead, blocking to the prefab behind,
// releases ahead or else behind; ahead and behind follow the lane's
// direction. Driving up to a prefab announces and asks whether to wait.
TEST_F(road_lanes, prefabs_ahead_and_behind_hear_from_the_road)
{
    core_road_item_u* on = chain(0.0f, {{100.0f, look(0.0f, 2)}})[0];
    auto* ahead = prefab<counting_prefab_u>(on->end_node());
    owner_ptr_ret_t<counting_prefab_u> made = create_default_unit<counting_prefab_u>();
    counting_prefab_u* behind = controller->append_item(made);
    on->start_node()->backward_item.assign(behind);

    test_vehicle_t forward;
    put(forward, on, 1, 10.0f);
    EXPECT_EQ(ahead->announced, 1);
    forward.must_wait = 1;
    on->ai_announce_vehicle(&forward);
    on->ai_release_vehicle(&forward);
    on->ai_update_blocking(&forward);
    EXPECT_EQ(ahead->announced, 2);
    EXPECT_EQ(forward.must_wait, 1);
    EXPECT_EQ((std::vector<int>{ahead->released, ahead->blocking, behind->announced, behind->released,
                                behind->blocking}),
              (std::vector<int>{1, 0, 0, 0, 1}));

    test_vehicle_t against;
    put(against, on, -1, 10.0f);
    on->ai_release_vehicle(&against);
    on->ai_update_blocking(&against);
    EXPECT_EQ((std::vector<int>{behind->announced, behind->released, ahead->blocking}),
              (std::vector<int>{1, 1, 1}));

    // Nothing ahead: the release goes behind.
    on->end_node()->forward_item.reset();
    on->ai_release_vehicle(&forward);
    EXPECT_EQ(behind->released, 2);

    // Driving on the road with a prefab ahead: announced, and its answer
    // whether to wait taken.
    on->end_node()->forward_item.assign(ahead);
    forward.speed = 5.0f;
    on->ai_advance_vehicle(&forward, 1.0f);
    EXPECT_EQ(ahead->announced, 3);
    EXPECT_EQ(forward.must_wait, 0);
}

// The controller's lane number of a point beside a road: the lanes of
// both directions, the one-way count across the road, left-hand traffic,
// the road's offset blended from the previous road's, and 0 off roads.
TEST_F(road_lanes, the_lane_of_a_point_beside_a_road)
{
    const struct {
        float road_offset;
        int32_t lanes;
        bool one_way;
        bool left_hand;
        float z;
        float lane;
    } cases[] = {
        {1.0f, 2, false, false, 3.25f, 1.0f},  {1.0f, 2, false, false, -3.25f, -1.0f},
        {1.0f, 2, false, false, 7.75f, 2.0f},  {1.0f, 2, false, false, 0.5f, 0.0f},
        {0.0f, 2, true, false, -2.25f, 1.0f},  {0.0f, 2, true, false, 2.25f, 2.0f},
        {0.0f, 3, true, false, -6.75f, 1.0f},  {1.0f, 2, false, true, 3.25f, -1.0f},
        {1.0f, 2, false, false, 5.5f, 1.5f},
    };
    float x = 0.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lanes << (c.one_way ? " one-way" : " two-way") << " at " << c.z);
        core_road_item_u* on = chain(x, {{100.0f, look(c.road_offset, c.lanes, c.one_way)}})[0];
        on->item_flags = c.left_hand ? ROAD_left_hand_traffic : 0;
        EXPECT_NEAR(controller->lane_offset_at(on, {x + 50.0f, 0.0f, c.z}), c.lane, 1e-4f);
        x += 200.0f;
    }

    // Half way along, the offset is half way from the previous road's 3 m
    // to this road's 1 m.
    const std::vector<core_road_item_u*> roads = chain(5000.0f, {{100.0f, look(3.0f, 1)}, {100.0f, look(1.0f, 1)}});
    EXPECT_NEAR(controller->lane_offset_at(roads[1], {5150.0f, 0.0f, 4.25f}), 1.0f, 1e-4f);
    EXPECT_EQ(controller->lane_offset_at(prefab(roads[1]->end_node()), {5150.0f, 0.0f, 4.25f}), 0.0f);
    EXPECT_EQ(controller->lane_offset_at(nullptr, {0.0f, 0.0f, 0.0f}), 0.0f);
}

}  // namespace
}  // namespace zarel::test
