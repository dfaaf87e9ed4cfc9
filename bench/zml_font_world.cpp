/*
 * Builds a small resource tree in a temporary folder and brings up the file system, memory server,
 * resource loaders, effects and canvas on top of it. The helpers produce the file contents as
 * strings, put() writes them to disk, and the constructor then mounts the folder as the root
 * device. The destructor takes the same stack down in roughly the opposite order, because the
 * upper layers hold pointers into the lower ones.
 */
#include "zml_font_world.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "render/canvas.h"
#include "render/effect_file.h"
#include "render/effect_manager.h"
#include "render/font.h"
#include "render/image_units.h"
#include "render/material.h"
#include "render/render_proto.h"
#include "render/texture_object.h"
#include "render/texture_object_file.h"
#include "system/memory_server.h"
#include "ufs/fs.h"
#include "ufs/native_device.h"
#include "zlcore/units/unit_system.h"

namespace zarel::bench {

namespace {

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
    // The 18 zero bytes are the Targa header, and fields not set below stay zero. Width and height
    // are stored low byte first, so 128 becomes 0x80, 0x00. With 128 * 128 * 3 = 49152 pixel bytes
    // the file is 49170 bytes long.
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
    // Built from the iterator range, so zero bytes inside the object do not cut the string short.
    return std::string(bytes.begin(), bytes.end());
}

// Every printable glyph is 8 x 10 pixels advancing by 9, in two material
// slots so that the type attribute has something to pick.
std::string font_text(const char* first, const char* second)
{
    std::string text = "VERT_SPAN : 10\nLINE_SPACING : 2\n";
    text += std::string("IMAGE : ") + first + "\nIMAGE : " + second + "\n";
    // The space is written apart from the loop because its size and advance differ from the other
    // glyphs'.
    text += "$32,32,0,4,0,0,0,5\n";
    char glyph[48];
    // Codes 33 to 126, 94 glyphs. Each code also serves as the glyph's x, so 'A' gives
    // "$65,65,0,8,10,1,0,9".
    for (int code = 33; code < 127; ++code) {
        std::snprintf(glyph, sizeof glyph, "$%d,%d,0,8,10,1,0,9\n", code, code);
        text += glyph;
    }
    return text;
}

}  // namespace

void first_problem_t::receive(const std::string& text, int level)
{
    // Later problems are dropped once a non-empty text is held, and texts below level 1 never
    // count.
    if (level >= 1 && message.empty())
        message = text;
}

std::string first_problem_t::taken()
{
    // Held until the return value has been copied out of message.
    message_dispatch_lock_t lock;
    return message;
}

zml_font_world_t::zml_font_world_t()
    : tobj_loader_(".tobj", &r_texobj_u::descriptor), rfx_loader_(".rfx", &rfx_u::descriptor),
      mat_loader_(".mat", &material_u::descriptor), font_loader_(".font", &font_u::descriptor)
{
    // mkdtemp writes the chosen name over the X's, so this must be a writable array.
    char pattern[] = "/tmp/zml_bench_XXXXXX";
    folder_ = mkdtemp(pattern) ? pattern : "";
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
    // From here "/font/b.font" names the file that put() wrote as "font/b.font".
    root_ = std::make_unique<native_device_t>(fs_io_system(), folder_);
    fs_set_root_device(root_.get());
    server_ = std::make_unique<memory_server_t>(4u << 20);
    images_ = std::make_unique<image_loaders_t>(&server_->manager());
    server_->manager().register_loader(&tobj_loader_);
    server_->manager().register_loader(&rfx_loader_);
    server_->manager().register_loader(&mat_loader_);
    server_->manager().register_loader(&font_loader_);
    effect_manager_init();
    effect_manager_add_directory("/effect/generic");
    render_buffers_create();
    canvas_init();
}

zml_font_world_t::~zml_font_world_t()
{
    canvas_shutdown();
    server_->manager().flush(nullptr);
    // The materials' links went with them; the manager holds the last.
    effect_manager_shutdown();
    // Units let go so far die only in this pass, so the second flush has to come after it.
    run_deferred_unit_destruction();
    server_->manager().flush(nullptr);
    // The manager was given the addresses of these members, so they are withdrawn while it still
    // exists.
    server_->manager().unregister_loader(&font_loader_);
    server_->manager().unregister_loader(&mat_loader_);
    server_->manager().unregister_loader(&rfx_loader_);
    server_->manager().unregister_loader(&tobj_loader_);
    // Built on the server's manager, so it goes before the server.
    images_.reset();
    server_.reset();
    fs_set_root_device(nullptr);
    root_.reset();
    fs_shutdown();
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

std::string zml_font_world_t::sheet_material_text() { return sheet_material; }

void zml_font_world_t::put(const std::string& name, const std::string& text)
{
    const std::filesystem::path path = folder_ + "/" + name;
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream closes at the end of the statement, so the file is complete on return;
    // an existing file of that name is replaced.
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace zarel::bench
