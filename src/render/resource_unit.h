// The render core's resource units: the file loaders every class shares,
// plain files and the images. Their base, resource_unit_u, lives with the
// units; the hardware side comes from the render context.
#pragma once

#include <cstdint>

#include "zlcore/units/resource_unit.h"

namespace zarel {

class c_item_t;

// Reads the whole file the item names into a new data block of the item,
// pinned as alloc_data pins it; null after the file loader's own message
// when the file cannot be opened or read, or is larger than a pool holds.
uint8_t* load_item_file(c_item_t* item);
// Gives back a block load_item_file handed out, for a file that failed its
// check: unpinned and freed, the item without data.
void discard_item_file(c_item_t* item);
// load_item_file with the block unpinned again: the data, or null.
void* load_file_to_memory(c_item_t* item);

// The bytes of a file, unchanged: the class of every name no other loader
// claims. Keeps the memory server alive while bound.
class plain_u : public resource_unit_u {
    ZL_UNIT_CLASS(plain_u, resource_unit_u)

    void bind_item(c_item_t* bound) override;
    void unbind_item(c_item_t* bound) override;
    bool load() override;
};

// Pixel format codes shared by the image loaders, texture objects and back
// ends.
enum hbmp_type_t : int32_t {
    hbmp_none = 0,
    hbmp_rgb8 = 1,
    hbmp_rgba8 = 2,
    hbmp_bgr8 = 3,
    hbmp_bgra8 = 4,
    hbmp_a8 = 5,
    hbmp_l8 = 6,
    hbmp_la8 = 7,
    hbmp_uv16 = 8,
    hbmp_uv16_signed = 9,
    hbmp_uv8 = 10,
    hbmp_uv8_signed = 11,
    hbmp_dxt1 = 12,
    hbmp_dxt3 = 13,
    hbmp_dxt5 = 14,
    hbmp_depth16 = 15,
    hbmp_depth24 = 16,
    hbmp_depth32 = 17,
    hbmp_depth24_stencil8 = 18,
    hbmp_rgba16f = 19,
    hbmp_r16f = 20,
    hbmp_rg16f = 21,
    hbmp_rgba32f = 22,
    hbmp_r32f = 23,
    hbmp_rg32f = 24,
    // Vendor depth formats and the colour target that holds no pixels; only
    // the Direct3D 9 back end makes them.
    hbmp_df16 = 25,
    hbmp_df24 = 26,
    hbmp_intz = 27,
    hbmp_rawz = 28,
    hbmp_null = 29,
};

// The data block of every image item; the pixels follow it in the block, mip
// levels largest first.
struct image_record_t {
    uint16_t width;
    uint16_t height;
    uint16_t depth;
    uint16_t mip_count;
    int32_t format;
    uint8_t* pixels;
};

// Base of the image classes; an image item has no hardware object of its own.
class loader_texture_u : public resource_unit_u {
    ZL_UNIT_CLASS_ABSTRACT(loader_texture_u, resource_unit_u)

    void bind_item(c_item_t* bound) override;
    void unbind_item(c_item_t* bound) override;
    void hw_load() override {}
    void hw_free() override {}
    // The record points at its own pixels: a moved block takes the pointer
    // along.
    void after_move(void* old_address, void* new_address) override;

    // One opaque magenta pixel of format 2: the image of a file that cannot be
    // read or decoded. False only when no block can be had.
    bool make_fallback_image();
};

}  // namespace zarel
