// Lays arbitrary bytes out as mark-up, compiles the items into a binary
// buffer and draws both into a pipeline that drops what it is given. A small
// fake world answers the resources: one font with two materials (also the
// default font), a picture and the UI's default material, all in a temporary
// folder, with every texture 64 x 64. The first byte picks the canvas area
// and its pixel mode; the rest is the text.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "render/canvas.h"
#include "render/font.h"
#include "render/material.h"
#include "render/render_pipeline.h"
#include "render/render_proto.h"
#include "render/zml_bin_buffer.h"
#include "render/zml_buffer.h"
#include "render/zml_layout.h"
#include "system/memory_server.h"
#include "system/resource_item.h"
#include "system/resource_loader.h"
#include "ufs/fs.h"
#include "ufs/native_device.h"

namespace {

using namespace zarel;

constexpr const char* bare_material = "material : \"dry.void.fx\" { }\n";

std::string font_text()
{
    std::string text = "VERT_SPAN : 12\nLINE_SPACING : 2\nIMAGE : /font/f0.mat\nIMAGE : /font/f1.mat\n";
    text += "$32,0,0,4,0,0,0,5\n";
    for (int code = 33; code < 256; ++code)
        text += "$" + std::to_string(code) + "," + std::to_string(code % 16 * 4) + ",0,8,10,1,0,10\n";
    text += "KERN : $65,$86,-3\nKERN : $65,$87,2\nKERN : $84,$111,-2\n";
    return text;
}

bool any_texture_is_64(c_item_t*, uint32_t& width, uint32_t& height)
{
    width = height = 64;
    return true;
}

struct drop_pipeline_t : render_pipeline_t {
    void add(r_proto_t*) override {}
};

class fake_world_t {
public:
    fake_world_t()
    {
        char pattern[] = "/tmp/trovik_zml_fuzz.XXXXXX";
        folder_ = mkdtemp(pattern) ? pattern : "";
        for (const char* name : {"/font/f0.mat", "/font/f1.mat", "/pic.mat", "/system/ui/default/uidefault.mat"})
            put(name, bare_material);
        for (const char* name : {"/font/f.font", "/system/font/default.font"})
            put(name, font_text());
        fs_startup();
        root_ = std::make_unique<native_device_t>(fs_io_system(), folder_);
        fs_set_root_device(root_.get());
        server_ = std::make_unique<memory_server_t>(8u << 20);
        server_->manager().register_loader(&mat_loader_);
        server_->manager().register_loader(&font_loader_);
        font_set_texture_size_query(any_texture_is_64);
        proto_pool_create();
        render_buffers_create();
        canvas_init();
        std::atexit([] { world().tear_down(); });
    }

    static fake_world_t& world()
    {
        // Never destroyed: the engine's globals it set up outlive every input.
        static fake_world_t* the_world = new fake_world_t;
        return *the_world;
    }

    // At exit, before the leak check: a resident font holds heap storage that
    // the check cannot see through the pool.
    void tear_down()
    {
        canvas_shutdown();
        server_->manager().flush(nullptr);
        server_->manager().unregister_loader(&font_loader_);
        server_->manager().unregister_loader(&mat_loader_);
        server_.reset();
        fs_set_root_device(nullptr);
        root_.reset();
        fs_shutdown();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    // Unreferenced items (fonts and materials the texts named) are purged
    // now and then so that the pool does not fill with names.
    void tidy()
    {
        if (++runs_ % 1024 == 0)
            server_->manager().flush(nullptr);
    }

private:
    void put(const std::string& name, const std::string& text)
    {
        const std::filesystem::path path = folder_ + name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    std::string folder_;
    std::unique_ptr<native_device_t> root_;
    std::unique_ptr<memory_server_t> server_;
    extension_loader_t mat_loader_{".mat", &material_u::descriptor};
    extension_loader_t font_loader_{".font", &font_u::descriptor};
    uint64_t runs_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzz::quiet_handler_t quiet;
    // Layout is linear in the text; a longer text only fills the item buffer.
    if (size < 1 || size > 64 * 1024)
        return 0;
    fake_world_t& world = fake_world_t::world();
    static const rect_t areas[] = {
        {0.0f, 200.0f, 200.0f, 0.0f}, {10.0f, 11.0f, 50.0f, 49.0f}, {-300.0f, 700.0f, 400.0f, -100.0f}, {5, 5, 5, 5}};
    const uint8_t pick = data[0];
    canvas_set_area((pick & 0x4) != 0, areas[pick & 0x3], 1024 + (pick >> 3), 768);
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    zml_buffer_t& buffer = *canvas_state.item_buffer;
    buffer.clear();
    zml_layout(buffer, text.c_str());
    drop_pipeline_t pipeline;
    {
        zml_bin_buffer compiled;
        compiled.add(&buffer, 3.0f, -2.0f);
        compiled.compile(rect_t{0.0f, 150.0f, 180.0f, 20.0f});
        compiled.draw(&pipeline);
        compiled.translate(1.0f, 1.0f);
        compiled.release_buffers();
    }
    zml_draw_and_reset(buffer, &pipeline, 0.5f, -0.5f);
    world.tidy();
    return 0;
}
