// Reading every member of a deflated archive through the root device, next to
// zlib inflating the same members from memory: the ratio of the two rates is
// what the zip device costs over the bare decoder.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ufs/fs.h"
#include "ufs/uberfs_device.h"
#include "ufs/zip_device.h"
#include "ufs/zip_writer.h"

namespace {

using namespace zarel;

constexpr int member_count = 80;
constexpr size_t member_size = 3 << 20;

struct member_t {
    std::string name;
    uint64_t offset;  // of the compressed data in the archive
    uint32_t compressed_size;
    uint32_t size;
};

// Pseudo-random text over a small vocabulary: deflate gets about three to
// one, as on real definition and text files.
std::string make_text(size_t size, uint32_t seed)
{
    static const char* const words[] = {"truck",  "trailer", "diesel", "cargo",   "highway", "bridge", "gear",
                                        "fuel",   "engine",  "brake",  "mirror",  "route",   "depot",  "night",
                                        "rain",   "border",  "weight", "axle",    "tyre",    "cabin",  "radio",
                                        "signal", "ramp",    "turn",   "parking", "speed",   "limit",  "toll",
                                        "ferry",  "city",    "north",  "south"};
    std::string text;
    text.reserve(size + 16);
    uint32_t state = seed * 2654435761u + 12345;
    while (text.size() < size) {
        state = state * 1664525u + 1013904223u;
        text += words[state >> 27];
        text += (state & 0x3F00) == 0 ? '\n' : ' ';
        if ((state & 0xF) == 0)
            text += std::to_string(state >> 20);
    }
    text.resize(size);
    return text;
}

uint16_t get16(const std::string& s, size_t at) { return uint16_t(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8); }

// Made once per run in a temporary folder, removed at exit. It keeps no file
// system state: other benchmarks start and stop the file system too.
struct archive_fixture_t {
    std::string folder;
    std::string path;
    std::string bytes;
    std::vector<member_t> members;

    archive_fixture_t()
    {
        char pattern[] = "/tmp/trovik_bench.XXXXXX";
        folder = mkdtemp(pattern);
        path = folder + "/bench.vkp";
        zip_writer_t writer;
        for (int i = 0; i < member_count; ++i)
            writer.add_file("data/m" + std::to_string(i) + ".txt", make_text(member_size, uint32_t(i)), true);
        bytes = writer.finish();
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));

        // Walk the central directory for the reference decoder.
        size_t directory = bytes.size() - 22;
        size_t at = size_t(uint32_t(uint8_t(bytes[directory + 16])) | uint32_t(uint8_t(bytes[directory + 17])) << 8 |
                           uint32_t(uint8_t(bytes[directory + 18])) << 16 | uint32_t(uint8_t(bytes[directory + 19])) << 24);
        for (int i = 0; i < member_count; ++i) {
            uint32_t compressed, size, local;
            std::memcpy(&compressed, &bytes[at + 20], 4);
            std::memcpy(&size, &bytes[at + 24], 4);
            std::memcpy(&local, &bytes[at + 42], 4);
            uint16_t name_length = get16(bytes, at + 28);
            std::string name = bytes.substr(at + 46, name_length);
            uint64_t offset = local + 30 + get16(bytes, local + 26) + get16(bytes, local + 28);
            members.push_back({"/" + name, offset, compressed, size});
            at += 46 + name_length + get16(bytes, at + 30) + get16(bytes, at + 32);
        }
    }
    ~archive_fixture_t()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    uint64_t total_size() const
    {
        uint64_t total = 0;
        for (const member_t& m : members)
            total += m.size;
        return total;
    }
};

archive_fixture_t& archive()
{
    static archive_fixture_t fixture;
    return fixture;
}

// The archive mounted at the root of a file system of its own for one benchmark.
struct mounted_archive_t {
    std::unique_ptr<zip_device_t> device;

    explicit mounted_archive_t(const archive_fixture_t& archive)
    {
        fs_startup();
        device = create_zipfs_device(archive.path.c_str());
        fs_uberfs_device()->mount(device.get(), "", 50);
    }
    ~mounted_archive_t()
    {
        fs_uberfs_device()->unmount(device.get());
        device.reset();
        fs_shutdown();
    }
};

void BM_zip_read_root_device(benchmark::State& state)
{
    archive_fixture_t& a = archive();
    mounted_archive_t mounted(a);
    std::vector<uint8_t> out(member_size);
    for (auto _ : state) {
        for (const member_t& m : a.members) {
            std::unique_ptr<file_t> file = fs_open_read(m.name.c_str());
            if (!file || !read_at_position(file.get(), out.data(), m.size, 0)) {
                state.SkipWithError("read failed");
                return;
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations() * a.total_size()));
    state.counters["archive_mb"] = double(a.bytes.size()) / 1e6;
}
BENCHMARK(BM_zip_read_root_device)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_zip_read_zlib_reference(benchmark::State& state)
{
    archive_fixture_t& a = archive();
    std::vector<uint8_t> out(member_size);
    for (auto _ : state) {
        for (const member_t& m : a.members) {
            z_stream stream{};
            inflateInit2(&stream, -15);
            stream.next_in = reinterpret_cast<Bytef*>(a.bytes.data() + m.offset);
            stream.avail_in = m.compressed_size;
            stream.next_out = out.data();
            stream.avail_out = m.size;
            int result = inflate(&stream, Z_FINISH);
            inflateEnd(&stream);
            if (result != Z_STREAM_END) {
                state.SkipWithError("inflate failed");
                return;
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations() * a.total_size()));
}
BENCHMARK(BM_zip_read_zlib_reference)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
