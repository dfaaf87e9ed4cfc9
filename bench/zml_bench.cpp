// Laying out and compiling 1,000 lines of mixed mark-up. The items come
// either from the layout itself (colour, font, alignment and image tags,
// varied by line number) or are filled in directly, as the layout would
// leave them: about 40 glyphs a line whose font material index changes every
// ten glyphs, after an image at each line's start. Only the top third of the
// lines lies inside the clip; the filled glyphs also run past its right
// edge. Every material is a real `.mat` file with an effect and a texture,
// so each batch gets its prototype. Each iteration starts again from the
// sources, as a window does when its clip or text changes.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "render/canvas.h"
#include "render/effect_file.h"
#include "render/effect_manager.h"
#include "render/font.h"
#include "render/image_units.h"
#include "render/material.h"
#include "render/render_pipeline.h"
#include "render/render_proto.h"
#include "render/texture_object.h"
#include "render/texture_object_file.h"
#include "render/zml_bin_buffer.h"
#include "render/zml_buffer.h"
#include "render/zml_layout.h"
#include "system/memory_server.h"
#include "system/message_handler.h"
#include "system/resource_loader.h"
#include "ufs/fs.h"
#include "ufs/native_device.h"
#include "zlcore/units/unit_system.h"

namespace {

using namespace zarel;

constexpr uint32_t line_count = 1000;
constexpr uint32_t glyphs_per_line = 40;
constexpr float area_top = 20000.0f;
// Room for every laid-out item with its name slot.
constexpr uint32_t markup_capacity = line_count * 80 * (zml_item_head_size + zml_item_name_size);

const char* const void_effect =
    "effect \"dry.void\" { render { class : \"dry\" technique_count : 1 "
    "technique { predicate { \"any\" } pass_count : 1 pass { semantics : \"color\" } } } }";
// Every material draws the one glyph sheet; fonts take their texture
// coordinates from its size.
const char* const sheet_material =
    "material : \"dry.void.fx\" { texture : \"/ui/sheet.tobj\" texture_name : \"texture\" }\n";
constexpr uint16_t sheet_size = 128;

// An uncompressed 24-bit Targa, rows top first.
std::string sheet_image()
{
    std::string bytes(18, '\0');
    bytes[2] = 2;
    bytes[12] = char(sheet_size & 0xFF);
    bytes[13] = char(sheet_size >> 8);
    bytes[14] = char(sheet_size & 0xFF);
    bytes[15] = char(sheet_size >> 8);
    bytes[16] = 24;
    bytes[17] = 0x20;
    bytes.append(size_t(sheet_size) * sheet_size * 3, '\x40');
    return bytes;
}

std::string sheet_object()
{
    tobj_header_t header;
    header.map_type = tobj_map_2d;
    const std::vector<uint8_t> bytes = tobj_file_bytes(header, {"/ui/sheet.tga"});
    return std::string(bytes.begin(), bytes.end());
}

// Every printable glyph is 8 x 10 pixels advancing by 9, in two material
// slots so that the type attribute has something to pick.
std::string font_text(const char* first, const char* second)
{
    std::string text = "VERT_SPAN : 10\nLINE_SPACING : 2\n";
    text += std::string("IMAGE : ") + first + "\nIMAGE : " + second + "\n";
    text += "$32,32,0,4,0,0,0,5\n";
    char glyph[48];
    for (int code = 33; code < 127; ++code) {
        std::snprintf(glyph, sizeof glyph, "$%d,%d,0,8,10,1,0,9\n", code, code);
        text += glyph;
    }
    return text;
}

// Line n of a delivery log: an icon, a coloured cargo name, a word in the
// second font (alternating its material), a right-aligned city and plain
// numbers.
std::string markup_text()
{
    static const char* const cities[] = {"Berlin", "Praha", "Wien", "Lyon", "Milano", "Gdansk", "Aarhus"};
    std::string text;
    char line[320];
    for (uint32_t n = 0; n < line_count; ++n) {
        std::snprintf(line, sizeof line,
                      "<img src=/ui/icon%u.mat width=8 height=8> <color value=FF%02X%02XFF>Cargo %u"
                      "<color value=FFFFFFFF> <font face=/font/b.font type=%u>delivered</font> to "
                      "<align hstyle=right>%s</align> %u km<br>",
                      n % 2, (n * 37) % 256, (n * 11) % 256, n, n % 2, cities[n % 7], 100 + n * 7 % 2900);
        text += line;
    }
    return text;
}

class counting_pipeline_t : public render_pipeline_t {
public:
    void add(r_proto_t*) override { ++added; }
    uint64_t added = 0;
};

// The first warning or error logged: a run that took a fallback path (a
// missing font, material or effect) times the wrong thing.
struct first_problem_t : message_handler_t {
    void receive(const std::string& text, int level) override
    {
        if (level >= 1 && message.empty())
            message = text;
    }
    std::string taken()
    {
        message_dispatch_lock_t lock;
        return message;
    }
    std::string message;
};

struct bench_world_t {
    bench_world_t()
    {
        char pattern[] = "/tmp/zml_bench_XXXXXX";
        folder = mkdtemp(pattern) ? pattern : "";
        put("effect/generic/dry.void.rfx", void_effect);
        put("effect/generic/effect_alias.txt", "");
        for (const char* name : {"font/f0.mat", "font/f1.mat", "font/icon.mat", "font/a0.mat", "font/a1.mat",
                                 "font/b0.mat", "font/b1.mat", "ui/icon0.mat", "ui/icon1.mat",
                                 "system/ui/default/uidefault.mat"})
            put(name, sheet_material);
        put("ui/sheet.tga", sheet_image());
        put("ui/sheet.tobj", sheet_object());
        put("font/bench.font", "IMAGE : /font/f0.mat\nIMAGE : /font/f1.mat\n$65,0,0,8,8,0,0,8\n");
        put("system/font/default.font", font_text("/font/a0.mat", "/font/a1.mat"));
        put("font/b.font", font_text("/font/b0.mat", "/font/b1.mat"));
        fs_startup();
        root = std::make_unique<native_device_t>(fs_io_system(), folder);
        fs_set_root_device(root.get());
        server = std::make_unique<memory_server_t>(4u << 20);
        images = std::make_unique<image_loaders_t>(&server->manager());
        server->manager().register_loader(&tobj_loader);
        server->manager().register_loader(&rfx_loader);
        server->manager().register_loader(&mat_loader);
        server->manager().register_loader(&font_loader);
        effect_manager_init();
        effect_manager_add_directory("/effect/generic");
        render_buffers_create();
        canvas_init();
        canvas_set_area(false, rect_t{0.0f, 400.0f, area_top, 0.0f}, 1024, 768);
        markup = std::make_unique<zml_buffer_t>(markup_capacity);
    }
    ~bench_world_t()
    {
        markup.reset();
        canvas_shutdown();
        server->manager().flush(nullptr);
        // The materials' links went with them; the manager holds the last.
        effect_manager_shutdown();
        run_deferred_unit_destruction();
        server->manager().flush(nullptr);
        server->manager().unregister_loader(&font_loader);
        server->manager().unregister_loader(&mat_loader);
        server->manager().unregister_loader(&rfx_loader);
        server->manager().unregister_loader(&tobj_loader);
        images.reset();
        server.reset();
        fs_set_root_device(nullptr);
        root.reset();
        fs_shutdown();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    void put(const std::string& name, const std::string& text)
    {
        const std::filesystem::path path = folder + "/" + name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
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
    void lay_out(const std::string& text)
    {
        markup->clear();
        zml_reset_state();
        zml_layout(*markup, text.c_str());
    }

    first_problem_t problems;
    std::string folder;
    std::unique_ptr<native_device_t> root;
    std::unique_ptr<memory_server_t> server;
    std::unique_ptr<image_loaders_t> images;
    extension_loader_t tobj_loader{".tobj", &r_texobj_u::descriptor};
    extension_loader_t rfx_loader{".rfx", &rfx_u::descriptor};
    extension_loader_t mat_loader{".mat", &material_u::descriptor};
    extension_loader_t font_loader{".font", &font_u::descriptor};
    std::unique_ptr<zml_buffer_t> markup;
};

void count_lines(benchmark::State& state, bench_world_t& world, const zml_bin_buffer& bin)
{
    const std::string problem = world.problems.taken();
    if (!problem.empty())
        state.SkipWithError(problem.c_str());
    // Shown per second, so "k/s" reads as lines per millisecond.
    state.counters["lines"] = benchmark::Counter(double(line_count), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["batches"] = double(bin.block_batch_count());
    state.counters["prototypes"] = double(bin.prototypes().count());
}

void BM_zml_compile_1000_lines(benchmark::State& state)
{
    bench_world_t world;
    world.fill();
    zml_bin_buffer bin;
    const rect_t clip{0.0f, 100.0f, 3000.0f, 1500.0f};
    for (auto _ : state) {
        bin.release_buffers();
        bin.add(world.markup.get(), 0.0f, 0.0f);
        bin.compile(clip);
        benchmark::DoNotOptimize(bin.prototypes().count());
    }
    count_lines(state, world, bin);
}
BENCHMARK(BM_zml_compile_1000_lines)->Unit(benchmark::kMicrosecond);

// The layout of the whole text then its compile, as when a window's text
// changes. The fonts and materials stay resident between iterations.
void BM_zml_layout_and_compile_1000_lines(benchmark::State& state)
{
    bench_world_t world;
    const std::string text = markup_text();
    // The clip keeps the top third of the laid-out lines.
    world.lay_out(text);
    rect_t bounds;
    world.markup->rewind();
    world.markup->get_bounds(bounds);
    const rect_t clip{0.0f, 400.0f, area_top, bounds.top - (bounds.top - bounds.bottom) / 3.0f};
    zml_bin_buffer bin;
    for (auto _ : state) {
        world.lay_out(text);
        bin.release_buffers();
        bin.add(world.markup.get(), 0.0f, 0.0f);
        bin.compile(clip);
        benchmark::DoNotOptimize(bin.prototypes().count());
    }
    count_lines(state, world, bin);
    state.counters["items"] = double(world.markup->item_count);
}
BENCHMARK(BM_zml_layout_and_compile_1000_lines)->Unit(benchmark::kMicrosecond);

// The per-frame cost once compiled: copies of the prototypes only.
void BM_zml_draw_compiled_1000_lines(benchmark::State& state)
{
    bench_world_t world;
    world.fill();
    zml_bin_buffer bin;
    bin.add(world.markup.get(), 0.0f, 0.0f);
    bin.compile({0.0f, 100.0f, 3000.0f, 1500.0f});
    counting_pipeline_t pipeline;
    for (auto _ : state)
        bin.draw(&pipeline);
    benchmark::DoNotOptimize(pipeline.added);
    count_lines(state, world, bin);
}
BENCHMARK(BM_zml_draw_compiled_1000_lines)->Unit(benchmark::kMicrosecond);

}  // namespace
