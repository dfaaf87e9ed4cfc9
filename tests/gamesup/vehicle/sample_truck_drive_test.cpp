// The sample truck on a flat road against values worked out by hand from
// its data: it stays put in neutral, each gear tops out where its drive
// meets drag and rolling resistance (after a shift at speed too), the full
// brake stops it at the hand distance and holds it, and with the box
// trailer coupled every spring works around its rest compression.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "gamesup/vehicle/sample_truck_scene.h"
#include "zlcore/math/quat.h"

namespace zarel {
namespace {

class sample_truck_drive : public test::sample_truck_scene {};

// The sample truck's numbers (truck_storage.kul, chasis/truck.kul,
// accessories.kul): chassis 1506 kg, cabin 250 kg at z = -2.4, six wheels of
// 100 kg and radius 0.5 m; rear-driven, differential 4, gears 2, 6 and 8 of
// ratio 12, 5.8 and 4; brakes 5000 N m, balance 0.6; cdrag 0.6. The truck
// rolls against 0.02 x 1506 N until the map gives a surface.
constexpr float sample_wheel_radius = 0.5f;
constexpr float differential = 4.0f;
constexpr float bodies_mass = 1506.0f + 250.0f + 6.0f * 100.0f;
// Each tyre spins with ten times its wheel's inertia (0.5 x 100 kg x
// 0.5 m x 0.5 m): as if 500 kg more were to be brought to speed or stopped.
constexpr float tyres_mass = 6.0f * 10.0f * 0.5f * 100.0f;

float resistance(float v) { return 0.6f * v * v + 0.02f * 1506.0f; }

// Where the drive in a gear (the engine's torque at rpm / 1.15, through the
// gear and the differential, times 1506 / 6800 and the rev factor 2 x
// (1 - rpm / 2800), over the radius) meets the drag and the rolling
// resistance, found by halving.
float hand_top_speed(float ratio)
{
    const auto rpm_at = [ratio](float v) { return v / sample_wheel_radius * ratio * differential * 9.54929631978034f; };
    const auto drive = [&](float v) {
        const float rpm = rpm_at(v);
        const float k = std::clamp(2.0f * (1.0f - rpm / 2800.0f), 0.0f, 1.0f);
        return engine_torque(rpm / 1.15f) * ratio * differential * (1506.0f / 6800.0f) * k / sample_wheel_radius;
    };
    float low = 0.0f, high = 2800.0f / rpm_at(1.0f);
    for (int i = 0; i < 40; ++i) {
        const float mid = 0.5f * (low + high);
        (drive(mid) > resistance(mid) ? low : high) = mid;
    }
    return low;
}

// One drive after another against hand values. A row either starts from
// a truck just built and settled, or goes on from where the row above left
// it; each gives its measure and the range the hand value allows.
TEST_F(sample_truck_drive, against_hand_values)
{
    const float from = 50.0f / 3.6f;
    // The full pedal: 2 x 1500 + 4 x 1000 N m over the radius, on the
    // bodies and the tyres' spin.
    const float braking = (2.0f * 1500.0f + 4.0f * 1000.0f) / sample_wheel_radius / (bodies_mass + tyres_mass);
    const float stopping = from * from / (2.0f * braking);
    const float gear_2 = hand_top_speed(12.0f), gear_6 = hand_top_speed(5.8f), gear_8 = hand_top_speed(4.0f);
    vec3_t mark;
    const auto moved = [&] {
        const vec3_t now = truck_->get_placement().position;
        return std::hypot(now.x - mark.x, now.z - mark.z);
    };
    const auto full_throttle_in = [&](int32_t gear, float seconds) {
        EXPECT_TRUE(truck_->shift_to(gear));
        truck_->throttle = 1.0f;
        run(seconds);
        return forward_speed();
    };
    const struct {
        const char* name;
        bool fresh;
        std::function<float()> measure;
        float low, high;
    } rows[] = {
        // No force along a level road: it stays where it stands.
        {"metres moved in neutral without brakes in 30 s", true, [&] { run(30.0f); return moved(); }, 0.0f, 0.5f},
        {"m/s at the top of gear 2", true, [&] { return full_throttle_in(2, 10.0f); }, 0.97f * gear_2,
         1.03f * gear_2},
        {"m/s at the top of gear 6, shifted up at speed", false, [&] { return full_throttle_in(6, 15.0f); },
         0.97f * gear_6, 1.03f * gear_6},
        {"m/s at the top of gear 8, shifted up at speed", false, [&] { return full_throttle_in(8, 25.0f); },
         0.97f * gear_8, 1.03f * gear_8},
        {"m/s after the full brake in neutral from the top of gear 8 for 8 s", false,
         [&] {
             truck_->throttle = 0.0f;
             truck_->shift_to(0);
             truck_->service_brake = 1.0f;
             run(8.0f);
             return forward_speed();
         },
         -0.05f, 0.05f},
        // The brake decelerates the bodies and the tyres' spin: the
        // truck stops at the hand distance unless a wheel locks, which
        // would stop it sooner, not later.
        {"metres to a stop under the full brake in neutral from 50 km/h", true,
         [&] {
             launch(from);
             truck_->service_brake = 1.0f;
             for (int i = 0; i < 20 * 60 && forward_speed() > 0.05f; ++i)
                 run(1.0f / 60.0f);
             return moved();
         },
         0.8f * stopping, 1.05f * stopping},
        {"metres moved in the next 10 s with the brake held", false,
         [&] {
             mark = truck_->get_placement().position;
             run(10.0f);
             return moved();
         },
         0.0f, 0.05f},
        // Each spring is scaled to carry its wheel's share of the bodies on
        // it at the rest compression, 0.075 m; its stop is at 0.155 m. The
        // truck's springs carry the chassis, the cabin ahead of the front
        // axle's middle and the trailer's weight on the hook.
        {"m of the most compressed spring of truck and trailer, coupled", true,
         [&] {
             physics_trailer_actor_u* trailer = couple_box_trailer();
             if (!trailer)
                 return 1.0f;
             run(3.0f);
             float most = 0.0f;
             for (const auto* vehicle : {static_cast<vehicle_shared_u*>(truck_.get()),
                                         static_cast<vehicle_shared_u*>(trailer)})
                 for (const physics_suspension_t& s : vehicle->suspensions)
                     most = std::max(most, s.compression);
             return most;
         },
         0.065f, 0.085f},
    };
    for (const auto& row : rows) {
        if (row.fresh) {
            trailer_.reset();
            ASSERT_TRUE(build_sample_truck());
            mark = truck_->get_placement().position;
        }
        const float measured = row.measure();
        std::printf("[sample truck] %s: %.3f (hand %.3f to %.3f)\n", row.name, measured, row.low, row.high);
        EXPECT_GE(measured, row.low) << row.name;
        EXPECT_LE(measured, row.high) << row.name;
        EXPECT_TRUE(std::isfinite(truck_->get_placement().position.x)) << row.name;
    }
}

}  // namespace
}  // namespace zarel
