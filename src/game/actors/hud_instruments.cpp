#include "game/actors/hud_instruments.h"

#include <algorithm>
#include <cmath>

#include "gamesup/vehicle/vehicle_accessories.h"

namespace zarel {

namespace {
constexpr float bearing_degrees_per_radian = 57.29578f;
}

float hud_mph(float metres_per_second) { return metres_per_second * 3.6f * hud_kmh_to_mph; }

float odometer_drum_value(double miles, uint32_t digit)
{
    if (!std::isfinite(miles) || miles < 0.0)
        miles = 0.0;
    const double whole = std::floor(miles);
    const double fraction = miles - whole;
    // Six drums hold a million miles; beyond that the drums wrap as a real
    // one does.
    const uint64_t w = uint64_t(std::fmod(whole, 1.0e6));
    uint64_t scale = 1;
    bool rolling = true;
    for (uint32_t i = 0; i < digit && i < odometer_digits; ++i) {
        rolling = rolling && (w / scale) % 10 == 9;
        scale *= 10;
    }
    const uint32_t d = uint32_t((w / scale) % 10);
    const float r = rolling ? float(1.0 - fraction) : 1.0f;
    const float a = float(d + 2) * odometer_digit_step;
    const float b = float(d + 1) * odometer_digit_step;
    return a + (b - a) * r;
}

float wrap_degrees(float degrees)
{
    if (!std::isfinite(degrees))
        return 0.0f;
    degrees = std::fmod(degrees, 360.0f);
    return degrees < 0.0f ? degrees + 360.0f : degrees;
}

bool gauge_short_way(float current, float target)
{
    return std::fabs(target - current) <= (std::min(current, target) + 360.0f) - std::max(current, target);
}

bool destination_bearing(float fx, float fz, float vx, float vz, float& degrees)
{
    const float f_length = std::sqrt(fx * fx + fz * fz);
    const float v_length = std::sqrt(vx * vx + vz * vz);
    if (!(f_length > 0.0f) || !(v_length > 0.0f) || !std::isfinite(f_length) || !std::isfinite(v_length))
        return false;
    fx /= f_length;
    fz /= f_length;
    vx /= v_length;
    vz /= v_length;
    // Rounding can take the product a hair past 1, where acos has no answer.
    const float dot = std::clamp(fx * vx + fz * vz, -1.0f, 1.0f);
    float a = std::acos(dot) * bearing_degrees_per_radian;
    if (a > 0.0f && fx * vz - fz * vx < 0.0f)
        a = 360.0f - a;
    degrees = a;
    return true;
}

float marker_height(float ratio)
{
    ratio = std::isfinite(ratio) ? std::clamp(ratio, 0.0f, 1.0f) : 0.0f;
    return (1.0f - ratio) * 95.0f + ratio * 222.0f;
}

float job_time_ratio(uint32_t game_minutes, uint32_t time_limit, bool has_job)
{
    if (!has_job || time_limit == 0)
        return 0.0f;
    return std::clamp(float(game_minutes) / float(time_limit), 0.0f, 1.0f);
}

float damage_warning_opacity(float damage)
{
    if (!std::isfinite(damage))
        return 0.0f;
    return std::clamp((damage - 0.55f) / 0.15f, 0.0f, 1.0f);
}

bool low_fuel_lamp(bool electrics_on, float fuel_relative) { return electrics_on && fuel_relative < 0.1f; }

const char* gear_label(const transmission_names_u* names, int32_t gear)
{
    const int64_t index = int64_t(gear) + 1;
    if (!names || index < 0 || index >= int64_t(names->ratios.count()))
        return nullptr;
    return names->ratios[uint32_t(index)].c_str();
}

}  // namespace zarel
