// The road map view in the program as `trovik -preview sample` starts it
// (offscreen video driver on llvmpipe, a temporary home, the sample drive):
//
// - frames: a window holding the map (view 610 of a HUD) at zoom level 0
//   over the sample depot. A steady frame moves the centre by less than
//   1 % of the extent (no collection: the roads are drawn from the kept
//   segments and the compiled icons only translated); a frame after a new
//   collection invalidates first, so it collects, builds and lays the icons
//   out again. Goal: steady at most 0.2x of the other. The same pair runs
//   once more at level 4 over the large synthetic map below. Our own part
//   of the level-0 frames (the time outside the driver's calls) is counted
//   apart as well.
// - collection: the sample map is tiny, so the drive's map is given 100,000
//   synthetic icon items (parking places, road-number overlays and a few
//   gas stations) spread over a 1000 x 1000 km square, and the collection
//   around the depot at zoom levels 0 (900 m) and 4 (55 km) runs through
//   the map's trees against the plainest reference: a scan of every item
//   with the same 10-DOP box test, handing the same items to the same
//   collect_item. Goal: the trees at least 10x faster at level 4.
//
// Every side is timed by this thread's processor time (the machine is
// shared), alternating round by round.
#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <string>

#include "bench_clock.h"
#include "bench_program.h"
#include "gl_call_timer.h"
#include "game/management/parking_item.h"
#include "game/management/services_item.h"
#include "game/screens/widgets/ui_map.h"
#include "gamesup/management/item/area_items.h"
#include "gl/gl_context.h"
#include "render/render_context.h"
#include "render/render_pipeline.h"
#include "ui/ui_view.h"
#include "ui_bench_screen.h"
#include "zlcore/math/mt_random.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

using bench::timed_frames;

constexpr int frames_per_round = 100;
constexpr int collections_per_round = 20;
constexpr uint32_t synthetic_items = 100000;
constexpr float synthetic_half_side = 500000.0f;
const vec3_t depot{8.0f, 0.0f, 55.0f};
const quat_t heading_north{1.0f, 0.0f, 0.0f, 0.0f};

class null_pipeline_t : public render_pipeline_t {
public:
    void add(r_proto_t*) override {}
    void flush() override {}
};

// Item i of the synthetic map: one in a hundred a gas station, the others
// parking places and road-number overlays, each on a node of its own.
void add_synthetic_items(core_ctrl_u& map)
{
    mt_random_t random;
    mt_random_t::seed(random, 1234);
    token_t label;
    token_t::from_string("e55", label);
    for (uint32_t i = 0; i < synthetic_items; ++i) {
        const float x = random_range(random, -synthetic_half_side, synthetic_half_side);
        const float z = random_range(random, -synthetic_half_side, synthetic_half_side);
        const int32_t fixed[3] = {int32_t(x * 256.0f), 0, int32_t(z * 256.0f)};
        node_item_u* node = map.append_node(fixed);
        kdop_item_u* item = nullptr;
        if (i % 100 == 0) {
            owner_ptr_ret_t<services_item_u> made = create_default_unit<services_item_u>();
            item = map.append_item(made);
        } else if (i % 2 == 0) {
            owner_ptr_ret_t<parking_item_u> made = create_default_unit<parking_item_u>();
            item = map.append_item(made);
        } else {
            owner_ptr_ret_t<map_overlay_item_u> made = create_default_unit<map_overlay_item_u>();
            map_overlay_item_u* overlay = map.append_item(made);
            overlay->label = label;
            item = overlay;
        }
        if (!item || !node)
            return;
        item->set_node(0, node);
        item->bounds = kdop_bounds_t::of_box({x - 10.0f, -10.0f, z - 10.0f}, {x + 10.0f, 10.0f, z + 10.0f});
    }
    map.rebuild_kdop_trees();
}

// The reference collection: every item of the map tested against the box.
void scan_collect(ui_map_u& view, core_ctrl_u& map)
{
    const vec3_t reach{view.extent, view.extent, view.extent};
    const kdop_bounds_t query = kdop_bounds_t::of_box(view.centre - reach, view.centre + reach);
    view.release_segments();
    view.icons.clear();
    view.gas_icons.clear();
    for (uint32_t i = 0; i < map.items.count(); ++i) {
        kdop_item_u* item = map.items.at(i);
        if (item && kdop_bounds_t::overlap(query, item->bounds))
            view.collect_item(map, item);
    }
    view.icons_dirty = true;
}

void BM_road_map_frames_and_collection(benchmark::State& state)
{
    char home[] = "/tmp/trovik_map_bench_XXXXXX";
    const char* words[] = {TROVIK_EXE, "-preview", "sample", "-env", "r_mode=800x600x32x0", "r_fullscreen=0",
                           "g_lang=en"};
    game_proc_t* game = nullptr;
    game_ctrl_u* controller = bench::start_preview_drive(state, home, words, game, [](const game_ctrl_u&) { return current_render_context() != nullptr; });
    if (!controller)
        return;
    r_context_t* context = current_render_context();
    while (controller->warming && scheduler_tick() != 0) {
    }
    auto& gl = static_cast<gl::context_t*>(context)->gl;

    owner_ptr_t<ui::window_u> window;
    window.move_assign(create_default_unit<ui::window_u>());
    window->set_coords({0.0f, 1024.0f, 768.0f, 0.0f});
    owner_ptr_ret_t<ui_map_u> made = create_default_unit<ui_map_u>();
    ui_map_u* map = made.get();
    map->set_coords({724.0f, 1004.0f, 300.0f, 20.0f});
    map->id = 610;
    window->append_child(std::move(made));
    window->init_after_load();
    window->set_visible(true);
    window->set_enabled(true);
    map->set_zoom_level(0);
    null_pipeline_t pipeline;

    // Below the 9 m threshold of level 0, back and forth.
    const auto steady_frame = [&](int frame) {
        const float dx = (frame % 2) ? 4.0f : -4.0f;
        map->update_position(depot + vec3_t{dx, 0.0f, 0.0f}, heading_north, controller);
        window->geometry_pass(&pipeline);
        gl.glFinish();
    };
    const auto collected_frame = [&](int frame) {
        map->invalidate();
        steady_frame(frame);
    };
    collected_frame(0);
    steady_frame(1);
    const uint32_t before_steady = map->collection_count;

    double steady_seconds = 0.0;
    double collected_seconds = 0.0;
    double rounds = 0.0;
    for (auto _ : state) {
        collected_seconds += timed_frames(collected_frame, frames_per_round);
        steady_seconds += timed_frames(steady_frame, frames_per_round);
        rounds += 1.0;
    }
    const double frames = rounds * frames_per_round;
    state.counters["steady_collections"] = double(map->collection_count - before_steady) - frames;
    state.counters["steady_us"] = 1e6 * steady_seconds / frames;
    state.counters["collected_us"] = 1e6 * collected_seconds / frames;
    state.counters["frame_ratio"] = collected_seconds > 0.0 ? steady_seconds / collected_seconds : 0.0;
    state.counters["segments"] = double(map->segments.count());

    // Our own part of each frame: its wall time less the time spent inside
    // the driver's calls (glFinish's wait included) and the shims' cost. On
    // llvmpipe the driver's part of a draw costs as much as the map's whole
    // steady work, so the frame ratio above mostly compares the driver's work.
    {
        std::optional<bench::gl_call_timer_t> driver_timer(std::in_place, *static_cast<gl::context_t*>(context));
        const bench::gl_call_totals_t& driver = driver_timer->totals();
        const double shim_ns = bench::gl_call_timer_t::shim_nanoseconds_per_call();
        const auto own_seconds = [&](const auto& frame) {
            const uint64_t calls_before = driver.calls;
            const uint64_t driver_before = driver.nanoseconds;
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < frames_per_round; ++i)
                frame(i);
            const double wall = bench::seconds_since(start);
            const double in_driver = double(driver.nanoseconds - driver_before) * 1e-9;
            const double shims = shim_ns * 1e-9 * double(driver.calls - calls_before);
            return wall - in_driver - shims;
        };
        double steady_own = 0.0;
        double collected_own = 0.0;
        for (int round = 0; round < 5; ++round) {
            collected_own += own_seconds(collected_frame);
            steady_own += own_seconds(steady_frame);
        }
        driver_timer.reset();
        const double own_frames = 5.0 * frames_per_round;
        state.counters["steady_own_us"] = 1e6 * steady_own / own_frames;
        state.counters["collected_own_us"] = 1e6 * collected_own / own_frames;
        state.counters["own_frame_ratio"] = collected_own > 0.0 ? steady_own / collected_own : 0.0;
    }

    // The collection over the large synthetic map.
    add_synthetic_items(*controller);
    for (const uint32_t level : {0u, 4u}) {
        map->set_zoom_level(level);
        map->centre = depot;
        double tree_seconds = 0.0;
        double scan_seconds = 0.0;
        uint32_t tree_icons = 0;
        uint32_t scan_icons = 0;
        for (int round = 0; round < 3; ++round) {
            tree_seconds += timed_frames([&](int) { map->rebuild(controller); }, collections_per_round);
            tree_icons = map->icons.count() + map->gas_icons.count();
            scan_seconds += timed_frames([&](int) { scan_collect(*map, *controller); }, collections_per_round);
            scan_icons = map->icons.count() + map->gas_icons.count();
        }
        const double n = 3.0 * collections_per_round;
        const std::string at = "_zoom" + std::to_string(level);
        state.counters["tree_us" + at] = 1e6 * tree_seconds / n;
        state.counters["scan_us" + at] = 1e6 * scan_seconds / n;
        state.counters["speedup" + at] = tree_seconds > 0.0 ? scan_seconds / tree_seconds : 0.0;
        // The end point aside, both find the same icons.
        state.counters["icons" + at] = double(tree_icons);
        state.counters["scan_icons" + at] = double(scan_icons);
    }
    // The frames again at level 4 over the large map, where a collection
    // finds some 600 icons to lay out.
    map->set_zoom_level(4);
    map->invalidate();
    double large_steady = 0.0;
    double large_collected = 0.0;
    for (int round = 0; round < 3; ++round) {
        large_collected += timed_frames(collected_frame, collections_per_round);
        large_steady += timed_frames(steady_frame, collections_per_round);
    }
    const double large_n = 3.0 * collections_per_round;
    state.counters["zoom4_steady_us"] = 1e6 * large_steady / large_n;
    state.counters["zoom4_collected_us"] = 1e6 * large_collected / large_n;
    state.counters["zoom4_frame_ratio"] = large_collected > 0.0 ? large_steady / large_collected : 0.0;
    window.reset();
    bench::stop_program(home);
}

BENCHMARK(BM_road_map_frames_and_collection)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace zarel
