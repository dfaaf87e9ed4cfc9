#include "media/video_texture.h"

#include <cstring>

#include "media/ogg_stream.h"
#include "render/image_units.h"
#include "render/resource_unit.h"
#include "render/texture_object.h"
#include "system/log.h"
#include "system/memory_manager.h"
#include "system/memory_server.h"
#include "ufs/file.h"
#include "ufs/fs.h"

namespace zarel {

video_texture_t::video_texture_t(const char* name) : source_(std::make_unique<ogg_stream_t>())
{
    // The decoder logs its own failures and then answers a 0 x 0 picture.
    source_->ogg_decoder_init(fs_open_read(name));
    uint32_t width = 0;
    uint32_t height = 0;
    source_->picture_size(width, height);
    uint32_t chroma_width = 0;
    uint32_t chroma_height = 0;
    source_->chroma_size(chroma_width, chroma_height);
    if (width > 0 && height > 0 && chroma_width > 0 && chroma_height > 0) {
        // Blank planes are black until the first update.
        const bool made = make_plane(y_plane_, width, height, 16) &&
                          make_plane(u_plane_, chroma_width, chroma_height, 128) &&
                          make_plane(v_plane_, chroma_width, chroma_height, 128);
        if (!made) {
            log_error("[gfx] No plane textures for the video '%s'.", name);
            y_plane_.assign(nullptr);
            u_plane_.assign(nullptr);
            v_plane_.assign(nullptr);
        }
    }
    if (!dynamic_texture_append(this))
        log_error("[gfx] The video '%s' cannot join the dynamic textures.", name);
}

video_texture_t::~video_texture_t()
{
    dynamic_texture_remove(this);
    y_plane_.assign(nullptr);
    u_plane_.assign(nullptr);
    v_plane_.assign(nullptr);
    source_.reset();
}

// An anonymous image item, pinned so that the pool never evicts a plane
// between frames, holding its record and the plane's pixels.
bool video_texture_t::make_plane(c_item_ptr_t& plane, uint32_t width, uint32_t height, uint8_t blank)
{
    memory_manager_t* manager = current_memory_manager();
    if (!manager || width > 0xFFFF || height > 0xFFFF)
        return false;
    resource_request_t request;
    request.mode = 4;
    request.name = "";
    request.expected_class = &targa_u::descriptor;
    request.flags = item_lru_disallowed;
    c_item_t* image = manager->get_resource(request);
    if (!image)
        return false;
    const size_t pixel_bytes = size_t(width) * height;
    auto* block = static_cast<uint8_t*>(image->alloc_data(uint32_t(sizeof(image_record_t) + pixel_bytes)));
    if (!block) {
        image->release_reference();
        return false;
    }
    auto* record = reinterpret_cast<image_record_t*>(block);
    record->width = uint16_t(width);
    record->height = uint16_t(height);
    record->depth = 0;
    record->mip_count = 1;
    record->format = hbmp_l8;
    record->pixels = block + sizeof(image_record_t);
    std::memset(record->pixels, blank, pixel_bytes);
    image->unlock_data();

    c_item_t* texture = create_plane_texture(image, width, height);
    image->release_reference();
    if (!texture)
        return false;
    plane.assign(texture);
    texture->release_reference();
    return true;
}

// An 8-bit sampled two-dimensional texture object, filtered linearly without
// mip levels and repeated at its edges; the colour conversion is the drawing
// effect's business.
c_item_t* video_texture_t::create_plane_texture(c_item_t* image, uint32_t width, uint32_t height)
{
    if (!image)
        return nullptr;
    texobj_data_t record;
    record.header.map_type = tobj_map_2d;
    record.header.min_filter = tobj_filter_linear;
    record.header.mag_filter = tobj_filter_linear;
    record.header.mip_filter = tobj_filter_none;
    record.header.address_u = tobj_address_repeat;
    record.header.address_v = tobj_address_repeat;
    record.header.usage = tobj_usage_sampled;
    record.width = width;
    record.height = height;
    record.depth = 1;
    record.format = hbmp_l8;
    // The texture takes a reference of its own on the image.
    record.images[0] = image;
    return texobj_create("", record);
}

// The texture object's block is pinned by texobj_create, so it can be read
// without a lock.
c_item_t* video_texture_t::plane_texture_image(c_item_t* texture)
{
    if (!texture || !texture->data || texture->data_size < sizeof(texobj_data_t))
        return nullptr;
    return static_cast<const texobj_data_t*>(texture->data)->images[0];
}

void video_texture_t::update(float frame_time)
{
    time_ += frame_time;
    source_->advance(time_);
    c_item_t* const textures[3] = {y_plane_.get(), u_plane_.get(), v_plane_.get()};
    if (!textures[0] || !textures[1] || !textures[2])
        return;

    c_item_t* images[3] = {};
    bool texture_locked[3] = {};
    image_record_t* records[3] = {};
    for (int i = 0; i < 3; ++i) {
        texture_locked[i] = textures[i]->lock_data() != nullptr;
        images[i] = plane_texture_image(textures[i]);
        if (images[i])
            records[i] = static_cast<image_record_t*>(images[i]->lock_data());
    }
    if (records[0] && records[1] && records[2])
        source_->picture_to_planes(records[0], records[1], records[2]);
    // Marked even when the picture did not move on (a zero frame time): the
    // back ends then copy the same pixels again.
    for (int i = 0; i < 3; ++i) {
        if (images[i])
            images[i]->flags |= item_pixels_changed;
        textures[i]->flags |= item_pixels_changed;
    }
    for (int i = 0; i < 3; ++i) {
        if (records[i])
            images[i]->unlock_data();
        if (texture_locked[i])
            textures[i]->unlock_data();
    }
}

}  // namespace zarel
