// The windscreen glass stepping 3000 drops in their fade, against a plain
// loop that moves and fades the same 12000 vertices, alternating in one run.
// The counters give the seconds of each side and their ratio. Then one pane
// stepped as the drive steps it in steady rain.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "bench_clock.h"
#include "gamesup/vehicle/core_interior_glass.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

constexpr float step = 1e-6f;

// Every drop shown and in its fade, so each step moves and fades them all.
owner_ptr_t<core_interior_glass_u> fading_glass()
{
    owner_ptr_t<core_interior_glass_u> glass(create_default_unit<core_interior_glass_u>());
    glass->init({0.0f, 0.0f, 0.0f}, 10.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 90.0f, 0.8f);
    glass->set_precipitation(1.0f);
    for (drop_data_t& drop : glass->drops)
        drop.timer = 0.0f;
    glass->update(0.0f);
    for (drop_data_t& drop : glass->drops) {
        drop.age = 1.5f;
        drop.y = 0.5f;
    }
    glass->wind = 0.3f;
    return glass;
}

// The same work by the plainest means: each vertex moved and its alpha set.
void move_and_fade(std::vector<pct_vertex_t>& vertices, std::vector<float>& ages, float dt, float dx, float dy)
{
    for (size_t i = 0; i < ages.size(); ++i) {
        ages[i] += dt;
        const float alpha = std::clamp(std::trunc((3.0f - ages[i]) * 0.5f * 255.0f), 0.0f, 255.0f);
        const uint8_t colour[4] = {255, 255, 255, uint8_t(alpha)};
        for (size_t k = 0; k < 4; ++k) {
            pct_vertex_t& v = vertices[i * 4 + k];
            v.position[0] += dx;
            v.position[1] += dy;
            std::memcpy(&v.color, colour, 4);
        }
    }
}

void BM_interior_glass_update_against_plain_loop(benchmark::State& state)
{
    if (!acquire_default_unit_system()) {
        state.SkipWithError("no unit system");
        return;
    }
    owner_ptr_t<core_interior_glass_u> glass = fading_glass();
    std::vector<pct_vertex_t> vertices = glass->mesh()->vertices;
    std::vector<float> ages(core_interior_glass_u::max_drops, 1.5f);
    const float dy = step * (glass->wind - 0.22f) * 0.06f;
    double glass_seconds = 0.0;
    double plain_seconds = 0.0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        glass->update(step);
        glass_seconds += bench::seconds_since(start);
        start = std::chrono::steady_clock::now();
        move_and_fade(vertices, ages, step, 0.0f, dy * 3.0f);
        plain_seconds += bench::seconds_since(start);
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(glass->mesh()->vertices.data());
    }
    state.counters["glass_us"] = glass_seconds / double(state.iterations()) * 1e6;
    state.counters["plain_us"] = plain_seconds / double(state.iterations()) * 1e6;
    state.counters["time_ratio"] = glass_seconds / plain_seconds;
    glass.reset();
    release_default_unit_system();
}
BENCHMARK(BM_interior_glass_update_against_plain_loop)->Unit(benchmark::kMicrosecond);

// One pane of the sample truck in rain 0.3 with the truck standing, as the
// drive's update steps it: ten seconds of frames first, so the drops are in
// their steady mix of young, fading and waiting ones.
void BM_interior_glass_step_in_steady_rain(benchmark::State& state)
{
    if (!acquire_default_unit_system()) {
        state.SkipWithError("no unit system");
        return;
    }
    owner_ptr_t<core_interior_glass_u> glass(create_default_unit<core_interior_glass_u>());
    glass->init({0.0f, 0.0f, 0.0f}, -20.0f, 1.0f, 0.9f, 0.5f, 0.0f, 0.0f, 150.0f, 0.75f);
    glass->set_precipitation(0.3f);
    constexpr float frame = 1.0f / 60.0f;
    for (int i = 0; i < 600; ++i)
        glass->update(frame);
    for (auto _ : state) {
        glass->update(frame);
        benchmark::DoNotOptimize(glass->mesh()->vertices.data());
    }
    uint32_t active = 0;
    for (const drop_data_t& drop : glass->drops)
        active += drop.active ? 1u : 0u;
    state.counters["active_drops"] = double(active);
    glass.reset();
    release_default_unit_system();
}
BENCHMARK(BM_interior_glass_step_in_steady_rain)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zarel
