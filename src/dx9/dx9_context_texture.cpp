// Texture objects on Direct3D 9: the device format of a pixel type, the
// texture, cube texture, render-target or depth-stencil surface behind a
// texture object item, the upload of its image's levels (directly into a
// managed texture, or through a staging texture of system memory), its
// release, and copies of screen areas into textures.
//
// Item flags: item_hw_valid (0x100) while the device object exists,
// item_hw_written (0x200) while it holds the image or rendered content,
// item_pixels_changed (8) while the image waits to be uploaded again.
#include <algorithm>

#include "dx9/dx9_setups.h"
#include "dx9/dx9_texture_formats.h"
#include "render/image_files.h"
#include "render/render_device.h"
#include "render/texture_locks.h"
#include "render/texture_object.h"
#include "system/log.h"

namespace zarel::dx9 {

namespace {

// One usage is returned even when both target bits are set, and colour is tested first. A texture
// that is merely sampled gets usage_none, which is what lets create_texture_hw place it in
// texture_pool.
uint32_t device_usage(uint8_t usage)
{
    if (usage & tobj_usage_color_target)
        return d3d9::usage_render_target;
    if (usage & tobj_usage_depth_target)
        return d3d9::usage_depth_stencil;
    return d3d9::usage_none;
}

// Writes one level (of one face) from the image into the locked memory.
bool write_level(const image_record_t& image, uint64_t image_bytes, uint32_t source_level, uint32_t format,
                 const d3d9::locked_rect_t& locked, const d3d9::surface_desc_t& level)
{
    // The levels lie one after another in the image, so the start of a level is the sum of the
    // sizes before it: level 2 begins at size(0) + size(1).
    uint64_t offset = 0;
    for (uint32_t i = 0; i < source_level; ++i)
        offset += image_mip_size(i, image);
    const uint64_t size = image_mip_size(source_level, image);
    // The level has to end within the image's bytes. A shorter image returns false before any
    // pixel is read, and the texture level keeps what it held.
    if (offset + size > image_bytes)
        return false;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 0;
    image_mip_dimensions(image, source_level, width, height, depth);
    // A smaller image level is accepted, since create_texture_hw raises block formats to at least
    // 4 x 4: a 2 x 2 level may go into a 4 x 4 one. A larger level would write past the locked
    // memory.
    if (width > level.width || height > level.height) {
        log_error("[dx9] An image level of %u x %u does not fit its texture level of %u x %u.", width, height,
                  level.width, level.height);
        return false;
    }
    // For block formats the pitch spans a row of 4 x 4 blocks, so the memory holds a quarter as
    // many rows, rounded up: a height of 10 gives (10 + 3) / 4 = 3 rows.
    const uint32_t rows = is_block_format(format) ? (level.height + 3) / 4 : level.height;
    return copy_texture_level(image.format, format, width, height, image.pixels + offset, size,
                              static_cast<uint8_t*>(locked.bits), uint32_t(locked.pitch), rows);
}

}  // namespace

const hw_texture_t* context_t::texture_record(const c_item_t* item) const
{
    // The result is null for an item that create_texture_hw has not recorded or that
    // free_texture_hw has erased, so callers test it before use.
    const auto found = hw_textures_.find(item);
    return found != hw_textures_.end() ? &found->second : nullptr;
}

uint32_t context_t::choose_format(int32_t pixel_type, uint32_t usage, uint32_t resource_type)
{
    // Candidates are tried in the order of the list and the first one the device accepts for this
    // usage and resource type wins, so the list's order is the preference. Without a device
    // interface or an adapter the search is skipped and ends in the same error.
    if (direct3d_ && adapter >= 0)
        for (uint32_t format : format_candidates(pixel_type))
            if (d3d9::succeeded(direct3d_->check_device_format(uint32_t(adapter), d3d9::device_hal,
                                                               d3d9::format_x8r8g8b8, usage, resource_type, format)))
                return format;
    log_error("[dx9] Unsupported format encountered %u", uint32_t(pixel_type));
    return d3d9::format_unknown;
}

// Depth-stencil and render-target surfaces for objects that are never
// sampled; textures and cube textures, at the levels the detail asks for,
// for the rest.
bool context_t::create_texture_hw(c_item_t* item)
{
    texture_lock_t lock(item);
    texobj_data_t* data = lock.get();
    if (!data || !device_)
        return false;
    const tobj_header_t& header = data->header;
    const uint32_t usage = device_usage(header.usage);
    const bool sampled = (header.usage & tobj_usage_sampled) != 0;
    // Direct3D 9 does not allow render-target or depth-stencil usage in the managed pool, so such
    // textures go into the default pool whatever texture_pool says.
    const uint32_t pool = usage == d3d9::usage_none ? texture_pool : uint32_t(d3d9::pool_default);
    uint32_t height = 0;
    const uint32_t width = r_texobj_u::get_size(data, &height);
    const int32_t pixel_type = r_texobj_u::get_format(data);
    hw_texture_t made;
    void* handle = nullptr;
    // The sampled bit decides between surface and texture: a target that shaders also read falls
    // through to the texture branch and carries its target usage there.
    if ((header.usage & tobj_usage_depth_target) && !sampled) {
        made.kind = hw_texture_t::surface;
        made.format = choose_format(pixel_type, d3d9::usage_depth_stencil, d3d9::resource_surface);
        d3d9::surface_t* surface = nullptr;
        // format_unknown is zero, so a failed choose_format stops here before the device is
        // called. The true argument lets the device discard the depth contents when another depth
        // surface is set.
        if (!made.format || !d3d9::succeeded(device_->create_depth_stencil_surface(width, height, made.format, 0, 0,
                                                                                   true, &surface))) {
            log_error("[dx9] Error creating depth stencil surface.");
            return false;
        }
        handle = surface;
    } else if ((header.usage & tobj_usage_color_target) && !sampled) {
        made.kind = hw_texture_t::surface;
        made.format = choose_format(pixel_type, d3d9::usage_render_target, d3d9::resource_surface);
        d3d9::surface_t* surface = nullptr;
        if (!made.format ||
            !d3d9::succeeded(device_->create_render_target(width, height, made.format, 0, 0, false, &surface))) {
            log_error("[dx9] Error creating render target");
            return false;
        }
        handle = surface;
    } else if (header.map_type == tobj_map_1d || header.map_type == tobj_map_2d ||
               header.map_type == tobj_map_cube) {
        // Zero stands for no image at all. An image that is present counts as at least one level,
        // so that choose_texture_levels can tell the two cases apart.
        uint32_t available = 0;
        if (data->images[0]) {
            image_lock_t image(data->images[0]);
            available = std::max(image.available(), 1u);
        }
        const texture_levels_t levels =
            choose_texture_levels(width, height, header.mip_filter == tobj_filter_none,
                                  int32_t(get_texture_detail()), header.detail_bias, available);
        const bool cube = header.map_type == tobj_map_cube;
        made.kind = cube ? hw_texture_t::cube_texture : hw_texture_t::texture;
        made.format = choose_format(pixel_type, usage, cube ? d3d9::resource_cube_texture : d3d9::resource_texture);
        if (!made.format) {
            log_error("[dx9] Texture format not supported.");
            return false;
        }
        // Direct3D 9 needs the top level of a block-compressed texture to measure whole blocks,
        // hence the minimum of 4.
        const uint32_t minimum = is_block_format(made.format) ? 4 : 1;
        // Skipping levels halves the size once per level: 256 with a skip of 2 becomes 64, while 8
        // becomes 2 and is raised to 4 for a block format. The shift is capped at 31 because
        // shifting a 32-bit value by 32 or more is undefined.
        made.width = std::max(width >> std::min(levels.skip, 31u), minimum);
        made.height = std::max(height >> std::min(levels.skip, 31u), minimum);
        made.levels = levels.count;
        made.skip = levels.skip;
        d3d9::result_t result;
        if (cube) {
            d3d9::cube_texture_t* texture = nullptr;
            // A cube face is square, so only the width is passed on.
            result = device_->create_cube_texture(made.width, made.levels, usage, made.format, pool, &texture);
            // hw_handle is untyped, so the pointer is stored as base_texture_t, the type
            // upload_texture reads it back as before casting down to the concrete texture.
            handle = static_cast<d3d9::base_texture_t*>(texture);
        } else {
            d3d9::texture_t* texture = nullptr;
            result = device_->create_texture(made.width, made.height, made.levels, usage, made.format, pool, &texture);
            handle = static_cast<d3d9::base_texture_t*>(texture);
        }
        if (!d3d9::succeeded(result)) {
            report(cube ? "Failed to create CUBE texture." : "Failed to create 2D texture.", result);
            return false;
        }
    }
    if (made.kind == hw_texture_t::surface) {
        made.width = width;
        made.height = height;
        made.levels = 1;
    }
    // The record and the handle belong together: later methods read the kind from the record to
    // know what to cast the handle to. An earlier handle is overwritten, not released, so
    // free_texture_hw has to run before an item is created again.
    hw_textures_[item] = made;
    item->hw_handle = handle;
    item->flags |= item_hw_valid | item_hw_written;
    return true;
}

// Level k of the texture takes level k + skip of the image. A texture of the
// default pool cannot be locked: its levels are written into a staging
// texture of system memory and copied over in one update.
void context_t::upload_texture(c_item_t* item)
{
    texture_lock_t lock(item);
    const hw_texture_t* made = texture_record(item);
    texobj_data_t* data = lock.get();
    // With nothing to upload into, the request is dropped by clearing item_pixels_changed.
    // Surfaces end here too, as they have no levels to fill from an image.
    if (!data || !made || !item->has_flag(item_hw_valid) || !device_ ||
        (made->kind != hw_texture_t::texture && made->kind != hw_texture_t::cube_texture)) {
        item->flags &= ~uint32_t(item_pixels_changed);
        return;
    }
    const bool cube = made->kind == hw_texture_t::cube_texture;
    const uint32_t faces = cube ? 6 : 1;
    // Targets drawn into have no image: their content comes from the device.
    if (std::none_of(data->images, data->images + faces, [](const c_item_t* image) { return image != nullptr; })) {
        item->flags &= ~uint32_t(item_pixels_changed);
        return;
    }
    auto* target = static_cast<d3d9::base_texture_t*>(item->hw_handle);
    d3d9::base_texture_t* written = target;
    d3d9::base_texture_t* staging = nullptr;
    if (texture_pool != d3d9::pool_managed) {
        d3d9::result_t result;
        // The staging texture repeats the target's size, level count and format, so that
        // update_texture can copy it level for level.
        if (cube) {
            d3d9::cube_texture_t* made_staging = nullptr;
            result = device_->create_cube_texture(made->width, made->levels, d3d9::usage_none, made->format,
                                                  d3d9::pool_system_memory, &made_staging);
            staging = made_staging;
        } else {
            d3d9::texture_t* made_staging = nullptr;
            result = device_->create_texture(made->width, made->height, made->levels, d3d9::usage_none, made->format,
                                             d3d9::pool_system_memory, &made_staging);
            staging = made_staging;
        }
        if (!d3d9::succeeded(result)) {
            report("Failed to create staging texture.", result);
            // Leaving here keeps item_pixels_changed set, so the upload still counts as pending,
            // as it does after a failed update below.
            return;
        }
        written = staging;
    }
    // This is a copy because the lock on the first face's image ends with its turn of the loop,
    // while the later faces are still compared with it.
    image_record_t first_face{};
    bool any = false;
    for (uint32_t face = 0; face < faces; ++face) {
        // Each face's image is locked just for its own turn. A face without a record is passed
        // over, and the first face that has one sets the size and format for the rest.
        image_lock_t image(data->images[face]);
        const image_record_t* record = image.record();
        if (!record)
            continue;
        // Every face is made the size and format of the first.
        if (!any) {
            first_face = *record;
        } else if (record->width != first_face.width || record->height != first_face.height ||
                   record->format != first_face.format) {
            log_error("[dx9] Face %u of (%s) differs from its first face in size or format.", face,
                      item->name().c_str());
            continue;
        }
        any = true;
        for (uint32_t level = 0; level < made->levels; ++level) {
            d3d9::locked_rect_t locked;
            d3d9::surface_desc_t desc;
            d3d9::result_t result;
            if (cube) {
                auto* texture = static_cast<d3d9::cube_texture_t*>(written);
                texture->get_level_desc(level, &desc);
                result = texture->lock_rect(face, level, &locked, nullptr, 0);
            } else {
                auto* texture = static_cast<d3d9::texture_t*>(written);
                texture->get_level_desc(level, &desc);
                result = texture->lock_rect(level, &locked, nullptr, 0);
            }
            // A level that cannot be locked is skipped and the next one tried, while a failed
            // unlock below gives up the remaining levels of this face only.
            if (!d3d9::succeeded(result)) {
                report_formatted(result, "Failed to lock miplevel %u.", level);
                continue;
            }
            // With a skip of 1 and an image of 3 levels, texture levels 0 and 1 take image levels
            // 1 and 2. Texture level 2 would need image level 3, so it is unlocked again without
            // being written.
            if (level + made->skip < image.available())
                write_level(*record, image.bytes(), level + made->skip, made->format, locked, desc);
            result = cube ? static_cast<d3d9::cube_texture_t*>(written)->unlock_rect(face, level)
                          : static_cast<d3d9::texture_t*>(written)->unlock_rect(level);
            if (!d3d9::succeeded(result)) {
                report_formatted(result, "Failed to unlock miplevel %u.", level);
                break;
            }
        }
    }
    if (staging) {
        // If no face had a record the staging texture holds nothing worth copying, so the update
        // is left out and counted as a success. The staging texture is released before the result
        // is tested, so neither outcome leaks it.
        const d3d9::result_t result = any ? device_->update_texture(staging, target) : d3d9::result_ok;
        staging->release();
        if (!d3d9::succeeded(result)) {
            log_error("[dx9] Failed to update texture surface on init (%s).", item->name().c_str());
            return;
        }
    }
    item->flags |= item_hw_written;
    item->flags &= ~uint32_t(item_pixels_changed);
}

// A framebuffer or sampler setup that still counts this texture as bound
// would otherwise skip setting whatever replaces it.
void context_t::free_texture_hw(c_item_t* item)
{
    if (!item)
        return;
    // counted_t is enough to drop the reference, so textures, cube textures and surfaces need no
    // separate cases here.
    if (item->has_flag(item_hw_valid) && item->hw_handle)
        static_cast<d3d9::counted_t*>(item->hw_handle)->release();
    item->flags &= ~uint32_t(item_hw_valid | item_hw_written);
    item->hw_handle = nullptr;
    hw_textures_.erase(item);
    bound_sampler = nullptr;
}

// The rectangle of the render target (engine rectangles have y up) onto the
// texture's level 0 (of the selector's cube face) at the destination point.
void context_t::copy_rect_to_texture(c_item_t* item, uint32_t target_kind, const int32_t offset[2],
                                     const r_rect_t& rect)
{
    if (!item || !device_)
        return;
    d3d9::surface_t* source = nullptr;
    // get_render_target hands out a reference of its own, which every exit from here on has to
    // release.
    d3d9::result_t result = device_->get_render_target(0, &source);
    if (!d3d9::succeeded(result)) {
        report("Failed to get the render target.", result);
        return;
    }
    // The record is looked up after hw_load, since loading is what may create it.
    if (!item->has_flag(item_hw_valid))
        hw_load(item);
    const hw_texture_t* made = texture_record(item);
    d3d9::surface_t* target = nullptr;
    if (made && item->hw_handle) {
        // The six selectors from r_target_cube_first name the cube faces in order. The selector
        // has to suit the kind of object: a face goes with a cube texture and any other selector
        // with a texture or surface, otherwise target stays null.
        const bool face = target_kind >= r_target_cube_first && target_kind < r_target_cube_first + 6;
        if (made->kind == hw_texture_t::cube_texture && face)
            static_cast<d3d9::cube_texture_t*>(item->hw_handle)
                ->get_cube_map_surface(target_kind - r_target_cube_first, 0, &target);
        else if (made->kind == hw_texture_t::texture && !face)
            static_cast<d3d9::texture_t*>(item->hw_handle)->get_surface_level(0, &target);
        else if (made->kind == hw_texture_t::surface && !face)
            (target = static_cast<d3d9::surface_t*>(item->hw_handle))->add_ref();
    }
    if (!target) {
        log_error("[dx9] (%s) has no surface for the target selector %u to copy into.", item->name().c_str(),
                  target_kind);
        source->release();
        return;
    }
    // The sums are done in 64 bits so that extreme rectangles cannot overflow before the range
    // check. Rows are flipped for the source only: with screen.top at 1080, a rectangle from
    // bottom 100 to top 300 has height 200 and covers device rows 780 to 980.
    const int64_t width = int64_t(rect.right) - rect.left;
    const int64_t height = int64_t(rect.top) - rect.bottom;
    const int64_t device_top = int64_t(screen.top) - rect.top;
    const int64_t values[] = {rect.left, device_top, rect.right, device_top + height,
                              offset[0], offset[1],  offset[0] + width, offset[1] + height};
    // This result stands if a coordinate does not fit 32 bits, so that case takes the same release
    // and error path as a failed copy.
    result = d3d9::error_invalid_call;
    if (std::all_of(std::begin(values), std::end(values),
                    [](int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; })) {
        const d3d9::rect_t from{rect.left, int32_t(device_top), rect.right, int32_t(device_top + height)};
        const d3d9::rect_t to{offset[0], offset[1], int32_t(offset[0] + width), int32_t(offset[1] + height)};
        // Both rectangles have the same width and height, so nothing is scaled and no filter is
        // needed.
        result = device_->stretch_rect(source, &from, target, &to, d3d9::filter_none);
    }
    // This release balances the reference from the level getters, or the add_ref taken for a plain
    // surface, whose own reference stays with the item.
    target->release();
    source->release();
    if (!d3d9::succeeded(result)) {
        log_error("[dx9] Surface copy rectangle failed!");
        return;
    }
    item->flags |= item_hw_written;
}

}  // namespace zarel::dx9
