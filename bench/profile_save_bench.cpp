// The price of saving a profile safely: the active profile's options, the
// profile list, its job manager and its game state (a truck and two
// trailers) written as the game writes them, each through a temporary file
// renamed over the old one, beside the same bytes written by truncating
// each file in place. Both sides run in one round, alternating, in a
// temporary home on the disk, and each iteration reports both times and
// their ratio (safe / truncating).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench_clock.h"
#include "game/actors/vehicle.h"
#include "game/job_manager.h"
#include "game/management/game_state.h"
#include "game/profile_manager.h"
#include "game/world/career_types.h"
#include "gamesup/vehicle/owned_vehicle.h"
#include "system/cvar.h"
#include "ufs/fs.h"
#include "ufs/native_device.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

using clock_type = std::chrono::steady_clock;
using bench::seconds_since;

// The list file holds all eight profiles, but only the first has a folder and gets its options,
// job manager and game state written.
constexpr int profile_count = 8;
constexpr int option_count = 40;

// A home of eight profiles, the first one active, with its career and
// drive in memory.
struct profile_home_t {
    unit_bank_t bank;
    unit_system_t* system = nullptr;
    std::string folder;
    std::unique_ptr<native_device_t> device;
    profile_manager_t manager;
    // These owners hold units of the system above, so the destructor empties them by hand before
    // it deletes that system; leaving them to the implicit member destruction would be too late.
    owner_ptr_t<job_manager_u> career;
    owner_ptr_t<game_state_u> state;
    std::vector<cvar_t> options;

    profile_home_t()
    {
        // mkdtemp writes the generated name over the X's, so the pattern must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/profile_save_bench.XXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        folder = pattern;
        std::filesystem::create_directories(folder + "/home/profile01");
        fs_startup();
        // The device is rooted at the temporary folder, so a path such as
        // /home/profile01/config.cfg ends up below it and not in the user's real home.
        device = std::make_unique<native_device_t>(fs_io_system(), folder);
        fs_set_root_device(device.get());
        system = new unit_system_t(bank);
        set_default_unit_system(system);
        for (const unit_descriptor_t* d : {&profile_u::descriptor, &game_state_u::descriptor, &vehicle_u::descriptor,
                                           &job_manager_u::descriptor})
            register_unit_type(bank, d);
        for (const unit_descriptor_t* d : career_unit_types())
            register_unit_type(bank, d);
        // cvar_register receives the address of an element, and the destructor passes the same
        // addresses to cvar_unregister. Reserving all 40 places first keeps push_back from moving
        // the earlier elements.
        options.reserve(option_count);
        for (int i = 0; i < option_count; ++i) {
            options.push_back(make_cvar(("bench_option_" + std::to_string(i)).c_str(), "1.5", CVAR_FLOAT, 1, 1));
            cvar_register(&options.back(), false);
        }
        for (int i = 1; i <= profile_count; ++i) {
            owner_ptr_t<unit_base_t> profile;
            owner_ptr_ret_t<profile_u> made = create_default_unit<profile_u>();
            profile.adopt(made);
            auto* p = static_cast<profile_u*>(profile.get());
            // Ids run from 1 to 8, matching the active id of 1 set after the loop. The times
            // differ by one second from profile to profile, from 1700000001 to 1700000008.
            p->id = uint32_t(i);
            p->driver_name.assign_cstr(("Driver " + std::to_string(i)).c_str());
            p->time_created = p->time_last_access = 1700000000 + i;
            manager.profiles.append_move(manager.profiles.count() - 1, std::move(profile));
        }
        manager.active_profile_id = 1;
        career.move_assign(create_default_unit<job_manager_u>());
        career->location.assign_cstr("location.default");
        state.move_assign(create_default_unit<game_state_u>());
        state->truck.move_assign(create_default_unit<vehicle_u>());
        for (int i = 0; i < 2; ++i) {
            owner_ptr_t<unit_base_t> trailer;
            trailer.move_assign(create_default_unit<vehicle_u>());
            state->trailers.append_move(state->trailers.count() - 1, std::move(trailer));
        }
        // Three places, one for the truck and one for each of the two trailers, written only if
        // the array could be sized. They get z = 0, 12.5 and 25.
        if (state->vehicle_positions.set_count(3))
            for (uint32_t i = 0; i < 3; ++i)
                state->vehicle_positions[i].position = {float(i), 0.0f, 12.5f * float(i)};
    }
    // The order matters: the options leave the cvar registry before their vector dies, every unit
    // is released and the deferred destruction run before the unit system goes, and the root
    // device is unset before it is freed. The folder is deleted last, and the error_code overload
    // keeps a failed removal from throwing out of the destructor.
    ~profile_home_t()
    {
        for (cvar_t& option : options)
            cvar_unregister(&option);
        manager.profiles.clear();
        career.reset();
        state.reset();
        run_deferred_unit_destruction();
        set_default_unit_system(nullptr);
        delete system;
        fs_set_root_device(nullptr);
        device.reset();
        fs_shutdown();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // The game's save of the profile.
    bool save_safely()
    {
        manager.save();
        // The second save is tried only if the first succeeded, so true means that both the job
        // manager and the game state were written.
        return save_profile_unit_tree(&manager, career.get()) && save_profile_unit_tree(&manager, state.get());
    }
};

// The files the safe save left, read back once: the truncating side writes
// exactly these bytes.
std::vector<std::pair<std::string, std::vector<uint8_t>>> saved_files()
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    // These are the active profile's three files and the shared profile list. A file that cannot
    // be read aborts the program, since the two sides would otherwise write different amounts.
    for (const char* path : {"/home/profile01/config.cfg", "/home/profiles.kul", "/home/profile01/job_manager.kul",
                             "/home/profile01/game_state.kul"}) {
        std::vector<uint8_t> bytes;
        if (!load_file_to_memory(path, bytes))
            std::abort();
        files.emplace_back(path, std::move(bytes));
    }
    return files;
}

bool write_truncating(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files)
{
    for (const auto& [path, bytes] : files) {
        // The file object is destroyed at the end of each turn, before the next file is opened, so
        // that cost falls inside the truncating side's time. The first failed open or write ends
        // the whole pass with false.
        std::unique_ptr<file_t> file = fs_open_create(path.c_str());
        if (!file || !file->write(bytes.data(), bytes.size()))
            return false;
    }
    return true;
}

void bm_profile_save_safe_against_truncating(benchmark::State& state)
{
    profile_home_t home;
    // This untimed save shows that saving works at all and leaves on disk the files that
    // saved_files reads next. The timed saves therefore replace existing files on both sides.
    if (!home.save_safely()) {
        state.SkipWithError("the profile could not be saved");
        return;
    }
    const auto files = saved_files();
    size_t bytes = 0;
    for (const auto& file : files)
        bytes += file.second.size();
    // Each iteration runs 50 saves of one kind and then 50 of the other, and each batch is divided
    // by 50 to give seconds per save. With the 10 iterations fixed below, that makes 500 saves a
    // side.
    constexpr int saves_per_round = 50;
    double safe_total = 0.0, truncating_total = 0.0;
    for (auto _ : state) {
        auto start = clock_type::now();
        for (int i = 0; i < saves_per_round; ++i)
            benchmark::DoNotOptimize(home.save_safely());
        const double safe = seconds_since(start) / saves_per_round;
        start = clock_type::now();
        for (int i = 0; i < saves_per_round; ++i)
            benchmark::DoNotOptimize(write_truncating(files));
        const double truncating = seconds_since(start) / saves_per_round;
        safe_total += safe;
        truncating_total += truncating;
    }
    const double rounds = double(state.iterations());
    // The totals are sums of per-save means, one for each round, so dividing by the rounds gives
    // the mean of one save: a total of 0.02 s over 10 rounds is 2 ms. The ratio needs no such
    // division, because both totals cover the same rounds.
    state.counters["safe_ms"] = 1e3 * safe_total / rounds;
    state.counters["truncating_ms"] = 1e3 * truncating_total / rounds;
    state.counters["ratio"] = truncating_total > 0.0 ? safe_total / truncating_total : 0.0;
    state.counters["bytes"] = double(bytes);
}
// The time the library itself reports for an iteration covers both batches, 100 saves together;
// the cost of a single save is in the counters.
BENCHMARK(bm_profile_save_safe_against_truncating)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
}  // namespace zarel
