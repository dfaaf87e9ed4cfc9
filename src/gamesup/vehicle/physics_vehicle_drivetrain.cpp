// The truck's engine and drivetrain: a fixed torque curve, the torque that
// reaches a driven wheel, engine braking, wheel brakes, the engine-speed
// follow-up, the clutch rate and the gear change with speed matching.
#include <algorithm>
#include <cmath>

#include "gamesup/vehicle/physics_vehicle.h"
#include "gamesup/vehicle/vehicle_accessories.h"
#include "zlcore/math/quat.h"

namespace zarel {

namespace {

// rad/s to rpm.
constexpr double radians_per_second_to_rpm = 9.54929631978034;
constexpr float wear_failed = 0.97f;
constexpr float engine_rate_neutral = 3000.0f;
constexpr float engine_rate_in_gear = 30000.0f;

float curve(float rpm)
{
    // The coefficients are single-precision values worked in double.
    const double n = rpm;
    return float(double(1090.6161f) + double(1.2677f) * n - double(0.00068f) * n * n);
}

float sign_of(float value) { return value > 0.0f ? 1.0f : (value < 0.0f ? -1.0f : 0.0f); }

}  // namespace

float engine_torque(float rpm)
{
    if (rpm < engine_lower_torque_rpm)
        return curve(engine_lower_torque_rpm);
    if (rpm <= engine_upper_torque_rpm)
        return curve(rpm);
    if (rpm <= 1.5f * engine_upper_torque_rpm)
        return curve(engine_upper_torque_rpm) * (1.0f - (rpm - engine_upper_torque_rpm) / (0.5f * engine_upper_torque_rpm));
    return 0.0f;
}

float physics_vehicle_u::gear_ratio(int32_t of_gear) const
{
    const vehicle_transmission_accessory_u* gears = transmission_part();
    if (of_gear == 0 || !gears)
        return 0.0f;
    const uint32_t index = of_gear < 0 ? 0u : uint32_t(of_gear);
    // shift_to never accepts a gear without its ratio; a gear set from
    // outside past the array reads as neutral rather than past the end.
    if (index >= gears->ratios.count())
        return 0.0f;
    return gears->ratios[index];
}

float physics_vehicle_u::drive_torque()
{
    float result = 0.0f;
    const vehicle_engine_accessory_u* motor = engine_part();
    const vehicle_transmission_accessory_u* gears = transmission_part();
    if (throttle > 0.001f && motor && gears) {
        const float wear = motor->wear;
        result = (1.0f - clutch) * engine_torque(engine_rpm / 1.15f) * (1.0f - 0.5f * wear) * gear_ratio(gear) *
                 gears->differential_ratio;
    }
    smoothed_throttle += (throttle - smoothed_throttle) * (0.5f * step_length());
    return smoothed_throttle * result;
}

float physics_vehicle_u::rev_factor() const
{
    const float limit = gear == -1 ? 2500.0f : 2800.0f;
    // Over the limit the engine gives no torque. A negative factor turned
    // the drive round, and with the engine speed taken from the wheels'
    // spin whichever way they turn, a wheel pushed backwards was driven
    // backwards ever harder.
    return std::clamp(2.0f * (1.0f - engine_rpm / limit), 0.0f, 1.0f);
}

float physics_vehicle_u::driven_wheel_torque(uint32_t rear_wheels)
{
    // The chassis mass of the tuning truck over the drive's reference.
    constexpr float drive_share = float(1506.0 / 6800.0);
    const float torque = drive_torque();
    // The front-driven case keeps the rear count as its divisor; no rear
    // wheels at all share nothing.
    if (rear_wheels == 0)
        return 0.0f;
    return torque * power_factor * drive_share / float(rear_wheels) * rev_factor();
}

float physics_vehicle_u::forward_velocity() const
{
    if (!chassis_body)
        return 0.0f;
    return quat_rotate_vector_inverse(chassis_body->rotation(), chassis_body->linear_velocity()).z;
}

float physics_vehicle_u::engine_braking_torque() const
{
    if (!(throttle < 0.05f) || gear == 0 || !(speed > 0.05f))
        return 0.0f;
    const vehicle_engine_accessory_u* motor = engine_part();
    const float wear = motor ? motor->wear : 0.0f;
    return sign_of(forward_velocity()) * 0.05f * engine_rpm * (1.0f - clutch) * std::fabs(gear_ratio(gear)) /
           (1.0f - 0.5f * wear);
}

float physics_vehicle_u::wheel_brake_torque(uint32_t wheel) const
{
    const vehicle_brakes_accessory_u* brake_set = brakes_part();
    const vehicle_engine_accessory_u* motor = engine_part();
    if (!brake_set)
        return 0.0f;
    const float engine_wear = motor ? motor->wear : 0.0f;
    float b = brake_set->torque * (engine_wear > wear_failed ? 0.7f : service_brake) * 0.5f;
    if (spring_brakes_applied())
        b += brake_set->torque;
    b *= wheel < front_wheel_count ? brake_set->balance : 1.0f - brake_set->balance;
    // No cut-off at low speed: a brake that let go there would leave a
    // braked truck rolling until the standstill hold, far below, caught it.
    // The step keeps a brake from turning its wheel backwards instead.
    const float e = b + auxiliary_brake * brake_set->torque + parking_brake * brake_set->torque;
    const float spin = wheel < wheel_angular_velocity.size() ? wheel_angular_velocity[wheel] : 0.0f;
    return -e * sign_of(spin);
}

void physics_vehicle_u::update_engine_speed()
{
    float target = 0.0f;
    float rate = 0.0f;
    if (gear == 0) {
        target = throttle * engine_upper_torque_rpm * 2.0f;
        rate = engine_rate_neutral;
    } else {
        double sum = 0.0;
        uint32_t driven = 0;
        for (size_t i = 0; i < wheel_angular_velocity.size() && i < wheel_driven.size(); ++i) {
            if (wheel_driven[i]) {
                sum += wheel_angular_velocity[i];
                ++driven;
            }
        }
        const double mean = driven ? sum / driven : 0.0;
        const vehicle_transmission_accessory_u* gears = transmission_part();
        const float differential = gears ? gears->differential_ratio : 0.0f;
        target = float(std::fabs(double(gear_ratio(gear)) * mean * differential * radians_per_second_to_rpm));
        rate = engine_rate_in_gear;
    }
    target = std::max(target, engine_idle_rpm);
    const float most = rate * step_length();
    if (engine_rpm < target)
        engine_rpm = std::min(engine_rpm + most, target);
    else
        engine_rpm = std::max(engine_rpm - most, target);
}

void physics_vehicle_u::integrate_clutch()
{
    if (std::fabs(clutch_rate) > 0.001f)
        clutch = std::clamp(clutch + clutch_rate, 0.0f, 1.0f);
}

float physics_vehicle_u::matched_engine_speed(int32_t new_gear) const
{
    if (gear == 0)
        return engine_idle_rpm;
    if (clutch > 0.999f && engine_rpm < engine_idle_rpm + 1.0f)
        return engine_idle_rpm;
    const float current = gear_ratio(gear);
    if (current == 0.0f)
        return engine_idle_rpm;
    return std::max(engine_idle_rpm, engine_rpm / current * gear_ratio(new_gear));
}

bool physics_vehicle_u::shift_to(int32_t new_gear)
{
    const vehicle_transmission_accessory_u* gears = transmission_part();
    if (!gears)
        return false;
    const int64_t ratio_count = int64_t(gears->ratios.count());
    // Reverse reads entry 0, which an empty array does not have; no gear
    // below reverse exists.
    if (new_gear < -1 || (new_gear == -1 && ratio_count == 0))
        return false;
    if (!(new_gear <= 1 || gears->wear <= wear_failed) || !(new_gear < ratio_count))
        return false;
    engine_rpm = matched_engine_speed(new_gear);
    gear = new_gear;
    return true;
}

}  // namespace zarel
