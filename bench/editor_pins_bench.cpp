// The editor's pins of a frame over a generated map of 10,000 and 20,000
// two-node items, each with a segment in the controller's pool, from the top
// camera at zoom 0.05 (the map's pins made): every node is tested against
// the view and the visible ones placed. Goal: linear in the items (the
// 20,000-item frame about twice the 10,000-item one). The reference makes
// the same view test and screen rectangles for a flat array of positions.
#include <benchmark/benchmark.h>

#include <cfloat>
#include <cstdint>
#include <memory>
#include <vector>

#include "editor_bench_world.h"
#include "gamesup/gamesup_unit_types.h"
#include "gamesup/management/editor/core_editor.h"
#include "gamesup/management/editor/edit_camera.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/segment/segment.h"
#include "render/rect.h"
#include "zlcore/math/math_kernels.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

// Items on a 100-wide grid of rows 10 m apart, 10 m long, seen from above
// the grid's middle.
struct pin_map_t {
    owner_ptr_t<bench_ctrl_u> controller;
    owner_ptr_t<core_editor_u> editor;
    std::vector<vec3_t> positions;

    explicit pin_map_t(uint32_t items)
    {
        bench::use_editor_bench_world();
        owner_ptr_ret_t<bench_ctrl_u> made = create_default_unit<bench_ctrl_u>();
        controller.adopt(made);
        owner_ptr_ret_t<core_editor_u> made_editor = create_default_unit<core_editor_u>();
        editor.adopt(made_editor);
        editor->map_ctrl.assign(controller.get());
        editor->top_camera.move_assign(create_default_unit<top_camera_u>());
        top_camera_u* top = editor->top_camera.get();
        top->zoom = 0.05f;
        top->reset();
        top->set_viewport(1280, 720);
        top->set_position({1000.0f, 0.0f, 500.0f});
        top->edit_camera_u::update_view();
        controller->set_active_camera(top);
        for (uint32_t i = 0; i < items; ++i) {
            const int32_t row = int32_t(i / 100) * 2560;
            const int32_t a[3] = {int32_t(i % 100) * 5120, 0, row};
            const int32_t b[3] = {a[0] + 2560, 0, row};
            owner_ptr_ret_t<bench_road_item_u> item = create_default_unit<bench_road_item_u>();
            bench_road_item_u* placed = controller->append_item(item);
            node_item_u* start = controller->append_node(a);
            node_item_u* end = controller->append_node(b);
            placed->set_node(0, start);
            placed->set_node(1, end);
            start->forward_item.assign(placed);
            start->flags |= 1;
            end->backward_item.assign(placed);
            positions.push_back(start->position_metres());
            positions.push_back(end->position_metres());
            if (segment_t* segment = controller->alloc_segment())
                segment->owner.assign(placed);
        }
    }
    ~pin_map_t()
    {
        controller->free_all_segments();
        editor.reset();
        controller.reset();
    }
};

void bm_generate_pins(benchmark::State& state)
{
    pin_map_t map(uint32_t(state.range(0)));
    uint32_t pins = 0;
    for (auto _ : state) {
        map.editor->generate_pins(0.05f);
        pins = map.editor->pins_buffer->item_count;
    }
    state.counters["pins"] = pins;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(bm_generate_pins)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The view test and a screen rectangle per visible point, into a flat array.
void bm_reference_pins(benchmark::State& state)
{
    pin_map_t map(uint32_t(state.range(0)));
    const top_camera_u* camera = map.editor->top_camera.get();
    const mat4_t& view_projection = camera->view_projection();
    std::vector<rect_t> rects;
    rects.reserve(map.positions.size());
    for (auto _ : state) {
        rects.clear();
        for (const vec3_t& p : map.positions) {
            if (!camera->is_sphere_visible(sphere_t{p, 0.0f}))
                continue;
            const float in[4] = {p.x, p.y, p.z, 1.0f};
            float clip[4];
            math_kernels.mat4_transform_vec4(clip, in, &view_projection, 1, sizeof(clip), sizeof(in));
            const float x = (clip[0] / clip[3] + 1.0f) * 640.0f;
            const float y = (clip[1] / clip[3] + 1.0f) * 360.0f;
            rects.push_back(rect_t{x - 6.0f, x + 6.0f, y + 6.0f, y - 6.0f});
        }
        benchmark::DoNotOptimize(rects.data());
    }
    state.counters["pins"] = double(rects.size());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(bm_reference_pins)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zarel
