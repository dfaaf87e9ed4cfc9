// One weather frame during a slot transition (timers, day and night, the
// blend of the scalar values, wind and fog colour, lightning and thunder on
// real time) against a plain loop that blends the same values held in a flat
// struct, alternating in one run. The counters give the microseconds of each
// side and their ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

#include "bench_clock.h"
#include "game/weather.h"
#include "render/resource_unit_tie.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

// A game step so small that the 10-minute blend never ends in a run.
constexpr float step = 1e-6f;

template <typename T>
T* append_new(owner_array_t<T>& array)
{
    owner_ptr_ret_t<T> made = create_default_unit<T>();
    T* unit = static_cast<T*>(made.take());
    const uint32_t n = array.count();
    if (!unit || !array.set_count(n + 1))
        return nullptr;
    array[n].assign(unit);
    return unit;
}

// Two slots of one weather each, a blend of 10 minutes between them, and
// lightning in both so that its attempt is counted every frame.
owner_ptr_t<weather_u> weather_in_a_transition()
{
    owner_ptr_t<weather_u> weather(create_default_unit<weather_u>());
    weather->flow.move_assign(create_default_unit<weather_flow_u>());
    weather_profile_u* profile = append_new(weather->flow->profiles);
    for (int i = 0; i < 2; ++i) {
        weather_profile_state_u* slot = append_new(profile->wstates);
        slot->duration = 60;
        slot->transition_time = 10;
        weather_state_u* state = append_new(slot->states);
        state->temperature = 10.0f * float(i);
        state->fog_density = 0.01f * float(i);
        state->wind = {2.0f * float(i), 0.0f, 1.0f};
        state->fog_color = {0.5f, 0.6f * float(i), 0.7f};
        state->lightning_freq = 0.001f;
    }
    weather->day_start = 360;
    weather->day_end = 1200;
    weather->seed(1);
    weather_set_time(*weather.get(), "", 65, 1, 1);
    return weather;
}

struct flat_state_t {
    float temperature, fog_density, shadow_intensity, lightning_freq, lightning_probability, sky_revolution;
    vec3_t wind, fog_color;
    vec3_t lights[7];
};

float flat_lerp(float a, float b, float t) { return a + t * (b - a); }

// The same work by the plainest means: the four timers, the blend factor
// and the blend of the same values (the state's, the seven light colours,
// the sky's revolution), the sun and moon turned about the z axis and
// scaled over the period, the lightning accumulator.
struct flat_weather_t {
    float timers[4] = {300.0f, 3600.0f, 0.0f, 0.0f};
    float accumulator = 0.0f;
    flat_state_t a{}, b{}, current{};
    vec3_t sun{1000.0f, 0.0f, 0.0f}, moon{-1000.0f, 0.0f, 0.0f};
    float scales[5] = {};

    void update(float dt)
    {
        for (float& timer : timers)
            timer -= dt;
        const float t = std::clamp(1.0f - timers[0] / 600.0f, 0.0f, 1.0f);
        current.temperature = flat_lerp(a.temperature, b.temperature, t);
        current.fog_density = flat_lerp(a.fog_density, b.fog_density, t);
        current.shadow_intensity = flat_lerp(a.shadow_intensity, b.shadow_intensity, t);
        current.lightning_freq = flat_lerp(a.lightning_freq, b.lightning_freq, t);
        current.lightning_probability = flat_lerp(a.lightning_probability, b.lightning_probability, t);
        current.sky_revolution = flat_lerp(a.sky_revolution, b.sky_revolution, t);
        current.wind = vec3_t::lerp(a.wind, b.wind, t);
        current.fog_color = vec3_t::lerp(a.fog_color, b.fog_color, t);
        for (int i = 0; i < 7; ++i)
            current.lights[i] = vec3_t::lerp(a.lights[i], b.lights[i], t);

        const float angle = 3.14159265f * dt / 36000.0f;
        const float c = std::cos(angle);
        const float s = std::sin(angle);
        for (vec3_t* body : {&sun, &moon})
            *body = {body->x * c - body->y * s, body->x * s + body->y * c, body->z};
        const float bulge = std::sin(std::fabs(timers[1] / 36000.0f - 0.5f) * 3.14159265f);
        for (int i = 0; i < 5; ++i)
            scales[i] = flat_lerp(1.0f, 2.0f, bulge);

        accumulator += dt;
        if (current.lightning_freq > 0.0f && accumulator >= 60.0f / current.lightning_freq)
            accumulator = 0.0f;
    }
};

void BM_weather_update_in_a_transition_against_plain_blend(benchmark::State& state)
{
    // Weather states tie their sky texture.
    resource_tie_installer_t ties;
    if (!acquire_default_unit_system()) {
        state.SkipWithError("no unit system");
        return;
    }
    owner_ptr_t<weather_u> weather = weather_in_a_transition();
    if (!weather->transition_current) {
        state.SkipWithError("no transition");
        return;
    }
    flat_weather_t flat;
    flat.b.temperature = 10.0f;
    flat.b.fog_density = 0.01f;
    flat.current.lightning_freq = 0.001f;
    double weather_seconds = 0.0;
    double plain_seconds = 0.0;
    // Frames in runs of 32 between clock reads, so that reading the clock
    // weighs on neither side.
    constexpr int run = 32;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < run; ++i) {
            weather_update(*weather.get(), step, 1.0f);
            benchmark::DoNotOptimize(weather->state_current.get());
        }
        weather_seconds += bench::seconds_since(start);
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < run; ++i) {
            flat.update(step);
            benchmark::DoNotOptimize(&flat);
            benchmark::ClobberMemory();
        }
        plain_seconds += bench::seconds_since(start);
    }
    const double frames = double(state.iterations()) * run;
    state.counters["weather_us"] = weather_seconds / frames * 1e6;
    state.counters["plain_us"] = plain_seconds / frames * 1e6;
    state.counters["time_ratio"] = weather_seconds / plain_seconds;
    weather.reset();
    release_default_unit_system();
}

}  // namespace
}  // namespace zarel

BENCHMARK(zarel::BM_weather_update_in_a_transition_against_plain_blend);
