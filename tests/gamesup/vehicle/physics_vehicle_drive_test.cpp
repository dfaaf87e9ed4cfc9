// The truck driven on a flat triangle mesh: it settles, accelerates through
// the automatic gearbox, brakes, turns, holds still on the parking brake,
// and runs the same way twice. The expectations are worked out by hand
// from the test truck's torque curve, ratios, masses and brakes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "gamesup/vehicle/physics_gearbox.h"
#include "gamesup/vehicle/truck_scene.h"

namespace zarel {
namespace {

// Chassis, cabin and six wheels of the test truck.
constexpr float total_mass = 1506.0f + 200.0f + 6.0f * 100.0f;
constexpr float wheel_radius = 0.5f;
constexpr float rpm_per_radian_per_second = 9.54929631978034f;

class truck_drive : public test::truck_scene {
protected:
    // Built, dropped onto the ground and settled for a second.
    void settle()
    {
        flat_ground();
        ASSERT_TRUE(build_truck());
        placement_t at;
        at.position = {0.0f, 0.05f, 0.0f};
        truck_->set_placement(at);
        truck_->service_brake = 1.0f;
        run(1.0f);
        truck_->service_brake = 0.0f;
    }

    // Every body of the truck moving forward (-z) at the speed, the wheels
    // spinning to match.
    void launch(float metres_per_second)
    {
        const vec3_t v{0.0f, 0.0f, -metres_per_second};
        truck_->chassis_body->set_linear_velocity(v);
        truck_->cabin_body->set_linear_velocity(v);
        for (auto& wheel : truck_->wheel_bodies)
            wheel->set_linear_velocity(v);
        std::fill(truck_->wheel_angular_velocity.begin(), truck_->wheel_angular_velocity.end(),
                  metres_per_second / wheel_radius);
        truck_->speed = metres_per_second;
    }

    // The engine running and an automatic gearbox for the driver.
    void start_engine()
    {
        gearbox_.move_assign(create_default_unit<physics_gearbox_automatic_u>());
        gearbox_->truck = truck_.get();
        gearbox_->reset();
        truck_->engine_running = 1;
    }

    float forward_speed() const { return -truck_->chassis_body->linear_velocity().z; }

    owner_ptr_t<physics_gearbox_automatic_u> gearbox_;
};

TEST_F(truck_drive, the_truck_settles_on_its_wheels)
{
    settle();
    const placement_t at = truck_->get_placement();
    // The wheels (radius 0.5, at 0.5) carry it near its rest height.
    EXPECT_NEAR(at.position.y, 0.0f, 0.1f);
    EXPECT_LT(truck_->speed, 0.05f);
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_NEAR(truck_->suspensions[i].compression, truck_->suspensions[i].rest_compression, 0.05f) << i;
    // The wheels touch the road group, and the probe below the chassis
    // finds it too.
    EXPECT_EQ(truck_->surface_code, 14);
    EXPECT_EQ(truck_->ground_group, 14);
}

// A point mass with the truck's drive in the gear the automatic gearbox
// aims for, the smoothed throttle and the clutch's time at each change,
// without wheel slip: the truck reaches 0.6 to 1.2 of its speed after 10 s.
TEST_F(truck_drive, full_throttle_through_the_automatic_gearbox)
{
    settle();
    start_engine();
    truck_->throttle = 1.0f;
    run(10.0f, [&] { gearbox_->update(truck_->throttle, truck_->service_brake); });
    const float reached = forward_speed();

    const float ratios[] = {14.0f, 12.0f, 10.0f, 8.5f, 7.0f, 5.8f, 4.8f, 4.0f, 3.3f, 2.7f, 2.2f, 1.8f};
    float v = 0.0f;
    // The smoothed throttle, and the steps the clutch still needs to press
    // and release (0.1 a step each way) after a gear change.
    float s = 0.0f;
    int clutch_steps = 10;
    float last_ratio = ratios[0];
    for (int step = 0; step < 600; ++step) {
        s += (1.0f - s) * 0.5f / 60.0f;
        // The gear whose engine speed lies nearest 1725 rpm, as the
        // automatic gearbox picks it.
        float force = 0.0f, distance = 1e9f, chosen = ratios[0];
        for (float ratio : ratios) {
            const float rpm = std::max(575.0f, v / wheel_radius * ratio * 4.0f * rpm_per_radian_per_second);
            if (std::fabs(rpm - 1725.0f) >= distance)
                continue;
            distance = std::fabs(rpm - 1725.0f);
            chosen = ratio;
            const float k = std::min(1.0f, 2.0f * (1.0f - rpm / 2800.0f));
            force = s * engine_torque(rpm / 1.15f) * ratio * 4.0f * (1506.0f / 6800.0f) * k / wheel_radius;
        }
        if (chosen != last_ratio) {
            last_ratio = chosen;
            clutch_steps = 20;
        }
        if (clutch_steps > 0) {
            --clutch_steps;
            force = 0.0f;
        }
        v += (force - (v > 0.05f ? 0.02f * 1506.0f : 0.0f)) / total_mass / 60.0f;
    }
    EXPECT_GT(reached, 0.6f * v) << "hand " << v;
    EXPECT_LT(reached, 1.2f * v) << "hand " << v;
    EXPECT_GT(truck_->gear, 1);
}

// From 60 km/h with the clutch pressed (no engine braking): the brakes'
// 2 x 1500 + 4 x 1000 N m over the wheel radius stop the whole mass. They
// let go below 0.5 m/s, where the distance is taken.
TEST_F(truck_drive, full_service_brake_from_sixty)
{
    settle();
    const float v0 = 60.0f / 3.6f;
    launch(v0);
    const float start_z = truck_->get_placement().position.z;
    truck_->service_brake = 1.0f;
    int steps = 0;
    while (forward_speed() >= 0.5f && steps++ < 8 * 60)
        run(1.0f / 60.0f);
    const float a = (2.0f * 1500.0f + 4.0f * 1000.0f) / wheel_radius / total_mass;
    const float expected = v0 * v0 / (2.0f * a);
    const float travelled = start_z - truck_->get_placement().position.z;
    EXPECT_LT(forward_speed(), 0.5f);
    EXPECT_GT(travelled, 0.6f * expected) << "expected " << expected;
    EXPECT_LT(travelled, 1.4f * expected) << "expected " << expected;
    // Straight on: the truck kept its line.
    EXPECT_NEAR(truck_->get_placement().position.x, 0.0f, 0.1f);
}

// Steering held at 0.5 at 20 km/h (the throttle through the automatic
// gearbox holds the speed) turns the truck left (positive yaw about +y) on
// a radius between the geometric one and three times it.
TEST_F(truck_drive, steering_at_half_turns_left_on_a_sound_radius)
{
    settle();
    start_engine();
    const float target = 20.0f / 3.6f;
    const auto hold_speed = [&] {
        truck_->throttle = std::clamp((target - truck_->speed) * 0.5f, 0.0f, 1.0f);
        gearbox_->update(truck_->throttle, 0.0f);
    };
    run(8.0f, hold_speed);
    truck_->set_steering(0.5f);
    run(4.0f, hold_speed);
    const float yaw_rate = truck_->chassis_body->angular_velocity().y;
    const float radius = truck_->speed / yaw_rate;
    const float mean_angle = (15.0f + 13.5f) * 0.5f * 0.017453292f;
    // Front axle at z = -3, the rear pairs' middle at z = 2.75.
    const float geometric = 5.75f / std::tan(mean_angle);
    EXPECT_NEAR(truck_->speed, target, 1.0f);
    EXPECT_GT(yaw_rate, 0.0f);
    EXPECT_GT(radius, geometric);
    EXPECT_LT(radius, 3.0f * geometric);
}

TEST_F(truck_drive, the_parking_brake_holds_it_still)
{
    settle();
    truck_->parking_brake = 1.0f;
    const vec3_t before = truck_->get_placement().position;
    run(10.0f);
    const vec3_t after = truck_->get_placement().position;
    // Along the ground; the springs still settle a little under the hold,
    // which zeroes the chassis' small velocities every step.
    EXPECT_LT(std::hypot(after.x - before.x, after.z - before.z), 0.01f);
    EXPECT_LT(std::fabs(after.y - before.y), 0.02f);
    for (float w : truck_->wheel_angular_velocity)
        EXPECT_EQ(w, 0.0f);
}

TEST_F(truck_drive, two_runs_give_the_same_placements)
{
    placement_t runs[2];
    for (placement_t& result : runs) {
        truck_.reset();
        ground_.reset();
        physics_.reset();
        server_.reset();
        server_ = create_ode_physics_server();
        physics_ = server_->create_scene(1.0f);
        prepare_scene();
        settle();
        truck_->throttle = 1.0f;
        truck_->clutch = 0.0f;
        truck_->set_steering(-0.3f);
        run(2.0f);
        result = truck_->get_placement();
    }
    EXPECT_EQ(runs[0].position, runs[1].position);
    EXPECT_EQ(runs[0].orientation, runs[1].orientation);
}

}  // namespace
}  // namespace zarel
