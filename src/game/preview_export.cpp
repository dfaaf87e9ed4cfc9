#include "game/preview_export.h"

#include <functional>
#include <string>

#include "game/game_process.h"
#include "render/image_files.h"
#include "render/render_context.h"
#include "render/texture_object_file.h"
#include "system/log.h"
#include "ufs/file.h"
#include "ufs/fs.h"

namespace zarel {

namespace {

constexpr const char* preview_material_text =
    "material : \"ui\"\n{\n\ttexture : \"preview.tobj\"\n\ttexture_name : \"texture\"\n}\n";

// The map maker's earlier preview stays whole until the new one is.
bool write_replacing(const std::string& path, const std::function<bool(file_t&)>& write)
{
    if (ufs_write_replacing(path.c_str(), write))
        return true;
    log_error("[game] The preview file '%s' could not be written.", path.c_str());
    return false;
}

bool write_whole(const std::string& path, const void* bytes, size_t size)
{
    return write_replacing(path, [&](file_t& file) { return file.write(bytes, size); });
}

}  // namespace

std::vector<uint8_t> preview_texture_object(const char* folder)
{
    // A 2D map, linear filters, clamped to its edge, of the one image.
    tobj_header_t header;
    header.map_type = tobj_map_2d;
    header.min_filter = tobj_filter_default;
    header.mag_filter = tobj_filter_default;
    header.mip_filter = tobj_filter_none;
    header.format = 1;
    header.address_u = tobj_address_clamp_to_edge;
    header.address_v = tobj_address_clamp_to_edge;
    header.address_w = tobj_address_clamp_to_edge;
    header.unused_33[0] = 1;
    header.usage = tobj_usage_sampled;
    return tobj_file_bytes(header, {std::string(folder) + "/preview.tga"});
}

bool export_preview(r_context_t& context, core_game_proc_t& process, const char* folder)
{
    core_ctrl_u* controller = process.active_controller.get();
    if (!controller)
        return false;
    r_view_t corner;
    corner.right = float(preview_export_size);
    corner.top = float(preview_export_size);
    context.set_view(corner);
    // The drive's draw sets the game's viewport again after its passes
    // through targets of their own (the shadows, the sky at the far plane):
    // while it draws the picture, the picture's corner is that viewport,
    // or the truck and the cab are drawn at the window's size over it.
    const r_view_t game_viewport = process.viewport;
    process.viewport = corner;
    controller->draw(nullptr);
    process.viewport = game_viewport;
    std::vector<uint8_t> pixels(size_t(preview_export_size) * preview_export_size * 3);
    context.read_pixels(pixels.data(), r_rect_t{0, int32_t(preview_export_size), int32_t(preview_export_size), 0});

    const std::string base = folder;
    const std::vector<uint8_t> texture_object = preview_texture_object(folder);
    // The picture first: the texture object is what a reader waits for.
    bool written = write_replacing(base + "/preview.tga", [&](file_t& file) {
        return tga_write(&file, pixels.data(), preview_export_size, preview_export_size);
    });
    written = write_whole(base + "/preview.tobj", texture_object.data(), texture_object.size()) && written;
    const std::string material = preview_material_text;
    written = write_whole(base + "/preview.mat", material.data(), material.size()) && written;
    return written;
}

}  // namespace zarel
