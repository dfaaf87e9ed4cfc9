// The traffic's per-frame advance against a plain loop doing the same
// moves. A loop of sixteen roads of one road id (the sample world's loop:
// 2,088 m round, two lanes each way) carries 50 or 200 vehicles spread over
// its four lanes at 20 m/s; the table holds 200 AI records, twice the
// game's. One frame of 1/60 s advances every chained vehicle through its
// road item (curve point, lane offset, placement, the hand-over to the next
// road); the plain side moves the same vehicles along the same lane curves
// with bezier_point_and_tangent and the lane offset, nothing more. Both
// sides run in every iteration, timed in this thread's processor seconds;
// the counters give each side's microseconds a frame, the advance's share
// of a 16.7 ms frame and its time over the plain loop's.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench_clock.h"
#include "gamesup/gamesup_unit_types.h"
#include "gamesup/management/fixed_point.h"
#include "gamesup/management/item/bezier.h"
#include "gamesup/management/item/core_road_item.h"
#include "gamesup/management/item/node_item.h"
#include "gamesup/traffic/core_traffic.h"
#include "gamesup/world/road_defs.h"
#include "map_bench_ctrl.h"
#include "traffic_ring.h"
#include "render/resource_unit_tie.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

// The manager with a table of its own, twice the game's.
class bench_traffic_u : public core_traffic_u {
    ZL_UNIT_CLASS(bench_traffic_u, core_traffic_u)

    void init(uint32_t count) override
    {
        records.resize(count);
        core_traffic_u::init(count);
    }
    void generate_trailer(core_traffic_vehicle_t&, bool) override {}
    void choose_model_instance(core_traffic_vehicle_t& vehicle, bool) override { vehicle.cruise_speed = 20.0f; }
    void create_model_instance(core_traffic_vehicle_t&) override {}
    void update_scene_light(core_traffic_vehicle_t&) override {}
    core_traffic_vehicle_t& get_vehicle(uint32_t index) override { return records[index]; }
    void update_actor_traffic_vehicle() override {}

    std::vector<core_traffic_vehicle_t> records;
};

ZL_UNIT_ATTRIBUTES(bench_traffic_u, "bench_traffic")

namespace {

constexpr uint32_t loop_roads = 16;
constexpr float loop_length = 2088.44f;
constexpr float frame_seconds = 1.0f / 60.0f;
constexpr double frame_budget_s = 0.0167;
constexpr int32_t lanes[] = {1, -1, 2, -2};

struct traffic_bench_map_t {
    unit_system_t* previous_system;
    unit_bank_t bank;
    unit_system_t* system;
    owner_ptr_t<bench_ctrl_u> controller;
    owner_ptr_t<road_look_u> look;
    owner_ptr_t<bench_traffic_u> traffic;
    std::vector<core_road_item_u*> roads;

    explicit traffic_bench_map_t(uint32_t vehicles)
        : previous_system(get_default_unit_system()), system(new unit_system_t(bank))
    {
        set_default_unit_system(system);
        install_render_resource_ties();
        register_gamesup_unit_types(1);
        register_unit_type(bank, &bench_ctrl_u::descriptor);
        register_unit_type(bank, &bench_traffic_u::descriptor);
        owner_ptr_ret_t<bench_ctrl_u> made = create_default_unit<bench_ctrl_u>();
        controller.adopt(made);
        owner_ptr_ret_t<road_look_u> look_made = create_default_unit<road_look_u>();
        look.adopt(look_made);
        look->ai_lane_count = 2;
        roads = build_traffic_ring(*controller.get(), look.get(), loop_roads, loop_length);
        owner_ptr_ret_t<bench_traffic_u> traffic_made = create_default_unit<bench_traffic_u>();
        traffic.adopt(traffic_made);
        traffic->controller = controller.get();
        traffic->init(201);
        for (core_road_item_u* road : roads)
            traffic->add_road_item(road);
        // Spread evenly: vehicle k on lane k mod 4, on road (k / 4) mod 16,
        // at a distance that staggers the vehicles of one road.
        for (uint32_t k = 0; k < vehicles; ++k) {
            core_traffic_vehicle_t& vehicle = traffic->get_vehicle(traffic->spawn_vehicle(false));
            core_road_item_u* road = roads[(k / 4) % loop_roads];
            const int32_t lane = lanes[k % 4];
            const float share = (float((k / 64) % 13) + 0.5f) / 13.0f;
            traffic->link_vehicle_to_road(vehicle, road, lane, share);
            road->ai_fill_vehicle_offsets(&vehicle);
            road->ai_precache_vehicle(&vehicle);
            vehicle.distance = share * road->length;
            road->ai_advance_vehicle(&vehicle, 0.0f);
        }
    }
    ~traffic_bench_map_t()
    {
        traffic.reset();
        roads.clear();
        look.reset();
        controller.reset();
        run_deferred_unit_destruction();
        register_gamesup_unit_types(2);
        uninstall_render_resource_ties();
        set_default_unit_system(previous_system);
        delete system;
    }
};

void BM_traffic_advance_against_plain_loop(benchmark::State& state)
{
    const uint32_t count = uint32_t(state.range(0));
    traffic_bench_map_t map(count);
    core_traffic_u& traffic = *map.traffic.get();
    plain_ring_t plain = make_plain_ring(map.roads, traffic);
    double advance_s = 0.0;
    double plain_s = 0.0;
    for (auto _ : state) {
        double start = bench::thread_seconds();
        traffic.advance_chained_vehicles(frame_seconds);
        for (uint32_t i = 0; i < traffic.active_count; ++i)
            traffic.get_vehicle(traffic.active[i]).advanced = 0;
        advance_s += bench::thread_seconds() - start;
        start = bench::thread_seconds();
        plain_ring_frame(plain, 20.0f, frame_seconds);
        benchmark::DoNotOptimize(plain.vehicles.data());
        plain_s += bench::thread_seconds() - start;
    }
    const double frames = double(state.iterations());
    state.counters["advance_us"] = advance_s / frames * 1e6;
    state.counters["plain_us"] = plain_s / frames * 1e6;
    state.counters["budget_pct"] = advance_s / frames / frame_budget_s * 100.0;
    state.counters["advance_over_plain"] = plain_s > 0.0 ? advance_s / plain_s : 0.0;
    uint32_t removed = 0;
    for (uint32_t i = 0; i < traffic.active_count; ++i)
        removed += traffic.get_vehicle(traffic.active[i]).remove;
    state.counters["removed"] = removed;
}
BENCHMARK(BM_traffic_advance_against_plain_loop)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace
}  // namespace zarel
