// The faded text over one full change, at 20 frames a second: a new value
// fades the old one out in 0.5 s, is applied, and fades in in 0.5 s, each
// frame laying the text out anew with its alpha (21 updates). What the main
// menu's status line and the loading screen's hint pay while they change.
//
// The reference is a plain text view taken through the same frames by hand:
// the same alpha each frame through set_colour, the same text swapped in at
// the frame the fade reaches 0, then its update; the same frame clock.
#include <benchmark/benchmark.h>

#include <string>

#include "render/canvas.h"
#include "system/frame_clock.h"
#include "system/process.h"
#include "ui/faded_text.h"
#include "ui/ui_type_registration.h"
#include "ui/window_manager.h"
#include "zlcore/units/unit_system.h"
#include "zml_font_world.h"

namespace {

using namespace zarel;

constexpr double frame_seconds = 0.05;
constexpr int frames_per_change = 21;
const char* const values[2] = {"Choose a page, or drive on where you stopped.",
                               "Hint: stop first, then reverse onto the trailer."};

// The text the faded text shows for a value: its default look.
std::string shown_text(const char* value)
{
    std::string text = ui::text_default_look;
    text.replace(text.find("%s"), 2, value);
    return text;
}

template <typename T>
struct text_desk_t {
    text_desk_t()
    {
        acquire_default_unit_system();
        register_ui_unit_types(1);
        register_support_types(1);
        frame_clock_init();
        ui::ui_set_reference_size(1024, 768);
        ui::ui_set_screen_size(1024, 768);
        owner_ptr_ret_t<ui::window_u> made = create_default_unit<ui::window_u>();
        made.get()->coords_r = 1024;
        made.get()->coords_t = 768;
        owner_ptr_ret_t<T> made_text = create_default_unit<T>();
        text = made_text.get();
        text->coords_l = 16;
        text->coords_r = 1008;
        text->coords_t = 40;
        text->coords_b = 8;
        made.get()->append_child(std::move(made_text));
        window.move_assign(std::move(made));
        window->init_after_load();
        window->set_visible(true);
        window->set_enabled(true);
    }
    ~text_desk_t()
    {
        window.reset();
        run_deferred_unit_destruction();
        reset_process_list();
        frame_clock_release();
        register_support_types(2);
        register_ui_unit_types(2);
        release_default_unit_system();
    }

    bench::zml_font_world_t fonts;
    owner_ptr_t<ui::window_u> window;
    T* text = nullptr;
};

void report(benchmark::State& state, bench::zml_font_world_t& fonts, const char* problem_here)
{
    std::string problem = fonts.problems.taken();
    if (problem.empty() && problem_here)
        problem = problem_here;
    if (!problem.empty())
        state.SkipWithError(problem.c_str());
}

void BM_faded_text_full_change(benchmark::State& state)
{
    text_desk_t<ui_faded_text_u> desk;
    ui_faded_text_u* text = desk.text;
    // Shown at full alpha first.
    text->set_value(values[0]);
    for (int i = 0; i < 2 * frames_per_change; ++i) {
        frame_clock_advance(frame_seconds);
        text->update();
    }
    int which = 0;
    for (auto _ : state) {
        which ^= 1;
        text->set_value(values[which]);
        for (int i = 0; i < frames_per_change; ++i) {
            frame_clock_advance(frame_seconds);
            text->update();
        }
        benchmark::DoNotOptimize(text->laid_out_items.item_count);
    }
    const bool done = text->alpha() == 1.0f && std::string(text->value.c_str()) == values[which];
    report(state, desk.fonts, done ? nullptr : "the change did not run its whole course");
}
BENCHMARK(BM_faded_text_full_change);

void BM_plain_text_view_same_frames(benchmark::State& state)
{
    text_desk_t<ui::text_u> desk;
    ui::text_u* text = desk.text;
    const std::string texts[2] = {shown_text(values[0]), shown_text(values[1])};
    text->set_text(texts[0].c_str());
    text->update();
    int which = 0;
    for (auto _ : state) {
        which ^= 1;
        // Out over ten frames, the new text at 0, in over ten.
        for (int i = 1; i <= frames_per_change; ++i) {
            frame_clock_advance(frame_seconds);
            const float alpha = i <= 10 ? 1.0f - 0.1f * float(i) : 0.1f * float(i - 11);
            text->set_colour(alpha < 0.0f ? 0.0f : alpha, 1.0f, 1.0f, 1.0f);
            if (i == 10)
                text->set_text(texts[which].c_str());
            text->update();
        }
        benchmark::DoNotOptimize(text->laid_out_items.item_count);
    }
    report(state, desk.fonts, nullptr);
}
BENCHMARK(BM_plain_text_view_same_frames);

}  // namespace
