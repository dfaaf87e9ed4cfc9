#include <gtest/gtest.h>

#include <vector>

#include "../management/item/prefab_traffic_fixture.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/traffic/core_traffic.h"
#include "gamesup/traffic/test_traffic.h"
#include "system/log.h"

namespace zarel::test {

namespace {

using vehicle_t = core_traffic_vehicle_t;
constexpr uint32_t left = vehicle_t::indicator_left;
constexpr uint32_t right = vehicle_t::indicator_right;

// Each road 100 m along +x with a road id of its own, in the traffic's
// network; distances count along the lane's direction of travel.
class traffic_lane_change : public prefab_traffic_network {
public:
    void SetUp() override
    {
        prefab_traffic_network::SetUp();
        owner_ptr_ret_t<test_traffic_u> made = create_default_unit<test_traffic_u>();
        traffic.adopt(made);
        traffic->controller = controller;
        traffic->init(12);
        controller->traffic = traffic.get();
        mt_random_t::seed(*traffic->rng, 3);
    }
    void TearDown() override
    {
        controller->traffic = nullptr;
        traffic.reset();
        prefab_traffic_network::TearDown();
    }

    core_road_item_u* road_of_lanes(int32_t lanes, uint32_t flags = 0)
    {
        node_item_u* a = add_node({0, 0, 0});
        node_item_u* b = add_node({100, 0, 0});
        core_road_item_u* added = road(a, b, look(0.0f, lanes));
        added->chain_id = next_road_id++;
        added->item_flags |= flags;
        traffic->add_road_item(added);
        return added;
    }
    // A vehicle 4 m long on the lane at a distance along the road, driving
    // at its target speed.
    vehicle_t& vehicle_on(core_road_item_u* on, int32_t lane, float distance, float target, float temper = 0.9f)
    {
        const uint32_t index = traffic->spawn_vehicle(false);
        EXPECT_NE(index, vehicle_t::none);
        vehicle_t& vehicle = traffic->get_vehicle(index);
        traffic->link_vehicle_to_road(vehicle, on, lane, distance / on->length);
        put(vehicle, on, lane, distance);
        vehicle.physics_position = vehicle.position;
        vehicle.speed = vehicle.target_speed = vehicle.cruise_speed = target;
        vehicle.length_sq = 16.0f;
        vehicle.temper = temper;
        return vehicle;
    }

    owner_ptr_t<test_traffic_u> traffic;
    uint32_t next_road_id = 1;
};

// Where no decision may move a vehicle: a road of one lane, the inner lane
// for an overtake, the outer lane for making room, and a middle lane where
// the faster vehicle behind and the slower one ahead cancel out.
TEST_F(traffic_lane_change, decisions_that_keep_the_lane)
{
    struct {
        const char* what;
        int32_t lanes;
        int32_t lane;
        float temper;
        bool faster_behind;
        bool slower_ahead;
    } cases[] = {
        {"one lane", 1, 1, 0.2f, true, false},
        {"inner lane, slower ahead", 3, 1, 0.9f, false, true},
        {"outer lane, faster behind", 3, -3, 0.2f, true, false},
        {"middle lane, both", 3, 2, 0.9f, true, true},
    };
    for (const auto& c : cases) {
        core_road_item_u* road = road_of_lanes(c.lanes);
        vehicle_t& vehicle = vehicle_on(road, c.lane, 30.0f, 20.0f, c.temper);
        if (c.faster_behind)
            vehicle_on(road, c.lane, 25.0f, 30.0f);
        if (c.slower_ahead)
            vehicle_on(road, c.lane, 40.0f, 10.0f);
        vehicle.decide_lane_change(*traffic.get(), 0.1f, vehicle_t::none);
        EXPECT_EQ(vehicle.lane, c.lane) << c.what;
        EXPECT_EQ(vehicle.lane_change_active, 0) << c.what;
        EXPECT_EQ(vehicle.overtaken, vehicle_t::none) << c.what;
        for (uint32_t index : std::vector<uint32_t>(traffic->active.begin(),
                                                    traffic->active.begin() + traffic->active_count))
            traffic->get_vehicle(index).remove = 1;
        traffic->remove_rejected();
    }
}

// A calm driver on the inner lane keeps outwards, unless the curve ends
// within 60 m, it changed lanes in the last 4 s, the truck stands on the
// target lane within 50 m, or a vehicle there is too near, a wreck or
// changing lanes itself.
TEST_F(traffic_lane_change, a_change_needs_room)
{
    enum blocker_t { nothing, cooldown, truck_near, truck_far, beside, wreck_far, outward_gap };
    struct {
        const char* what;
        float distance;
        blocker_t blocker;
        bool changes;
    } cases[] = {
        {"65 m left", 35.0f, nothing, true},     {"55 m left", 45.0f, nothing, false},
        {"cooling down", 35.0f, cooldown, false}, {"truck 40 m off", 35.0f, truck_near, false},
        {"truck 60 m off", 35.0f, truck_far, true}, {"a car beside", 35.0f, beside, false},
        {"a wreck far on", 35.0f, wreck_far, false}, {"12 m gap outwards", 35.0f, outward_gap, true},
    };
    for (const auto& c : cases) {
        core_road_item_u* road = road_of_lanes(3);
        vehicle_t& vehicle = vehicle_on(road, 1, c.distance, 20.0f, 0.2f);
        vehicle_t& truck = traffic->get_vehicle(traffic->actor_slot());
        truck.lane = 0;
        truck.wheel_positions.clear();
        switch (c.blocker) {
        case cooldown:
            vehicle.lane_change_cooldown = 0.5f;
            break;
        case truck_near:
        case truck_far: {
            truck.lane = 2;
            const float x = c.distance + (c.blocker == truck_near ? 40.0f : 60.0f);
            truck.wheel_positions = {{x, 0.0f, -1.0f}, {x, 0.0f, -3.0f}};
            break;
        }
        case beside:
            vehicle_on(road, 2, c.distance + 5.0f, 20.0f);
            break;
        case wreck_far:
            vehicle_on(road, 2, 95.0f, 0.0f).mode = vehicle_t::mode_crashed;
            break;
        case outward_gap:
            // 12 m ahead and 4.5 m aside: more than 2 x sqrt(16 + 16).
            vehicle_on(road, 2, c.distance + 12.0f, 20.0f);
            break;
        case nothing:
            break;
        }
        vehicle.decide_lane_change(*traffic.get(), 0.1f, vehicle_t::none);
        EXPECT_EQ(vehicle.lane, c.changes ? 2 : 1) << c.what;
        if (c.changes) {
            EXPECT_EQ(vehicle.lane_change_active, 1) << c.what;
            EXPECT_FLOAT_EQ(vehicle.lane_change_cooldown, 4.0f) << c.what;
        }
        for (uint32_t index : std::vector<uint32_t>(traffic->active.begin(),
                                                    traffic->active.begin() + traffic->active_count))
            traffic->get_vehicle(index).remove = 1;
        traffic->remove_rejected();
        truck.lane = 0;
        truck.wheel_positions.clear();
    }
}

// With a car 12 m ahead on each side lane, moving in (five lengths of
// room) is refused and moving out (two lengths) allowed.
TEST_F(traffic_lane_change, moving_in_needs_more_room_than_moving_out)
{
    core_road_item_u* road = road_of_lanes(3);
    vehicle_t& vehicle = vehicle_on(road, 2, 30.0f, 20.0f);
    vehicle_on(road, 1, 42.0f, 20.0f);
    vehicle_on(road, 3, 42.0f, 20.0f);
    EXPECT_FALSE(vehicle.can_change_lane(*traffic.get(), 1));
    EXPECT_TRUE(vehicle.can_change_lane(*traffic.get(), 3));
}

TEST_F(traffic_lane_change, a_lane_beyond_the_road_marks_the_vehicle_for_removal)
{
    core_road_item_u* road = road_of_lanes(3);
    vehicle_t& vehicle = vehicle_on(road, -3, 30.0f, 20.0f);
    vehicle.remove = 0;
    EXPECT_FALSE(vehicle.change_lane(*traffic.get(), -4));
    EXPECT_TRUE(log.has("Vehicle is trying to go to lane 4 on the 3 road", LOG_ERROR));
    EXPECT_EQ(vehicle.remove, 1);
    EXPECT_EQ(vehicle.lane, -3);
    traffic->remove_rejected();
    EXPECT_EQ(traffic->active_count, 0u);
}

// Moving in lights the left indicator and moving out the right one; on
// roads driven on the left the sides swap.
TEST_F(traffic_lane_change, the_indicator_shows_the_side_of_the_move)
{
    struct {
        int32_t from, to;
        uint32_t flags;
        uint32_t lit;
    } cases[] = {
        {1, 2, 0, right}, {2, 1, 0, left}, {-1, -2, 0, right}, {1, 2, 0x8000, left}, {3, 2, 0x8000, right},
    };
    for (const auto& c : cases) {
        core_road_item_u* road = road_of_lanes(3, c.flags);
        vehicle_t& vehicle = vehicle_on(road, c.from, 30.0f, 20.0f);
        ASSERT_TRUE(vehicle.change_lane(*traffic.get(), c.to)) << c.from << " -> " << c.to;
        EXPECT_EQ(vehicle.lane, c.to);
        EXPECT_EQ(vehicle.indicators[c.lit], 1) << c.from << " -> " << c.to;
        EXPECT_EQ(vehicle.indicators[c.lit == left ? right : left], 0) << c.from << " -> " << c.to;
        vehicle.remove = 1;
        traffic->remove_rejected();
    }
}

// Behind a slower vehicle on the new lane the vehicle takes its speed and
// its target at once.
TEST_F(traffic_lane_change, a_change_behind_a_slower_vehicle_takes_its_speed)
{
    core_road_item_u* road = road_of_lanes(3);
    vehicle_t& vehicle = vehicle_on(road, 1, 20.0f, 20.0f);
    vehicle_t& slower = vehicle_on(road, 2, 80.0f, 10.0f);
    slower.target_speed = 12.0f;
    ASSERT_TRUE(vehicle.change_lane(*traffic.get(), 2));
    EXPECT_EQ(vehicle.ahead, slower.slot_index);
    EXPECT_EQ(slower.behind, vehicle.slot_index);
    EXPECT_FLOAT_EQ(vehicle.speed, 10.0f);
    EXPECT_FLOAT_EQ(vehicle.target_speed, 12.0f);
    EXPECT_EQ(vehicle.speed_bonus, 0.0f);
}

// An overtake: out of the outer lane past a slower vehicle with the 3 m/s
// bonus; it ends once the other is behind, or after 12 s.
TEST_F(traffic_lane_change, an_overtake_passes_with_a_bonus_and_ends)
{
    core_road_item_u* road = road_of_lanes(3);
    vehicle_t& vehicle = vehicle_on(road, 3, 20.0f, 20.0f);
    vehicle_t& slower = vehicle_on(road, 3, 30.0f, 10.0f);
    vehicle.decide_lane_change(*traffic.get(), 0.1f, vehicle_t::none);
    EXPECT_EQ(vehicle.lane, 2);
    EXPECT_EQ(vehicle.overtaken, slower.slot_index);
    EXPECT_FLOAT_EQ(vehicle.speed_bonus, 3.0f);
    EXPECT_FLOAT_EQ(vehicle.overtake_timer, 12.0f);

    vehicle.lane_change_active = 0;
    vehicle.decide_lane_change(*traffic.get(), 1.0f, vehicle_t::none);
    EXPECT_EQ(vehicle.overtaken, slower.slot_index);
    EXPECT_FLOAT_EQ(vehicle.overtake_timer, 11.0f);
    vehicle.decide_lane_change(*traffic.get(), 11.0f, vehicle_t::none);
    EXPECT_EQ(vehicle.overtaken, vehicle_t::none);

    // Passed: the other is on the same item and not farther along.
    vehicle.overtaken = slower.slot_index;
    vehicle.overtake_timer = 10.0f;
    vehicle.t = slower.t + 0.01f;
    vehicle.decide_lane_change(*traffic.get(), 0.1f, vehicle_t::none);
    EXPECT_EQ(vehicle.overtaken, vehicle_t::none);
    EXPECT_EQ(vehicle.overtake_timer, 0.0f);
}

}  // namespace

}  // namespace zarel::test
