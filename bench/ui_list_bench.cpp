// A list of 10,000 rows on a page of 20 lines, in a window with its slider.
//
// - filling: clear_items and 10,000 add_item calls, against copying the same
//   10,000 strings into a std::vector;
// - scrolling: scroll_to the start of every page in turn (500 pages), which
//   refills the 20 row buttons' four looks, checks and shows them and moves
//   the slider, against a plain loop that formats the four looks of every
//   page's rows from the same formats.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ui/list.h"
#include "ui/window_manager.h"
#include "ui_bench_screen.h"
#include "zlcore/units/unit_system.h"

namespace {

using namespace zarel;

constexpr int32_t row_total = 10000;
constexpr int32_t page_lines = 20;

std::vector<std::string> row_texts()
{
    std::vector<std::string> texts;
    texts.reserve(row_total);
    for (int32_t i = 0; i < row_total; ++i) {
        char text[48];
        std::snprintf(text, sizeof text, "Cargo %05d: timber", int(i));
        texts.emplace_back(text);
    }
    return texts;
}

struct list_window_t {
    list_window_t()
    {
        bench::set_up_ui_screen();
        owner_ptr_ret_t<ui::window_u> made = bench::make_screen_window();
        owner_ptr_ret_t<ui::list_u> made_list = create_default_unit<ui::list_u>();
        list = made_list.get();
        list->coords_l = 100;
        list->coords_r = 500;
        list->coords_t = 700;
        list->coords_b = 700 - 32.0f * page_lines;
        owner_ptr_ret_t<ui::slider_u> slider = create_default_unit<ui::slider_u>();
        slider.get()->coords_r = 16;
        slider.get()->coords_t = 640;
        list->append_child(std::move(slider));
        made.get()->append_child(std::move(made_list));
        window.move_assign(std::move(made));
        window->init_after_load();
        window->set_visible(true);
        window->set_enabled(true);
    }
    ~list_window_t()
    {
        window.reset();
        register_ui_unit_types(2);
        release_default_unit_system();
    }
    void fill(const std::vector<std::string>& texts) const
    {
        list->clear_items();
        ui::list_item_t item;
        item.mask = ui::LIST_FIELD_TEXT;
        for (const std::string& text : texts) {
            item.row.text = text;
            list->add_item(item);
        }
    }

    owner_ptr_t<ui::window_u> window;
    ui::list_u* list = nullptr;
};

void BM_list_fill(benchmark::State& state)
{
    const std::vector<std::string> texts = row_texts();
    list_window_t shown;
    for (auto _ : state)
        shown.fill(texts);
    state.counters["rows"] = double(shown.list->row_count());
}
BENCHMARK(BM_list_fill)->Unit(benchmark::kMicrosecond);

void BM_vector_fill(benchmark::State& state)
{
    const std::vector<std::string> texts = row_texts();
    std::vector<std::string> rows;
    for (auto _ : state) {
        rows.clear();
        for (const std::string& text : texts)
            rows.push_back(text);
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["rows"] = double(rows.size());
}
BENCHMARK(BM_vector_fill)->Unit(benchmark::kMicrosecond);

void BM_list_scroll_pages(benchmark::State& state)
{
    list_window_t shown;
    shown.fill(row_texts());
    for (auto _ : state) {
        for (int32_t first = 0; first < row_total; first += page_lines)
            shown.list->scroll_to(first);
        shown.list->scroll_to(0);
    }
    state.counters["buttons"] = double(shown.list->row_buttons().size());
}
BENCHMARK(BM_list_scroll_pages)->Unit(benchmark::kMicrosecond);

// The four looks of each visible row, formatted from the list's formats.
void BM_plain_page_format(benchmark::State& state)
{
    const std::vector<std::string> texts = row_texts();
    const char* const formats[4] = {"%s", "%s", "%s", "%s"};
    std::vector<std::string> looks(size_t(page_lines) * 4);
    auto format_page = [&](int32_t first) {
        for (int32_t line = 0; line < page_lines; ++line)
            for (int look = 0; look < 4; ++look) {
                std::string& out = looks[size_t(line) * 4 + size_t(look)];
                const char* text = texts[size_t(first + line)].c_str();
                out.resize(size_t(std::snprintf(nullptr, 0, formats[look], text)));
                std::snprintf(out.data(), out.size() + 1, formats[look], text);
            }
    };
    for (auto _ : state) {
        for (int32_t first = 0; first < row_total; first += page_lines)
            format_page(first);
        format_page(0);
        benchmark::DoNotOptimize(looks.data());
    }
}
BENCHMARK(BM_plain_page_format)->Unit(benchmark::kMicrosecond);

}  // namespace
