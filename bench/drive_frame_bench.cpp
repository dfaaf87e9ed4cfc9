// One whole drive frame against the map drawn alone from the same view, on
// llvmpipe (offscreen video driver). The program starts as `trovik -preview
// sample -env g_actor_cam=1 -env g_reflection=3` starts it: the sample
// location's 24 AI vehicles, the water reflections with the map, the vehicle
// cube (half its faces every frame) and the generic cube every 0.1 s. Rain
// at 11:00 from the sample flow's rain profile; after the warm-up and five
// seconds of driving time for the traffic to spawn, each iteration steps the
// program once, untimed, and then times both sides, each ended by a
// glFinish so that the rasterizer's backlog is counted where it was made:
// - the frame: the controller's prepare, render (cubes) and draw (clear,
//   sky, map, shadows, actor, sprites, raindrop decals, traffic, rain,
//   cab interior, debug lines), as the game tick calls them, with the
//   window's viewport set again before the draw as the tick sets it (the
//   passes into targets leave theirs behind);
// - the map: the same viewport, clear, view, camera packets and
//   projection, then render_map alone and the pipeline's flush.
// Counters: each side's milliseconds (the frame's also by its three calls,
// each ended by a glFinish), the frame's share of a 16.7 ms budget,
// the frame over the map (goal: within 1.5x), the rain intensity and the
// traffic's active vehicles. Each side's processor time on this thread as
// well: run with LP_NUM_THREADS=0, llvmpipe rasterizes on the calling
// thread, and those counters weigh the whole of its work whatever else the
// machine is running (the wall times swing with the load of a shared
// machine; the threaded rasterizer is what the goal is measured on).
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <string>

#include "bench_clock.h"
#include "bench_program.h"
#include "game/management/game_ctrl.h"
#include "game/weather.h"
#include "gamesup/camera/core_camera.h"
#include "game/actors/game_traffic.h"
#include "gl/gl_context.h"
#include "render/render_context.h"
#include "render/render_pipeline.h"
#include "render/render_view.h"
#include "system/oswindow.h"
#include "system/process.h"

namespace zarel {
namespace {

using clock_type = std::chrono::steady_clock;

double thread_cpu_ms()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) * 1e-6;
}

void draw_map_alone(game_ctrl_u& controller, r_context_t& context, const r_view_t& viewport,
                    scene_pipeline_t& pipeline)
{
    core_camera_u* camera = controller.get_active_camera();
    if (!camera)
        return;
    context.set_view(viewport);
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    context.set_clear_color(black);
    context.clear(true, true, true);
    camera_view_t seen;
    camera->fill_view(seen);
    frustum_draw_context_t view;
    view.pipeline = &pipeline;
    fill_frustum_view(view, seen, camera->far_plane);
    controller.set_view_camera_packets(view, view.placement, false);
    context.set_projection(camera->projection);
    controller.render_map(view);
    pipeline.flush();
}

void BM_drive_frame_against_render_map(benchmark::State& state)
{
    char home[] = "/tmp/trovik_drive_frame_bench_XXXXXX";
    const char* words[] = {TROVIK_EXE, "-preview", "sample", "-env", "g_actor_cam=1", "-env", "g_reflection=3"};
    game_proc_t* game = nullptr;
    game_ctrl_u* controller = bench::start_preview_drive(state, home, words, game, [](const game_ctrl_u& drive) { return drive.actor && drive.weather && drive.reflections && current_render_context(); });
    if (!controller)
        return;
    r_context_t* context = current_render_context();
    const auto rain = [&] {
        controller->weather->seed(1);
        weather_set_time(*controller->weather.get(), "sample.rain", 660, 1.0f, 1.0f);
    };
    rain();
    while (controller->warming && scheduler_tick() != 0) {
    }
    game->time_scale = 1.0f;
    rain();
    // Five seconds of frames: the traffic spawns around the truck.
    for (int i = 0; i < 300; ++i)
        scheduler_tick();
    auto& gl = static_cast<gl::context_t*>(context)->gl;
    gl.glFinish();

    scene_pipeline_t pipeline;
    double frame_seconds = 0.0;
    double map_seconds = 0.0;
    double prepare_seconds = 0.0;
    double render_seconds = 0.0;
    double draw_seconds = 0.0;
    double frame_cpu_ms = 0.0;
    double map_cpu_ms = 0.0;
    uint64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        scheduler_tick();
        gl.glFinish();
        state.ResumeTiming();

        double cpu_start = thread_cpu_ms();
        clock_type::time_point start = clock_type::now();
        controller->prepare_frame();
        gl.glFinish();
        prepare_seconds += bench::seconds_since(start);
        clock_type::time_point part = clock_type::now();
        controller->render();
        gl.glFinish();
        render_seconds += bench::seconds_since(part);
        part = clock_type::now();
        context->set_view(game->viewport);
        controller->draw(nullptr);
        gl.glFinish();
        draw_seconds += bench::seconds_since(part);
        frame_seconds += bench::seconds_since(start);
        frame_cpu_ms += thread_cpu_ms() - cpu_start;

        cpu_start = thread_cpu_ms();
        start = clock_type::now();
        draw_map_alone(*controller, *context, game->viewport, pipeline);
        gl.glFinish();
        map_seconds += bench::seconds_since(start);
        map_cpu_ms += thread_cpu_ms() - cpu_start;
        ++frames;
    }
    const double n = double(frames ? frames : 1);
    state.counters["frame_ms"] = 1000.0 * frame_seconds / n;
    state.counters["prepare_ms"] = 1000.0 * prepare_seconds / n;
    state.counters["render_cubes_ms"] = 1000.0 * render_seconds / n;
    state.counters["draw_ms"] = 1000.0 * draw_seconds / n;
    state.counters["render_map_ms"] = 1000.0 * map_seconds / n;
    state.counters["frame_thread_cpu_ms"] = frame_cpu_ms / n;
    state.counters["render_map_thread_cpu_ms"] = map_cpu_ms / n;
    state.counters["frame_over_map"] = map_seconds > 0.0 ? frame_seconds / map_seconds : 0.0;
    state.counters["frame_share_of_16_7ms_pct"] = 100.0 * (frame_seconds / n) / (1.0 / 60.0);
    state.counters["rain"] = controller->get_rain_intensity();
    state.counters["traffic_vehicles"] = controller->traffic ? double(controller->traffic->active_count) : 0.0;
    state.counters["width"] = double(render_window()->client_width);
    state.counters["height"] = double(render_window()->client_height);
    bench::stop_program(home);
}

BENCHMARK(BM_drive_frame_against_render_map)->Iterations(60)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace zarel
