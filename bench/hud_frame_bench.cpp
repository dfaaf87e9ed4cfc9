// The in-game HUD's cost.
//
// - HUD frame against drive frame: the program as `trovik -preview sample`
//   starts it (offscreen video driver on llvmpipe). After the warm-up each
//   iteration times the controller's prepare, render and draw (the drive
//   frame without the HUD), then the HUD's step with every instrument fed,
//   the road map in mode 1 and the mirrors' view shown, and the window
//   manager's update and draw of the HUD's windows; each side is ended by a
//   glFinish. Counters: both sides in milliseconds and the HUD's share of
//   the drive frame (goal: at most 20 %).
// - Picture filter: the two blur passes and the half desaturation on a
//   1024 x 768 picture against a plain per-pixel loop that does the same
//   work (seven clamped taps a channel, two passes, then the grey mix)
//   with a clamp for every tap. The sides alternate round by round on this
//   thread's processor time. Goal: within 2x of the plain loop.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "bench_clock.h"
#include "bench_program.h"
#include "game/actors/game_actor.h"
#include "game/actors/game_actor_hud.h"
#include "game/screens/frame_picture_filter.h"
#include "gl/gl_context.h"
#include "render/render_context.h"
#include "ui/window_manager.h"

namespace zarel {
namespace {

constexpr uint32_t picture_width = 1024;
constexpr uint32_t picture_height = 768;

// The same work as the filter, written the plainest way.
void plain_filter(uint8_t* rgb, uint32_t width, uint32_t height)
{
    static constexpr int taps[7][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {0, -1}, {-1, 0}, {-1, -1}};
    std::vector<uint8_t> copy(rgb, rgb + size_t(width) * height * 3);
    std::vector<uint8_t> first(copy.size());
    for (int pass = 0; pass < 2; ++pass) {
        const uint8_t* in = pass == 0 ? copy.data() : first.data();
        uint8_t* out = pass == 0 ? first.data() : rgb;
        for (int y = 0; y < int(height); ++y)
            for (int x = 0; x < int(width); ++x)
                for (int c = 0; c < 3; ++c) {
                    unsigned sum = 0;
                    for (const auto& tap : taps) {
                        const int tx = std::clamp(x + tap[0], 0, int(width) - 1);
                        const int ty = std::clamp(y + tap[1], 0, int(height) - 1);
                        sum += in[(size_t(ty) * width + tx) * 3 + c];
                    }
                    out[(size_t(y) * width + x) * 3 + c] = uint8_t(sum / 7);
                }
    }
    for (size_t i = 0; i < size_t(width) * height; ++i) {
        uint8_t* p = rgb + i * 3;
        const float lum = 0.3f * p[0] + 0.59f * p[1] + 0.11f * p[2];
        for (int c = 0; c < 3; ++c)
            p[c] = uint8_t(std::clamp(0.5f * lum + 0.5f * p[c], 0.0f, 255.0f));
    }
}

void BM_picture_filter_against_plain_loop(benchmark::State& state)
{
    std::vector<uint8_t> source(size_t(picture_width) * picture_height * 3);
    uint32_t seed = 12345;
    for (uint8_t& byte : source) {
        seed = seed * 1664525u + 1013904223u;
        byte = uint8_t(seed >> 24);
    }
    std::vector<uint8_t> ours;
    std::vector<uint8_t> plain;
    double ours_seconds = 0.0;
    double plain_seconds = 0.0;
    for (auto _ : state) {
        ours = source;
        double start = bench::thread_seconds();
        filter_frame_picture(ours.data(), picture_width, picture_height);
        ours_seconds += bench::thread_seconds() - start;
        plain = source;
        start = bench::thread_seconds();
        plain_filter(plain.data(), picture_width, picture_height);
        plain_seconds += bench::thread_seconds() - start;
        benchmark::DoNotOptimize(ours.data());
        benchmark::DoNotOptimize(plain.data());
    }
    const double n = double(state.iterations() ? state.iterations() : 1);
    state.counters["filter_ms"] = 1000.0 * ours_seconds / n;
    state.counters["plain_ms"] = 1000.0 * plain_seconds / n;
    state.counters["filter_over_plain"] = plain_seconds > 0.0 ? ours_seconds / plain_seconds : 0.0;
    state.counters["same_bytes"] = ours == plain ? 1.0 : 0.0;
}

BENCHMARK(BM_picture_filter_against_plain_loop)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_hud_frame_against_drive_frame(benchmark::State& state)
{
    char home[] = "/tmp/trovik_hud_frame_bench_XXXXXX";
    const char* words[] = {TROVIK_EXE, "-preview", "sample"};
    game_proc_t* game = nullptr;
    game_ctrl_u* controller = bench::start_preview_drive(state, home, words, game, [](const game_ctrl_u& drive) {
        return drive.actor && drive.actor->hud && current_render_context() && ui::get_window_manager();
    });
    if (!controller)
        return;
    r_context_t* context = current_render_context();
    ui::window_manager_t* manager = ui::get_window_manager();
    while (controller->warming && scheduler_tick() != 0) {
    }
    for (int i = 0; i < 120; ++i)
        scheduler_tick();
    game_actor_hud_u& hud = *controller->actor->hud;
    hud.set_map_mode(1);
    hud.mirrors_shown = true;
    hud.set_view_visible(int32_t(game_actor_hud_u::mirrors_view), true);
    auto& gl = static_cast<gl::context_t*>(context)->gl;
    gl.glFinish();

    double drive_seconds = 0.0;
    double hud_seconds = 0.0;
    uint64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        scheduler_tick();
        gl.glFinish();
        state.ResumeTiming();

        auto start = std::chrono::steady_clock::now();
        controller->prepare_frame();
        controller->render();
        controller->draw(nullptr);
        gl.glFinish();
        drive_seconds += bench::seconds_since(start);

        start = std::chrono::steady_clock::now();
        hud.update(1.0f / 60.0f);
        manager->update();
        manager->draw();
        gl.glFinish();
        hud_seconds += bench::seconds_since(start);
        ++frames;
    }
    const double n = double(frames ? frames : 1);
    state.counters["drive_frame_ms"] = 1000.0 * drive_seconds / n;
    state.counters["hud_ms"] = 1000.0 * hud_seconds / n;
    state.counters["hud_share_pct"] = drive_seconds > 0.0 ? 100.0 * hud_seconds / drive_seconds : 0.0;
    state.counters["map_mode"] = double(hud.map_mode);
    bench::stop_program(home);
}

BENCHMARK(BM_hud_frame_against_drive_frame)->Iterations(60)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace zarel
