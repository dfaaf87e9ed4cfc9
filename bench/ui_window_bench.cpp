// A window like a menu screen: 200 text views over three layers, each with a
// line of about 24 characters wrapped in its rectangle, laid out in real
// fonts whose materials give every batch its prototype.
//
// - relayout after one changed view / after all changed: the window's update
//   lays out the changed texts and its drawing pass compiles the layers they
//   dirtied, every unchanged text of such a layer re-adding the items it
//   keeps from its last layout;
// - the reference lays the same 200 texts out with zml_layout, each in its
//   rectangle, and compiles them once, one compiled buffer per layer, in a
//   plain loop;
// - routing 1,000 pointer moves through the window, against a plain hit test
//   of the same rectangles from the highest layer down.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "render/canvas.h"
#include "render/render_pipeline.h"
#include "render/zml_bin_buffer.h"
#include "render/zml_buffer.h"
#include "render/zml_layout.h"
#include "ui/text_view.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"
#include "zlcore/units/unit_system.h"
#include "ui_bench_screen.h"
#include "zml_font_world.h"

namespace {

using namespace zarel;

constexpr uint32_t view_count = 200;
constexpr uint32_t event_count = 1000;
constexpr uint32_t layer_count = 3;

ui::ui_rect_t place(uint32_t i)
{
    const float x = float(i % 10) * 100.0f;
    const float y = float(i / 10) * 36.0f;
    return {x, x + 96.0f, y + 30.0f, y};
}

// Text i, or its changed form.
std::string text_of(uint32_t i, bool changed = false)
{
    char text[64];
    std::snprintf(text, sizeof text, "%s %03u: a menu entry", changed ? "Changed" : "Option", i);
    return text;
}

// Discards what the window draws: the relayout is timed, not the drawing.
class discarding_pipeline_t : public render_pipeline_t {
public:
    void add(r_proto_t*) override {}
    void flush() override {}
};

struct menu_t {
    menu_t()
    {
        bench::set_up_ui_screen();
        owner_ptr_ret_t<ui::window_u> made = bench::make_screen_window();
        for (uint32_t i = 0; i < view_count; ++i) {
            owner_ptr_ret_t<ui::text_u> text = create_default_unit<ui::text_u>();
            const ui::ui_rect_t r = place(i);
            text.get()->coords_l = r.left;
            text.get()->coords_r = r.right;
            text.get()->coords_t = r.top;
            text.get()->coords_b = r.bottom;
            text.get()->layer = int32_t(i % layer_count);
            text.get()->text.assign_cstr(text_of(i).c_str());
            texts.push_back(text.get());
            made.get()->append_child(std::move(text));
        }
        window.move_assign(std::move(made));
        window->init_after_load();
        window->set_visible(true);
        window->set_enabled(true);
        frame();
    }
    ~menu_t()
    {
        window.reset();
        register_ui_unit_types(2);
        release_default_unit_system();
    }
    void frame()
    {
        window->update();
        window->geometry_pass(&pipeline);
    }
    // Items compiled in every layer: both sides must show the same texts.
    uint32_t compiled_items() const
    {
        uint32_t items = 0;
        for (const auto& [layer, record] : window->layer_records())
            items += record->buffer->visible_item_count();
        return items;
    }

    bench::zml_font_world_t fonts;
    discarding_pipeline_t pipeline;
    owner_ptr_t<ui::window_u> window;
    std::vector<ui::text_u*> texts;
};

void report(benchmark::State& state, bench::zml_font_world_t& fonts, uint32_t items)
{
    const std::string problem = fonts.problems.taken();
    if (!problem.empty())
        state.SkipWithError(problem.c_str());
    state.counters["items"] = double(items);
}

void BM_window_relayout_one_view(benchmark::State& state)
{
    menu_t menu;
    uint32_t next = 0;
    uint32_t round = 0;
    for (auto _ : state) {
        menu.texts[next]->set_text(text_of(next, round % 2 == 0).c_str());
        if (++next == view_count) {
            next = 0;
            ++round;
        }
        menu.frame();
    }
    report(state, menu.fonts, menu.compiled_items());
}
BENCHMARK(BM_window_relayout_one_view);

void BM_window_relayout_all_views(benchmark::State& state)
{
    menu_t menu;
    for (auto _ : state) {
        for (ui::text_u* text : menu.texts)
            text->refresh(4);
        menu.frame();
    }
    report(state, menu.fonts, menu.compiled_items());
}
BENCHMARK(BM_window_relayout_all_views);

// The same texts laid out in their rectangles and compiled once, one buffer
// per layer.
void BM_plain_layout_and_compile(benchmark::State& state)
{
    bench::zml_font_world_t fonts;
    ui::ui_set_reference_size(1024, 768);
    ui::ui_set_screen_size(1024, 768);
    std::vector<std::string> sources;
    std::vector<std::unique_ptr<zml_buffer_t>> laid_out;
    for (uint32_t i = 0; i < view_count; ++i) {
        sources.push_back(text_of(i));
        laid_out.push_back(std::make_unique<zml_buffer_t>());
    }
    std::array<zml_bin_buffer, layer_count> compiled;
    const rect_t clip{0.0f, 1024.0f, 768.0f, 0.0f};
    zml_buffer_t& shared = *zml_layout_buffer();
    for (auto _ : state) {
        for (zml_bin_buffer& bin : compiled)
            bin.release_buffers();
        for (uint32_t i = 0; i < view_count; ++i) {
            canvas_set_area(false, place(i).to_rect(), 1024, 768);
            shared.clear();
            zml_layout(shared, sources[i].c_str());
            laid_out[i]->copy_from(shared);
            shared.clear();
            compiled[i % layer_count].add(laid_out[i].get(), 0.0f, 0.0f);
        }
        for (zml_bin_buffer& bin : compiled)
            bin.compile(clip);
    }
    uint32_t items = 0;
    for (const zml_bin_buffer& bin : compiled)
        items += bin.visible_item_count();
    report(state, fonts, items);
}
BENCHMARK(BM_plain_layout_and_compile);

ui::ui_event_t move_event(uint32_t i)
{
    ui::ui_event_t event;
    event.type = ui::UI_EVENT_POINTER;
    event.pointer.x = float((i * 37u) % 1000u) + 0.5f;
    event.pointer.y = float((i * 53u) % 720u) + 0.5f;
    return event;
}

void BM_window_pointer_routing(benchmark::State& state)
{
    menu_t menu;
    for (auto _ : state) {
        for (uint32_t i = 0; i < event_count; ++i) {
            ui::ui_event_t event = move_event(i);
            menu.window->on_input(event);
        }
        benchmark::DoNotOptimize(menu.window->pointer_view());
    }
}
BENCHMARK(BM_window_pointer_routing);

// The first rectangle under the pointer from the highest layer down.
void BM_plain_hit_test(benchmark::State& state)
{
    std::vector<ui::ui_rect_t> rects;
    std::vector<uint32_t> order;
    for (uint32_t layer = layer_count; layer-- > 0;)
        for (uint32_t i = 0; i < view_count; ++i)
            if (i % layer_count == layer)
                order.push_back(i);
    for (uint32_t i : order)
        rects.push_back(place(i));
    for (auto _ : state) {
        uint32_t hits = 0;
        for (uint32_t e = 0; e < event_count; ++e) {
            const ui::ui_event_t event = move_event(e);
            for (const ui::ui_rect_t& r : rects)
                if (r.contains(event.pointer.x, event.pointer.y)) {
                    ++hits;
                    break;
                }
        }
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_plain_hit_test);

}  // namespace
