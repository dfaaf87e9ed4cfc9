// The main menu's page ("/ui/main_menu.kul": a frame, the title, the driver
// line, five entries, the web pages' row, the status line and the version)
// as the program shows it: started from its entry as `trovik`
// starts it (offscreen video driver, a temporary home, the language chosen),
// stepped until the page is up; then the page's window is framed on its own,
// its update (the views lay out what is missing) and its drawing pass (the
// layers whose looks changed compiled again) into a pipeline that discards
// what it is given, as the window manager frames it.
//
// - after a screen-size change: the screen size alternates between two and
//   every view lays its looks out again before the layer is compiled;
// - steady: nothing changed;
// - the reference lays out the same texts and images by the plainest means,
//   once each with zml_layout in its view's rectangle, the frame's pieces
//   as the frame writes them, each button's shown look, the title's text,
//   and draws them with zml_draw into the same discarding pipeline.
//
// The sides alternate round by round and are timed by this thread's
// processor time (the machine is shared); each reports microseconds a frame
// and the ratios to the reference.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bench_clock.h"
#include "bench_program.h"
#include "render/canvas.h"
#include "render/zml_buffer.h"
#include "render/zml_layout.h"
#include "ui/button.h"
#include "ui/frame_view.h"
#include "ui/text_view.h"
#include "ui/ui_event.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"
#include "ui_bench_screen.h"

namespace zarel {
namespace {

using bench::timed_frames;

constexpr uint32_t screen_sizes[2][2] = {{800, 600}, {1024, 768}};
constexpr int frames_per_round = 200;

// One text or image to lay out in a view's rectangle.
struct plain_text_t {
    std::string markup;
    ui::ui_rect_t area;
    bool p2p = false;
};

// What the page's views show, read from the built page.
void collect_texts(const ui::view_u& view, std::vector<plain_text_t>& out)
{
    if (!view.is_visible())
        return;
    if (const auto* frame = dynamic_cast<const ui::frame_u*>(&view)) {
        const ui::ui_globals_t& globals = ui::ui_globals();
        const float ui_w = std::fabs(frame->coords_l - frame->coords_r);
        const float ui_h = std::fabs(frame->coords_b - frame->coords_t);
        float w = ui_w;
        float h = ui_h;
        if (frame->p2p_zml) {
            w = w * float(globals.viewport_width) / float(globals.reference_width);
            h = h * float(globals.viewport_height) / float(globals.reference_height);
        }
        for (const std::string& piece : frame->piece_markup(w, h, ui_w, ui_h))
            out.push_back({piece, frame->coords(), frame->p2p_zml});
    } else if (const auto* button = dynamic_cast<const ui::button_u*>(&view)) {
        out.push_back({button->look_text(button->state_look()).c_str(), button->coords(), button->p2p_zml});
    } else if (const auto* text = dynamic_cast<const ui::text_u*>(&view)) {
        out.push_back({text->text.c_str(), text->coords(), text->p2p_zml});
    }
    if (const auto* group = dynamic_cast<const ui::group_u*>(&view))
        for (uint32_t i = 0; i < group->my_children.count(); ++i)
            if (const ui::view_u* child = group->my_children.at(i))
                collect_texts(*child, out);
}

void use_screen_size(uint32_t which) { ui::ui_set_screen_size(screen_sizes[which][0], screen_sizes[which][1]); }

struct page_frames_t {
    explicit page_frames_t(ui::window_u& page) : window(page) {}

    void steady()
    {
        window.update();
        window.geometry_pass(&pipeline);
    }
    void after_size_change()
    {
        size = 1 - size;
        use_screen_size(size);
        window.reset_state(ui::ui_reset_screen_size);
        steady();
    }
    // The texts laid out and drawn once each, at the size the size-change
    // side has just left, so both lay out for the same screens.
    void plain(const std::vector<plain_text_t>& texts)
    {
        const ui::ui_globals_t& globals = ui::ui_globals();
        zml_buffer_t& shared = *zml_layout_buffer();
        for (const plain_text_t& text : texts) {
            canvas_set_area(text.p2p, text.area.to_rect(), globals.viewport_width, globals.viewport_height);
            shared.clear();
            zml_layout(shared, text.markup.c_str());
            zml_draw(shared, &pipeline, 0.0f, 0.0f);
        }
        shared.clear();
    }

    ui::window_u& window;
    bench::counting_pipeline_t pipeline;
    uint32_t size = 0;
};

void BM_main_menu_page_frame_vs_plain_layout(benchmark::State& state)
{
    char home[] = "/tmp/trovik_menu_window_bench_XXXXXX";
    const char* words[] = {TROVIK_EXE, "-env", "r_mode=800x600x32x0", "r_fullscreen=0", "g_lang=en"};
    if (!bench::start_program(home, words)) {
        state.SkipWithError("no temporary home");
        return;
    }
    ui::window_u* page = nullptr;
    for (int i = 0; i < 60 && !(page = ui::ui_find_window("menu", "main", true)); ++i)
        scheduler_tick();
    if (!page) {
        state.SkipWithError("the main page did not come up");
        bench::stop_program(home);
        return;
    }
    const ui::ui_globals_t was = ui::ui_globals();
    std::vector<plain_text_t> texts;
    collect_texts(*page, texts);
    page_frames_t frames(*page);
    // The first rounds lay out with every font and material already loaded.
    frames.after_size_change();
    frames.after_size_change();
    frames.plain(texts);

    double size_change_seconds = 0.0;
    double steady_seconds = 0.0;
    double plain_seconds = 0.0;
    double rounds = 0.0;
    uint64_t steady_added = 0;
    uint64_t plain_added = 0;
    for (auto _ : state) {
        size_change_seconds += timed_frames([&](int) { frames.after_size_change(); }, frames_per_round);
        uint64_t before = frames.pipeline.added;
        steady_seconds += timed_frames([&](int) { frames.steady(); }, frames_per_round);
        steady_added += frames.pipeline.added - before;
        before = frames.pipeline.added;
        plain_seconds += timed_frames([&](int) { frames.plain(texts); }, frames_per_round);
        plain_added += frames.pipeline.added - before;
        rounds += 1.0;
    }
    const double n = rounds * frames_per_round;
    state.counters["steady_batches"] = double(steady_added) / n;
    state.counters["plain_batches"] = double(plain_added) / n;
    state.counters["texts"] = double(texts.size());
    state.counters["size_change_us"] = 1e6 * size_change_seconds / n;
    state.counters["steady_us"] = 1e6 * steady_seconds / n;
    state.counters["plain_us"] = 1e6 * plain_seconds / n;
    state.counters["size_change_ratio"] = plain_seconds > 0.0 ? size_change_seconds / plain_seconds : 0.0;
    state.counters["steady_ratio"] = plain_seconds > 0.0 ? steady_seconds / plain_seconds : 0.0;

    ui::ui_set_screen_size(was.viewport_width, was.viewport_height);
    page->reset_state(ui::ui_reset_screen_size);
    bench::stop_program(home);
}

BENCHMARK(BM_main_menu_page_frame_vs_plain_layout)->Apply(bench::median_of_five_runs);

}  // namespace
}  // namespace zarel
