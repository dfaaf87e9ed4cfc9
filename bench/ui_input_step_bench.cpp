// One input step of the window manager: the pointer and the key records of a
// frame copied into the event ring and delivered to ten visible windows of
// four views each (a menu with its overlays). Per iteration 256 events, in
// two steps of one pointer move and 127 records each (the input system's
// record list and the ring take fewer than 256 at once): button presses and
// releases at the pointer, and keys for the focus window. As in the game, a
// pointer window (the cursor) is active and follows every move.
//
// The reference does the same delivery by the plainest means: for every
// pointer event it walks the same ten windows from the top and hit-tests
// their rectangles and their views' rectangles; a key event goes to the one
// focus window; each move places the cursor's rectangle.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "input/input_events.h"
#include "input/input_manager.h"
#include "input/input_triggers.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"
#include "ufs/fs.h"
#include "zlcore/units/unit_system.h"

namespace {

using namespace zarel;

constexpr uint32_t window_count = 10;
constexpr uint32_t views_per_window = 4;
constexpr uint32_t steps_per_iteration = 2;
constexpr uint32_t records_per_step = 127;

// Windows of 300 x 200 in a loose grid that overlaps, views of 140 x 90 in
// each window's four quarters.
ui::ui_rect_t window_rect(uint32_t w)
{
    const float x = float(w % 4) * 240.0f;
    const float y = float(w / 4) * 180.0f;
    return {x, x + 300.0f, y + 200.0f, y};
}

// Views are placed in the window's own coordinates, which are the screen's.
ui::ui_rect_t view_rect(uint32_t w, uint32_t v)
{
    const ui::ui_rect_t in = window_rect(w);
    const float x = in.left + float(v % 2) * 150.0f + 5.0f;
    const float y = in.bottom + float(v / 2) * 100.0f + 5.0f;
    return {x, x + 140.0f, y + 90.0f, y};
}

// The pointer of step s in the input system's -1..1 coordinates.
void pointer_of_step(uint32_t s, float& px, float& py)
{
    px = float((s * 37u) % 1000u) / 500.0f - 1.0f;
    py = float((s * 53u) % 720u) / 384.0f - 1.0f;
}

keycode_t record_of(uint32_t r)
{
    keycode_t record;
    if (r % 4 < 2) {
        record.kind = KEYCODE_MOUSE;
        record.down = r % 4 == 0 ? 1 : 0;
        record.data.mouse.mask = 1;
    } else {
        record.kind = KEYCODE_KEYBOARD;
        record.down = r % 4 == 2 ? 1 : 0;
        record.data.keyboard.key = 30;
    }
    return record;
}

void set_coords(ui::view_u& view, const ui::ui_rect_t& r)
{
    view.coords_l = r.left;
    view.coords_r = r.right;
    view.coords_t = r.top;
    view.coords_b = r.bottom;
}

struct desk_t {
    desk_t()
    {
        acquire_default_unit_system();
        register_ui_unit_types(1);
        input_init();
        manager = std::make_unique<ui::window_manager_t>();
        insert_cursor();
        for (uint32_t w = 0; w < window_count; ++w) {
            owner_ptr_ret_t<ui::window_u> made = create_default_unit<ui::window_u>();
            set_coords(*made.get(), window_rect(w));
            for (uint32_t v = 0; v < views_per_window; ++v) {
                owner_ptr_ret_t<ui::view_u> view = create_default_unit<ui::view_u>();
                set_coords(*view.get(), view_rect(w, v));
                made.get()->append_child(std::move(view));
            }
            made.get()->init_after_load();
            manager->adopt_hidden(made.get());
            windows.emplace_back();
            windows.back().adopt(made);
            ui::show_window(windows.back().get());
        }
    }
    ~desk_t()
    {
        windows.clear();
        manager.reset();
        if (!cursor_folder.empty()) {
            std::remove(cursor_path.c_str());
            rmdir(cursor_folder.c_str());
            fs_set_root_device(nullptr);
            fs_shutdown();
        }
        register_ui_unit_types(2);
        release_default_unit_system();
    }
    // The cursor's script, read through the native device from a temporary folder.
    void insert_cursor()
    {
        char folder[] = "/tmp/trovik_input_step_bench_XXXXXX";
        if (!mkdtemp(folder))
            return;
        cursor_folder = folder;
        cursor_path = cursor_folder + "/arrow.kul";
        if (FILE* file = std::fopen(cursor_path.c_str(), "w")) {
            std::fputs("KulNunit { ui::window : .p { coords_r: 32 coords_t: 32 } }\n", file);
            std::fclose(file);
        }
        fs_startup();
        fs_set_root_device(fs_native_device());
        if (ui::p_insert(cursor_path.c_str(), 0))
            ui::select_pointer(0);
    }
    bool has_cursor() const { return manager->active_pointer() == 0; }
    std::unique_ptr<ui::window_manager_t> manager;
    std::vector<owner_ptr_t<ui::window_u>> windows;
    std::string cursor_folder;
    std::string cursor_path;
};

void queue_step(uint32_t s)
{
    float px = 0.0f, py = 0.0f;
    pointer_of_step(s, px, py);
    input_trigger(TRIGGER_CURSOR_X).value = px;
    input_trigger(TRIGGER_CURSOR_Y).value = py;
    input_key_queue_t& queue = input_key_queue();
    queue.count = 0;
    queue.read_position = 0;
    for (uint32_t r = 0; r < records_per_step; ++r)
        input_push_key(record_of(r));
}

void BM_window_manager_input_step(benchmark::State& state)
{
    desk_t desk;
    if (!desk.has_cursor()) {
        state.SkipWithError("the cursor window did not load");
        return;
    }
    uint32_t step = 0;
    for (auto _ : state) {
        for (uint32_t s = 0; s < steps_per_iteration; ++s) {
            queue_step(step++ % 64);
            desk.manager->input();
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * steps_per_iteration * (records_per_step + 1));
}
BENCHMARK(BM_window_manager_input_step);

// The same events, delivered by a walk over the same rectangles.
void BM_plain_input_hit_test(benchmark::State& state)
{
    struct plain_window_t {
        ui::ui_rect_t rect;
        ui::ui_rect_t views[views_per_window];
    };
    std::vector<plain_window_t> windows;
    // Topmost first, as the manager walks them: the last shown is on top.
    for (uint32_t w = window_count; w-- > 0;) {
        plain_window_t plain;
        plain.rect = window_rect(w);
        for (uint32_t v = 0; v < views_per_window; ++v)
            plain.views[v] = view_rect(w, v);
        windows.push_back(plain);
    }
    // The events as the input system hands them over, read back one by one.
    const ui::ui_globals_t& globals = ui::ui_globals();
    ui::ui_rect_t cursor{0.0f, 32.0f, 32.0f, 0.0f};
    uint32_t step = 0;
    for (auto _ : state) {
        uint32_t hits = 0;
        uint32_t keys = 0;
        for (uint32_t s = 0; s < steps_per_iteration; ++s) {
            queue_step(step++ % 64);
            const float x = (input_trigger(TRIGGER_CURSOR_X).value + 1.0f) * 0.5f * float(globals.reference_width);
            const float y = (input_trigger(TRIGGER_CURSOR_Y).value + 1.0f) * 0.5f * float(globals.reference_height);
            auto deliver = [&](float at_x, float at_y) {
                for (const plain_window_t& w : windows) {
                    if (!w.rect.contains(at_x, at_y))
                        continue;
                    for (const ui::ui_rect_t& r : w.views)
                        if (r.contains(at_x, at_y)) {
                            ++hits;
                            break;
                        }
                }
            };
            cursor = {x - 16.0f, x + 16.0f, y + 16.0f, y - 16.0f};
            deliver(x, y);
            keycode_t record;
            while (input_read_key(record)) {
                if (record.kind == KEYCODE_MOUSE)
                    deliver(x, y);
                else
                    ++keys;
            }
        }
        benchmark::DoNotOptimize(cursor);
        benchmark::DoNotOptimize(hits);
        benchmark::DoNotOptimize(keys);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * steps_per_iteration * (records_per_step + 1));
}
BENCHMARK(BM_plain_input_hit_test);

}  // namespace
