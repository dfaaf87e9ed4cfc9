// A HUD-like frame of ten needle gauges and two mirrors against ten plain
// image views, in the program as `trovik -preview sample` starts it
// (offscreen video driver on llvmpipe, a temporary home, the sample map's
// drive, so that the player truck's mirror cameras exist): each side is a
// window built in code and framed as the window manager frames it, its
// update and its drawing pass into a pipeline that records how much it is
// given and draws nothing.
//
// - gauges: every frame each gauge is fed a new value, so every needle turns
//   and its quad is written again in place;
// - gauges and mirrors: the gauge frame, then a window holding the left and
//   the right mirror, each of which draws the world behind the truck into
//   the device (its own pass, not the recording pipeline);
// - reference: ten text views each showing the same needle image through
//   the mark-up's <img>, laid out once and then drawn from the kept layout,
//   the plainest way a screen shows a picture.
//
// The sides alternate round by round and are timed by this thread's
// processor time (the machine is shared); each reports microseconds a frame
// and the ratio to the reference. The mirrors' GL work is partly done by the
// driver's own threads, which this thread's time does not see, so the
// mirror side is also timed on the wall clock with a glFinish after every
// frame (run pinned to one core so that the driver's threads share it).
// After the timing, one more round of the mirror side runs with every GL
// call timed (gl_call_timer.h): the calls a frame and the time inside the
// driver, so that the mirrors' figure splits into ours and the driver's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "bench_clock.h"
#include "bench_program.h"
#include "game/screens/widgets/ui_gauge.h"
#include "game/screens/widgets/ui_pip.h"
#include "gamesup/camera/core_camera.h"
#include "gl/gl_context.h"
#include "gl_call_timer.h"
#include "render/render_context.h"
#include "ui/text_view.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"
#include "ui_bench_screen.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

using bench::seconds_since;
using bench::timed_frames;

constexpr int frames_per_round = 500;
// Each mirror frame draws the world twice on a software rasterizer.
constexpr int mirror_frames_per_round = 20;
constexpr int views = 10;
constexpr const char* needle_material = "/material/ui/gauge_needle.mat";

template <typename T>
T* add_view(ui::window_u& window, int index)
{
    owner_ptr_ret_t<T> made = create_default_unit<T>();
    T* view = made.get();
    const float left = 40.0f + 90.0f * float(index);
    view->set_coords({left, left + 64.0f, 500.0f, 436.0f});
    window.append_child(std::move(made));
    return view;
}

owner_ptr_t<ui::window_u> make_window()
{
    owner_ptr_t<ui::window_u> window;
    owner_ptr_ret_t<ui::window_u> made = create_default_unit<ui::window_u>();
    window.move_assign(std::move(made));
    window->set_coords({0.0f, 1024.0f, 768.0f, 0.0f});
    return window;
}

void show(ui::window_u& window)
{
    window.init_after_load();
    window.set_visible(true);
    window.set_enabled(true);
}

void BM_ten_gauges_two_mirrors_vs_ten_images(benchmark::State& state)
{
    char home[] = "/tmp/trovik_gauge_bench_XXXXXX";
    const char* words[] = {TROVIK_EXE,          "-preview",   "sample",           "-env",
                           "r_mode=800x600x32x0", "r_fullscreen=0", "g_lang=en", "g_actor_cam=1"};
    game_proc_t* game = nullptr;
    game_ctrl_u* controller = bench::start_preview_drive(state, home, words, game, [](const game_ctrl_u& drive) { return drive.actor && current_render_context(); });
    if (!controller)
        return;
    r_context_t* context = current_render_context();
    // The start area built, and a few frames to settle the truck and its
    // mirror cameras, so that the mirrors see the map as in a drive.
    while (controller->warming && scheduler_tick() != 0) {
    }
    for (int i = 0; i < 10; ++i)
        scheduler_tick();
    auto& gl = static_cast<gl::context_t*>(context)->gl;
    gl.glFinish();

    owner_ptr_t<ui::window_u> gauge_window = make_window();
    std::vector<ui_gauge_u*> gauges;
    for (int i = 0; i < views; ++i) {
        ui_gauge_u* gauge = add_view<ui_gauge_u>(*gauge_window.get(), i);
        gauge->material.assign_cstr(needle_material);
        gauge->xref_pos = 4;
        gauge->yref_pos = 28;
        gauges.push_back(gauge);
    }
    show(*gauge_window.get());
    owner_ptr_t<ui::window_u> image_window = make_window();
    for (int i = 0; i < views; ++i)
        add_view<ui::text_u>(*image_window.get(), i)->set_text("<img src=/material/ui/gauge_needle.mat>");
    show(*image_window.get());
    // The mirrors where a HUD has them: top left and top right.
    owner_ptr_t<ui::window_u> mirror_window = make_window();
    std::vector<ui_pip_u*> mirrors;
    for (int i = 0; i < 2; ++i) {
        owner_ptr_ret_t<ui_pip_u> made = create_default_unit<ui_pip_u>();
        ui_pip_u* mirror = made.get();
        mirror->left_mirror = i == 0;
        const float left = i == 0 ? 16.0f : 1024.0f - 16.0f - 256.0f;
        mirror->set_coords({left, left + 256.0f, 752.0f, 624.0f});
        mirror_window->append_child(std::move(made));
        mirrors.push_back(mirror);
    }
    show(*mirror_window.get());
    if (!gauges.front()->has_material()) {
        state.SkipWithError("the needle material did not load");
        gauge_window.reset();
        image_window.reset();
        mirror_window.reset();
        bench::stop_program(home);
        return;
    }

    bench::counting_pipeline_t pipeline;
    const auto gauge_frame = [&](int frame) {
        for (int i = 0; i < views; ++i)
            gauges[size_t(i)]->set_value(float((frame * 7 + i * 13) % 100));
        gauge_window->update();
        gauge_window->geometry_pass(&pipeline);
    };
    const auto mirrors_frame = [&](int frame) {
        gauge_frame(frame);
        mirror_window->update();
        mirror_window->geometry_pass(&pipeline);
    };
    const auto image_frame = [&](int) {
        image_window->update();
        image_window->geometry_pass(&pipeline);
    };
    // Both laid out and every resource loaded before the timing.
    gauge_frame(0);
    mirrors_frame(0);
    image_frame(0);
    gl.glFinish();
    // A mirror that found no live camera drew nothing: the figure says so.
    double mirrors_with_camera = 0.0;
    for (ui_pip_u* mirror : mirrors)
        mirrors_with_camera += mirror->camera.get() && mirror->camera->is_live() ? 1.0 : 0.0;

    double gauge_seconds = 0.0;
    double image_seconds = 0.0;
    double mirrors_seconds = 0.0;
    double mirrors_wall_seconds = 0.0;
    double rounds = 0.0;
    uint64_t gauge_added = 0;
    uint64_t image_added = 0;
    for (auto _ : state) {
        uint64_t before = pipeline.added;
        gauge_seconds += timed_frames(gauge_frame, frames_per_round);
        gauge_added += pipeline.added - before;
        before = pipeline.added;
        image_seconds += timed_frames(image_frame, frames_per_round);
        image_added += pipeline.added - before;
        mirrors_seconds += timed_frames([&](int frame) {
            const auto start = std::chrono::steady_clock::now();
            mirrors_frame(frame);
            gl.glFinish();
            mirrors_wall_seconds += seconds_since(start);
        }, mirror_frames_per_round);
        rounds += 1.0;
    }
    bench::gl_call_totals_t driver;
    double timed_calls_seconds = 0.0;
    {
        const auto start = std::chrono::steady_clock::now();
        bench::gl_call_timer_t timer(*static_cast<gl::context_t*>(context));
        for (int i = 0; i < mirror_frames_per_round; ++i) {
            mirrors_frame(i);
            gl.glFinish();
        }
        driver = timer.totals();
        timed_calls_seconds = seconds_since(start);
    }
    const double n = rounds * frames_per_round;
    state.counters["gauge_prototypes"] = double(gauge_added) / n;
    state.counters["image_batches"] = double(image_added) / n;
    state.counters["gauges_us"] = 1e6 * gauge_seconds / n;
    state.counters["images_us"] = 1e6 * image_seconds / n;
    state.counters["ratio"] = image_seconds > 0.0 ? gauge_seconds / image_seconds : 0.0;
    state.counters["mirrors_with_camera"] = mirrors_with_camera;
    const double mirror_n = rounds * mirror_frames_per_round;
    state.counters["gauges_mirrors_us"] = 1e6 * mirrors_seconds / mirror_n;
    const double image_us = 1e6 * image_seconds / n;
    state.counters["gauges_mirrors_ratio"] = image_us > 0.0 ? 1e6 * mirrors_seconds / mirror_n / image_us : 0.0;
    state.counters["gauges_mirrors_wall_us"] = 1e6 * mirrors_wall_seconds / mirror_n;
    state.counters["gauges_mirrors_wall_ratio"] =
        image_us > 0.0 ? 1e6 * mirrors_wall_seconds / mirror_n / image_us : 0.0;
    state.counters["mirrors_gl_calls"] = double(driver.calls) / mirror_frames_per_round;
    state.counters["mirrors_in_driver_us"] = 1e-3 * double(driver.nanoseconds) / mirror_frames_per_round;
    // The frame's wall time less the driver's, in the round with the calls
    // timed: the gauges' and the mirrors' own work.
    state.counters["mirrors_ours_us"] =
        1e6 * (timed_calls_seconds - 1e-9 * double(driver.nanoseconds)) / mirror_frames_per_round;

    gauge_window.reset();
    image_window.reset();
    mirror_window.reset();
    bench::stop_program(home);
}

BENCHMARK(BM_ten_gauges_two_mirrors_vs_ten_images)->Apply(bench::median_of_five_runs);

}  // namespace
}  // namespace zarel
