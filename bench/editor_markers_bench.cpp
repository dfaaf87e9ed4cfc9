// The editor's frame over a generated map of 20,000 roads, as the program
// draws it on its GL device (llvmpipe, offscreen video driver): `trovik
// -preview sample`, then "edit", a new map and the roads made in it, from
// the top camera at zoom 0.05 (node crosses and directions drawn) and 0.5
// (none). Each zoom is measured the same way: the camera over the map's
// middle, frames until the segments in view are built, then timed frames of
// a tick and a glFinish for the rasterizer's backlog. The 0.5 frame is the
// reference: the same map on the same device without the crosses. Goal: the
// frame at 0.05 within 1.5x of the frame at 0.5 (the crosses cost no more
// than half a frame). The counters give each zoom's milliseconds a frame,
// the ratio and the segments each keeps; beside them the crosses' own cost,
// the frame either side of the zoom that turns them on.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

#include "bench_clock.h"
#include "bench_program.h"
#include "game/game_proc.h"
#include "game/management/edit_ctrl.h"
#include "game/management/game_ctrl.h"
#include "gamesup/gamesup_unit_types.h"
#include "gamesup/management/editor/core_editor.h"
#include "gamesup/management/editor/edit_camera.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/segment/segment.h"
#include "gl/gl_context.h"
#include "render/render_context.h"
#include "system/console.h"
#include "system/frame_clock.h"
#include "system/process.h"

namespace zarel {
namespace {

using clock_type = std::chrono::steady_clock;

constexpr uint32_t map_items = 20000;
constexpr uint32_t map_columns = 100;
// Fixed-point cells (1/256 m): roads 10 m long, 20 m apart along a row,
// rows 10 m apart, so the map is 2 km square.
constexpr int32_t road_length = 10 * 256;
constexpr int32_t column_step = 20 * 256;
constexpr int32_t row_step = 10 * 256;
// Either side of the zoom below which the crosses are drawn: the view all
// but the same, the crosses on in one and off in the other.
constexpr float crosses_on_zoom = 0.099f;
constexpr float crosses_off_zoom = 0.1f;
constexpr int settle_limit = 600;
constexpr int settle_quiet = 30;
constexpr int timed_frames = 60;

void finish_gl()
{
    if (r_context_t* context = current_render_context())
        static_cast<gl::context_t*>(context)->gl.glFinish();
}

uint32_t pool_segments(const core_ctrl_u& controller)
{
    uint32_t count = 0;
    for (segment_t* segment = controller.segment_pool.first(); segment;
         segment = segment_pool_list_t::next_of(segment))
        ++count;
    return count;
}

edit_ctrl_u* editor_controller(game_proc_t* game)
{
    core_ctrl_u* controller = game ? game->active_controller.get() : nullptr;
    return controller ? dynamic_cast<edit_ctrl_u*>(controller) : nullptr;
}

// A unit counts at most 65,535 holders, and 20,000 roads with the segment
// builds' copies of their neighbours hold the default road's side settings
// more often than that: the roads are bare, their look and material alone.
void bare_sides(core_road_item_u& road)
{
    for (road_side_t* side : {&road.right, &road.left}) {
        side->railing.assign(nullptr);
        side->model.assign(nullptr);
        side->terrain_profile.assign(nullptr);
        for (link_ptr_t<vegetation_data_u>& vegetation : side->vegetation)
            vegetation.assign(nullptr);
    }
    road.center_vegetation.assign(nullptr);
}

// The roads in rows, each its own two nodes, made as the editor makes an
// item (the default road's properties), the trees built once at the end.
bool generate_map(core_editor_u& editor, core_ctrl_u& controller)
{
    kdop_item_u* defaults = editor.get_default_item(KIT_road);
    for (uint32_t i = 0; i < map_items; ++i) {
        const int32_t a[3] = {int32_t(i % map_columns) * column_step, 0, int32_t(i / map_columns) * row_step};
        const int32_t b[3] = {a[0] + road_length, 0, a[2]};
        node_item_u* start = controller.append_node(a);
        node_item_u* end = controller.append_node(b);
        owner_ptr_ret_t<kdop_item_u> made = controller.new_item(KIT_road);
        kdop_item_u* item = made.get();
        if (!start || !end || !item)
            return false;
        start->direction = vec3_t{1.0f, 0.0f, 0.0f};
        end->direction = vec3_t{1.0f, 0.0f, 0.0f};
        item->copy_properties(defaults);
        if (auto* road = dynamic_cast<core_road_item_u*>(item))
            bare_sides(*road);
        item->attach_nodes(start, end);
        if (!controller.append_item(made))
            return false;
        item->update_bounds(true);
    }
    controller.rebuild_kdop_trees();
    return true;
}

struct zoom_frame_t {
    double ms = 0.0;
    uint32_t segments = 0;
};

// The camera at the zoom over the map's middle; frames until the pool has
// stood still for a while, then the timed ones.
zoom_frame_t frame_at_zoom(edit_ctrl_u& controller, top_camera_u& camera, float zoom)
{
    camera.zoom = zoom;
    camera.set_position({float(map_columns * column_step / 2) / 256.0f, 0.0f,
                         float(map_items / map_columns * row_step / 2) / 256.0f});
    uint32_t last = ~0u;
    for (int i = 0, quiet = 0; i < settle_limit && quiet < settle_quiet; ++i) {
        scheduler_tick();
        const uint32_t now = pool_segments(controller);
        quiet = now == last ? quiet + 1 : 0;
        last = now;
    }
    finish_gl();
    zoom_frame_t out;
    const clock_type::time_point start = clock_type::now();
    for (int i = 0; i < timed_frames; ++i) {
        scheduler_tick();
        finish_gl();
    }
    out.ms = 1000.0 * bench::seconds_since(start) / timed_frames;
    out.segments = pool_segments(controller);
    return out;
}

void bm_editor_frame_node_crosses(benchmark::State& state)
{
    char home[] = "/tmp/trovik_markers_bench_XXXXXX";
    const char* words[] = {TROVIK_EXE, "-preview", "sample"};
    frame_clock_set_fixed_step(1.0 / 60.0);
    game_proc_t* game = nullptr;
    if (!bench::start_preview_drive(state, home, words, game))
        return;
    post_command(command_queue_game, "edit");
    for (int i = 0; i < 20 && !editor_controller(game); ++i)
        scheduler_tick();
    edit_ctrl_u* controller = editor_controller(game);
    core_editor_u* editor = controller ? controller->get_editor() : nullptr;
    top_camera_u* camera = controller ? dynamic_cast<top_camera_u*>(controller->current_camera()) : nullptr;
    if (!editor || !editor->in_top_camera() || !camera) {
        state.SkipWithError("the editor did not start in its top camera");
        bench::stop_program(home);
        return;
    }
    editor->new_map();
    if (!generate_map(*editor, *controller)) {
        state.SkipWithError("the generated map could not be made");
        bench::stop_program(home);
        return;
    }
    zoom_frame_t near, far, crosses, plain;
    for (auto _ : state) {
        far = frame_at_zoom(*controller, *camera, 0.5f);
        near = frame_at_zoom(*controller, *camera, 0.05f);
        // In turns, the faster of each kept: the machine's other load
        // moves a single run by more than the crosses cost.
        for (int round = 0; round < 2; ++round) {
            const zoom_frame_t off = frame_at_zoom(*controller, *camera, crosses_off_zoom);
            const zoom_frame_t on = frame_at_zoom(*controller, *camera, crosses_on_zoom);
            if (round == 0 || off.ms < plain.ms)
                plain = off;
            if (round == 0 || on.ms < crosses.ms)
                crosses = on;
        }
    }
    state.counters["zoom_005_frame_ms"] = near.ms;
    state.counters["zoom_05_frame_ms"] = far.ms;
    state.counters["near_over_far"] = far.ms > 0.0 ? near.ms / far.ms : 0.0;
    state.counters["zoom_005_segments"] = near.segments;
    state.counters["zoom_05_segments"] = far.segments;
    // The crosses' own cost: nearly the same view with and without them.
    state.counters["crosses_on_frame_ms"] = crosses.ms;
    state.counters["crosses_off_frame_ms"] = plain.ms;
    state.counters["crosses_on_over_off"] = plain.ms > 0.0 ? crosses.ms / plain.ms : 0.0;
    state.counters["crosses_on_segments"] = crosses.segments;
    state.counters["crosses_off_segments"] = plain.segments;
    bench::stop_program(home);
}

BENCHMARK(bm_editor_frame_node_crosses)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace zarel
