// The rain's and the snow's steps at full intensity (1000 streaks, 2000
// flakes), each against a plain loop that moves and wraps the same
// particles, alternating in one run. The counters give the microseconds of
// each side and their ratio.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <vector>

#include "bench_clock.h"
#include "game/rain_effect.h"
#include "game/snow_effect.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

constexpr float dt = 1.0f / 60.0f;
// The viewer drives at 25 m/s along x.
constexpr vec3_t drive{-25.0f * dt, 0.0f, 0.0f};

// Folds p back into the box from -h to h on one axis, however many box lengths it has strayed.
// Adding h with p's own sign before the truncation makes both sides behave alike: with h = 10,
// 10.4 gives trunc(1.02) = 1 and lands at -9.6, while -10.4 gives -1 and lands at 9.6. Inside the
// box the quotient truncates to 0 and p stays as it is.
float wrapped(float p, float h) { return p - 2.0f * h * std::trunc((p + std::copysign(h, p)) / (2.0f * h)); }

// Three vertices a streak, odd streaks by A and even ones by 0.9 A, the
// first vertex wrapped into the box and the others with it.
void plain_rain_step(std::vector<vec3_t>& v, const vec3_t& a)
{
    const vec3_t b = a * 0.9f;
    for (size_t i = 0; i < v.size() / 3; ++i) {
        const vec3_t move = i % 2 ? a : b;
        vec3_t* s = &v[3 * i];
        for (int k = 0; k < 3; ++k)
            s[k] += move;
        // The shift is taken from the first vertex alone and then given to all three, so a streak
        // crossing the wall jumps whole. Wrapping each vertex by itself would stretch the streak
        // across the box whenever its ends lay on different sides.
        const vec3_t shift{wrapped(s[0].x, 10.0f) - s[0].x, wrapped(s[0].y, 10.0f) - s[0].y,
                           wrapped(s[0].z, 10.0f) - s[0].z};
        for (int k = 0; k < 3; ++k)
            s[k] += shift;
    }
}

struct plain_flake_t {
    vec3_t position;
    float angle;
};

void plain_snow_step(std::vector<plain_flake_t>& flakes, const std::array<vec3_t, 10>& moves,
                     const std::array<float, 10>& spins)
{
    for (size_t i = 0; i < flakes.size(); ++i) {
        plain_flake_t& f = flakes[i];
        f.position += moves[i % 10];
        // fmod keeps the sign of its first operand, so a flake with a negative spin runs between
        // -360 and 0 instead of being lifted to a positive angle.
        f.angle = std::fmod(f.angle + spins[i % 10], 360.0f);
        f.position = {wrapped(f.position.x, 7.5f), wrapped(f.position.y, 4.0f), wrapped(f.position.z, 7.5f)};
    }
}

void BM_rain_step_against_plain_loop(benchmark::State& state)
{
    if (!acquire_default_unit_system()) {
        state.SkipWithError("no unit system");
        return;
    }
    {
        // The inner block destroys the effect before release_default_unit_system runs below it.
        rain_effect_t rain(1);
        rain.apply(1.0f, {0, 0, 0});
        std::vector<vec3_t> plain(rain_effect_t::vertex_count);
        // The copy is taken after apply, so the plain loop starts from the effect's own vertices.
        for (uint32_t i = 0; i < rain_effect_t::vertex_count; ++i)
            plain[i] = {rain.vertex(i).position[0], rain.vertex(i).position[1], rain.vertex(i).position[2]};
        // One step's whole displacement, worked out once outside the timed loop. The drive is
        // already a distance per step (25 / 60, about 0.417 m), so only the fall speed is
        // multiplied by dt.
        const vec3_t a = drive + rain.fall_direction * (rain_effect_t::fall_speed * dt);
        double effect_seconds = 0.0, plain_seconds = 0.0;
        for (auto _ : state) {
            auto start = std::chrono::steady_clock::now();
            rain.step(dt, drive, nullptr);
            effect_seconds += bench::seconds_since(start);
            start = std::chrono::steady_clock::now();
            plain_rain_step(plain, a);
            plain_seconds += bench::seconds_since(start);
            // Nothing else reads the moved particles, so without these two calls the optimizer
            // could drop work that is being timed.
            benchmark::DoNotOptimize(plain.data());
            benchmark::DoNotOptimize(rain.vertices());
        }
        state.counters["rain_us"] = effect_seconds / double(state.iterations()) * 1e6;
        state.counters["plain_us"] = plain_seconds / double(state.iterations()) * 1e6;
        state.counters["time_ratio"] = effect_seconds / plain_seconds;
    }
    release_default_unit_system();
}
BENCHMARK(BM_rain_step_against_plain_loop)->Unit(benchmark::kMicrosecond);

void BM_snow_step_against_plain_loop(benchmark::State& state)
{
    if (!acquire_default_unit_system()) {
        state.SkipWithError("no unit system");
        return;
    }
    {
        snow_effect_t snow(1);
        snow.apply(1.0f, {255, 255, 255, 255}, {0, 0, 0});
        std::vector<plain_flake_t> plain(snow_effect_t::flake_capacity);
        for (uint32_t i = 0; i < snow_effect_t::flake_capacity; ++i)
            plain[i] = {snow.flakes[i].position, snow.flakes[i].angle};
        std::array<vec3_t, 10> moves;
        std::array<float, 10> spins;
        // Flakes share their movement by index modulo 10, so ten moves and ten spins cover them
        // all: flake 23 uses entry 3. The jitter and spin speeds are rates and are scaled by dt
        // here, while drive already is a step's distance.
        for (uint32_t g = 0; g < 10; ++g) {
            moves[g] = drive + snow.fall_direction * (snow_effect_t::fall_speed * dt) + snow.jitter[g] * dt;
            spins[g] = snow.spin_speed[g] * dt;
        }
        double effect_seconds = 0.0, plain_seconds = 0.0;
        for (auto _ : state) {
            auto start = std::chrono::steady_clock::now();
            snow.step(dt, drive, nullptr);
            effect_seconds += bench::seconds_since(start);
            start = std::chrono::steady_clock::now();
            plain_snow_step(plain, moves, spins);
            plain_seconds += bench::seconds_since(start);
            benchmark::DoNotOptimize(plain.data());
            benchmark::DoNotOptimize(snow.flakes.data());
        }
        state.counters["snow_us"] = effect_seconds / double(state.iterations()) * 1e6;
        state.counters["plain_us"] = plain_seconds / double(state.iterations()) * 1e6;
        state.counters["time_ratio"] = effect_seconds / plain_seconds;
    }
    release_default_unit_system();
}
BENCHMARK(BM_snow_step_against_plain_loop)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zarel
