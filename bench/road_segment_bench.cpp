// Road segment builds against a plain fill of the same arrays. 1,000 roads
// of 15 to 300 m, each a city road with shoulders, a median, kerbs and
// every kind of line, are built whole on this thread: the visual step, its
// mesh job run inline, and the second pass. The floor fills, for each road,
// vertex and index arrays of exactly the sizes its segment has with plain
// values. Both sides run in every iteration, road by road, timed in this
// thread's processor seconds; the counters give road builds per second of
// each and the median over the rounds of the builds' time to the floor's.
#include <benchmark/benchmark.h>

#include <vector>

#include "gamesup/gamesup_unit_types.h"
#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/fixed_point.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/segment/segment.h"
#include "map_bench_ctrl.h"
#include "render/resource_unit_tie.h"
#include "segment_plain_fill.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

constexpr uint32_t road_count = 1000;

struct road_bench_map_t {
    unit_system_t* previous_system;
    unit_bank_t bank;
    unit_system_t* system;
    owner_ptr_t<bench_ctrl_u> controller;
    std::vector<core_road_item_u*> roads;

    road_bench_map_t() : previous_system(get_default_unit_system()), system(new unit_system_t(bank))
    {
        set_default_unit_system(system);
        install_render_resource_ties();
        register_gamesup_unit_types(1);
        register_unit_type(bank, &bench_ctrl_u::descriptor);
        owner_ptr_ret_t<bench_ctrl_u> made = create_default_unit<bench_ctrl_u>();
        controller.adopt(made);
        owner_ptr_ret_t<core_resource_server_u> server = create_default_unit<core_resource_server_u>();
        controller->resource_server.adopt(server);
        owner_ptr_ret_t<road_def_u> definition = create_default_unit<road_def_u>();
        controller->resource_server->road.adopt(definition);
        road_def_u& road_def = *controller->resource_server->road.get();
        road_def.road_look.set_count(1);
        owner_ptr_ret_t<unit_base_t> look_made = create_default_unit<road_look_u>();
        road_def.road_look[0].adopt(look_made);
        road_look_u* look = road_def.road_look.at(0);
        look->road_size_left = look->road_size_right = 7.0f;
        look->road_offset = 1.5f;
        look->shoulder_size_left = look->shoulder_size_right = 1.0f;
        look->shoulder_noise = 0.2f;
        look->center_line_left_style = 1;
        look->center_line_right_style = 1;
        look->center_line_left_width = look->center_line_right_width = 0.2f;
        look->outer_line_style = 1;
        look->inner_line_style = 2;
        for (uint32_t i = 0; i < road_count; ++i) {
            const float length = 15.0f + float((i * 37) % 286);
            const float x = float(i % 40) * 40.0f;
            const float z = float(i / 40) * -400.0f;
            const int32_t from[3] = {metres_to_fixed(x), 0, metres_to_fixed(z)};
            const int32_t to[3] = {metres_to_fixed(x), 0, metres_to_fixed(z - length)};
            node_item_u* start = controller->append_node(from);
            node_item_u* end = controller->append_node(to);
            owner_ptr_ret_t<core_road_item_u> road_made = create_default_unit<core_road_item_u>();
            core_road_item_u* road = controller->append_item(road_made);
            road->attach_nodes(start, end);
            start->direction = end->direction = {0.0f, 0.0f, -1.0f};
            road->look.assign(look);
            road->length = length;
            road->item_flags |= ROAD_city;
            road->right.quad_count = road->left.quad_count = 0;
            roads.push_back(road);
        }
    }
    ~road_bench_map_t()
    {
        roads.clear();
        controller.reset();
        run_deferred_unit_destruction();
        register_gamesup_unit_types(2);
        uninstall_render_resource_ties();
        set_default_unit_system(previous_system);
        delete system;
    }
};

// One road built whole; answers its vertex and index counts.
void build_road(segment_t& segment, core_road_item_u* road, uint32_t& vertices, uint32_t& indices)
{
    segment.reset();
    segment.owner.assign(road);
    while (!(segment.flags & SEGF_visual_done)) {
        segment.wait_for_job();
        if (!segment.build_visual(road))
            return;
    }
    while (!(segment.flags & SEGF_second_pass_done)) {
        segment.wait_for_job();
        if (!segment.build_second_pass(road))
            return;
    }
    vertices = indices = 0;
    for (const segment_data_t& piece : segment.pieces) {
        vertices += piece.vertices.count();
        indices += piece.indices.count();
    }
}

void BM_road_segment_builds_against_plain_fill(benchmark::State& state)
{
    road_bench_map_t map;
    bench::build_against_fill_t run(road_count);
    for (auto _ : state)
        run.round(build_road, map.roads);
    run.segment.reset();
    const double builds = double(road_count) * double(state.iterations());
    state.counters["builds_per_s"] = builds / run.build_seconds;
    state.counters["fills_per_s"] = builds / run.fill_seconds;
    state.counters["build_over_fill"] = run.median_ratio();
}
BENCHMARK(BM_road_segment_builds_against_plain_fill)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
}  // namespace zarel
