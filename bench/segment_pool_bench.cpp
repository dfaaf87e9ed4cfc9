// The segment pool under a moving camera: 20,000 segment items in a row
// along a road, one view pass a frame as the camera drives along them, with
// the scripted builder standing in for the segment geometry. Segments are
// taken, built, shown, returned to the cache behind the camera, trimmed of
// the collision the vehicle asked for, and freed a release batch a frame.
// Beside it, two floors doing the same three box tests (the visibility box,
// the keep box, the segment keep box) without the pool: the fair one walks
// the same tree near-first with the same query, as the view pass does, and
// tests the items it meets; the plain one loops over every item without the
// tree.
//
// Then the pool's churn: segments taken and given back against new and
// delete of the same objects kept in a std::list.
#include <benchmark/benchmark.h>

#include <list>
#include <memory>
#include <vector>

#include "../tests/support/fake_segment_builder.h"
#include "../tests/support/open_draw_context.h"
#include "gamesup/management/core_ctrl.h"
#include "gamesup/management/item/kdop_segment_item.h"
#include "gamesup/management/kdop_tree.h"
#include "zlcore/math/quat.h"
#include "map_bench_ctrl.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

class pool_bench_item_u : public kdop_segment_item_u {
    ZL_UNIT_CLASS(pool_bench_item_u, kdop_segment_item_u)

    kdop_item_type_t get_type() const override { return KIT_road; }
    const char* get_type_name() const override { return "Road"; }
    uint32_t get_tree_index() const override { return 0; }
    uint32_t get_node_count() const override { return 0; }
    node_item_u* get_node(uint32_t) const override { return nullptr; }
    void attach_nodes(node_item_u*, node_item_u*) override {}
};

}  // namespace

ZL_UNIT_ATTRIBUTES(pool_bench_item_u, "pool_bench_item")

namespace {

constexpr uint32_t item_count = 20000;
constexpr float item_spacing = 5.0f;
constexpr float road_length = item_count * item_spacing;
constexpr float frame_step = 8.0f;
// The drive's own clock: a frame every 1/60 s, whatever the machine's speed,
// so that collision is trimmed after the same stretch of road every run.
constexpr uint64_t frame_us = 16667;
uint64_t drive_now_us = 0;
uint64_t drive_clock() { return drive_now_us; }

// A road of items along -z, the camera looking down it; one per benchmark.
struct pool_bench_map_t {
    unit_system_t* previous_system;
    unit_bank_t bank;
    unit_system_t* system;
    owner_ptr_t<bench_ctrl_u> controller;
    test::fake_segment_builder_t builder;
    test::open_draw_context_t view;
    float travelled = 0.0f;

    pool_bench_map_t() : previous_system(get_default_unit_system()), system(new unit_system_t(bank))
    {
        set_default_unit_system(system);
        for (const unit_descriptor_t* d : {&bench_ctrl_u::descriptor, &pool_bench_item_u::descriptor})
            register_unit_type(bank, d);
        owner_ptr_ret_t<bench_ctrl_u> made = create_default_unit<bench_ctrl_u>();
        controller.adopt(made);
        controller->prepare_clock = drive_clock;
        controller->items.set_count(item_count);
        for (uint32_t i = 0; i < item_count; ++i) {
            owner_ptr_ret_t<pool_bench_item_u> item = create_default_unit<pool_bench_item_u>();
            const float z = -float(i) * item_spacing;
            const float x = float(i % 5) * 4.0f - 8.0f;
            item.get()->bounds = kdop_bounds_t::of_box({x - 3.0f, -1.0f, z - 3.0f}, {x + 3.0f, 2.0f, z + 3.0f});
            controller->place_item(i, item);
        }
        controller->rebuild_kdop_trees();
        move_to(0.0f);
    }
    ~pool_bench_map_t()
    {
        controller.reset();
        run_deferred_unit_destruction();
        set_default_unit_system(previous_system);
        delete system;
    }

    void move_to(float distance)
    {
        view.camera.position = {0.0f, 2.0f, -distance};
        view.camera_position = view.camera.position;
    }

    // The next frame's camera; back to the start at the road's end.
    void advance()
    {
        drive_now_us += frame_us;
        travelled += frame_step;
        if (travelled >= road_length)
            travelled = 0.0f;
        move_to(travelled);
    }
};

// One frame of a drive: the vehicle asks for the collision around it, the
// map is drawn.
void BM_segment_pool_view_pass(benchmark::State& state)
{
    pool_bench_map_t map;
    core_ctrl_u& controller = *map.controller.get();
    uint64_t peak = 0;
    for (auto _ : state) {
        map.advance();
        controller.pre_update();
        controller.build_collision_around(map.view.camera_position, {10.0f, 10.0f, 10.0f}, false);
        controller.render_map(map.view);
        peak = std::max<uint64_t>(peak, controller.segment_count);
    }
    state.counters["peak_pool"] = double(peak);
    state.counters["builder_steps"] =
        benchmark::Counter(double(map.builder.visual_calls + map.builder.second_pass_calls + map.builder.collision_calls),
                           benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_segment_pool_view_pass);

// The three box tests a view pass makes of an item: its visibility box, its
// keep box, its segment keep box.
uint32_t box_tests(const core_ctrl_u& controller, const kdop_item_u& item)
{
    const uint32_t k = item.get_view_class();
    return uint32_t(kdop_bounds_t::overlap(item.bounds, controller.visibility_boxes[k])) +
           uint32_t(controller.is_outside_keep_box(item.bounds, k)) +
           uint32_t(kdop_bounds_t::overlap(item.bounds, controller.segment_keep_boxes[k]));
}

// The box tests of the items the view pass's walk meets, and nothing else:
// no prepare, no pool.
class box_test_visitor_t : public kdop_visitor_t {
public:
    explicit box_test_visitor_t(core_ctrl_u& controller) : kdop_visitor_t(controller, controller.visibility_boxes[2])
    {
    }
    void visit(kdop_item_u* item) override
    {
        hits += box_tests(controller, *item);
        ++met;
    }

    uint32_t hits = 0;
    uint64_t met = 0;
};

// The fair floor: the view's boxes, the same near-first walk of the tree
// with the same query, the three box tests of every item it meets.
void BM_segment_pool_tree_walk_floor(benchmark::State& state)
{
    pool_bench_map_t map;
    core_ctrl_u& controller = *map.controller.get();
    uint64_t met = 0;
    for (auto _ : state) {
        map.advance();
        controller.compute_view_boxes(map.view);
        box_test_visitor_t visitor(controller);
        visitor.set_near_first(map.view.camera.position,
                               quat_rotate_vector(map.view.camera.orientation, vec3_t{0.0f, 0.0f, -1.0f}));
        walk(visitor, controller.tree(0).root());
        benchmark::DoNotOptimize(visitor.hits);
        met += visitor.met;
    }
    state.counters["items_met"] = benchmark::Counter(double(met), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_segment_pool_tree_walk_floor);

// The plain floor: the view's boxes, then the three box tests over every
// item.
void BM_segment_pool_plain_box_loop(benchmark::State& state)
{
    pool_bench_map_t map;
    core_ctrl_u& controller = *map.controller.get();
    uint32_t hits = 0;
    for (auto _ : state) {
        map.advance();
        controller.compute_view_boxes(map.view);
        for (uint32_t i = 0; i < item_count; ++i)
            hits += box_tests(controller, *controller.items.at(i));
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_segment_pool_plain_box_loop);

constexpr uint32_t churn_count = 256;

void BM_segment_pool_churn(benchmark::State& state)
{
    pool_bench_map_t map;
    core_ctrl_u& controller = *map.controller.get();
    std::vector<segment_t*> taken(churn_count);
    for (auto _ : state) {
        for (segment_t*& segment : taken)
            segment = controller.alloc_segment();
        for (segment_t* segment : taken)
            controller.free_segment(segment);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * churn_count);
}
BENCHMARK(BM_segment_pool_churn);

void BM_segment_new_delete_churn(benchmark::State& state)
{
    std::list<segment_t*> taken;
    for (auto _ : state) {
        for (uint32_t i = 0; i < churn_count; ++i)
            taken.push_back(new segment_t());
        for (segment_t* segment : taken)
            delete segment;
        taken.clear();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * churn_count);
}
BENCHMARK(BM_segment_new_delete_churn);

}  // namespace
}  // namespace zarel
