// The map's spatial trees over 100,000 synthetic items: the rebuild of the
// four trees, and a near-first walk with a visibility box beside the
// reference, a brute-force 10-DOP overlap scan of the same items for the
// same boxes. Both count the items inside the box of their view class, as
// the segment prepare pass does before it prepares one.
//
// The items are boxes of 5 to 60 m spread over a 30 x 30 km map (a few
// metres of height), the visibility box reaches 500 m around the camera.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "gamesup/management/core_ctrl.h"
#include "map_bench_ctrl.h"
#include "gamesup/management/item/kdop_item.h"
#include "gamesup/management/kdop_tree.h"
#include "zlcore/math/mt_random.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

class bench_map_item_u : public kdop_item_u {
    ZL_UNIT_CLASS(bench_map_item_u, kdop_item_u)

    kdop_item_type_t get_type() const override { return KIT_road; }
    const char* get_type_name() const override { return "Road"; }
    uint32_t get_tree_index() const override { return 0; }
    uint32_t get_node_count() const override { return 0; }
    node_item_u* get_node(uint32_t) const override { return nullptr; }
    void attach_nodes(node_item_u*, node_item_u*) override {}
};

}  // namespace

ZL_UNIT_ATTRIBUTES(bench_map_item_u, "bench_map_item")

namespace {

constexpr uint32_t item_count = 100000;
constexpr float map_size = 30000.0f;
constexpr float view_reach = 500.0f;
constexpr uint32_t camera_count = 64;

float uniform(mt_random_t& random, float lo, float hi)
{
    return lo + (hi - lo) * float(mt_random_t::next(random) >> 8) * (1.0f / 16777216.0f);
}

// One map for every benchmark of the run, built on first use.
struct bench_map_t {
    unit_bank_t bank;
    unit_system_t* system;
    owner_ptr_t<bench_ctrl_u> controller;
    std::vector<vec3_t> cameras;

    bench_map_t() : system(new unit_system_t(bank))
    {
        set_default_unit_system(system);
        owner_ptr_ret_t<bench_ctrl_u> made = create_default_unit<bench_ctrl_u>();
        controller.adopt(made);
        mt_random_t random;
        mt_random_t::seed(random, 2024);
        controller->items.set_count(item_count);
        for (uint32_t i = 0; i < item_count; ++i) {
            owner_ptr_ret_t<bench_map_item_u> item = create_default_unit<bench_map_item_u>();
            const vec3_t centre{uniform(random, 0, map_size), uniform(random, -5, 5), uniform(random, 0, map_size)};
            const float half = uniform(random, 2.5f, 30.0f);
            const vec3_t extent{half, 2, half};
            item.get()->bounds = kdop_bounds_t::of_box(centre - extent, centre + extent);
            item.get()->set_stored_view_class(uint32_t(mt_random_t::next(random) % 4));
            controller->place_item(i, item);
        }
        for (uint32_t c = 0; c < camera_count; ++c)
            cameras.push_back({uniform(random, 0, map_size), 2, uniform(random, 0, map_size)});
        // The boxes of the view classes, as a view pass would leave them.
        set_view(cameras[0]);
        controller->rebuild_kdop_trees();
    }
    ~bench_map_t()
    {
        controller.reset();
        run_deferred_unit_destruction();
        delete system;
    }

    void set_view(const vec3_t& camera)
    {
        const float reach[3] = {view_reach * 0.5f, view_reach * 0.75f, view_reach};
        for (uint32_t c = 0; c < 3; ++c) {
            const vec3_t extent{reach[c], 200, reach[c]};
            controller->visibility_boxes[c] = kdop_bounds_t::of_box(camera - extent, camera + extent);
        }
    }

    static bench_map_t& get()
    {
        static bench_map_t map;
        return map;
    }
};

class counting_visitor_t : public kdop_visitor_t {
public:
    explicit counting_visitor_t(core_ctrl_u& controller)
        : kdop_visitor_t(controller, controller.visibility_boxes[2])
    {
    }
    void visit(kdop_item_u* item) override
    {
        if (kdop_bounds_t::overlap(item->bounds, controller.visibility_boxes[item->get_view_class()]))
            ++count;
    }
    uint32_t count = 0;
};

uint32_t count_by_walk(bench_map_t& map, const vec3_t& camera)
{
    map.set_view(camera);
    counting_visitor_t visitor(*map.controller.get());
    visitor.set_near_first(camera, {0, 0, -1});
    walk(visitor, map.controller->tree(0).root());
    return visitor.count;
}

// The reference: every item tested against the class-2 box, then its own.
uint32_t count_by_scan(bench_map_t& map, const vec3_t& camera)
{
    map.set_view(camera);
    const core_ctrl_u& controller = *map.controller.get();
    uint32_t count = 0;
    for (uint32_t i = 0; i < controller.items.count(); ++i) {
        const kdop_item_u* item = controller.items.at(i);
        if (kdop_bounds_t::overlap(item->bounds, controller.visibility_boxes[2]) &&
            kdop_bounds_t::overlap(item->bounds, controller.visibility_boxes[item->get_view_class()]))
            ++count;
    }
    return count;
}

void bm_map_trees_rebuild(benchmark::State& state)
{
    bench_map_t& map = bench_map_t::get();
    for (auto _ : state) {
        map.controller->rebuild_kdop_trees();
        benchmark::DoNotOptimize(map.controller->tree(0).root());
    }
    state.SetItemsProcessed(state.iterations() * item_count);
}
BENCHMARK(bm_map_trees_rebuild)->Unit(benchmark::kMillisecond);

void bm_map_tree_walk_near_first(benchmark::State& state)
{
    bench_map_t& map = bench_map_t::get();
    map.controller->rebuild_kdop_trees();
    for (const vec3_t& camera : map.cameras) {
        if (count_by_walk(map, camera) != count_by_scan(map, camera)) {
            state.SkipWithError("the walk and the scan disagree");
            return;
        }
    }
    uint32_t c = 0;
    uint64_t found = 0;
    for (auto _ : state)
        found += count_by_walk(map, map.cameras[c++ % camera_count]);
    state.counters["items_in_view"] = benchmark::Counter(double(found) / double(state.iterations()));
}
BENCHMARK(bm_map_tree_walk_near_first)->Unit(benchmark::kMicrosecond);

void bm_map_reference_overlap_scan(benchmark::State& state)
{
    bench_map_t& map = bench_map_t::get();
    uint32_t c = 0;
    uint64_t found = 0;
    for (auto _ : state) {
        const uint32_t count = count_by_scan(map, map.cameras[c++ % camera_count]);
        benchmark::DoNotOptimize(count);
        found += count;
    }
    state.counters["items_in_view"] = benchmark::Counter(double(found) / double(state.iterations()));
}
BENCHMARK(bm_map_reference_overlap_scan)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zarel
