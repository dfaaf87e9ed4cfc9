// One frame of the drive's update on the sample map without traffic, beside
// the map controller's own update with the same dt, on the same controller in
// the same run: the program started as `trovik -preview sample -env
// g_detail_veg=0` starts it (offscreen video driver), its warm-up run, the
// truck parked at the start. The drive's frame is the map's update with the
// radio, the game clock, the weather, day and night, the actor, the collision
// around the truck, the physics step and the ambient fade around it; the
// map's own update steps the same physics world itself. Each iteration times
// one of each, alternately, so both see the same world, in the main thread's
// processor time (the segment builds on the workers are neither's). The goal:
// the drive's frame within 1.2 times the map's own. The weather's generator
// is seeded and the weather picked again at the drive's time, so every run
// drives under the same weather (rain on the glass or a clear sky) rather
// than under the one the clock seeded. The goal is the drive without
// traffic: the traffic is there but spawns nothing from the drive's first
// frame on (its vehicles' bodies would weigh on both sides' physics step,
// and its frame has benchmarks of its own); the label says how many drove.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench_clock.h"
#include "bench_program.h"
#include "game/actors/game_traffic.h"
#include "game/game_proc.h"
#include "game/management/game_ctrl.h"
#include "game/management/game_state.h"
#include "game/weather.h"
#include "system/application.h"
#include "system/console.h"
#include "system/process.h"

namespace zarel {
namespace {

using bench::thread_seconds;

constexpr float frame_dt = 1.0f / 60.0f;
constexpr uint32_t weather_seed = 1;

// The weather drawn afresh from the fixed seed at the drive's minute, as the
// drive load draws it; named by its rain and snow for the label.
std::string pick_seeded_weather(game_ctrl_u& controller)
{
    weather_u& weather = *controller.weather.get();
    weather.seed(weather_seed);
    if (weather.flow)
        weather.flow->current_profile.reset();
    weather_set_time(weather, "", uint32_t(std::trunc(controller.game_state->game_time)), 1.0f, 1.0f);
    char label[64];
    std::snprintf(label, sizeof label, "rain %.2f, snow %.2f", double(weather.get_rain_intensity()),
                  double(weather.get_snow_intensity()));
    return label;
}

void BM_game_ctrl_update_beside_the_map_update(benchmark::State& state)
{
    char home[] = "/tmp/trovik_update_bench_XXXXXX";
    const char* words[] = {TROVIK_EXE, "-preview", "sample", "-env", "g_detail_veg=0"};
    game_proc_t* game = nullptr;
    game_ctrl_u* controller = bench::start_preview_drive(state, home, words, game, [](const game_ctrl_u& drive) {
        return drive.actor && drive.weather && drive.game_state && drive.physics_server;
    });
    if (!controller)
        return;
    const std::string weather = pick_seeded_weather(*controller);
    if (controller->traffic)
        controller->traffic->enabled = false;
    game->time_scale = 8.0f;
    while (controller->warming && scheduler_tick() != 0) {
    }
    // The truck settles on its springs.
    for (int i = 0; i < 30; ++i)
        scheduler_tick();
    const uint32_t vehicles = controller->traffic ? controller->traffic->active_count : 0;
    state.SetLabel(weather + ", traffic vehicles " + std::to_string(vehicles));

    double game_seconds = 0.0;
    double map_seconds = 0.0;
    double collision_seconds = 0.0;
    uint64_t frames = 0;
    for (auto _ : state) {
        controller->pre_update();
        const double game_start = thread_seconds();
        controller->update(frame_dt);
        game_seconds += thread_seconds() - game_start;

        controller->pre_update();
        controller->steps_physics_in_update = true;
        const double map_start = thread_seconds();
        controller->base_ctrl_u::update(frame_dt);
        map_seconds += thread_seconds() - map_start;
        controller->steps_physics_in_update = false;

        // The collision the drive builds around the truck each frame, alone:
        // the largest of the drive's own steps.
        const vec3_t truck = controller->get_player_position();
        const double collision_start = thread_seconds();
        controller->build_collision_around(truck, {5.0f, 30.0f, 10.0f}, false);
        collision_seconds += thread_seconds() - collision_start;
        ++frames;
    }
    const double n = double(frames ? frames : 1);
    state.counters["game_update_us"] = 1e6 * game_seconds / n;
    state.counters["map_update_us"] = 1e6 * map_seconds / n;
    state.counters["collision_us"] = 1e6 * collision_seconds / n;
    state.counters["ratio"] = map_seconds > 0.0 ? game_seconds / map_seconds : 0.0;

    bench::stop_program(home);
}

BENCHMARK(BM_game_ctrl_update_beside_the_map_update)->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace
}  // namespace zarel
