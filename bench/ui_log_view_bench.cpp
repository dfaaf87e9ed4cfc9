// The log view rebuilding a full history of 256 messages (every fourth a
// warning or an error), in a view tall enough to show them all, laid out in
// a real font: what the console window pays 20 times a second while it is
// open.
//
// The reference lays out the same 256 lines once by the plainest means: each
// message as the view shows it (its level's colour, its text inside a
// verbatim run with the translation off) with zml_layout into the canvas
// buffer, moved up onto its row and appended to one buffer.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "render/canvas.h"
#include "render/zml_buffer.h"
#include "render/zml_layout.h"
#include "system/message_history.h"
#include "ui/log_view.h"
#include "ui/verbatim_text.h"
#include "ui/window_manager.h"
#include "zlcore/units/unit_system.h"
#include "ui_bench_screen.h"
#include "zml_font_world.h"

namespace {

using namespace zarel;

constexpr uint32_t message_count = message_history_t::capacity;
// Lines stand 12 units apart in the bench font: room for every message.
constexpr float view_height = float(message_count) * 16.0f;

struct logged_t {
    std::string text;
    int32_t level = 0;
};

// Oldest first, as they were logged. A few hold a '<', which the verbatim
// run must step out of.
std::vector<logged_t> messages()
{
    std::vector<logged_t> out;
    for (uint32_t i = 0; i < message_count; ++i) {
        char text[96];
        if (i % 16 == 5)
            std::snprintf(text, sizeof text, "[ui] Script '/ui/menu%02u.kul': <frame> without a look", i % 23);
        else
            std::snprintf(text, sizeof text, "[map] Segment %03u of 256 loaded from /map/europe/sec%04u.base", i,
                          i * 7);
        const int32_t level = i % 4 == 1 ? 1 : i % 8 == 3 ? 3 : 0;
        out.push_back({text, level});
    }
    return out;
}

// The test's own messages only: the bench's log lines stay out of it.
struct quiet_history_t : message_history_t {
    void receive(const std::string&, int) override {}
};

struct log_window_t {
    log_window_t()
    {
        bench::set_up_ui_screen();
        for (const logged_t& m : messages())
            history.add(m.text, m.level);
        owner_ptr_ret_t<ui::window_u> made = bench::make_screen_window();
        owner_ptr_ret_t<ui::logview_u> made_log = create_default_unit<ui::logview_u>();
        log = made_log.get();
        log->coords_r = 1024;
        log->coords_t = view_height;
        log->history = &history;
        made.get()->append_child(std::move(made_log));
        window.move_assign(std::move(made));
        window->init_after_load();
        window->set_visible(true);
        window->set_enabled(true);
    }
    ~log_window_t()
    {
        window.reset();
        register_ui_unit_types(2);
        release_default_unit_system();
    }
    // The refresh period has run out: the next update lays out again.
    void rebuild() const
    {
        log->refresh_timer = 0.0f;
        log->update();
    }

    bench::zml_font_world_t fonts;
    quiet_history_t history;
    owner_ptr_t<ui::window_u> window;
    ui::logview_u* log = nullptr;
};

const char* level_prefix(int32_t level) { return level == 1 ? "\\y" : level == 3 ? "\\r" : ""; }

void report(benchmark::State& state, bench::zml_font_world_t& fonts, uint32_t items, uint32_t expected)
{
    std::string problem = fonts.problems.taken();
    if (problem.empty() && items != expected)
        problem = "laid out " + std::to_string(items) + " items, the other side " + std::to_string(expected);
    if (!problem.empty())
        state.SkipWithError(problem.c_str());
    state.counters["items"] = double(items);
}

// Lays the messages out newest at the bottom into `out`.
void plain_layout(zml_buffer_t& out, const std::vector<logged_t>& logged)
{
    zml_buffer_t& shared = *zml_layout_buffer();
    out.clear();
    const uint8_t translation = text_translation_flag;
    text_translation_flag = 0;
    float y = 0.0f;
    for (auto m = logged.rbegin(); m != logged.rend(); ++m) {
        shared.clear();
        zml_layout(shared, (level_prefix(m->level) + ui::ui_verbatim_markup(m->text)).c_str());
        zml_reset_state();
        rect_t b;
        shared.rewind();
        shared.get_bounds(b);
        shared.translate(0.0f, y - b.bottom);
        out.append(shared);
        y += b.top - b.bottom;
    }
    shared.clear();
    text_translation_flag = translation;
}

void BM_plain_layout_256_lines(benchmark::State& state)
{
    const std::vector<logged_t> logged = messages();
    bench::zml_font_world_t fonts;
    ui::ui_set_reference_size(1024, 768);
    ui::ui_set_screen_size(1024, 768);
    const ui::ui_globals_t& globals = ui::ui_globals();
    canvas_set_area(false, {0.0f, 1024.0f, view_height, 0.0f}, globals.viewport_width, globals.viewport_height);
    zml_buffer_t out;
    for (auto _ : state) {
        plain_layout(out, logged);
        benchmark::DoNotOptimize(out.item_count);
    }
    report(state, fonts, out.item_count, out.item_count);
}
BENCHMARK(BM_plain_layout_256_lines);

void BM_log_view_rebuild_256(benchmark::State& state)
{
    log_window_t desk;
    for (auto _ : state) {
        desk.rebuild();
        benchmark::DoNotOptimize(desk.log->lines.item_count);
    }
    // A view that cut its history short would time less work.
    zml_buffer_t plain;
    plain_layout(plain, messages());
    report(state, desk.fonts, desk.log->lines.item_count, plain.item_count);
}
BENCHMARK(BM_log_view_rebuild_256);

}  // namespace
