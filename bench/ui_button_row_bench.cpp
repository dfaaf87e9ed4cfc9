// A button row of eight labels in a real font: building it (the labels
// measured, eight template-free buttons generated, placed and given their
// captions), the same with the first update that lays their looks out, and a
// steady frame of the built row (an update and a draw with nothing changed).
//
// The reference measures the same eight labels once with canvas_draw_text in
// the same area: the least a row must do to know its widths.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "render/canvas.h"
#include "render/render_pipeline.h"
#include "ui/button_row.h"
#include "ui/window_manager.h"
#include "zlcore/units/unit_system.h"
#include "ui_bench_screen.h"
#include "zml_font_world.h"

namespace {

using namespace zarel;

const char* const labels = "Drive~Job offers~Profiles~Options~Radio~Statistics~Credits~Quit";

struct counting_pipeline_t : render_pipeline_t {
    void add(r_proto_t*) override { ++added; }
    void flush() override {}
    void draw() override {}
    uint64_t added = 0;
};

struct row_window_t {
    row_window_t()
    {
        bench::set_up_ui_screen();
        owner_ptr_ret_t<ui::window_u> made = bench::make_screen_window();
        owner_ptr_ret_t<ui::button_row_u> made_row = create_default_unit<ui::button_row_u>();
        row = made_row.get();
        row->coords_r = 1024;
        row->coords_t = 420;
        row->coords_b = 380;
        row->value_list.assign_cstr(labels);
        row->id_list.assign_cstr("1~2~3~4~5~6~7~8");
        made.get()->append_child(std::move(made_row));
        window.move_assign(std::move(made));
        window->init_after_load();
        window->set_visible(true);
        window->set_enabled(true);
        window->update();
    }
    ~row_window_t()
    {
        window.reset();
        run_deferred_unit_destruction();
        register_ui_unit_types(2);
        release_default_unit_system();
    }

    bench::zml_font_world_t fonts;
    owner_ptr_t<ui::window_u> window;
    ui::button_row_u* row = nullptr;
};

void report(benchmark::State& state, bench::zml_font_world_t& fonts, size_t buttons)
{
    std::string problem = fonts.problems.taken();
    if (problem.empty() && buttons != 8)
        problem = "made " + std::to_string(buttons) + " buttons, not 8";
    if (!problem.empty())
        state.SkipWithError(problem.c_str());
}

void BM_plain_measure_8_labels(benchmark::State& state)
{
    bench::zml_font_world_t fonts;
    const std::vector<std::string> entries = ui::ui_split_row_list(labels, "~~");
    const rect_t area{0.0f, 1024.0f, 768.0f, 0.0f};
    for (auto _ : state) {
        float total = 0.0f;
        for (const std::string& label : entries) {
            const rect_t bounds = canvas_draw_text(label.c_str(), area);
            total += bounds.right - bounds.left;
        }
        benchmark::DoNotOptimize(total);
    }
    report(state, fonts, entries.size());
}
BENCHMARK(BM_plain_measure_8_labels);

// Measure and generate: the labels measured, the eight buttons made, placed
// and given their captions.
void BM_button_row_build_8(benchmark::State& state)
{
    row_window_t desk;
    for (auto _ : state) {
        desk.row->refresh(4);
        // The buttons of the build before die here, as at a frame's end.
        run_deferred_unit_destruction();
    }
    report(state, desk.fonts, desk.row->buttons().size());
}
BENCHMARK(BM_button_row_build_8);

// The build and the frame after it, which lays the new buttons' five looks
// out each: what a rebuild costs the screen.
void BM_button_row_build_and_first_frame_8(benchmark::State& state)
{
    row_window_t desk;
    for (auto _ : state) {
        desk.row->refresh(4);
        desk.window->update();
        run_deferred_unit_destruction();
    }
    report(state, desk.fonts, desk.row->buttons().size());
}
BENCHMARK(BM_button_row_build_and_first_frame_8);

void BM_button_row_steady_frame_8(benchmark::State& state)
{
    row_window_t desk;
    counting_pipeline_t pipeline;
    desk.window->geometry_pass(&pipeline);
    for (auto _ : state) {
        desk.window->update();
        desk.window->geometry_pass(&pipeline);
    }
    benchmark::DoNotOptimize(pipeline.added);
    report(state, desk.fonts, desk.row->buttons().size());
}
BENCHMARK(BM_button_row_steady_frame_8);

}  // namespace
