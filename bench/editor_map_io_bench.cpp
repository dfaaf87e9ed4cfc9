// The editor's map files over the sample map, in the program as `trovik
// -edit` starts it (offscreen video driver), from a tree of the benchmark's
// own whose base folder holds the editor-saved sample map, so that its saves
// and builds never write into the build's. Each iteration, sides alternating:
// - the editor's load of "/map/sample.mbd" (clear, the map, the editor block,
//   the after-load pass, the road scan, the tree rebuild) beside the
//   controller's own clear and load of the same file;
// - the safe save of the map's bytes (a temporary file beside the target,
//   renamed over it) beside writing the same bytes into the target in place
//   (goal: within 1.5 times), and the editor's whole save (its preparation of
//   the map, the backup rotation and the safe save);
// - the first iterations also the editor's build of the map (every item's
//   segment built to completion and written).
// The counters give each side's milliseconds and the ratios.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench_clock.h"
#include "bench_program.h"
#include "game/game_proc.h"
#include "game/management/edit_ctrl.h"
#include "game/management/game_editor.h"
#include "gamesup/management/editor/core_editor.h"
#include "system/process.h"
#include "ufs/fs.h"
#include "ufs/mount_profile.h"

namespace zarel {
namespace {

using bench::seconds_since;
using clock_type = std::chrono::steady_clock;

constexpr int build_iterations = 3;

edit_ctrl_u* editor_controller(game_proc_t* game)
{
    core_ctrl_u* controller = game ? game->active_controller.get() : nullptr;
    return controller ? dynamic_cast<edit_ctrl_u*>(controller) : nullptr;
}

// The development profiles' row that mounts the base folder over the
// archive: a map maker's set-up, where a saved map is read back.
bool mount_base_folder(fs_device_slots_t& slots)
{
    for (uint32_t row = 0; row < fs_mount_table_size; ++row) {
        const fs_mount_desc_t& desc = fs_mount_row(row);
        if (desc.device_type == FS_MOUNT_DIRECTORY && std::string_view(desc.source) == "../../base")
            return mount_fs_row(desc, slots);
    }
    return false;
}

// The program's tree: the build's data archive and a base folder holding
// the editor-saved sample map. Empty when it cannot be made.
std::string make_tree()
{
    char pattern[] = "/tmp/trovik_editor_map_io_bench_tree_XXXXXX";
    if (!mkdtemp(pattern))
        return "";
    const std::filesystem::path root = pattern;
    std::error_code failed;
    std::filesystem::create_directories(root / "bin" / "x64", failed);
    std::filesystem::create_directories(root / "base" / "map", failed);
    std::filesystem::create_symlink(std::filesystem::path(TROVIK_EXE).parent_path().parent_path().parent_path() /
                                        "base.vkp",
                                    root / "base.vkp", failed);
    std::filesystem::copy_file(std::string(EDITOR_SAMPLE_MAPS_DIR) + "/sample.mbd", root / "base" / "map" / "sample.mbd",
                               failed);
    return failed ? "" : root.string();
}

void BM_editor_sample_map_files(benchmark::State& state)
{
    const std::string tree = make_tree();
    if (tree.empty()) {
        state.SkipWithError("no program tree");
        return;
    }
    const std::string program = tree + "/bin/x64/trovik";
    char home[] = "/tmp/trovik_editor_map_io_bench_XXXXXX";
    const char* words[] = {program.c_str(), "-edit", "-env", "g_detail_veg=0"};
    if (!bench::start_program(home, words)) {
        state.SkipWithError("no temporary home");
        return;
    }
    game_proc_t* game = static_cast<game_proc_t*>(find_process("game"));
    for (int i = 0; i < 20 && !editor_controller(game); ++i)
        scheduler_tick();
    edit_ctrl_u* controller = editor_controller(game);
    if (!controller || !controller->editor || !mount_base_folder(game->device_slots())) {
        state.SkipWithError("the editor did not start");
        bench::stop_program(home);
        std::filesystem::remove_all(tree);
        return;
    }
    core_editor_u& editor = *controller->editor.get();
    const std::string map = "/map/sample.mbd";
    const std::string maps = tree + "/base/map";
    std::vector<char> bytes;
    {
        std::ifstream in(maps + "/sample.mbd", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The side-by-side writes go through the program's home folder, both on
    // the same device and file system.
    const std::string in_place = "/home/in_place.mbd";
    const std::string replaced = "/home/replaced.mbd";

    double editor_load = 0.0, controller_load = 0.0, write_in_place = 0.0, write_replacing = 0.0,
           editor_save = 0.0, build = 0.0;
    int64_t loads = 0, builds = 0;
    bool failed = false;
    for (auto _ : state) {
        auto start = clock_type::now();
        editor.load_map(map.c_str());
        editor_load += seconds_since(start);
        const uint32_t items = controller->items.count();
        failed = failed || editor.map_name != map || items == 0;

        start = clock_type::now();
        controller->clear_map();
        std::unique_ptr<file_t> file = fs_open_read(map.c_str());
        failed = !file || !controller->load_map(file.get(), nullptr) || failed;
        file.reset();
        controller_load += seconds_since(start);
        failed = failed || controller->items.count() != items;
        editor.load_map(map.c_str());

        start = clock_type::now();
        std::unique_ptr<file_t> out = fs_open_create(in_place.c_str());
        failed = !out || !out->write(bytes.data(), bytes.size()) || failed;
        out.reset();
        write_in_place += seconds_since(start);

        start = clock_type::now();
        failed = !ufs_write_replacing(replaced.c_str(), [&](file_t& target) {
            return target.write(bytes.data(), bytes.size());
        }, nullptr) || failed;
        write_replacing += seconds_since(start);

        start = clock_type::now();
        failed = !editor.save_map("", false, false) || failed;
        editor_save += seconds_since(start);

        if (builds < build_iterations) {
            start = clock_type::now();
            editor.build_map();
            build += seconds_since(start);
            ++builds;
        }
        ++loads;
        // The queued "mm_flush" lines of the loads run here, outside the
        // timed work.
        scheduler_tick();
        if (failed) {
            state.SkipWithError("a load or save failed");
            break;
        }
    }
    const double n = double(loads ? loads : 1);
    state.counters["editor_load_ms"] = 1e3 * editor_load / n;
    state.counters["controller_load_ms"] = 1e3 * controller_load / n;
    state.counters["load_ratio"] = controller_load > 0.0 ? editor_load / controller_load : 0.0;
    state.counters["in_place_ms"] = 1e3 * write_in_place / n;
    state.counters["replacing_ms"] = 1e3 * write_replacing / n;
    state.counters["save_ratio"] = write_in_place > 0.0 ? write_replacing / write_in_place : 0.0;
    state.counters["editor_save_ms"] = 1e3 * editor_save / n;
    state.counters["build_ms"] = builds ? 1e3 * build / double(builds) : 0.0;
    state.counters["items"] = double(controller->items.count());
    state.counters["bytes"] = double(bytes.size());

    bench::stop_program(home);
    std::filesystem::remove_all(tree);
}

BENCHMARK(BM_editor_sample_map_files)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace
}  // namespace zarel
