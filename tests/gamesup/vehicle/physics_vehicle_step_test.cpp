// Steps of the truck's physics step worked by hand (surface table, odometer
// and fuel, cabin torques, standstill hold) and its model-side values
// (dashboard, wheel placement, paint, ghost cabin).
#include <gtest/gtest.h>

#include <cmath>

#include "gamesup/management/map_test_support.h"
#include "gamesup/vehicle/truck_fixture.h"
#include "gamesup/vehicle/truck_scene.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

using truck_steps = test::truck_scene;

TEST_F(truck_steps, each_surface_code_reads_its_own_keys)
{
    owner_ptr_t<physics_data_u> made;
    made.move_assign(create_default_unit<physics_data_u>());
    const physics_data_u& data = *made.get();
    const struct {
        int32_t code;
        float kinetic_x, static_y, crr;
    } cases[] = {
        {16, data.roadsnow_friction_dynamic_x, data.roadsnow_friction_static_y, data.roadsnow_crr},
        {17, data.dirt_friction_dynamic_x, data.dirt_friction_static_y, data.dirt_crr},
        {18, data.snow_friction_dynamic_x, data.snow_friction_static_y, data.snow_crr},
        {19, data.grass_friction_dynamic_x, data.grass_friction_static_y, data.grass_crr},
        {20, data.roaddirt_friction_dynamic_x, data.roaddirt_friction_static_y, data.roaddirt_crr},
        {21, data.ice_friction_dynamic_x, data.ice_friction_static_y, data.ice_crr},
        {13, data.road_friction_dynamic_x, data.road_friction_static_y, data.road_crr},
        {14, data.road_friction_dynamic_x, data.road_friction_static_y, data.road_crr},
        {0, data.road_friction_dynamic_x, data.road_friction_static_y, data.road_crr},
    };
    for (const auto& c : cases) {
        const surface_parameters_t s = select_surface(data, c.code);
        EXPECT_EQ(s.friction.kinetic_x, c.kinetic_x) << c.code;
        EXPECT_EQ(s.friction.static_y, c.static_y) << c.code;
        EXPECT_EQ(s.crr, c.crr) << c.code;
    }
}

// The first kilometre counts only once the fraction passes 1.1; each one
// takes consumption / tank size of the fuel.
TEST_F(truck_steps, the_odometer_counts_past_one_point_one_and_burns_fuel)
{
    ASSERT_TRUE(build_truck(" tank_size: 400\n"));
    vehicle_->consumption = 2.0f;
    truck_->speed = 36.0f;
    // 36 m/s for one step of 1/60 s: 0.0006 km.
    vehicle_->odometer_float_part = 1.0994f;
    truck_->count_distance();
    EXPECT_EQ(vehicle_->odometer, 0u);
    EXPECT_NEAR(vehicle_->odometer_float_part, 1.1f, 1e-5f);
    truck_->count_distance();
    EXPECT_EQ(vehicle_->odometer, 1u);
    EXPECT_NEAR(vehicle_->odometer_float_part, 0.1006f, 1e-5f);
    EXPECT_NEAR(vehicle_->fuel_relative, 1.0f - 2.0f / 400.0f, 1e-6f);
    // A long step counts every whole kilometre.
    vehicle_->odometer_float_part = 3.2f;
    truck_->speed = 0.0f;
    truck_->count_distance();
    EXPECT_EQ(vehicle_->odometer, 4u);
    EXPECT_NEAR(vehicle_->odometer_float_part, 0.2f, 1e-5f);
}

// A cabin pitched 1 degree against a level chassis: -(1 x 1000) - (1 - 0) x
// 2500 = -3500, half of it about the cabin's x axis; no roll.
TEST_F(truck_steps, cabin_torques_of_one_step_by_hand)
{
    ASSERT_TRUE(build_truck());
    truck_->cabin_body->set_rotation(quat_from_axis_angle({1.0f, 0.0f, 0.0f}, 0.017453292f));
    truck_->cabin_body->set_torque({0.0f, 0.0f, 0.0f});
    truck_->apply_cabin_torques();
    const vec3_t torque = truck_->cabin_body->torque();
    EXPECT_NEAR(truck_->previous_cabin_pitch, 1.0f, 1e-3f);
    EXPECT_NEAR(truck_->previous_cabin_roll, 0.0f, 1e-3f);
    EXPECT_NEAR(torque.x, -1750.0f, 2.0f);
    EXPECT_NEAR(torque.y, 0.0f, 1.0f);
    EXPECT_NEAR(torque.z, 0.0f, 2.0f);
    // The next step damps only the change: the deviation stayed, so only the
    // stiffness pushes.
    truck_->cabin_body->set_torque({0.0f, 0.0f, 0.0f});
    truck_->apply_cabin_torques();
    EXPECT_NEAR(truck_->cabin_body->torque().x, -500.0f, 1.0f);
}

TEST_F(truck_steps, at_standstill_the_wheels_always_stop_the_chassis_only_when_slow)
{
    ASSERT_TRUE(build_truck());
    const struct {
        float chassis_speed;
        bool chassis_stopped;
    } cases[] = {{0.05f, true}, {0.2f, false}};
    for (const auto& c : cases) {
        truck_->chassis_body->set_linear_velocity({c.chassis_speed, 0.0f, 0.0f});
        for (auto& wheel : truck_->wheel_bodies)
            wheel->set_linear_velocity({0.3f, 0.0f, 0.0f});
        std::fill(truck_->wheel_angular_velocity.begin(), truck_->wheel_angular_velocity.end(), 2.0f);
        truck_->speed = 0.01f;
        truck_->service_brake = 0.5f;
        truck_->throttle = 1.0f;
        truck_->hold_at_standstill();
        EXPECT_EQ(truck_->chassis_body->linear_velocity().x == 0.0f, c.chassis_stopped) << c.chassis_speed;
        for (auto& wheel : truck_->wheel_bodies)
            EXPECT_EQ(wheel->linear_velocity().x, 0.0f);
        for (float w : truck_->wheel_angular_velocity)
            EXPECT_EQ(w, 0.0f);
    }
    // Moving, or at full throttle with the brakes off: nothing is held.
    truck_->service_brake = 0.0f;
    truck_->wheel_bodies[0]->set_linear_velocity({0.3f, 0.0f, 0.0f});
    truck_->hold_at_standstill();
    EXPECT_EQ(truck_->wheel_bodies[0]->linear_velocity().x, 0.3f);
}

TEST_F(truck_steps, the_ghost_cabin_changes_group_and_the_wheels_draw_with_camber)
{
    ASSERT_TRUE(build_truck());
    truck_->set_collision_ghost(false);
    EXPECT_EQ(truck_->cabin_shapes[0]->group, truck_chassis_group);
    truck_->set_collision_ghost(true);
    EXPECT_EQ(truck_->cabin_shapes[0]->group, truck_cabin_group);
    EXPECT_EQ(truck_->ghost, 1);

    // Tyres at wear 0.75: the front wheels lean (0.75 - 0.5) x 10 = 2.5
    // degrees; wheel i turns 20 i degrees more.
    truck_->tyres_part()->wear = 0.75f;
    const quat_t body = truck_->wheel_bodies[0]->get_world_placement().orientation;
    const quat_t front = truck_->get_wheel_placement(0).orientation;
    const quat_t camber = quat_product(body, quat_from_axis_angle({0.0f, 0.0f, -1.0f}, 2.5f * 0.017453292f));
    EXPECT_NEAR(front.w, camber.w, 1e-6f);
    EXPECT_NEAR(front.z, camber.z, 1e-6f);
    const quat_t rear = truck_->get_wheel_placement(2).orientation;
    const quat_t spun = quat_product(truck_->wheel_bodies[2]->get_world_placement().orientation,
                                     quat_from_axis_angle({1.0f, 0.0f, 0.0f}, 40.0f * 0.017453292f));
    EXPECT_NEAR(rear.w, spun.w, 1e-6f);
    EXPECT_NEAR(rear.x, spun.x, 1e-6f);
    truck_->tyres_part()->wear = 0.5f;
    EXPECT_NEAR(truck_->get_wheel_placement(0).orientation.z, body.z, 1e-6f);
}

TEST_F(truck_steps, the_colour_packs_component_zero_lowest)
{
    ASSERT_TRUE(build_truck());
    truck_->set_color({1.0f, 0.5f, 0.0f, 2.0f});
    EXPECT_EQ(vehicle_->color, 0xFF0080FFu);
    truck_->set_color({0.1f, -1.0f, 0.999f, 0.0f});
    EXPECT_EQ(vehicle_->color, 0x00FF001Au);
}

using truck_dashboard = test::truck_fixture;

float draw_half() { return 0.5f; }

TEST_F(truck_dashboard, needles_approach_their_targets_and_fall_with_the_engine_off)
{
    float (*const kept)() = physics_vehicle_u::random_unit;
    physics_vehicle_u::random_unit = draw_half;
    physics_vehicle_u& t = *truck_.get();
    t.engine_running = 1;
    t.engine_rpm = 1500.0f;
    t.condition = 0.8f;
    t.update_dashboard();
    // 1500 rpm per second over a sixtieth.
    EXPECT_NEAR(t.needles[physics_vehicle_u::needle_tachometer], 25.0f, 1e-3f);
    // The sequencer's first step set the oil pressure: (1 - 0 + 0) x 80 + 10.
    EXPECT_FLOAT_EQ(t.needle_targets[physics_vehicle_u::needle_oil_psi], 90.0f);
    for (int i = 0; i < 6; ++i)
        t.update_dashboard();
    EXPECT_FLOAT_EQ(t.needle_targets[physics_vehicle_u::needle_water_temp], 89.0f);
    EXPECT_FLOAT_EQ(t.needle_targets[physics_vehicle_u::needle_battery], 0.8f);
    EXPECT_FLOAT_EQ(t.needle_targets[physics_vehicle_u::needle_oil_temp], 93.0f);
    EXPECT_FLOAT_EQ(t.needle_targets[physics_vehicle_u::needle_generic], 1.0f);
    // Step 6 took the brake factor and paused the sequencer for 10 s.
    EXPECT_FLOAT_EQ(t.brake_factor, 140.0f);
    EXPECT_EQ(t.sequencer_step, 0u);
    EXPECT_LT(t.sequencer_timer, -9.8f);
    for (int i = 0; i < 600; ++i)
        t.update_dashboard();
    EXPECT_FLOAT_EQ(t.needles[physics_vehicle_u::needle_tachometer], 1500.0f);
    EXPECT_FLOAT_EQ(t.needles[physics_vehicle_u::needle_oil_psi], 90.0f);
    // Engine off: every needle falls to its minimum.
    t.engine_running = 0;
    for (int i = 0; i < 600; ++i)
        t.update_dashboard();
    EXPECT_EQ(t.needles[physics_vehicle_u::needle_tachometer], 0.0f);
    EXPECT_EQ(t.needles[physics_vehicle_u::needle_oil_psi], 10.0f);
    EXPECT_EQ(t.needles[physics_vehicle_u::needle_water_temp], 30.0f);
    EXPECT_EQ(t.needles[physics_vehicle_u::needle_air_psi], 0.0f);
    EXPECT_EQ(t.sequencer_timer, 1.0f);
    physics_vehicle_u::random_unit = kept;
}

// Braking drains the reserve at 1/70 per second; under 0.75 it refills at
// 0.05 per second once the brake is off, up to 1. The air gauge reads 0 on
// the parking brake, and below 45 the spring brakes come on.
TEST_F(truck_dashboard, the_air_reserve_drains_and_refills)
{
    physics_vehicle_u& t = *truck_.get();
    t.engine_running = 1;
    t.service_brake = 1.0f;
    for (int i = 0; i < 60 * 71; ++i)
        t.update_dashboard();
    EXPECT_EQ(t.air_reserve, 0.0f);
    EXPECT_EQ(t.air_refill, 1);
    EXPECT_LT(t.needles[physics_vehicle_u::needle_air_psi], 45.0f);
    EXPECT_TRUE(t.spring_brakes_applied());
    t.service_brake = 0.0f;
    for (int i = 0; i < 60 * 10; ++i)
        t.update_dashboard();
    EXPECT_NEAR(t.air_reserve, 0.5f, 1e-3f);
    for (int i = 0; i < 60 * 11; ++i)
        t.update_dashboard();
    EXPECT_GT(t.air_reserve, 1.0f);
    EXPECT_EQ(t.air_refill, 0);
    t.parking_brake = 1.0f;
    for (int i = 0; i < 120; ++i)
        t.update_dashboard();
    EXPECT_EQ(t.needles[physics_vehicle_u::needle_air_psi], 0.0f);
    EXPECT_FALSE(t.spring_brakes_applied());
    // Levers follow their targets: the turn-signal lever at 1.85 per second.
    EXPECT_FLOAT_EQ(t.lever_targets[0], 0.5f);
    EXPECT_FLOAT_EQ(t.levers[0], 0.5f);
    t.set_steering(1.0f);
    t.update_dashboard();
    EXPECT_NEAR(t.steering_wheel, 10.0f / 60.0f, 1e-5f);
}

}  // namespace
}  // namespace zarel

namespace zarel {
namespace {

// A map controller whose game counts each driven kilometre twice.
class odometer_ctrl_u : public test::test_ctrl_u {
    ZL_UNIT_CLASS(odometer_ctrl_u, test::test_ctrl_u)

    float get_odometer_factor() const override { return 2.0f; }
};

ZL_UNIT_ATTRIBUTES(odometer_ctrl_u, "truck_odometer_ctrl")

// With a map controller the truck reads its surface table, counts with its
// odometer factor and builds its collision before placing (the controller
// has no scene of its own here: the truck probes and places in its own).
TEST_F(truck_steps, the_map_controller_gives_surfaces_the_odometer_factor_and_collision)
{
    for (const unit_descriptor_t* d : {&test::test_ctrl_u::descriptor, &odometer_ctrl_u::descriptor})
        module_register_unit_types(registration_step_t{1}, d);
    owner_ptr_t<odometer_ctrl_u> map;
    map.move_assign(create_default_unit<odometer_ctrl_u>());
    map->physics_data.move_assign(create_default_unit<physics_data_u>());
    map->physics_data->road_friction_dynamic_x = 0.5f;
    map->physics_data->road_crr = 0.04f;
    flat_ground();
    driveable_vehicle_data_u* data = load_definition();
    ASSERT_NE(data, nullptr);
    make_vehicle(data);
    truck_.move_assign(create_default_unit<physics_vehicle_u>());
    ASSERT_TRUE(truck_->init(physics_.get(), vehicle_.get(), map.get()));
    placement_t at;
    at.position = {0.0f, 5.0f, 0.0f};
    truck_->set_placement(at);
    truck_->place_on_ground();
    EXPECT_NEAR(truck_->get_placement().position.y, 0.0f, 1e-4f);
    run(0.5f);
    EXPECT_EQ(truck_->surface.kinetic_x, 0.5f);
    EXPECT_EQ(truck_->rolling_resistance, 0.04f);
    // 36 m/s for one step: 0.0006 km, counted twice.
    vehicle_->odometer_float_part = 0.0f;
    truck_->speed = 36.0f;
    truck_->count_distance();
    EXPECT_NEAR(vehicle_->odometer_float_part, 0.0012f, 1e-6f);
    truck_.reset();
    map.reset();
}

}  // namespace
}  // namespace zarel
