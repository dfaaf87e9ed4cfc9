// Render resources made in memory for the back ends' tests: images of given
// pixels, texture objects of them (or of a size and format alone), materials
// that bind textures under sampler names.
#pragma once

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "render/image_units.h"
#include "render/material.h"
#include "render/texture_object.h"
#include "system/memory_manager.h"

namespace zarel::test {

// An image of one or more levels (largest first), kept out of the LRU; the
// caller holds its one reference.
inline c_item_t* make_memory_image(memory_manager_t& manager, uint16_t w, uint16_t h, int32_t format,
                                   const std::vector<uint8_t>& pixels, uint16_t levels = 1)
{
    resource_request_t request;
    request.mode = 4;
    request.expected_class = &png_u::descriptor;
    request.flags = item_lru_disallowed;
    c_item_t* item = manager.get_resource(request);
    auto* block = static_cast<uint8_t*>(item->alloc_data(uint32_t(sizeof(image_record_t) + pixels.size())));
    auto* record = reinterpret_cast<image_record_t*>(block);
    *record = image_record_t{w, h, 1, levels, format, block + sizeof(image_record_t)};
    std::memcpy(record->pixels, pixels.data(), pixels.size());
    item->unlock_data();
    return item;
}

// Sampled, nearest filtering without mip levels, no anisotropy.
inline tobj_header_t sampled_tobj_header(int8_t map_type = tobj_map_2d)
{
    tobj_header_t header;
    header.map_type = map_type;
    header.min_filter = tobj_filter_nearest;
    header.mag_filter = tobj_filter_nearest;
    header.mip_filter = tobj_filter_none;
    header.usage = tobj_usage_sampled;
    header.no_anisotropy = 1;
    return header;
}

// A texture object of the images, or of the size and format given; the
// caller holds its one reference.
inline c_item_t* make_texture_object(const tobj_header_t& header, const std::vector<c_item_t*>& images,
                                     uint32_t w = 0, uint32_t h = 0, int32_t format = 0)
{
    texobj_data_t record;
    record.header = header;
    record.width = w;
    record.height = h;
    record.depth = w ? 1 : 0;
    record.format = format;
    for (size_t i = 0; i < images.size() && i < texobj_image_slots; ++i)
        record.images[i] = images[i];
    return texobj_create("", record);
}

inline resource_tie_t<material_u> make_material(const std::vector<std::pair<std::string, c_item_t*>>& textures)
{
    resource_tie_t<material_u> tie = create_material();
    c_item_t* item = tie.get()->get_item();
    auto* record = static_cast<material_t*>(item->lock_data());
    for (size_t i = 0; i < textures.size(); ++i) {
        record->textures[i].assign(textures[i].second);
        record->texture_names[i].assign_at(mstring_t::all_chars, textures[i].first.c_str(), 0, 0);
    }
    item->unlock_data();
    return tie;
}

}  // namespace zarel::test
