// A frame of the preview drive on llvmpipe (offscreen video driver): the
// program started as `trovik -preview sample -env g_actor_cam=1
// g_detail_veg=N` starts it, its main loop stepped here. The warm-up runs
// first (its segments built per second are a counter); then each iteration
// is one frame of the parked truck seen by the behind camera, which stays
// where it is: the tick, then a glFinish for the rasterizer's backlog.
//
// Whose time a frame is: llvmpipe does much of its work (vertex processing,
// state validation, binning) inside the GL calls on our thread, so every
// entry point of the context's table and the buffer swap are timed through
// shims while the iterations run (gl_call_timer.h). Our time is the frame
// less the time inside the driver; the driver's time is split at present
// (the first reading of the render context's limiter clock, whose limiter is
// switched on with a cap too high to ever sleep): the calls during our
// submission, and the swap with the calls and the glFinish after it.
// The wall time from the tick's start to present, which counts the driver's
// work during submission as ours, is kept as tick_to_present_ms beside them.
// Each iteration also steps the physics world once at 60 Hz (the truck, the
// trailer and the map's collision around them), timed apart from the frame.
// After the iterations, what the main segment cache submits is counted once:
// its draws and triangles, the detail vegetation's share of them, and the
// triangles of pieces whose sphere the camera's frustum does not see (the
// main cache draws every shown member whole).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "bench_clock.h"
#include "bench_program.h"
#include "gl_call_timer.h"
#include "game/actors/game_actor.h"
#include "game/application_callbacks.h"
#include "game/game_proc.h"
#include "game/management/game_ctrl.h"
#include "gamesup/camera/core_camera.h"
#include "gamesup/physics/physics_server.h"
#include "gamesup/segment/segment.h"
#include "gamesup/segment/segment_cache.h"
#include "gl/gl_context.h"
#include "render/render_context.h"
#include "render/render_view.h"
#include "system/application.h"
#include "system/console.h"
#include "system/oswindow.h"
#include "system/process.h"

namespace zarel {
namespace {

using clock_type = std::chrono::steady_clock;
using bench::seconds_since;

// Present reads this clock first: the time of that first reading is where
// the frame leaves our submission for the driver's swap, and the driver's
// time counted so far is what it spent inside our submission's calls.
class present_marker_t : public limiter_clock_t {
public:
    explicit present_marker_t(const bench::gl_call_totals_t& driver) : driver_(driver) {}

    uint64_t now_us() override
    {
        if (!marked) {
            present_at = clock_type::now();
            driver_at_present = driver_.nanoseconds;
        }
        marked = true;
        return limiter_clock_t::now_us();
    }
    clock_type::time_point present_at;
    uint64_t driver_at_present = 0;
    bool marked = false;

private:
    const bench::gl_call_totals_t& driver_;
};

uint32_t ready_segments(game_ctrl_u& controller)
{
    uint32_t ready = 0;
    for (segment_t* segment = controller.segment_pool.first(); segment;
         segment = segment_pool_list_t::next_of(segment))
        ready += (segment->flags & SEGF_ready) != 0;
    return ready;
}

// What the main cache's entries hold for the frame: shown members only, as
// its index refill writes them.
struct cache_submission_t {
    uint32_t draws = 0;
    uint32_t detail_draws = 0;
    uint64_t triangles = 0;
    uint64_t detail_triangles = 0;
    uint64_t unseen_triangles = 0;
    uint64_t unseen_detail_triangles = 0;
};

float metres_from(int32_t from, int32_t to) { return float(int64_t(from) - int64_t(to)) / 256.0f; }

cache_submission_t count_cache_submission(game_ctrl_u& controller)
{
    cache_submission_t counted;
    core_camera_u* camera = controller.get_active_camera();
    if (!controller.segment_cache || !camera)
        return counted;
    camera_view_t seen;
    camera->fill_view(seen);
    frustum_draw_context_t view;
    view.placement = placement_t{seen.view_offset, seen.orientation};
    view.fov_h_degrees = seen.horizontal_fov;
    view.fov_v_degrees = seen.vertical_fov;
    view.far_distance = camera->far_plane;
    for (segment_cache_item_t* entry = controller.segment_cache->first_entry(); entry; entry = entry->next) {
        if (entry->indices_written == 0)
            continue;
        bool detail = false;
        for (const segment_cache_item_t::item_info_t& member : entry->members) {
            segment_t* segment = nullptr;
            const segment_data_t* piece = segment_cache_member_piece(member, &segment);
            if (!piece || !segment || !(segment->flags & SEGF_shown))
                continue;
            const uint64_t triangles = piece->indices.count() / 3;
            const bool is_detail = (piece->flags & 0xFF) >= 64;
            const vec3_t shift{metres_from(segment->origin[0], seen.anchor[0]),
                               metres_from(segment->origin[1], seen.anchor[1]),
                               metres_from(segment->origin[2], seen.anchor[2])};
            const bool unseen = !view.is_visible(piece->centre + shift, piece->radius);
            detail = detail || is_detail;
            counted.triangles += triangles;
            counted.detail_triangles += is_detail ? triangles : 0;
            counted.unseen_triangles += unseen ? triangles : 0;
            counted.unseen_detail_triangles += unseen && is_detail ? triangles : 0;
        }
        ++counted.draws;
        counted.detail_draws += detail;
    }
    return counted;
}

void BM_preview_frame_sample_map(benchmark::State& state)
{
    // The program's home, settings and sound as the drive test has them.
    char home[] = "/tmp/trovik_preview_bench_XXXXXX";
    const std::string detail_veg = "g_detail_veg=" + std::to_string(state.range(0));
    const char* words[] = {TROVIK_EXE, "-preview", "sample", "-env", "g_actor_cam=1", detail_veg.c_str()};
    game_proc_t* game = nullptr;
    game_ctrl_u* controller = bench::start_preview_drive(state, home, words, game, [](const game_ctrl_u& drive) { return drive.actor && drive.physics_server && current_render_context(); });
    if (!controller)
        return;
    r_context_t* context = current_render_context();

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

    auto& gl = static_cast<gl::context_t*>(context)->gl;
    physics_server_t& physics = *controller->physics_server;
    // A few frames settle the truck on its springs and the camera behind it.
    for (int i = 0; i < 10; ++i)
        scheduler_tick();
    gl.glFinish();

    std::optional<bench::gl_call_timer_t> driver_timer(std::in_place, *static_cast<gl::context_t*>(context));
    const bench::gl_call_totals_t& driver_totals = driver_timer->totals();
    present_marker_t marker(driver_totals);
    context->set_limiter_clock(&marker);
    context->vsync_mode = 1;
    context->frame_rate_cap = 1000000;

    double frame_seconds = 0.0;
    double tick_to_present = 0.0;
    double present_to_finish = 0.0;
    uint64_t driver_in_calls_ns = 0;
    uint64_t driver_after_present_ns = 0;
    double physics_seconds = 0.0;
    uint64_t frames = 0;
    const uint64_t calls_before = driver_totals.calls;
    for (auto _ : state) {
        marker.marked = false;
        const uint64_t driver_at_start = driver_totals.nanoseconds;
        const clock_type::time_point start = clock_type::now();
        scheduler_tick();
        gl.glFinish();
        const clock_type::time_point finished = clock_type::now();
        const uint64_t driver_at_finish = driver_totals.nanoseconds;
        const clock_type::time_point present_at = marker.marked ? marker.present_at : finished;
        const uint64_t driver_at_present = marker.marked ? marker.driver_at_present : driver_at_finish;
        frame_seconds += std::chrono::duration<double>(finished - start).count();
        tick_to_present += std::chrono::duration<double>(present_at - start).count();
        present_to_finish += std::chrono::duration<double>(finished - present_at).count();
        driver_in_calls_ns += driver_at_present - driver_at_start;
        driver_after_present_ns += driver_at_finish - driver_at_present;
        ++frames;

        state.PauseTiming();
        const clock_type::time_point step_start = clock_type::now();
        physics.step(1.0f / 60.0f);
        physics_seconds += seconds_since(step_start);
        state.ResumeTiming();
    }
    const uint64_t calls = driver_totals.calls - calls_before;
    const cache_submission_t cache = count_cache_submission(*controller);
    context->set_limiter_clock(nullptr);
    driver_timer.reset();

    const double n = double(frames ? frames : 1);
    const double driver_in_calls = double(driver_in_calls_ns) * 1e-9;
    const double driver_after_present = double(driver_after_present_ns) * 1e-9;
    const double ours = frame_seconds - driver_in_calls - driver_after_present;
    const double shim_ns = bench::gl_call_timer_t::shim_nanoseconds_per_call();
    state.counters["width"] = double(render_window()->client_width);
    state.counters["height"] = double(render_window()->client_height);
    state.counters["frame_ms"] = 1000.0 * frame_seconds / n;
    state.counters["ours_ms"] = 1000.0 * ours / n;
    state.counters["driver_in_calls_ms"] = 1000.0 * driver_in_calls / n;
    state.counters["driver_after_present_ms"] = 1000.0 * driver_after_present / n;
    state.counters["ours_share_pct"] = frame_seconds > 0.0 ? 100.0 * ours / frame_seconds : 0.0;
    state.counters["tick_to_present_ms"] = 1000.0 * tick_to_present / n;
    state.counters["present_to_finish_ms"] = 1000.0 * present_to_finish / n;
    state.counters["tick_to_present_share_pct"] =
        frame_seconds > 0.0 ? 100.0 * tick_to_present / (tick_to_present + present_to_finish) : 0.0;
    state.counters["gl_calls_per_frame"] = double(calls) / n;
    state.counters["shim_ns_per_call"] = shim_ns;
    state.counters["shim_ms_per_frame"] = shim_ns * 1e-6 * double(calls) / n;
    state.counters["cache_draws"] = cache.draws;
    state.counters["cache_detail_draws"] = cache.detail_draws;
    state.counters["cache_triangles"] = double(cache.triangles);
    state.counters["cache_detail_triangles"] = double(cache.detail_triangles);
    state.counters["cache_unseen_triangles"] = double(cache.unseen_triangles);
    state.counters["cache_unseen_detail_triangles"] = double(cache.unseen_detail_triangles);
    state.counters["segments_built"] = double(built);
    state.counters["segments_per_s"] = building_seconds > 0.0 ? built / building_seconds : 0.0;
    state.counters["warm_up_s"] = warm_up_seconds;
    state.counters["physics_step_ms"] = 1000.0 * physics_seconds / n;
    state.counters["physics_share_of_16_7ms_pct"] = 100.0 * (physics_seconds / n) / (1.0 / 60.0);

    bench::stop_program(home);
}

BENCHMARK(BM_preview_frame_sample_map)->Arg(0)->Arg(2)->Iterations(60)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace zarel
