// Compiling 1,000 lines of mixed mark-up: about 40 glyphs a line whose font
// material index changes every ten glyphs, an image material at each line's
// start, a third of the lines below the clip. The items are filled in
// directly, as the layout would leave them; the layout itself is not timed
// here. The image materials are plain files, so their batches are fetched
// and refused as not being materials. Each iteration starts again from the sources, as a window does when
// its clip changes.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "render/font.h"
#include "render/resource_unit.h"
#include "render/render_pipeline.h"
#include "render/render_proto.h"
#include "render/zml_bin_buffer.h"
#include "render/zml_buffer.h"
#include "system/memory_server.h"
#include "system/resource_loader.h"
#include "ufs/fs.h"
#include "ufs/native_device.h"

namespace {

using namespace zarel;

constexpr uint32_t line_count = 1000;
constexpr uint32_t glyphs_per_line = 40;

class counting_pipeline_t : public render_pipeline_t {
public:
    void add(r_proto_t*) override { ++added; }
    uint64_t added = 0;
};

struct bench_world_t {
    bench_world_t()
    {
        char pattern[] = "/tmp/zml_bench_XXXXXX";
        folder = mkdtemp(pattern) ? pattern : "";
        std::filesystem::create_directories(folder + "/font");
        std::ofstream(folder + "/font/f0.mat") << "0";
        std::ofstream(folder + "/font/f1.mat") << "1";
        std::ofstream(folder + "/font/icon.mat") << "i";
        std::ofstream(folder + "/font/bench.font") << "IMAGE : /font/f0.mat\nIMAGE : /font/f1.mat\n$65,0,0,8,8,0,0,8\n";
        fs_startup();
        root = std::make_unique<native_device_t>(fs_io_system(), folder);
        fs_set_root_device(root.get());
        server = std::make_unique<memory_server_t>(4u << 20);
        server->manager().register_loader(&mat_loader);
        server->manager().register_loader(&font_loader);
        render_buffers_create();
        markup = std::make_unique<zml_buffer_t>(line_count * (glyphs_per_line + 2) * 121);
        fill();
    }
    ~bench_world_t()
    {
        markup.reset();
        server->manager().flush(nullptr);
        server->manager().unregister_loader(&font_loader);
        server->manager().unregister_loader(&mat_loader);
        server.reset();
        fs_set_root_device(nullptr);
        root.reset();
        fs_shutdown();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    void fill()
    {
        for (uint32_t line = 0; line < line_count; ++line) {
            const float top = 3000.0f - float(line) * 4.5f;
            zml_item_t* icon = markup->add_item("/font/icon.mat");
            icon->set_material_index(-1);
            icon->set_rect({0.0f, 4.0f, top, top - 4.0f});
            for (uint32_t g = 0; g < glyphs_per_line; ++g) {
                zml_item_t* glyph = markup->add_item(g == 0 ? "/font/bench.font" : nullptr);
                glyph->set_material_index(int16_t((g / 10) % 2));
                const float left = 5.0f + float(g) * 3.0f;
                glyph->set_rect({left, left + 2.5f, top, top - 4.0f});
                glyph->set_tex({float(g % 16) / 16.0f, float(g % 16 + 1) / 16.0f, 0.0f, 0.0625f});
                glyph->set_flags(g % 8 == 7 ? zml_item_white_space : 0);
            }
        }
    }

    std::string folder;
    std::unique_ptr<native_device_t> root;
    std::unique_ptr<memory_server_t> server;
    extension_loader_t mat_loader{".mat", &plain_u::descriptor};
    extension_loader_t font_loader{".font", &font_u::descriptor};
    std::unique_ptr<zml_buffer_t> markup;
};

void BM_zml_compile_1000_lines(benchmark::State& state)
{
    bench_world_t world;
    zml_bin_buffer bin;
    const rect_t clip{0.0f, 100.0f, 3000.0f, 1500.0f};
    for (auto _ : state) {
        bin.release_buffers();
        bin.add(world.markup.get(), 0.0f, 0.0f);
        bin.compile(clip);
        benchmark::DoNotOptimize(bin.prototypes().count());
    }
    state.counters["batches"] = double(bin.block_batch_count());
    state.counters["prototypes"] = double(bin.prototypes().count());
}
BENCHMARK(BM_zml_compile_1000_lines)->Unit(benchmark::kMicrosecond);

// The per-frame cost once compiled: copies of the prototypes only.
void BM_zml_draw_compiled_1000_lines(benchmark::State& state)
{
    bench_world_t world;
    zml_bin_buffer bin;
    bin.add(world.markup.get(), 0.0f, 0.0f);
    bin.compile({0.0f, 100.0f, 3000.0f, 1500.0f});
    counting_pipeline_t pipeline;
    for (auto _ : state)
        bin.draw(&pipeline);
    benchmark::DoNotOptimize(pipeline.added);
}
BENCHMARK(BM_zml_draw_compiled_1000_lines)->Unit(benchmark::kMicrosecond);

}  // namespace
