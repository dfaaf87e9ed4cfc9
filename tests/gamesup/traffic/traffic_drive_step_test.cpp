#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "../management/item/prefab_traffic_fixture.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/management/item/traffic_light_timer.h"
#include "gamesup/traffic/core_traffic.h"
#include "gamesup/traffic/test_traffic.h"
#include "gamesup/traffic/traffic_random.h"
#include "gamesup/vehicle/vehicle_data.h"
#include "gamesup/world/road_defs.h"

namespace zarel::test {

// A road-kind item that counts the stop changes the vehicles tell it of.
class stop_counting_item_u : public test_item_u {
    ZL_UNIT_CLASS(stop_counting_item_u, test_item_u)

    void ai_update_blocking(core_traffic_vehicle_t*) override { ++stop_changes; }

    int stop_changes = 0;
};

ZL_UNIT_ATTRIBUTES(stop_counting_item_u, "stop_counting_item")

namespace {

using vehicle_t = core_traffic_vehicle_t;

class traffic_drive_step : public prefab_traffic_network {
public:
    void SetUp() override
    {
        prefab_traffic_network::SetUp();
        for (const unit_descriptor_t* d :
             {&stop_counting_item_u::descriptor, &core_vehicle_data_u::descriptor, &traffic_vehicle_data_u::descriptor})
            register_unit_type(bank, d);
        owner_ptr_ret_t<test_traffic_u> made = create_default_unit<test_traffic_u>();
        traffic.adopt(made);
        traffic->controller = controller;
        traffic->init(12);
        controller->traffic = traffic.get();
        mt_random_t::seed(*traffic->rng, 90);
    }
    void TearDown() override
    {
        controller->traffic = nullptr;
        traffic.reset();
        data.reset();
        prefab_traffic_network::TearDown();
    }

    // A vehicle at the origin heading along +x at the speed, 4 m long.
    static vehicle_t heading_x(float speed)
    {
        vehicle_t vehicle;
        vehicle.direction = {1.0f, 0.0f, 0.0f};
        vehicle.speed = speed;
        vehicle.size = {2.0f, 1.5f, 4.0f};
        return vehicle;
    }
    vehicle_t& actor() { return traffic->get_vehicle(traffic->actor_slot()); }

    owner_ptr_t<test_traffic_u> traffic;
    owner_ptr_t<traffic_vehicle_data_u> data;
};

// The nearest obstacle wins, an equal one keeps the first; the room kept
// grows by 3 m for each m/s closed in above 3 m/s.
TEST_F(traffic_drive_step, the_nearest_obstacle_wins_and_a_tie_keeps_the_first)
{
    vehicle_t vehicle = heading_x(20.0f);
    vehicle.note_obstacle(100.0f, 9.0f, 10.0f, vehicle_t::state_following);
    // (3 x (20 - 10 - 3) + 4)^2 + 9
    EXPECT_EQ(vehicle.state, vehicle_t::state_following);
    EXPECT_FLOAT_EQ(vehicle.obstacle_size_sq, 634.0f);

    vehicle.note_obstacle(100.0f, 16.0f, 0.0f, vehicle_t::state_red_light);
    EXPECT_EQ(vehicle.state, vehicle_t::state_following);
    EXPECT_FLOAT_EQ(vehicle.obstacle_speed, 10.0f);
    EXPECT_FLOAT_EQ(vehicle.obstacle_size_sq, 634.0f);

    vehicle.note_obstacle(64.0f, 16.0f, 0.0f, vehicle_t::state_red_light);
    // (3 x 17 + 4)^2 + 16
    EXPECT_EQ(vehicle.state, vehicle_t::state_red_light);
    EXPECT_FLOAT_EQ(vehicle.obstacle_dist_sq, 64.0f);
    EXPECT_FLOAT_EQ(vehicle.obstacle_speed, 0.0f);
    EXPECT_FLOAT_EQ(vehicle.obstacle_size_sq, 3041.0f);
}

// A point 15 degrees off the heading: inside the wide cone at 10 m, outside
// the narrow one at 20 m; nothing counts behind an obstacle already found.
TEST_F(traffic_drive_step, the_forward_cone_narrows_beyond_fifteen_metres)
{
    const float off = 15.0f * 3.14159265f / 180.0f;
    struct {
        float distance;
        int32_t state;
        float found_sq;
        float expected;
    } cases[] = {
        {10.0f, vehicle_t::state_free, 0.0f, 100.0f},
        {20.0f, vehicle_t::state_free, 0.0f, -1.0f},
        {10.0f, vehicle_t::state_following, 100.0f, -1.0f},
        {10.0f, vehicle_t::state_following, 110.0f, 100.0f},
    };
    for (const auto& c : cases) {
        vehicle_t vehicle = heading_x(10.0f);
        vehicle.state = c.state;
        vehicle.obstacle_dist_sq = c.found_sq;
        const vec3_t p{c.distance * std::cos(off), 3.0f, c.distance * std::sin(off)};
        // The height does not turn the bearing, but it is in the distance.
        const float expected = c.expected > 0.0f ? c.expected + 9.0f : c.expected;
        EXPECT_NEAR(vehicle.obstacle_in_cone(p), expected, 1e-3f) << c.distance << " m";
    }
}

// The light lets the vehicle through in its own phase and in the one
// before; two phases before it stops the vehicle at the curve's end.
TEST_F(traffic_drive_step, the_light_stops_only_two_phases_away)
{
    owner_ptr_ret_t<traffic_light_timer_u> made = create_default_unit<traffic_light_timer_u>();
    owner_ptr_t<traffic_light_timer_u> timer;
    timer.adopt(made);
    struct {
        uint32_t phase;
        int32_t own_phase;
        bool stops;
    } cases[] = {{2, 2, false}, {1, 2, false}, {0, 2, true}, {3, 0, false}, {2, 0, true}};
    for (const auto& c : cases) {
        vehicle_t vehicle = heading_x(10.0f);
        vehicle.traffic_light.assign(timer.get());
        vehicle.traffic_light_index = c.own_phase;
        timer->phase = c.phase;
        vehicle.t = 0.5f;
        vehicle.curve_length = 40.0f;
        vehicle.check_traffic_light();
        EXPECT_EQ(vehicle.state == vehicle_t::state_red_light, c.stops) << c.phase << " / " << c.own_phase;
        if (c.stops) {
            EXPECT_FLOAT_EQ(vehicle.obstacle_dist_sq, 400.0f);
            // (3 x (10 - 3) + 4)^2 + 25
            EXPECT_FLOAT_EQ(vehicle.obstacle_size_sq, 650.0f);
        }
    }
}

TEST_F(traffic_drive_step, braking_follows_the_gap_to_the_obstacle)
{
    struct {
        float speed, obstacle_speed, temper, dist_sq, size_sq, target, expected;
        bool braking;
    } cases[] = {
        // need 400 within the gap 9860: the target rises 3 m/s2 for 0.5 s.
        {10.0f, 10.0f, 0.0f, 10000.0f, 100.0f, 10.0f, 11.5f, false},
        // need 45^2, gap 1000 - 1.1 x 400: sqrt(560 / 2025) x 15.
        {20.0f, 0.0f, 0.5f, 1000.0f, 400.0f, 20.0f, 7.888106f, true},
        // A standing vehicle with a gap of 60, within (5 + 3)^2, stays.
        {0.0f, 0.0f, 0.5f, 500.0f, 400.0f, 0.0f, 0.0f, false},
        // A gap of 100 starts it again: sqrt(100 / 625) x 15.
        {0.0f, 0.0f, 0.5f, 540.0f, 400.0f, 0.0f, 6.0f, false},
        // The rise stops at the cruise speed with the bonus.
        {22.0f, 30.0f, 0.0f, 10000.0f, 100.0f, 30.0f, 23.0f, false},
    };
    for (const auto& c : cases) {
        vehicle_t vehicle = heading_x(c.speed);
        vehicle.obstacle_speed = c.obstacle_speed;
        vehicle.temper = c.temper;
        vehicle.obstacle_dist_sq = c.dist_sq;
        vehicle.obstacle_size_sq = c.size_sq;
        vehicle.target_speed = c.target;
        vehicle.cruise_speed = 20.0f;
        vehicle.speed_bonus = 3.0f;
        vehicle.brake_for_obstacle(0.5f);
        EXPECT_NEAR(vehicle.target_speed, c.expected, 1e-4f) << c.speed << " m/s, gap " << c.dist_sq;
        EXPECT_EQ((vehicle.speed_flags & vehicle_t::braking) != 0, c.braking) << c.speed << " m/s";
    }
}

// The inner lane drives in the top band of the road's class, the third of
// three lanes in the lowest; a truck with a trailer on a highway keeps to
// four fifths of the highway's band. Each draws its place in the band from
// the manager's seeded generator.
TEST_F(traffic_drive_step, the_cruise_speed_takes_the_band_of_its_lane)
{
    const traffic_settings_t s;
    struct {
        uint32_t speed_type;
        int32_t lane;
        bool trailer;
        float top, range;
        float brake_decel;
    } cases[] = {
        {1, 1, false, s.regular_speed_max, s.regular_speed_max - s.regular_speed_min, 12.0f},
        {1, -3, false, s.regular_speed_max, s.regular_speed_max - s.regular_speed_min, 12.0f},
        {2, 1, true, 0.8f * s.highway_speed_max, 0.8f * (s.highway_speed_max - s.highway_speed_min), 12.0f},
        {0, 2, false, s.city_speed_max, s.city_speed_max - s.city_speed_min, 8.0f},
    };
    node_item_u* a = add_node({0, 0, 0});
    node_item_u* b = add_node({100, 0, 0});
    for (const auto& c : cases) {
        road_look_u* three = look(0.0f, 3);
        three->ai_speed_type = c.speed_type;
        core_road_item_u* road = this->road(a, b, three);
        owner_ptr_ret_t<traffic_vehicle_data_u> made = create_default_unit<traffic_vehicle_data_u>();
        data.adopt(made);
        // 200 km/h: faster than every band.
        data->speed = 200.0f;
        data->attachable = c.trailer;
        vehicle_t vehicle;
        vehicle.vehicle_data.assign(data.get());
        vehicle.lane = c.lane;
        vehicle.current_item.assign(road);

        mt_random_t replay;
        mt_random_t::seed(replay, 4);
        mt_random_t::seed(*traffic->rng, 4);
        vehicle.update_cruise_speed();
        const float step = c.range / 3.0f;
        const float band_top = c.top - float(std::abs(c.lane) - 1) * step;
        EXPECT_NEAR(vehicle.cruise_speed, band_top - traffic_random_fraction(replay) * step, 1e-4f) << c.lane;
        EXPECT_GT(vehicle.cruise_speed, band_top - step);
        EXPECT_LE(vehicle.cruise_speed, band_top);
        EXPECT_FLOAT_EQ(vehicle.brake_decel, c.brake_decel);

        // A slower car keeps its own speed: 18 km/h is 5 m/s.
        data->speed = 18.0f;
        vehicle.update_cruise_speed();
        EXPECT_FLOAT_EQ(vehicle.cruise_speed, 5.0f);
    }
}

// The definition's speed is in km/h. The sample's car (90 km/h, 25 m/s) on
// the inner lane of a highway, whose band is 37.04..41.67 m/s, drives its
// own 25 m/s; on a city road its 25 m/s is above the band (11.11..15.28),
// so the band's draw caps it.
TEST_F(traffic_drive_step, the_definition_speed_in_km_h_caps_the_lane)
{
    node_item_u* a = add_node({0, 0, 0});
    node_item_u* b = add_node({100, 0, 0});
    owner_ptr_ret_t<traffic_vehicle_data_u> made = create_default_unit<traffic_vehicle_data_u>();
    data.adopt(made);
    data->speed = 90.0f;
    struct {
        uint32_t speed_type;
        float low, high;
    } cases[] = {{2, 25.0f, 25.0f}, {0, 15.277f - 4.166f / 3.0f, 15.277f}};
    for (const auto& c : cases) {
        road_look_u* three = look(0.0f, 3);
        three->ai_speed_type = c.speed_type;
        vehicle_t vehicle;
        vehicle.vehicle_data.assign(data.get());
        vehicle.lane = 1;
        vehicle.current_item.assign(this->road(a, b, three));
        vehicle.update_cruise_speed();
        EXPECT_GE(vehicle.cruise_speed, c.low - 1e-4f) << c.speed_type;
        EXPECT_LE(vehicle.cruise_speed, c.high + 1e-4f) << c.speed_type;
    }
}

// Towards a standing obstacle the brakes work 1.4 times harder; the brake
// lights stay lit a second; the item hears when the vehicle stops and
// starts; the body leans at most 3 degrees, 7 degrees a second.
TEST_F(traffic_drive_step, the_speed_moves_towards_the_target)
{
    struct {
        float speed, target, obstacle_speed;
        uint32_t flags;
        float expected, light;
    } cases[] = {
        {10.0f, 0.0f, 0.0f, vehicle_t::braking, 8.32f, 1.0f},
        {10.0f, 0.0f, 5.0f, vehicle_t::braking, 8.8f, 1.0f},
        {10.0f, 0.0f, 5.0f, 0, 9.9f, 1.0f},
        {10.0f, 9.95f, 5.0f, 0, 9.95f, 0.0f},
        {10.0f, 20.0f, 5.0f, 0, 10.5f, 0.0f},
    };
    for (const auto& c : cases) {
        vehicle_t vehicle = heading_x(c.speed);
        vehicle.target_speed = c.target;
        vehicle.obstacle_speed = c.obstacle_speed;
        vehicle.speed_flags = c.flags;
        vehicle.integrate_speed(0.1f);
        EXPECT_NEAR(vehicle.speed, c.expected, 1e-5f) << c.speed << " -> " << c.target;
        EXPECT_FLOAT_EQ(vehicle.brake_light_timer, c.light) << c.speed << " -> " << c.target;
    }

    vehicle_t vehicle = heading_x(10.0f);
    vehicle.target_speed = 0.0f;
    vehicle.obstacle_speed = 0.0f;
    vehicle.speed_flags = vehicle_t::braking;
    vehicle.integrate_speed(0.1f);
    // A drop of 1.68 m/s leans the body as far as 0.7 s at 7 degrees a
    // second would: 0.0122 of the 0.0524 radians.
    EXPECT_NEAR(vehicle.pitch, -0.0122173f, 1e-6f);
    for (int i = 0; i < 20; ++i)
        vehicle.integrate_speed(0.1f);
    EXPECT_NEAR(vehicle.pitch, 0.0f, 0.0123f);

    // A light ahead holds the target at 15 m/s.
    vehicle = heading_x(14.9f);
    vehicle.target_speed = 20.0f;
    vehicle.traffic_light_index = 0;
    vehicle.integrate_speed(0.1f);
    EXPECT_FLOAT_EQ(vehicle.target_speed, 15.0f);
    EXPECT_FLOAT_EQ(vehicle.speed, 15.0f);
}

TEST_F(traffic_drive_step, the_item_hears_of_a_stop_and_of_the_start_again)
{
    owner_ptr_ret_t<stop_counting_item_u> made = create_default_unit<stop_counting_item_u>();
    stop_counting_item_u* item = controller->append_item(made);
    vehicle_t vehicle = heading_x(0.5f);
    vehicle.current_item.assign(item);
    vehicle.target_speed = 0.0f;
    vehicle.speed_flags = vehicle_t::braking;
    vehicle.integrate_speed(0.1f);
    EXPECT_EQ(vehicle.speed, 0.0f);
    EXPECT_EQ(item->stop_changes, 1);
    vehicle.integrate_speed(0.1f);
    EXPECT_EQ(item->stop_changes, 1);
    vehicle.target_speed = 5.0f;
    vehicle.integrate_speed(0.1f);
    EXPECT_EQ(item->stop_changes, 2);
    vehicle.integrate_speed(0.1f);
    EXPECT_EQ(item->stop_changes, 2);
}

TEST_F(traffic_drive_step, lanes_round_half_away_from_zero)
{
    struct {
        float value;
        int32_t lane;
    } cases[] = {{-1.5f, -2}, {1.5f, 2}, {1.49f, 1}, {-0.4f, 0}, {-2.6f, -3},
                 {std::numeric_limits<float>::quiet_NaN(), 0}, {3.0e9f, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(vehicle_t::round_lane(c.value), c.lane) << c.value;
}

// The room kept before the player's truck: 15 m up to 25 km/h, 55 m from
// 100 km/h, in between by the speed. A vehicle yields only on the truck's
// lane, unless the truck shows its hazard lights.
TEST_F(traffic_drive_step, a_vehicle_yields_to_the_truck_on_its_lane)
{
    struct {
        float speed;
        float truck_lane;
        bool hazard;
        bool yields;
        float size_sq;
    } cases[] = {
        {25.0f / 3.6f, 1.3f, false, true, 225.0f},       {100.0f / 3.6f, 1.3f, false, true, 3025.0f},
        {50.0f / 3.6f, 0.6f, false, true, 1158.3334f},    {20.0f / 3.6f, 1.6f, false, false, 0.0f},
        {20.0f / 3.6f, 1.6f, true, true, 225.0f},
    };
    for (const auto& c : cases) {
        actor().indicators[0] = actor().indicators[1] = c.hazard ? 1 : 0;
        actor().speed = 2.0f;
        vehicle_t vehicle = heading_x(c.speed);
        vehicle.lane = 1;
        vehicle.yield_to_player({30.0f, 0.0f, 0.0f}, c.truck_lane, false, *traffic.get(), 0.1f);
        EXPECT_EQ(vehicle.state == vehicle_t::state_yielding, c.yields) << c.speed << " m/s, lane " << c.truck_lane;
        if (!c.yields)
            continue;
        EXPECT_NEAR(vehicle.obstacle_size_sq, c.size_sq, 0.05f) << c.speed << " m/s";
        EXPECT_FLOAT_EQ(vehicle.obstacle_dist_sq, 900.0f);
        EXPECT_FLOAT_EQ(vehicle.obstacle_speed, 2.0f);
    }
}

// The truck across two lanes: the vehicle on the lane between its ends
// yields to it as much as the ones on its ends' lanes.
TEST_F(traffic_drive_step, a_truck_across_the_road_blocks_the_lanes_between_its_ends)
{
    node_item_u* a = add_node({0, 0, 0});
    node_item_u* b = add_node({100, 0, 0});
    core_road_item_u* road = this->road(a, b, look(0.0f, 3));
    obstacle_info_t across;
    across.points[0] = {40.0f, 0.0f, -6.0f};
    across.points[2] = {40.0f, 0.0f, 6.0f};
    across.lanes[0] = -1.2f;
    across.lanes[2] = 1.8f;
    across.item.assign(road);
    across.flags = obstacle_info_t::first_valid | obstacle_info_t::third_valid;
    actor().obstacles.assign(1, across);
    for (int32_t lane : {-1, 1, 2}) {
        vehicle_t vehicle = heading_x(10.0f);
        vehicle.lane = lane;
        // Facing the lane's point across the road.
        vehicle.position = {0.0f, 0.0f, 4.0f * float(lane)};
        vehicle.check_obstacles(*traffic.get(), 0.1f);
        EXPECT_EQ(vehicle.state, vehicle_t::state_yielding) << lane;
    }
    vehicle_t other = heading_x(10.0f);
    other.lane = 3;
    other.position = {0.0f, 0.0f, 12.0f};
    other.check_obstacles(*traffic.get(), 0.1f);
    EXPECT_EQ(other.state, vehicle_t::state_free);
}

// The truck standing on lane 1 of a long road and a vehicle coming up
// behind it at its cruise speed, the whole manager's frame at 60 Hz: the
// vehicle sees the truck's rear inside 100 m, slows and stands in the
// yielding state, short of the truck by the room it keeps at a standstill,
// sqrt((1.4 - 0.6 temper) x 225) m (less the last frame's creep), and within
// the margin it waits for before it creeps on, (10 temper + 3)^2 more
// squared metres. On one lane each way it has nowhere to go; on the inner
// lane of three a driver of temper 0.75 neither keeps outwards nor passes.
TEST_F(traffic_drive_step, a_vehicle_stops_behind_the_truck_standing_on_its_lane)
{
    struct {
        int32_t lanes;
        float temper;
    } cases[] = {{1, -1.0f}, {3, 0.75f}};
    // The roads lie side by side: a vehicle farther than 750 m from the
    // camera would be taken off.
    float z = 0.0f;
    for (const auto& c : cases) {
        node_item_u* a = add_node({0, 0, z});
        node_item_u* b = add_node({400.0f, 0, z});
        road_look_u* regular = look(0.0f, c.lanes);
        regular->ai_speed_type = 1;
        core_road_item_u* road = this->road(a, b, regular);
        road->chain_id = uint32_t(c.lanes);
        traffic->add_road_item(road);
        traffic->enabled = false;

        // The truck's front, middle and rear on the lane, a little off its
        // middle as a driver keeps it.
        obstacle_info_t truck;
        const float along[3] = {260.0f, 253.0f, 246.0f};
        for (int k = 0; k < 3; ++k) {
            vehicle_t mark;
            put(mark, road, 1, along[k]);
            truck.points[k] = mark.position;
            truck.lanes[k] = 0.8f;
        }
        truck.item.assign(road);
        truck.flags = obstacle_info_t::first_valid | obstacle_info_t::third_valid;
        actor().obstacles.assign(1, truck);
        actor().current_item.assign(road);
        actor().lane = 1;
        actor().position = truck.points[1];
        actor().speed = 0.0f;

        vehicle_t& car = traffic->get_vehicle(traffic->spawn_vehicle(false));
        traffic->link_vehicle_to_road(car, road, 1, 0.1f);
        car.size = {1.8f, 1.5f, 4.5f};
        car.length_sq = car.size.z * car.size.z;
        if (c.temper >= 0.0f)
            car.temper = c.temper;
        car.place_on_curve(0.1f);
        ASSERT_GT(car.speed, 20.0f);

        float nearest = 1e9f;
        for (int frame = 0; frame < 60 * 30; ++frame) {
            traffic->update(1.0f / 60.0f);
            nearest = std::min(nearest, vec3_t::length(truck.points[2] - car.position));
        }
        EXPECT_EQ(car.state, vehicle_t::state_yielding) << c.lanes;
        EXPECT_EQ(car.speed, 0.0f) << c.lanes;
        EXPECT_EQ(car.lane, 1) << c.lanes;
        EXPECT_EQ(car.current_item.get(), road) << c.lanes;
        const float standing = std::sqrt((1.4f - 0.6f * car.temper) * 225.0f);
        const float margin_sq = (10.0f * car.temper + 3.0f) * (10.0f * car.temper + 3.0f);
        const float stood = vec3_t::length(truck.points[2] - car.position);
        EXPECT_GE(nearest, standing - 0.5f) << c.lanes << " lanes, temper " << car.temper;
        EXPECT_NEAR(stood, nearest, 1e-3f) << c.lanes;
        EXPECT_LE(stood * stood, standing * standing + margin_sq) << c.lanes << " lanes, temper " << car.temper;

        traffic->unlink_vehicle(car.slot_index);
        traffic->despawn_vehicle(car.slot_index);
        z += 100.0f;
    }
}

// With nobody ahead on its own lane a vehicle follows the last vehicle of
// the next lane on its route; one on another level counts ten times
// farther, so a vehicle 20 m ahead on a bridge loses to one 60 m ahead on
// the same level.
TEST_F(traffic_drive_step, a_leader_on_the_route_ahead_counts_ten_times_farther_on_another_level)
{
    node_item_u* a = add_node({0, 0, 0});
    node_item_u* b = add_node({100, 0, 0});
    node_item_u* c = add_node({200, 0, 0});
    road_look_u* two = look(0.0f, 2);
    core_road_item_u* level = road(a, b, two);
    level->chain_id = 1;
    core_road_item_u* above = road(b, c, two);
    above->chain_id = 2;
    traffic->add_road_item(level);
    traffic->add_road_item(above);
    auto vehicle_at = [&](core_road_item_u* on, const vec3_t& where, float speed) -> vehicle_t& {
        vehicle_t& v = traffic->get_vehicle(traffic->spawn_vehicle(false));
        traffic->link_vehicle_to_road(v, on, 1, 0.5f);
        v.position = where;
        v.speed = speed;
        v.length_sq = 16.0f;
        return v;
    };
    vehicle_t& far_level = vehicle_at(level, {100.0f, 0.0f, 0.0f}, 5.0f);
    vehicle_t& near_high = vehicle_at(above, {60.0f, 2.0f, 0.0f}, 7.0f);
    vehicle_t follower = heading_x(10.0f);
    follower.position = {40.0f, 0.0f, 0.0f};
    driveable_item_t to_level;
    to_level.item.assign(level);
    to_level.value = 1;
    driveable_item_t to_above;
    to_above.item.assign(above);
    to_above.value = 1;

    follower.items_ahead[vehicle_t::route_ahead] = {to_above};
    follower.check_vehicles_ahead(*traffic.get());
    EXPECT_EQ(follower.state, vehicle_t::state_following);
    // (400 + 4) x 10
    EXPECT_FLOAT_EQ(follower.obstacle_dist_sq, 4040.0f);
    EXPECT_FLOAT_EQ(follower.obstacle_speed, near_high.speed);

    follower.state = vehicle_t::state_free;
    follower.items_ahead[vehicle_t::route_ahead] = {to_above, to_level};
    follower.check_vehicles_ahead(*traffic.get());
    EXPECT_FLOAT_EQ(follower.obstacle_dist_sq, 3600.0f);
    EXPECT_FLOAT_EQ(follower.obstacle_speed, far_level.speed);

    // A vehicle ahead on its own lane is all it follows.
    follower.state = vehicle_t::state_free;
    follower.ahead = far_level.slot_index;
    follower.check_vehicles_ahead(*traffic.get());
    EXPECT_EQ(follower.state, vehicle_t::state_free);
}

// The last vehicle of a lane ahead is at least as far as it has driven
// along that lane: one that has gone on past the lane's first item counts
// that item's length away however near it stands, as on a lane that loops
// back to the junction the follower waits at.
TEST_F(traffic_drive_step, a_leader_on_the_route_ahead_is_as_far_as_it_has_driven_along_its_lane)
{
    road_look_u* one = look(0.0f, 1);
    struct case_t {
        bool on_first_item;
        float driven;
        float dist_sq;
    };
    const case_t cases[] = {
        {true, 2.0f, 25.0f},     // just onto the lane: the straight line
        {true, 30.0f, 900.0f},   // the way along the first item
        {false, 5.0f, 10000.0f}, // past the first item, standing near
    };
    uint32_t road_id = 10;
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.dist_sq);
        node_item_u* a = add_node({0, 0, float(road_id)});
        node_item_u* b = add_node({100, 0, float(road_id)});
        node_item_u* e = add_node({200, 0, float(road_id)});
        core_road_item_u* first = road(a, b, one);
        core_road_item_u* second = road(b, e, one);
        for (core_road_item_u* each : {first, second}) {
            each->chain_id = road_id;
            traffic->add_road_item(each);
        }
        ++road_id;
        vehicle_t& last = traffic->get_vehicle(traffic->spawn_vehicle(false));
        traffic->link_vehicle_to_road(last, c.on_first_item ? first : second, 1, 0.05f);
        last.distance = c.driven;
        last.position = {45.0f, 0.0f, 0.0f};
        vehicle_t follower = heading_x(10.0f);
        follower.position = {40.0f, 0.0f, 0.0f};
        driveable_item_t entry;
        entry.item.assign(first);
        entry.value = 1;
        follower.items_ahead[vehicle_t::route_ahead] = {entry};
        follower.check_vehicles_ahead(*traffic.get());
        EXPECT_EQ(follower.state, vehicle_t::state_following);
        EXPECT_FLOAT_EQ(follower.obstacle_dist_sq, c.dist_sq);
    }
}

// The player's record on a road: kept on lanes the road has, off the road
// on lane 0, beyond the road's lanes, and beyond lane 4 whatever the road's
// look says.
TEST_F(traffic_drive_step, the_truck_leaves_the_road_on_lane_zero_and_beyond_the_lanes)
{
    node_item_u* a = add_node({0, 0, 0});
    node_item_u* b = add_node({100, 0, 0});
    struct {
        int32_t look_lanes;
        int32_t lane;
        bool on_road;
    } cases[] = {{3, 2, true}, {3, -3, true}, {3, 0, false}, {3, 4, false}, {5, 5, false}, {5, -4, true}};
    for (const auto& c : cases) {
        core_road_item_u* road = this->road(a, b, look(0.0f, c.look_lanes));
        road->chain_id = 9;
        vehicle_t& record = actor();
        record.current_item.assign(road);
        record.lane = c.lane;
        record.position = {50.0f, 0.0f, 0.0f};
        traffic->update_actor_vehicle();
        EXPECT_EQ(record.current_item.get() == road, c.on_road) << c.look_lanes << " lanes, lane " << c.lane;
        if (!c.on_road) {
            EXPECT_EQ(record.lane, 0);
            EXPECT_EQ(record.ahead, vehicle_t::none);
        }
        record.current_item.reset();
        traffic->update_actor_vehicle();
    }
}

// A fresh record's temper comes from the manager's seeded generator: in
// [0, 1] and the same for the same seed.
TEST_F(traffic_drive_step, the_temper_is_drawn_from_the_seeded_generator)
{
    std::vector<float> first;
    for (int round = 0; round < 2; ++round) {
        mt_random_t::seed(*traffic->rng, 11);
        std::vector<float> drawn;
        for (uint32_t i = 0; i < 8; ++i) {
            vehicle_t& vehicle = traffic->get_vehicle(i);
            traffic->reset_vehicle(vehicle);
            EXPECT_GE(vehicle.temper, 0.0f);
            EXPECT_LE(vehicle.temper, 1.0f);
            drawn.push_back(vehicle.temper);
        }
        if (round == 0)
            first = drawn;
        else
            EXPECT_EQ(drawn, first);
    }
    // The rest of a reset record.
    const vehicle_t& fresh = traffic->get_vehicle(3);
    EXPECT_EQ(fresh.slot_index, 3u);
    EXPECT_EQ(fresh.overtaken, vehicle_t::none);
    EXPECT_EQ(fresh.traffic_light_index, -1);
    EXPECT_EQ(fresh.length_sq, -1.0f);
    EXPECT_EQ(fresh.obstacle_speed, 1000.0f);
    EXPECT_EQ(fresh.remove, 1);
    EXPECT_EQ(fresh.wheel_radius, 1.0f);
    EXPECT_EQ(fresh.camera_dist_sq, 3.4028235e38f);
    EXPECT_EQ(fresh.brake_decel, 12.0f);
}

}  // namespace

}  // namespace zarel::test
