// The editor's frame over a generated map of 20,000 two-node items, each with
// a segment in the controller's pool, from the top camera at zoom 0.05 (node
// crosses and directions drawn) and 0.5 (none): the editor's draw with the
// map pass over the built trees, its debug lines collected and then dropped
// as a frame's line draw drops them. No device draws here: the counters give
// what the editor itself spends. Goal: the frame at 0.05 within 1.5x of the
// frame at 0.5. The reference adds the same three lines per node by the
// plainest means, straight from a flat array of positions.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "gamesup/gamesup_unit_types.h"
#include "gamesup/management/editor/core_editor.h"
#include "gamesup/management/editor/edit_camera.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/segment/segment.h"
#include "map_bench_ctrl.h"
#include "render/debug_lines.h"
#include "render/draw_context.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

class marker_item_u : public kdop_item_u {
    ZL_UNIT_CLASS(marker_item_u, kdop_item_u)

    kdop_item_type_t get_type() const override { return KIT_road; }
    const char* get_type_name() const override { return "Road"; }
    uint32_t get_tree_index() const override { return 0; }
    uint32_t get_node_count() const override { return 2; }
    node_item_u* get_node(uint32_t index) const override { return nodes[index & 1].get(); }
    void set_node(uint32_t index, node_item_u* node) override { nodes[index & 1].assign(node); }
    void attach_nodes(node_item_u*, node_item_u*) override {}

    link_ptr_t<node_item_u> nodes[2];
};

// A perspective view that sees everything.
class open_view_t final : public r_draw_context_t {
public:
    bool is_perspective() const override { return true; }
    float get_fov_horizontal() const override { return 60.0f; }
    float get_fov_vertical() const override { return 45.0f; }
    float get_half_width() const override { return 0.0f; }
    float get_half_height() const override { return 0.0f; }
    bool is_visible(const vec3_t&, float) const override { return true; }
};

}  // namespace

ZL_UNIT_ATTRIBUTES(marker_item_u, "bench_marker_item")

namespace {

struct marker_world_t {
    unit_bank_t bank;
    std::unique_ptr<unit_system_t> system;
    marker_world_t() : system(std::make_unique<unit_system_t>(bank))
    {
        set_default_unit_system(system.get());
        register_gamesup_unit_types(1);
        register_unit_type(bank, &bench_ctrl_u::descriptor);
        register_unit_type(bank, &marker_item_u::descriptor);
    }
};

constexpr uint32_t map_items = 20000;

// Items 10 m apart on a 100-wide grid of rows, each with a segment.
struct marker_map_t {
    owner_ptr_t<bench_ctrl_u> controller;
    owner_ptr_t<core_editor_u> editor;

    marker_map_t()
    {
        static marker_world_t world;
        owner_ptr_ret_t<bench_ctrl_u> made = create_default_unit<bench_ctrl_u>();
        controller.adopt(made);
        owner_ptr_ret_t<core_editor_u> made_editor = create_default_unit<core_editor_u>();
        editor.adopt(made_editor);
        editor->map_ctrl.assign(controller.get());
        editor->top_camera.move_assign(create_default_unit<top_camera_u>());
        controller->set_active_camera(editor->top_camera.get());
        for (uint32_t i = 0; i < map_items; ++i) {
            const int32_t row = int32_t(i / 100) * 2560;
            const int32_t a[3] = {int32_t(i % 100) * 5120, 0, row};
            const int32_t b[3] = {a[0] + 2560, 0, row};
            owner_ptr_ret_t<marker_item_u> item = create_default_unit<marker_item_u>();
            marker_item_u* placed = controller->append_item(item);
            node_item_u* start = controller->append_node(a);
            node_item_u* end = controller->append_node(b);
            placed->set_node(0, start);
            placed->set_node(1, end);
            start->forward_item.assign(placed);
            start->flags |= 1;
            end->backward_item.assign(placed);
            placed->bounds = kdop_bounds_t::of_box(vec3_t{float(a[0]), -1.0f, float(a[2])} * (1.0f / 256.0f),
                                                   vec3_t{float(b[0]), 1.0f, float(b[2]) + 256.0f} * (1.0f / 256.0f));
            if (segment_t* segment = controller->alloc_segment())
                segment->owner.assign(placed);
        }
        controller->rebuild_kdop_trees();
    }
    ~marker_map_t()
    {
        controller->free_all_segments();
        editor.reset();
        controller.reset();
    }
};

void bm_editor_frame(benchmark::State& state)
{
    marker_map_t map;
    map.editor->top_camera->zoom = float(state.range(0)) / 100.0f;
    open_view_t view;
    uint32_t vertices = 0;
    for (auto _ : state) {
        map.editor->draw(view);
        vertices = lines_vertex_count();
        lines_draw();
    }
    state.counters["line_vertices"] = vertices;
    state.SetItemsProcessed(state.iterations() * map_items);
}
BENCHMARK(bm_editor_frame)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond);

// The crosses and directions of every node from flat arrays.
void bm_reference_node_markers(benchmark::State& state)
{
    std::vector<float> points;
    for (uint32_t i = 0; i < map_items; ++i)
        for (int end = 0; end < 2; ++end) {
            points.push_back(float(i % 100) * 20.0f + float(end) * 10.0f);
            points.push_back(0.0f);
            points.push_back(float(i / 100) * 10.0f);
        }
    const float r = 25.0f / 256.0f, lift = 38.0f / 256.0f;
    for (auto _ : state) {
        for (size_t p = 0; p + 2 < points.size(); p += 3) {
            const float x = points[p], y = points[p + 1] + lift, z = points[p + 2];
            const float a0[3] = {x - r, y, z - r}, a1[3] = {x + r, y, z + r};
            const float b0[3] = {x - r, y, z + r}, b1[3] = {x + r, y, z - r};
            const float d1[3] = {x + 3.0f, y, z};
            const float d0[3] = {x, y, z};
            lines_add_segment(a0, a1, 0xFFE010E0u, nullptr);
            lines_add_segment(b0, b1, 0xFFE010E0u, nullptr);
            lines_add_segment(d0, d1, 0xFFE010E0u, nullptr);
        }
        lines_draw();
    }
    state.SetItemsProcessed(state.iterations() * map_items);
}
BENCHMARK(bm_reference_node_markers)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zarel
