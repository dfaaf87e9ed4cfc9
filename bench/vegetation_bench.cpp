// Vegetation builds against a plain write of the same vertices. A road with
// grids of 8 quads on both sides over 40 rows carries three schemes a side
// (two models each: a far quad, and a near model of two quads near the
// camera and one away from it) and detail vegetation on every quad; the
// tree job (placement, counting, writing) and the detail job run on this
// thread. The floor writes, for every plant the build placed, the same
// vertices (scaled, turned, moved) and indices into arrays of the sizes the
// build's pieces have. Both sides run in every iteration, one after the
// other, timed in this thread's processor seconds; the counters give plants
// per second of each and the ratio of the builds' time to the floor's: the
// median of the iterations' own ratios, so that an iteration whose one side
// another process slowed (cache, frequency) moves the figure no more than
// any other. Its median over the repetitions is the figure to read.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "bench_clock.h"
#include "gamesup/gamesup_unit_types.h"
#include "gamesup/management/core_resource_server.h"
#include "gamesup/management/fixed_point.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/segment/segment.h"
#include "gamesup/segment/segment_builders.h"
#include "gamesup/segment/vegetation_build.h"
#include "gamesup/segment/vegetation_pattern.h"
#include "map_bench_ctrl.h"
#include "render/resource_unit_tie.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

constexpr uint32_t quads = 8;
constexpr uint32_t rows = 40;

// Both sides run on this thread: its processor seconds leave out the time
// another process held the core.
double seconds_since(double start) { return bench::thread_seconds() - start; }

// A quad of 4 vertices and 6 indices, as the plants' pieces.
struct quad_mesh_t {
    float positions[12] = {-1, 0, 0, 1, 0, 0, 1, 2, 0, -1, 2, 0};
    float normals[12] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    float texcoords[8] = {0, 1, 1, 1, 1, 0, 0, 0};
    uint32_t colours[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    uint16_t indices[6] = {0, 1, 2, 0, 2, 3};

    vegetation_mesh_t view() const
    {
        vegetation_mesh_t mesh;
        mesh.positions = positions;
        mesh.normals = normals;
        mesh.texcoords = texcoords;
        mesh.colours = colours;
        mesh.indices = indices;
        mesh.vertex_count = 4;
        mesh.index_count = 6;
        return mesh;
    }
};

struct vegetation_bench_map_t {
    unit_system_t* previous_system;
    unit_bank_t bank;
    unit_system_t* system;
    owner_ptr_t<bench_ctrl_u> controller;
    owner_array_t<vegetation_data_u> schemes;
    owner_array_t<vegetation_model_u> plants;
    core_road_item_u* road = nullptr;
    quad_mesh_t quad;

    vegetation_bench_map_t() : previous_system(get_default_unit_system()), system(new unit_system_t(bank))
    {
        set_default_unit_system(system);
        install_render_resource_ties();
        register_gamesup_unit_types(1);
        register_unit_type(bank, &bench_ctrl_u::descriptor);
        vegetation_pattern_tree_build();
        owner_ptr_ret_t<bench_ctrl_u> made = create_default_unit<bench_ctrl_u>();
        controller.adopt(made);
        const int32_t from[3] = {metres_to_fixed(100.0f), 0, 0};
        const int32_t to[3] = {metres_to_fixed(100.0f), 0, metres_to_fixed(-200.0f)};
        node_item_u* start = controller->append_node(from);
        node_item_u* end = controller->append_node(to);
        owner_ptr_ret_t<core_road_item_u> road_made = create_default_unit<core_road_item_u>();
        road = controller->append_item(road_made);
        road->attach_nodes(start, end);
        road->right.quad_count = road->left.quad_count = quads;
        plants.set_count(2);
        for (uint32_t p = 0; p < 2; ++p)
            plants[p].move_assign(create_default_unit<vegetation_model_u>());
        schemes.set_count(3);
        const float wraps[3] = {12.0f, 20.0f, 30.0f};
        for (uint32_t s = 0; s < 3; ++s) {
            schemes[s].move_assign(create_default_unit<vegetation_data_u>());
            vegetation_data_u* scheme = schemes.at(s);
            scheme->models.set_count(2);
            scheme->models[0].assign(plants.at(0));
            scheme->models[1].assign(plants.at(1));
            scheme->min_offset = float(s * s) * 4.0f;
            scheme->max_offset = 40.0f * 40.0f;
            scheme->wrap_size = wraps[s];
            scheme->min_size_perc = 0.8f;
            scheme->max_size_perc = 1.2f;
            scheme->hi_poly_veg_distance = 12.0f * 12.0f;
            road->right.vegetation[s].assign(scheme);
            road->left.vegetation[s].assign(scheme);
        }
    }
    ~vegetation_bench_map_t()
    {
        schemes.clear();
        plants.clear();
        controller.reset();
        run_deferred_unit_destruction();
        vegetation_pattern_tree_free();
        register_gamesup_unit_types(2);
        uninstall_render_resource_ties();
        set_default_unit_system(previous_system);
        delete system;
    }

    // The grids (right, then left) and every detail cell naming kind 0.
    void make_grids(segment_t& segment) const
    {
        segment.reset();
        const int32_t origin[3] = {metres_to_fixed(100.0f), 0, 0};
        segment.set_origin(origin);
        segment.step_count = rows;
        segment.first_terrain_piece = 0;
        segment.pieces.set_count(1);
        array_dyn_t<segment_vertex_t>& grid = segment.pieces[0].vertices;
        grid.set_count(2 * (quads + 1) * (rows + 1));
        uint32_t n = 0;
        for (float sign : {1.0f, -1.0f})
            for (uint32_t r = 0; r <= rows; ++r)
                for (uint32_t i = 0; i <= quads; ++i) {
                    grid[n].position = {sign * (5.0f + 5.0f * float(i)), 0.0f, -5.0f * float(r)};
                    grid[n++].normal = {0.0f, 1.0f, 0.0f};
                }
        for (array_dyn_t<uint32_t>* cells : {&segment.right_detail_cells, &segment.left_detail_cells}) {
            cells->set_count(quads * rows);
            for (uint32_t& cell : *cells)
                cell = 0;
        }
    }

    // The record the prepare steps would make from templates of these
    // quads: six schemes of two models (the second with a near model).
    void make_build(segment_t& segment, bool detail) const
    {
        auto made = std::make_unique<vegetation_build_t>();
        vegetation_build_t& build = *made;
        build.detail_level = 2;
        build.sets[vegetation_build_t::far_set].add_slot(nullptr);
        if (detail) {
            build.sets[vegetation_build_t::detail_set].add_slot(nullptr);
            build.detail_kinds.push_back({0, {0}});
            build.detail_meshes.push_back(quad.view());
            build.detail_wrap_size = 8.0f;
            build.detail_max_global = 20.0f * 20.0f;
        } else {
            build.sets[vegetation_build_t::near_set].add_slot(nullptr);
            build.sets[vegetation_build_t::near_far_set].add_slot(nullptr);
            for (uint32_t s = 0; s < 6; ++s) {
                build.scheme_slices.push_back(2);
                for (uint32_t m = 0; m < 2; ++m) {
                    model_info_t& info = build.models.emplace_back();
                    info.far_piece = quad.view();
                    if (m == 1) {
                        info.near_drawn = true;
                        info.near[0] = {quad.view(), quad.view()};
                        info.near[1] = {quad.view()};
                    }
                }
            }
        }
        segment.build_data = std::move(made);
    }
};

// Writes every plant's vertices and indices as the build does, into arrays
// of the given sizes.
void write_plain(const std::vector<tree_info_t>& plants, const quad_mesh_t& quad, const std::vector<uint32_t>& copies,
                 std::vector<segment_vertex_t>& vertices, std::vector<uint16_t>& indices)
{
    uint32_t v = 0, k = 0;
    for (size_t p = 0; p < plants.size(); ++p) {
        const tree_info_t& plant = plants[p];
        const float angle = plant.heading * 0.017453292f;
        const float c = std::cos(angle), s = std::sin(angle);
        for (uint32_t copy = 0; copy < copies[p]; ++copy) {
            if (v + 4 > vertices.size() || k + 6 > indices.size())
                return;
            const uint32_t base = v;
            for (uint32_t i = 0; i < 4; ++i, ++v) {
                const vec3_t at{quad.positions[3 * i] * plant.scale, quad.positions[3 * i + 1] * plant.scale,
                                quad.positions[3 * i + 2] * plant.scale};
                segment_vertex_t& out = vertices[v];
                out.position = vec3_t{at.x * c + at.z * s, at.y, at.z * c - at.x * s} + plant.position;
                out.normal = plant.normal;
                out.colour = plant.colour;
                out.u = quad.texcoords[2 * i];
                out.v = quad.texcoords[2 * i + 1];
            }
            for (uint32_t i = 0; i < 6; ++i)
                indices[k++] = uint16_t((base + quad.indices[i]) & 0xFFFF);
        }
    }
}

void BM_vegetation_builds_against_plain_writes(benchmark::State& state)
{
    vegetation_bench_map_t map;
    segment_t segment;
    std::vector<tree_info_t> plants;
    std::vector<uint32_t> copies;
    std::vector<segment_vertex_t> vertices;
    std::vector<uint16_t> indices;
    double build_seconds = 0.0, plain_seconds = 0.0;
    std::vector<double> ratios;
    size_t placed = 0;
    for (auto _ : state) {
        map.make_grids(segment);
        map.make_build(segment, false);
        double start = bench::thread_seconds();
        vegetation_build(segment, map.road, nullptr);
        double build_round = seconds_since(start);
        vegetation_build_t* build = vegetation_build_of(segment);
        plants = build->instances;
        map.make_build(segment, true);
        start = bench::thread_seconds();
        detail_vegetation_build(segment, map.road);
        build_round += seconds_since(start);
        build = vegetation_build_of(segment);
        plants.insert(plants.end(), build->instances.begin(), build->instances.end());
        // Near plants are written three times (two high quads, one low).
        copies.assign(plants.size(), 1);
        for (size_t p = 0; p < plants.size(); ++p)
            copies[p] = plants[p].own_normals && p < plants.size() - build->instances.size() ? 3 : 1;
        uint32_t vertex_total = 0, index_total = 0;
        for (uint32_t i = 1; i < segment.pieces.count(); ++i) {
            vertex_total += segment.pieces[i].vertices.count();
            index_total += segment.pieces[i].indices.count();
        }
        placed = plants.size();

        start = bench::thread_seconds();
        vertices.assign(vertex_total, segment_vertex_t{});
        indices.assign(index_total, 0);
        write_plain(plants, map.quad, copies, vertices, indices);
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
        const double plain_round = seconds_since(start);
        build_seconds += build_round;
        plain_seconds += plain_round;
        if (plain_round > 0.0)
            ratios.push_back(build_round / plain_round);
        segment.build_data.reset();
    }
    const double total = double(placed) * double(state.iterations());
    state.counters["plants"] = double(placed);
    state.counters["plants_per_s"] = total / build_seconds;
    state.counters["plain_per_s"] = total / plain_seconds;
    double median = 0.0;
    if (!ratios.empty()) {
        std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
        median = ratios[ratios.size() / 2];
    }
    state.counters["build_over_plain"] = median;
}
// An iteration lays the map's grids out anew, a few hundred milliseconds that
// would leave the library one iteration a repetition, its ratio that of a
// cold first build: a fixed count gives every repetition a median of its own.
BENCHMARK(BM_vegetation_builds_against_plain_writes)->Unit(benchmark::kMillisecond)->Iterations(9)->Repetitions(3);

}  // namespace
}  // namespace zarel
