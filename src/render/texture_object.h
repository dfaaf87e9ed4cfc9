// Texture objects: what the renderer binds as a texture. A .tobj file names
// one image (six for a cube map) and carries the sampling settings; render
// targets made in memory are texture objects with sizes and a format but no
// image. The item's data block is a texobj_data_t.
#pragma once

#include <cstdint>

#include "render/resource_unit.h"
#include "render/texture_object_file.h"

namespace zarel {

constexpr const char* texobj_notfound_path = "/system/notfound/notfound.tobj";
constexpr uint32_t texobj_image_slots = 6;

struct texobj_data_t {
    tobj_header_t header;
    // Cached sizes and format, 0 while not yet known.
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 0;
    int32_t format = 0;
    // Image items, each holding one reference while stored here. The first
    // is the only image of the one- and two-dimensional maps; a cube map
    // fills all six in file order.
    c_item_t* images[texobj_image_slots] = {};
};

class r_texobj_u : public resource_unit_u {
    ZL_UNIT_CLASS(r_texobj_u, resource_unit_u)

    // Bound texture objects keep the render library's guard alive.
    void bind_item(c_item_t* bound) override;
    void unbind_item(c_item_t* bound) override;
    // A file that cannot be used loads the not-found texture object instead;
    // the item keeps its own name.
    bool load() override;
    void unload() override;
    void hw_load() override { context_hw_load(); }
    void hw_free() override { context_hw_free(); }
    int32_t reload() override;

    // The images of the other texture object's item become this item's
    // (its own header stays), and the hardware copy is made again at the
    // next use. False, with nothing changed, when either item has no data.
    static bool replace_images(c_item_t* target, c_item_t* source);

    // The width; height and depth when asked. Computed from the first image
    // once and cached in the data.
    static uint32_t get_size(texobj_data_t* data, uint32_t* height = nullptr, uint32_t* depth = nullptr);
    static int32_t get_format(texobj_data_t* data);
};

// A texture object item from a prepared record, holding one reference; null
// when no block can be had. An empty name makes an anonymous item. Either way
// the item is pinned and dies with its last reference.
c_item_t* texobj_create(const char* name, const texobj_data_t& record);
// Sampled colour targets of one size with linear filtering, no mip levels and
// clamped edges.
c_item_t* texobj_create_cube_target(const char* name, uint32_t edge_size);
c_item_t* texobj_create_named_target(const char* name, uint32_t width, uint32_t height);
// Anonymous two-dimensional target; every other setting zero.
c_item_t* texobj_create_target(uint32_t width, uint32_t height, int32_t format, uint8_t usage);

// The texture questions of render_resource_access_t.
c_item_t* texture_access_load(const char* path);
bool texture_access_size(const c_item_t* texture, uint32_t& width, uint32_t& height);
c_item_t* texture_access_create_depth(uint32_t width, uint32_t height);

}  // namespace zarel
