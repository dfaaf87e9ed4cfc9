// A frame of the preview drive on llvmpipe (offscreen video driver): the
// program started as `trovik -preview sample -env g_actor_cam=1
// g_detail_veg=N` starts it, its main loop stepped here. The warm-up runs
// first (its segments built per second are a counter); then each iteration
// is one frame of the parked truck seen by the behind camera, which stays
// where it is. A frame is timed in two parts: from the tick's start to
// present (our update, prepare, culling and submission, with the driver's
// work done on the calling thread during submission) and from present to
// the end of a glFinish after the tick (the swap and the rasterizer's
// backlog). The limiter clock of the render context marks present: the
// context's limiter is switched on with a cap too high to ever sleep.
// Each iteration also steps the physics world once at 60 Hz (the truck, the
// trailer and the map's collision around them), timed apart from the frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_clock.h"
#include "game/actors/game_actor.h"
#include "game/application_callbacks.h"
#include "game/game_proc.h"
#include "game/management/game_ctrl.h"
#include "gamesup/physics/physics_server.h"
#include "gamesup/segment/segment.h"
#include "gl/gl_context.h"
#include "render/render_context.h"
#include "system/application.h"
#include "system/console.h"
#include "system/oswindow.h"
#include "system/process.h"

namespace zarel {
namespace {

using clock_type = std::chrono::steady_clock;
using bench::seconds_since;

// Present reads this clock first: the time of that first reading is where
// the frame leaves our code for the driver's swap.
class present_marker_t : public limiter_clock_t {
public:
    uint64_t now_us() override
    {
        if (!marked)
            present_at = clock_type::now();
        marked = true;
        return limiter_clock_t::now_us();
    }
    clock_type::time_point present_at;
    bool marked = false;
};

game_ctrl_u* drive_of(game_proc_t* game)
{
    core_ctrl_u* controller = game ? game->active_controller.get() : nullptr;
    return controller ? dynamic_cast<game_ctrl_u*>(controller) : nullptr;
}

uint32_t ready_segments(game_ctrl_u& controller)
{
    uint32_t ready = 0;
    for (segment_t* segment = controller.segment_pool.first(); segment;
         segment = segment_pool_list_t::next_of(segment))
        ready += (segment->flags & SEGF_ready) != 0;
    return ready;
}

void BM_preview_frame_sample_map(benchmark::State& state)
{
    // The program's home, settings and sound as the drive test has them.
    char home[] = "/tmp/trovik_preview_bench_XXXXXX";
    if (!mkdtemp(home)) {
        state.SkipWithError("no temporary home");
        return;
    }
    setenv("HOME", home, 1);
    unsetenv("XDG_CONFIG_HOME");
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("ALSOFT_DRIVERS", "null", 1);
    set_application_callbacks(game_init_callback, game_shutdown_callback);
    set_engine_services(game_engine_services());
    const std::string detail_veg = "g_detail_veg=" + std::to_string(state.range(0));
    const char* words[] = {TROVIK_EXE, "-preview", "sample", "-env", "g_actor_cam=1", detail_veg.c_str()};
    application_start(uint32_t(std::size(words)), words);

    auto* game = static_cast<game_proc_t*>(find_process("game"));
    for (int i = 0; i < 20 && !drive_of(game); ++i)
        scheduler_tick();
    game_ctrl_u* controller = drive_of(game);
    r_context_t* context = current_render_context();
    if (!controller || !controller->actor || !context || !controller->physics_server) {
        state.SkipWithError("the preview drive did not start");
        application_stop();
        std::filesystem::remove_all(home);
        return;
    }

    // The warm-up: the start area's segments are built while it runs; the
    // rate counts up to the last frame that finished one.
    const clock_type::time_point warm_up_start = clock_type::now();
    double building_seconds = 0.0;
    uint32_t built = ready_segments(*controller);
    while (controller->warming && scheduler_tick() != 0) {
        const uint32_t now_ready = ready_segments(*controller);
        if (now_ready != built)
            building_seconds = seconds_since(warm_up_start);
        built = now_ready;
    }
    const double warm_up_seconds = seconds_since(warm_up_start);

    present_marker_t marker;
    context->set_limiter_clock(&marker);
    context->vsync_mode = 1;
    context->frame_rate_cap = 1000000;
    auto& gl = static_cast<gl::context_t*>(context)->gl;
    physics_server_t& physics = *controller->physics_server;
    // A few frames settle the truck on its springs and the camera behind it.
    for (int i = 0; i < 10; ++i)
        scheduler_tick();
    gl.glFinish();

    double ours = 0.0;
    double driver = 0.0;
    double physics_seconds = 0.0;
    uint64_t frames = 0;
    for (auto _ : state) {
        marker.marked = false;
        const clock_type::time_point start = clock_type::now();
        scheduler_tick();
        gl.glFinish();
        const clock_type::time_point finished = clock_type::now();
        const clock_type::time_point present_at = marker.marked ? marker.present_at : finished;
        ours += std::chrono::duration<double>(present_at - start).count();
        driver += std::chrono::duration<double>(finished - present_at).count();
        ++frames;

        state.PauseTiming();
        const clock_type::time_point step_start = clock_type::now();
        physics.step(1.0f / 60.0f);
        physics_seconds += seconds_since(step_start);
        state.ResumeTiming();
    }

    const double n = double(frames ? frames : 1);
    state.counters["width"] = double(render_window()->client_width);
    state.counters["height"] = double(render_window()->client_height);
    state.counters["ours_ms"] = 1000.0 * ours / n;
    state.counters["driver_ms"] = 1000.0 * driver / n;
    state.counters["ours_share_pct"] = 100.0 * ours / (ours + driver);
    state.counters["segments_built"] = double(built);
    state.counters["segments_per_s"] = building_seconds > 0.0 ? built / building_seconds : 0.0;
    state.counters["warm_up_s"] = warm_up_seconds;
    state.counters["physics_step_ms"] = 1000.0 * physics_seconds / n;
    state.counters["physics_share_of_16_7ms_pct"] = 100.0 * (physics_seconds / n) / (1.0 / 60.0);

    context->set_limiter_clock(nullptr);
    post_command(command_queue_game, "quit");
    for (int i = 0; i < 200 && scheduler_tick() != 0; ++i) {
    }
    application_stop();
    std::filesystem::remove_all(home);
}

BENCHMARK(BM_preview_frame_sample_map)->Arg(0)->Arg(2)->Iterations(60)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace zarel
