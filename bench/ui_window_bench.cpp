// A window like a menu screen: 200 text views over three layers. Each view's
// mark-up is 24 glyph items filled into its own buffer, as a laid-out line
// leaves them (no fonts are loaded, so the compile walks and clips the items
// and makes no prototypes: both sides do the same fill and compile work).
//
// - relayout after one changed view / after all changed: the window's
//   drawing pass lays out and compiles only the dirty layers;
// - the reference fills the same 200 texts and compiles them once, one
//   compiled buffer per layer, in a plain loop;
// - routing 1,000 pointer moves through the window, against a plain hit test
//   of the same rectangles from the highest layer down.
#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <vector>

#include "render/canvas.h"
#include "render/zml_bin_buffer.h"
#include "render/zml_buffer.h"
#include "ui/ui_pointer_reach.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"
#include "zlcore/units/unit_system.h"

namespace {

using namespace zarel;

constexpr uint32_t view_count = 200;
constexpr uint32_t glyphs = 24;
constexpr uint32_t event_count = 1000;
constexpr uint32_t layer_count = 3;

void fill_text(zml_buffer_t& buffer, const ui::ui_rect_t& at)
{
    buffer.clear();
    for (uint32_t g = 0; g < glyphs; ++g) {
        zml_item_t* item = buffer.add_item(nullptr);
        if (!item)
            return;
        const float x = at.left + float(g) * 4.0f;
        item->set_rect({x, x + 4.0f, at.top, at.top - 10.0f});
        item->set_cell({x, x + 4.0f, at.top, at.top - 10.0f});
    }
    buffer.rewind();
}

class bench_text_u : public ui::view_u {
    ZL_UNIT_CLASS_CUSTOM(bench_text_u, ui::view_u)
    void destroy_attributes() override { ui::view_u::destroy_attributes(); }
    unit_base_t* clone() const override { return nullptr; }
    void markup_pass() override
    {
        ui::window_u* window = get_window();
        ui::ui_layer_record_t* record = window ? window->layer_record_for(this) : nullptr;
        if (!record)
            return;
        fill_text(markup, coords());
        record->buffer->add(&markup, 0.0f, 0.0f);
        window->current_layer_record = nullptr;
    }
    zml_buffer_t markup{glyphs * (zml_item_head_size + zml_item_name_size)};
};
ZL_UNIT_ATTRIBUTES(bench_text_u, "bench::text")

ui::ui_rect_t place(uint32_t i)
{
    const float x = float(i % 10) * 100.0f;
    const float y = float(i / 10) * 36.0f;
    return {x, x + 96.0f, y + 30.0f, y};
}

struct menu_t {
    menu_t()
    {
        acquire_default_unit_system();
        register_ui_unit_types(1);
        // Known to the pointer walk as the UI's own text view is.
        ui::ui_register_pointer_reach<bench_text_u>();
        canvas_init();
        owner_ptr_ret_t<ui::window_u> made = create_default_unit<ui::window_u>();
        made.get()->coords_r = 1024;
        made.get()->coords_t = 768;
        for (uint32_t i = 0; i < view_count; ++i) {
            owner_ptr_ret_t<bench_text_u> text = create_default_unit<bench_text_u>();
            const ui::ui_rect_t r = place(i);
            text.get()->coords_l = r.left;
            text.get()->coords_r = r.right;
            text.get()->coords_t = r.top;
            text.get()->coords_b = r.bottom;
            text.get()->layer = int32_t(i % layer_count);
            texts.push_back(text.get());
            made.get()->append_child(std::move(text));
        }
        window.move_assign(std::move(made));
        window->init_after_load();
        window->set_visible(true);
        window->set_enabled(true);
        window->geometry_pass(nullptr);
    }
    ~menu_t()
    {
        window.reset();
        canvas_shutdown();
        register_ui_unit_types(2);
        release_default_unit_system();
    }
    owner_ptr_t<ui::window_u> window;
    std::vector<bench_text_u*> texts;
};

void BM_window_relayout_one_view(benchmark::State& state)
{
    menu_t menu;
    uint32_t next = 0;
    for (auto _ : state) {
        menu.texts[next]->refresh(4);
        next = (next + 1) % view_count;
        menu.window->geometry_pass(nullptr);
    }
}
BENCHMARK(BM_window_relayout_one_view);

void BM_window_relayout_all_views(benchmark::State& state)
{
    menu_t menu;
    for (auto _ : state) {
        for (bench_text_u* text : menu.texts)
            text->refresh(4);
        menu.window->geometry_pass(nullptr);
    }
}
BENCHMARK(BM_window_relayout_all_views);

// The same texts filled and compiled once, one buffer per layer.
void BM_plain_layout_and_compile(benchmark::State& state)
{
    menu_t menu;
    std::vector<std::unique_ptr<zml_buffer_t>> buffers;
    for (uint32_t i = 0; i < view_count; ++i)
        buffers.push_back(std::make_unique<zml_buffer_t>(glyphs * (zml_item_head_size + zml_item_name_size)));
    std::array<zml_bin_buffer, layer_count> compiled;
    const rect_t clip{0.0f, 1024.0f, 768.0f, 0.0f};
    for (auto _ : state) {
        for (zml_bin_buffer& bin : compiled)
            bin.release_buffers();
        for (uint32_t i = 0; i < view_count; ++i) {
            fill_text(*buffers[i], place(i));
            compiled[i % layer_count].add(buffers[i].get(), 0.0f, 0.0f);
        }
        for (zml_bin_buffer& bin : compiled)
            bin.compile(clip);
    }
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
