// The editor's safe save and load of a generated 20,000-item map (20,000
// two-node road records over 20,001 nodes, 10 m apart, with the editor's
// block of camera places: about 1.5 MB), saved once by the editor itself:
// the whole file written to a temporary file beside the target and renamed
// over it, with and without the six-generation backup rotation before the
// rename, beside the reference that writes the same bytes into the target in
// place. The goal: the safe save (without the rotation, which copies the
// older files) within 1.5 times the write in place. The editor's load of the
// same bytes (clear, the map, the block, the editor's after-load pass, the
// road scan and the tree rebuild) runs beside the controller's own load of
// them, which is most of it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "editor_bench_world.h"
#include "gamesup/management/editor/core_editor.h"
#include "gamesup/management/editor/edit_camera.h"
#include "ufs/file.h"
#include "ufs/fs.h"
#include "zlcore/units/unit_system.h"
#include "zlcore/zlutils/ufs/mem_file.h"

namespace zarel {
namespace {

constexpr uint32_t item_count = 20000;

// The generated map in an editor whose controller makes its items back on
// load, and the bytes the editor saved it as.
struct bench_files_t {
    std::string folder;
    std::vector<uint8_t> bytes;
    owner_ptr_t<bench_editor_ctrl_u> controller;
    owner_ptr_t<core_editor_u> editor;
    bench_files_t()
    {
        char pattern[] = "/tmp/trovik_map_save_bench.XXXXXX";
        folder = mkdtemp(pattern) ? pattern : "/tmp";
        fs_startup();
        fs_set_root_device(fs_native_device());
        bench::use_editor_bench_world();
        owner_ptr_ret_t<bench_editor_ctrl_u> made = create_default_unit<bench_editor_ctrl_u>();
        controller.adopt(made);
        owner_ptr_ret_t<core_editor_u> made_editor = create_default_unit<core_editor_u>();
        editor.adopt(made_editor);
        editor->map_ctrl.assign(controller.get());
        owner_ptr_ret_t<top_camera_u> top = create_default_unit<top_camera_u>();
        editor->top_camera.adopt(top);
        owner_ptr_ret_t<free_camera_u> free = create_default_unit<free_camera_u>();
        editor->free_camera.adopt(free);
        bench::append_road_chain(*controller.get(), item_count);
        const std::string saved = folder + "/generated.mbd";
        if (editor->save_map(saved.c_str(), false, false)) {
            std::ifstream in(saved, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    ~bench_files_t()
    {
        editor.reset();
        controller.reset();
        run_deferred_unit_destruction();
        fs_set_root_device(nullptr);
        fs_shutdown();
        std::system(("rm -rf '" + folder + "'").c_str());
    }
    bool ready(benchmark::State& state) const
    {
        if (!bytes.empty())
            return true;
        state.SkipWithError("the editor did not save the generated map");
        return false;
    }
};

bench_files_t& files()
{
    static bench_files_t made;
    return made;
}

void BM_map_save_in_place(benchmark::State& state)
{
    bench_files_t& f = files();
    if (!f.ready(state))
        return;
    const std::string path = f.folder + "/in_place.mbd";
    for (auto _ : state) {
        std::unique_ptr<file_t> file = fs_open_create(path.c_str());
        if (!file || !file->write(f.bytes.data(), f.bytes.size()))
            state.SkipWithError("not written");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.bytes.size()));
}
BENCHMARK(BM_map_save_in_place)->Unit(benchmark::kMillisecond);

void BM_map_save_replacing(benchmark::State& state)
{
    bench_files_t& f = files();
    if (!f.ready(state))
        return;
    const std::string path = f.folder + "/replacing.mbd";
    for (auto _ : state)
        if (!ufs_write_replacing(path.c_str(), [&](file_t& file) { return file.write(f.bytes.data(), f.bytes.size()); }))
            state.SkipWithError("not written");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.bytes.size()));
}
BENCHMARK(BM_map_save_replacing)->Unit(benchmark::kMillisecond);

// With the rotation of six older copies before the rename, as the editor
// saves over an existing map.
void BM_map_save_replacing_with_backups(benchmark::State& state)
{
    bench_files_t& f = files();
    if (!f.ready(state))
        return;
    const std::string path = f.folder + "/backed_up.mbd";
    auto copy = [&](int generation_from, int generation_to) {
        const std::string from = generation_from < 0 ? path : f.folder + "/backed_up.bak_" + std::to_string(generation_from);
        const std::string to = f.folder + "/backed_up.bak_" + std::to_string(generation_to);
        return ufs_copy_file(from.c_str(), to.c_str()) != ufs_copy_result_t::failed;
    };
    for (auto _ : state) {
        const bool saved = ufs_write_replacing(
            path.c_str(), [&](file_t& file) { return file.write(f.bytes.data(), f.bytes.size()); },
            [&] {
                for (int generation = 4; generation >= 0; --generation)
                    if (!copy(generation, generation + 1))
                        return false;
                return copy(-1, 0);
            });
        if (!saved)
            state.SkipWithError("not written");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.bytes.size()));
}
BENCHMARK(BM_map_save_replacing_with_backups)->Unit(benchmark::kMillisecond);

void BM_editor_map_load(benchmark::State& state)
{
    bench_files_t& f = files();
    if (!f.ready(state))
        return;
    for (auto _ : state) {
        mem_file_t file(f.bytes.data(), uint32_t(f.bytes.size()));
        if (!f.editor->load_map_from(&file, "/generated.mbd") || f.controller->items.count() != item_count)
            state.SkipWithError("not loaded");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * item_count);
}
BENCHMARK(BM_editor_map_load)->Unit(benchmark::kMillisecond);

// The reference: the controller's own clear and load of the same bytes.
void BM_controller_map_load(benchmark::State& state)
{
    bench_files_t& f = files();
    if (!f.ready(state))
        return;
    for (auto _ : state) {
        f.controller->clear_map();
        mem_file_t file(f.bytes.data(), uint32_t(f.bytes.size()));
        if (!f.controller->load_map(&file, nullptr) || f.controller->items.count() != item_count)
            state.SkipWithError("not loaded");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * item_count);
}
BENCHMARK(BM_controller_map_load)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zarel
