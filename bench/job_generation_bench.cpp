// Five job offers on a synthetic location: 40 mission points beside a ring
// road of 5,000 nodes and 60 regular cargo, each made at one point and taken
// at eight others. The job manager searches the road graph for every pair
// of each attempt (the map's route lengths, found through the points' links,
// their nearest road nodes and the route search), beside the same
// generation whose lengths come from a table of every pair measured once
// before. The ratio of the two times is the cost of the uncached search; the
// game asks a cache in front of the map (each pair searched once while the
// map stays), measured warm as the third.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/job_manager.h"
#include "game/job_routes.h"
#include "game/management/mission_point_item.h"
#include "game/world/career_types.h"
#include "game/world/cargo_data.h"
#include "game/world/job_data.h"
#include "game/world/location.h"
#include "game/world/resource_server.h"
#include "gamesup/gamesup_unit_types.h"
#include "gamesup/management/fixed_point.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/vehicle/vehicle_data.h"
#include "gamesup/world/road_defs.h"
#include "map_bench_ctrl.h"
#include "render/resource_unit_tie.h"
#include "zlcore/units/unit_naming.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

constexpr uint32_t ring_nodes = 5000;
constexpr uint32_t point_count = 40;
constexpr uint32_t cargo_count = 60;
constexpr float ring_step = 20.0f;

std::string point_name(uint32_t i) { return "mp_" + std::to_string(i); }

// Every pair's length, measured once.
class table_routes_t : public job_routes_t {
public:
    float route_length(const char* start, const char* end) override
    {
        const auto found = lengths.find({start, end});
        return found == lengths.end() ? 0.0f : found->second;
    }
    std::map<std::pair<std::string, std::string>, float> lengths;
};

struct job_bench_world_t {
    unit_system_t* previous_system;
    unit_bank_t bank;
    unit_system_t* system;
    owner_ptr_t<bench_ctrl_u> controller;
    owner_ptr_t<road_look_u> look;
    owner_array_t<kdop_item_u> points;
    owner_ptr_t<resource_server_u> server;
    owner_ptr_t<core_vehicle_data_u> truck;
    owner_array_t<cargo_data_u> cargo;
    owner_array_t<cargo_data_u> special;
    owner_ptr_t<job_manager_u> jobs;
    std::unique_ptr<map_job_routes_t> map_routes;
    std::unique_ptr<cached_job_routes_t> cached_routes;
    table_routes_t table;

    job_bench_world_t() : previous_system(get_default_unit_system()), system(new unit_system_t(bank))
    {
        set_default_unit_system(system);
        install_render_resource_ties();
        register_gamesup_unit_types(1);
        register_unit_type(bank, &bench_ctrl_u::descriptor);
        for (const unit_descriptor_t* descriptor : career_unit_types())
            register_unit_type(bank, descriptor);
        controller.move_assign(create_default_unit<bench_ctrl_u>());
        look.move_assign(create_default_unit<road_look_u>());
        build_ring();
        build_points();
        controller->rebuild_kdop_trees();
        build_career();
        map_routes = std::make_unique<map_job_routes_t>(*controller.get());
        cached_routes = std::make_unique<cached_job_routes_t>(*map_routes);
        for (uint32_t a = 0; a < point_count; ++a)
            for (uint32_t b = 0; b < point_count; ++b)
                if (a != b)
                    table.lengths[{point_name(a), point_name(b)}] =
                        map_routes->route_length(point_name(a).c_str(), point_name(b).c_str());
    }
    ~job_bench_world_t()
    {
        jobs.reset();
        cargo.clear();
        special.clear();
        truck.reset();
        server.reset();
        points.clear();
        controller.reset();
        look.reset();
        run_deferred_unit_destruction();
        register_gamesup_unit_types(2);
        uninstall_render_resource_ties();
        set_default_unit_system(previous_system);
        delete system;
    }

    // A square ring: each road joins two neighbours, its bounds the two
    // nodes widened by a few metres.
    void build_ring()
    {
        const uint32_t side = ring_nodes / 4;
        std::vector<node_item_u*> nodes;
        for (uint32_t i = 0; i < ring_nodes; ++i) {
            const uint32_t leg = i / side, along = i % side;
            const float s = float(along) * ring_step, full = float(side) * ring_step;
            const float x = leg == 0 ? s : leg == 1 ? full : leg == 2 ? full - s : 0.0f;
            const float z = leg == 0 ? 0.0f : leg == 1 ? s : leg == 2 ? full : full - s;
            const int32_t at[3] = {metres_to_fixed(x), 0, metres_to_fixed(z)};
            nodes.push_back(controller->append_node(at));
        }
        for (uint32_t i = 0; i < ring_nodes; ++i) {
            node_item_u* a = nodes[i];
            node_item_u* b = nodes[(i + 1) % ring_nodes];
            owner_ptr_ret_t<core_road_item_u> made = create_default_unit<core_road_item_u>();
            core_road_item_u* road = controller->append_item(made);
            road->attach_nodes(a, b);
            road->look.assign(look.get());
            road->length = ring_step;
            kdop_bounds_t::reset(road->bounds);
            kdop_bounds_t::add_point(road->bounds, a->position_metres());
            kdop_bounds_t::add_point(road->bounds, b->position_metres());
            kdop_bounds_t::widen(road->bounds, 4.0f);
        }
    }

    // Each point 10 m beside an evenly spaced ring node.
    void build_points()
    {
        for (uint32_t i = 0; i < point_count; ++i) {
            const node_item_u* ring = controller->nodes.at(i * (ring_nodes / point_count) + 7);
            const int32_t at[3] = {ring->position[0], 0, fixed_moved(ring->position[2], metres_to_fixed(10.0f))};
            node_item_u* node = controller->append_node(at);
            owner_ptr_ret_t<mission_point_item_u> made = create_default_unit<mission_point_item_u>();
            mission_point_item_u* point = made.get();
            const uint32_t n = points.count();
            points.set_count(n + 1);
            points[n].adopt(made);
            point->attach_nodes(node, nullptr);
            token_t name;
            token_t::from_string(point_name(i).c_str(), name);
            point->set_name(name);
        }
    }

    // One location at the professional level: every pair is a candidate.
    void build_career()
    {
        server.move_assign(create_default_unit<resource_server_u>());
        location_u* location = static_cast<location_u*>(create_default_unit<location_u>().take());
        server->locations.set_count(1);
        server->locations[0].assign(location);
        register_unit_name(true, "location.synthetic", location->name_node);
        location->daylight_start = 360;
        location->daylight_stop = 1200;
        job_manager_data_u* data = static_cast<job_manager_data_u*>(create_default_unit<job_manager_data_u>().take());
        location->progress_data.assign(data);
        data->level_up_limit.set_count(1);
        data->level_up_limit[0] = 1000;
        data->profi_level_start = 0;
        data->job_points_base = 100;
        data->reference_distance = 2000.0f;
        data->minimal_job_distance = 100.0f;
        truck.move_assign(create_default_unit<core_vehicle_data_u>());
        register_unit_name(true, "truck.bench", truck->name_node);
        server->mission_points.set_count(point_count);
        for (uint32_t i = 0; i < point_count; ++i) {
            auto* point = static_cast<mission_point_data_u*>(create_default_unit<mission_point_data_u>().take());
            server->mission_points[i].assign(point);
            register_unit_name(true, point_name(i).c_str(), point->name_node);
            point->location.assign_cstr("synthetic");
        }
        cargo.set_count(cargo_count);
        for (uint32_t c = 0; c < cargo_count; ++c) {
            auto* made = static_cast<cargo_data_u*>(create_default_unit<cargo_data_u>().take());
            cargo[c].assign(made);
            const std::string name = "cargo.c" + std::to_string(c);
            register_unit_name(true, name.c_str(), made->name_node);
            made->suitable_truck.set_count(1);
            made->suitable_truck[0].assign(truck.get());
            auto& produced = server->mission_point_at(c % point_count)->produced_cargo;
            produced.set_count(produced.count() + 1);
            produced[produced.count() - 1].assign_cstr(name.c_str());
            for (uint32_t k = 1; k <= 8; ++k) {
                auto& accepted = server->mission_point_at((c + k * 5) % point_count)->accepted_cargo;
                accepted.set_count(accepted.count() + 1);
                accepted[accepted.count() - 1].assign_cstr(name.c_str());
            }
        }
        jobs.move_assign(create_default_unit<job_manager_u>());
        jobs->location.assign_cstr("location.synthetic");
        jobs->seed(99);
    }

    job_world_t world(job_routes_t* routes)
    {
        job_world_t w;
        w.server = server.get();
        w.cargo = &cargo;
        w.special_cargo = &special;
        w.routes = routes;
        w.accept_command = "";
        return w;
    }
};

job_bench_world_t& bench_world()
{
    static job_bench_world_t world;
    return world;
}

void run_generation(benchmark::State& state, job_routes_t& routes)
{
    job_bench_world_t& world = bench_world();
    const job_world_t jobs_world = world.world(&routes);
    world.jobs->seed(99);
    world.jobs->generate_jobs(jobs_world, true);
    for (auto _ : state) {
        world.jobs->generate_jobs(jobs_world, true);
        benchmark::DoNotOptimize(world.jobs->job_list.count());
        // The replaced offers go as they would at the end of a frame.
        run_deferred_unit_destruction();
    }
    state.counters["offers"] = double(world.jobs->job_list.count());
}

void bm_generate_jobs_route_search(benchmark::State& state) { run_generation(state, *bench_world().map_routes); }
void bm_generate_jobs_route_cache(benchmark::State& state) { run_generation(state, *bench_world().cached_routes); }
void bm_generate_jobs_pair_table(benchmark::State& state) { run_generation(state, bench_world().table); }

BENCHMARK(bm_generate_jobs_route_search)->Unit(benchmark::kMillisecond);
BENCHMARK(bm_generate_jobs_route_cache)->Unit(benchmark::kMicrosecond);
BENCHMARK(bm_generate_jobs_pair_table)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zarel
