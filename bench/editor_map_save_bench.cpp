// The editor's safe save of a generated 20,000-item map's bytes (about
// 1.9 MB: 20,000 two-node item records and 20,001 nodes): the whole file
// written to a temporary file beside the target and renamed over it, with
// and without the six-generation backup rotation before the rename, beside
// the reference that writes the same bytes into the target in place. The
// goal: the safe save (without the rotation, which copies the older files)
// within 1.5 times the write in place.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "ufs/file.h"
#include "ufs/fs.h"

namespace zarel {
namespace {

constexpr size_t item_count = 20000;
constexpr size_t map_bytes = 24 + item_count * (4 + 45 + 8) + (item_count + 1) * 36 + 32;

struct bench_files_t {
    std::string folder;
    std::vector<uint8_t> bytes;
    bench_files_t() : bytes(map_bytes)
    {
        char pattern[] = "/tmp/trovik_map_save_bench.XXXXXX";
        folder = mkdtemp(pattern) ? pattern : "/tmp";
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = uint8_t(i * 2654435761u >> 24);
        fs_startup();
        fs_set_root_device(fs_native_device());
    }
    ~bench_files_t()
    {
        fs_set_root_device(nullptr);
        fs_shutdown();
        std::system(("rm -rf '" + folder + "'").c_str());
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

}  // namespace
}  // namespace zarel
