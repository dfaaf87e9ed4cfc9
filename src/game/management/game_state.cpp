#include "game/management/game_state.h"

#include <cmath>

#include "zlcore/units/unit_system.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(game_state_u, "game_state",
    ZL_ATTR(game_time),
    ZL_ATTR(game_time_secs),
    ZL_ATTR(game_duration),
    ZL_ATTR(real_time_duration),
    ZL_ATTR(real_time_secs),
    ZL_ATTR(time_compression_normal),
    ZL_ATTR(time_compression_city),
    ZL_ATTR(fake_slow_down),
    ZL_ATTR(time_compression_coef),
    ZL_ATTR(cargo),
    ZL_ATTR(truck),
    ZL_ATTR(trailers),
    ZL_ATTR(vehicle_positions),
    ZL_ATTR(trailer_connected))

namespace {

constexpr float minutes_per_day = 1440.0f;

// Whole minutes out of a seconds counter by division, not one minute a
// pass: a long frame or a large compression must not loop for ever.
uint32_t take_minutes(float& seconds)
{
    if (!(seconds >= 60.0f))
        return 0;
    const float minutes = std::floor(seconds / 60.0f);
    seconds -= minutes * 60.0f;
    return minutes >= 4294967295.0f ? UINT32_MAX : uint32_t(minutes);
}

uint32_t saturated_add(uint32_t a, uint32_t b) { return b > UINT32_MAX - a ? UINT32_MAX : a + b; }

// The whole days taken off, in minutes.
float reduce_to_a_day(float& time)
{
    const float days = std::floor(time / minutes_per_day);
    if (!std::isfinite(days))
        return 0.0f;
    time -= days * minutes_per_day;
    return days * minutes_per_day;
}

}  // namespace

void game_state_u::advance_time(float dt)
{
    real_time_secs += dt;
    game_time_secs += dt * time_compression_coef;
    real_time_duration = saturated_add(real_time_duration, take_minutes(real_time_secs));
    const uint32_t minutes = take_minutes(game_time_secs);
    game_duration = saturated_add(game_duration, minutes);
    game_time += fake_slow_down * float(minutes);
    reduce_to_a_day(game_time);
}

uint32_t game_state_u::add_minutes(uint32_t minutes)
{
    game_duration = saturated_add(game_duration, minutes);
    game_time += float(minutes);
    const float removed = reduce_to_a_day(game_time);
    return removed > 0.0f ? uint32_t(removed) : 0;
}

}  // namespace zarel
