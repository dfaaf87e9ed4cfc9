// The engine and drivetrain worked out by hand: the torque curve, the
// torque through clutch, gear and differential, wheel brakes, the engine
// speed following the wheels, and the gear change with speed matching.
#include <gtest/gtest.h>

#include "gamesup/physics/ode_fixture.h"
#include "gamesup/vehicle/truck_fixture.h"

namespace zarel {
namespace {

using drivetrain = test::truck_fixture;

// The samples sit on the breaks of the curve: 1000 and 1150 rpm give the same torque, 2875 is
// midway between 2300 and 3450 and gives half of 409.126, so that last stretch is a straight line
// down to zero. 3451 checks that the torque does not turn negative past the end.
TEST(engine_torque, curve_is_flat_below_and_falls_to_zero_above)
{
    const struct {
        float rpm, torque;
    } cases[] = {{1000, 1649.171f}, {1150, 1649.171f}, {1725, 1253.974f}, {2000, 906.016f},
                 {2300, 409.126f},  {2875, 204.563f},  {3450, 0.0f},      {3451, 0.0f}};
    for (const auto& c : cases)
        EXPECT_NEAR(engine_torque(c.rpm), c.torque, 0.01f) << c.rpm;
}

TEST_F(drivetrain, drive_torque_through_clutch_gear_and_differential)
{
    // Clutch 0 is fully engaged and 1 fully pressed, so no torque is lost here.
    truck_->clutch = 0.0f;
    truck_->engine_rpm = 1380.0f;
    // Entry 0 is the reverse ratio and entry 1 is gear 1, so a gear number indexes the array
    // directly.
    set_ratios({-12.0f, 12.0f});
    truck_->gear = 1;
    // 1380 / 1.15 reads the curve at 1200 rpm; 12 is the gear ratio and 4 the differential's.
    const float full = engine_torque(1380.0f / 1.15f) * 12.0f * 4.0f;
    EXPECT_NEAR(full, 78367.49f, 0.05f);

    truck_->throttle = 1.0f;
    truck_->smoothed_throttle = 0.0f;
    // One call moves the smoothed throttle by 1/120 of its gap to the pedal before using it:
    // 78367.49 / 120 = 653.06. Each call to drive_torque therefore changes state, and the order of
    // these checks matters.
    EXPECT_NEAR(truck_->drive_torque(), 653.06f, 0.01f);
    EXPECT_NEAR(truck_->smoothed_throttle, 1.0f / 120.0f, 1e-6f);

    // Strictly above 0.001 is needed; the smoothing still runs.
    truck_->throttle = 0.001f;
    EXPECT_EQ(truck_->drive_torque(), 0.0f);

    // Engine wear halves the torque at most; neutral gives none.
    truck_->throttle = 1.0f;
    // Starting at the pedal's value leaves the smoothing nothing to do, so only wear changes the
    // result.
    truck_->smoothed_throttle = 1.0f;
    engine_->wear = 1.0f;
    EXPECT_NEAR(truck_->drive_torque(), 0.5f * full, 0.05f);
    truck_->gear = 0;
    EXPECT_EQ(truck_->drive_torque(), 0.0f);
}

TEST_F(drivetrain, drive_per_wheel_with_the_power_factor_and_rev_factor)
{
    truck_->clutch = 0.0f;
    truck_->engine_rpm = 1380.0f;
    set_ratios({-12.0f, 12.0f});
    truck_->gear = 1;
    truck_->throttle = 1.0f;
    truck_->smoothed_throttle = 1.0f;
    // The full torque of 78367.49 times 1506 / 6800, shared by four driven wheels, is 4339.02. The
    // rev factor is 1 at 1380 rpm, so it does not show.
    EXPECT_NEAR(truck_->driven_wheel_torque(4), 4339.02f, 0.01f);
    truck_->power_factor = 1.5f;
    EXPECT_NEAR(truck_->driven_wheel_torque(4), 1.5f * 4339.02f, 0.02f);
    EXPECT_EQ(truck_->driven_wheel_torque(0), 0.0f);

    // The factor is 2 x (1 - rpm / limit), held between 0 and 1, with a limit of 2800 rpm forward
    // and 2500 in reverse: 2100 gives 2 x 0.25 = 0.5, and 2000 in reverse gives 2 x 0.2 = 0.4.
    const struct {
        int32_t gear;
        float rpm, k;
    } cases[] = {{1, 1400, 1.0f}, {1, 2100, 0.5f}, {1, 2800, 0.0f}, {1, 3000, 0.0f},
                 {-1, 2000, 0.4f}, {-1, 2500, 0.0f}, {-1, 2700, 0.0f}};
    for (const auto& c : cases) {
        truck_->gear = c.gear;
        truck_->engine_rpm = c.rpm;
        EXPECT_NEAR(truck_->rev_factor(), c.k, 1e-6f) << c.gear << " " << c.rpm;
    }
}

TEST_F(drivetrain, engine_braking_needs_throttle_below_005)
{
    truck_->gear = 1;
    truck_->clutch = 0.0f;
    truck_->speed = 10.0f;
    truck_->engine_rpm = 1500.0f;
    truck_->throttle = 0.05f;
    EXPECT_EQ(truck_->engine_braking_torque(), 0.0f);
    // Below it, the sign of the chassis' forward velocity: none without a body.
    truck_->throttle = 0.049f;
    EXPECT_EQ(truck_->engine_braking_torque(), 0.0f);

    // The world is local while the truck belongs to the fixture, so the body made here has to be
    // released before this test returns.
    test::ode_world_t world;
    truck_->chassis_body = world.scene->create_dynamic_actor();
    truck_->chassis_body->set_mass_box(1000.0f, {4.0f, 2.0f, 8.0f});
    // Forward is -z, so this is 10 m/s ahead and the braking torque comes out negative.
    truck_->chassis_body->set_world_linear_velocity({0.0f, 0.0f, -10.0f});
    // Reverse gear ratio -14 counts by its size; worn engines brake harder.
    truck_->gear = -1;
    engine_->wear = 0.5f;
    // Wear 0.5 divides by 1 - 0.5 x 0.5 = 0.75: 0.05 x 1500 x 14 / 0.75 = 1400.
    EXPECT_NEAR(truck_->engine_braking_torque(), -0.05f * 1500.0f * 14.0f / 0.75f, 0.01f);
    truck_->clutch = 1.0f;
    // -0.0f compares equal to 0.0f, so the sign of the zero is not checked.
    EXPECT_EQ(truck_->engine_braking_torque(), -0.0f);
    truck_->gear = 0;
    EXPECT_EQ(truck_->engine_braking_torque(), 0.0f);
    // Released while its scene still exists.
    truck_->chassis_body.reset();
}

TEST_F(drivetrain, wheel_brakes_by_pedal_balance_spring_brakes_and_failed_engine)
{
    set_wheels(2, 4);
    truck_->speed = 10.0f;
    // The brake torque takes its sign from the spin, so the wheels must turn for the table to show
    // any torque.
    for (float& spin : truck_->wheel_angular_velocity)
        spin = 5.0f;
    // Wheel 0 stands for the front pair and wheel 5 for the rear ones. Lost air gives twice the
    // full pedal's torque, the parking brake gives 5000 on both axles whatever the balance, and a
    // failed engine acts like 0.7 of the pedal: 0.7 x 1500 = 1050.
    const struct {
        const char* name;
        float service, parking, air_psi, engine_wear, speed, front, rear;
    } cases[] = {
        {"full pedal", 1, 0, 100, 0, 10, -1500, -1000},
        {"half pedal", 0.5f, 0, 100, 0, 10, -750, -500},
        {"spring brakes without air", 0, 0, 40, 0, 10, -3000, -2000},
        {"parking brake keeps the springs off", 0, 1, 40, 0, 10, -5000, -5000},
        {"failed engine brakes at 0.7", 0, 0, 100, 0.98f, 10, -1050, -700},
        {"as much below 0.5 m/s", 1, 0, 100, 0, 0.49f, -1500, -1000},
    };
    // Every input is set again for each case, so no case depends on the one before.
    for (const auto& c : cases) {
        truck_->service_brake = c.service;
        truck_->parking_brake = c.parking;
        truck_->needles[physics_vehicle_u::needle_air_psi] = c.air_psi;
        engine_->wear = c.engine_wear;
        truck_->speed = c.speed;
        EXPECT_NEAR(truck_->wheel_brake_torque(0), c.front, 0.01f) << c.name;
        EXPECT_NEAR(truck_->wheel_brake_torque(5), c.rear, 0.01f) << c.name;
    }
    // Against the rotation, none for a wheel that does not turn.
    truck_->service_brake = 1.0f;
    truck_->parking_brake = 0.0f;
    truck_->needles[physics_vehicle_u::needle_air_psi] = 100.0f;
    engine_->wear = 0.0f;
    truck_->speed = 10.0f;
    truck_->wheel_angular_velocity[2] = -3.0f;
    truck_->wheel_angular_velocity[3] = 0.0f;
    EXPECT_NEAR(truck_->wheel_brake_torque(2), 1000.0f, 0.01f);
    EXPECT_EQ(truck_->wheel_brake_torque(3), 0.0f);
}

TEST_F(drivetrain, engine_speed_follows_throttle_in_neutral_and_the_wheels_in_gear)
{
    set_wheels(2, 4);
    truck_->gear = 0;
    truck_->engine_rpm = 575.0f;
    truck_->throttle = 1.0f;
    for (int step = 0; step < 60; ++step)
        truck_->update_engine_speed();
    // 60 steps add 3000 rpm, which is 50 a step; 60 more would pass 4600, where the speed is held.
    EXPECT_NEAR(truck_->engine_rpm, 3575.0f, 0.1f);
    for (int step = 0; step < 60; ++step)
        truck_->update_engine_speed();
    EXPECT_FLOAT_EQ(truck_->engine_rpm, 4600.0f);

    // No throttle: back down to idle, never below.
    truck_->throttle = 0.0f;
    for (int step = 0; step < 120; ++step)
        truck_->update_engine_speed();
    EXPECT_FLOAT_EQ(truck_->engine_rpm, 575.0f);

    // In gear the mean of the driven wheels sets the target.
    set_ratios({-12.0f, 12.0f});
    truck_->gear = 1;
    for (uint32_t i = 2; i < 6; ++i)
        truck_->wheel_angular_velocity[i] = i < 4 ? 8.0f : 12.0f;
    truck_->wheel_angular_velocity[0] = 100.0f;  // front, not driven
    for (int step = 0; step < 60; ++step)
        truck_->update_engine_speed();
    // The driven wheels average 10 rad/s: 10 x 12 x 4 x 9.5493 = 4583.66 rpm. Counting wheel 0
    // would raise the mean to 28.
    EXPECT_NEAR(truck_->engine_rpm, 4583.66f, 0.01f);
}

TEST_F(drivetrain, clutch_rate_moves_the_clutch_within_its_range)
{
    truck_->clutch = 0.5f;
    // A rate this small is ignored altogether, so the clutch keeps its exact value.
    truck_->clutch_rate = 0.001f;
    truck_->integrate_clutch();
    EXPECT_EQ(truck_->clutch, 0.5f);
    truck_->clutch_rate = 0.3f;
    truck_->integrate_clutch();
    truck_->integrate_clutch();
    // The second step would reach 0.5 + 0.3 + 0.3 = 1.1 and is cut to 1.
    EXPECT_EQ(truck_->clutch, 1.0f);
    truck_->clutch_rate = -2.0f;
    truck_->integrate_clutch();
    EXPECT_EQ(truck_->clutch, 0.0f);
}

TEST_F(drivetrain, matched_speeds_and_gear_changes)
{
    truck_->clutch = 0.0f;
    truck_->gear = 0;
    // With no gear engaged there is no ratio to convert from, so the answer is idle speed.
    EXPECT_EQ(truck_->matched_engine_speed(3), 575.0f);
    truck_->gear = 2;  // ratio 12
    truck_->engine_rpm = 2000.0f;
    // The road speed stays the same across the change, so the engine speed scales by new ratio
    // over old: 2000 / 12 x 10 = 1666.67.
    EXPECT_NEAR(truck_->matched_engine_speed(3), 2000.0f / 12.0f * 10.0f, 0.01f);
    EXPECT_EQ(truck_->matched_engine_speed(12), 575.0f);  // 300 rpm, floored
    EXPECT_EQ(truck_->matched_engine_speed(0), 575.0f);
    truck_->clutch = 1.0f;
    truck_->engine_rpm = 575.5f;
    // The ratios alone would give 575.5 / 12 x 14, about 671 rpm; with the clutch pressed and the
    // engine this near idle, the result is idle.
    EXPECT_EQ(truck_->matched_engine_speed(1), 575.0f);

    // A worn-out transmission allows reverse, neutral and first only.
    truck_->clutch = 0.0f;
    truck_->engine_rpm = 2000.0f;
    gears_->wear = 0.98f;
    EXPECT_FALSE(truck_->shift_to(3));
    // A refused shift leaves the current gear in place.
    EXPECT_EQ(truck_->gear, 2);
    // Reverse comes last, which is what the gear check after the loop relies on.
    for (int32_t g : {1, 0, -1})
        EXPECT_TRUE(truck_->shift_to(g)) << g;
    EXPECT_EQ(truck_->gear, -1);
    EXPECT_EQ(truck_->gear_ratio(-1), -14.0f);

    // Gears past the array, and below reverse, are refused.
    gears_->wear = 0.0f;
    // The array holds reverse and twelve forward ratios, so 12 is the highest gear.
    EXPECT_FALSE(truck_->shift_to(13));
    EXPECT_FALSE(truck_->shift_to(-2));
    EXPECT_TRUE(truck_->shift_to(12));
    EXPECT_EQ(truck_->gear, 12);
}

// Reverse reads entry 0 of the ratios: an empty array has no reverse.
TEST_F(drivetrain, an_empty_ratio_array_refuses_reverse)
{
    gears_->ratios.clear();
    truck_->gear = 0;
    EXPECT_FALSE(truck_->shift_to(-1));
    EXPECT_FALSE(truck_->shift_to(1));
    // Neutral is refused here as well, and the gear keeps its value.
    EXPECT_FALSE(truck_->shift_to(0));
    EXPECT_EQ(truck_->gear, 0);
    // With no entry to read, the ratio is given as 0.
    EXPECT_EQ(truck_->gear_ratio(-1), 0.0f);
}

}  // namespace
}  // namespace zarel
