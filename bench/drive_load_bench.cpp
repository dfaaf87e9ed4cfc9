// The drive load of the sample map beside the load of the same map alone, in
// one run: the program is started as `trovik -preview sample -env
// g_detail_veg=0` starts it (offscreen video driver), its own drive dropped,
// and each iteration then makes a fresh drive controller twice: once for the
// whole drive load (loading screen, resources, location, game state,
// traffic, map, actor with its vehicles, weather, sky, first visibility),
// once for only what any map load needs: the controller's start (its trees,
// physics world and segment tables), the map's definitions, the sample
// location's vehicle definitions and storages (the cities its items name,
// which name the vehicles), and the map read from the same file. The controller's start is most of either side.
// Both sides are timed by the wall clock, since the load waits on the file
// system's thread; the sides alternate so that both see the same caches. The
// goal: the drive load within 2 times the map load alone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "bench_clock.h"
#include "bench_program.h"
#include "game/game_proc.h"
#include "game/management/game_ctrl.h"
#include "game/world/location.h"
#include "game/world/resource_server.h"
#include "system/process.h"
#include "ufs/fs.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

using bench::seconds_since;
using clock_type = std::chrono::steady_clock;

// Destroys a controller the way the game does, so that the next side starts
// without the last one's units.
void release(owner_ptr_t<game_ctrl_u>& controller)
{
    controller.reset();
    run_deferred_unit_destruction();
    scheduler_tick();
}

void BM_drive_load_beside_the_map_load(benchmark::State& state)
{
    char home[] = "/tmp/trovik_drive_load_bench_XXXXXX";
    const char* words[] = {TROVIK_EXE, "-preview", "sample", "-env", "g_detail_veg=0"};
    game_proc_t* game = nullptr;
    if (!bench::start_preview_drive(state, home, words, game))
        return;
    const std::string map_path = game->current_map_path;
    game->active_controller.reset();
    for (int i = 0; i < 5; ++i)
        scheduler_tick();

    double drive_seconds = 0.0;
    double map_seconds = 0.0;
    uint64_t loads = 0;
    for (auto _ : state) {
        owner_ptr_t<game_ctrl_u> drive;
        drive.move_assign(create_default_unit<game_ctrl_u>());
        drive->preload_resources = 1;
        const auto drive_start = clock_type::now();
        const bool drive_loaded = drive->load_game(*game, "sample");
        drive_seconds += seconds_since(drive_start);
        release(drive);

        owner_ptr_t<game_ctrl_u> map;
        map.move_assign(create_default_unit<game_ctrl_u>());
        map->preload_resources = 1;
        const auto map_start = clock_type::now();
        map->start();
        map->load_resources(true);
        const resource_server_u* server = game_resource_server(*map.get());
        const location_u* location = server ? server->find_location("location.default") : nullptr;
        map->load_vehicle_definitions(location);
        map->load_location_storages(location);
        std::unique_ptr<file_t> file = fs_open_read(map_path.c_str());
        const bool map_loaded = file && map->load_map(file.get(), nullptr);
        file.reset();
        map_seconds += seconds_since(map_start);
        release(map);

        if (!drive_loaded || !map_loaded) {
            state.SkipWithError("a load failed");
            break;
        }
        ++loads;
    }
    const double n = double(loads ? loads : 1);
    state.counters["drive_load_ms"] = 1e3 * drive_seconds / n;
    state.counters["map_load_ms"] = 1e3 * map_seconds / n;
    state.counters["ratio"] = map_seconds > 0.0 ? drive_seconds / map_seconds : 0.0;

    bench::stop_program(home);
}

BENCHMARK(BM_drive_load_beside_the_map_load)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace zarel
