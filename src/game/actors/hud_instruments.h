// The arithmetic of the HUD's instruments, apart from the views they feed so
// that each rule can be checked on its own: the rolling odometer, the
// shortest way of a round gauge, the bearing of the destination, the markers'
// heights and the damage warning's fade.
#pragma once

#include <cstdint>

namespace zarel {

class transmission_names_u;

constexpr float hud_kmh_to_mph = 0.6213712f;
// One digit of the odometer's drum texture.
constexpr float odometer_digit_step = 15.0f / 512.0f;
constexpr uint32_t odometer_digits = 6;

// Metres a second to miles an hour.
float hud_mph(float metres_per_second);

// The drum value of digit i (0 the lowest) at that many miles: the lowest
// drum rolls with the fraction, a higher one only while every lower digit is
// 9. A negative or not finite distance reads as 0.
float odometer_drum_value(double miles, uint32_t digit);

// Whether a round gauge (0..360) may travel from current to target with its
// needle: false when the short way crosses north, where it must jump.
bool gauge_short_way(float current, float target);

// Degrees brought into 0..360.
float wrap_degrees(float degrees);

// The clockwise bearing (0..360) of the ground vector (vx, vz) from the
// forward direction (fx, fz). False when either vector has no length (at the
// destination): the gauge then keeps its value.
bool destination_bearing(float fx, float fz, float vx, float vz, float& degrees);

// The height of a marker's lower-left corner at the ratio (held to 0..1).
float marker_height(float ratio);

// The job's used share of its time limit; 0 without a job or a limit.
float job_time_ratio(uint32_t game_minutes, uint32_t time_limit, bool has_job);

// The damage warning fades in between 55 % and 70 % damage.
float damage_warning_opacity(float damage);

// The low-fuel lamp lights only with the electrics on.
bool low_fuel_lamp(bool electrics_on, float fuel_relative);

// The label of the gear (-1 reverse, 0 none, 1... forward): entry gear + 1
// of the names; null when the names have no entry for it.
const char* gear_label(const transmission_names_u* names, int32_t gear);

}  // namespace zarel
