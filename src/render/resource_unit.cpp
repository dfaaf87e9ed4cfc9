#include "render/resource_unit.h"

#include <cstring>
#include <vector>

#include "render/render_context.h"
#include "system/memory_manager.h"
#include "system/memory_server.h"
#include "system/resource_item.h"
#include "ufs/fs.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES_ABSTRACT(resource_unit_u, "resource_unit")
ZL_UNIT_ATTRIBUTES(plain_u, "plain")
ZL_UNIT_ATTRIBUTES_ABSTRACT(loader_texture_u, "loader_texture")

void resource_unit_u::bind_item(c_item_t* bound)
{
    item = bound;
    bound->hw_kind = item_hw_none;
    bound->content_class = -1;
}

void resource_unit_u::unbind_item(c_item_t*) { item = nullptr; }

void resource_unit_u::unload()
{
    if (item && item->manager)
        item->manager->free_item_data(item);
}

void resource_unit_u::hw_free()
{
    if (!item)
        return;
    item->flags &= ~uint32_t(item_hw_valid);
    item->hw_handle = nullptr;
}

void resource_unit_u::context_hw_load()
{
    if (r_context_t* context = current_render_context())
        context->hw_load(item);
}

void resource_unit_u::context_hw_free()
{
    if (r_context_t* context = current_render_context())
        context->hw_free(item);
    else
        resource_unit_u::hw_free();
}

// Bound plain files keep the memory server, whose code they are, alive.
void plain_u::bind_item(c_item_t* bound)
{
    resource_unit_u::bind_item(bound);
    vprocess::add_dependant_chain(current_memory_server());
}

void plain_u::unbind_item(c_item_t* bound)
{
    vprocess::release_dependant_chain(current_memory_server());
    resource_unit_u::unbind_item(bound);
}

bool plain_u::load()
{
    if (!item)
        return false;
    std::vector<uint8_t> bytes;
    if (!load_file_to_memory(item->name().c_str(), bytes))
        return false;
    void* block = item->alloc_data(uint32_t(bytes.size()));
    if (!block)
        return false;
    if (!bytes.empty())
        std::memcpy(block, bytes.data(), bytes.size());
    item->unlock_data();
    return true;
}

uint32_t hbmp_bytes_per_pixel(int32_t format)
{
    static const uint8_t sizes[] = {0, 3, 4, 3, 4, 1, 1, 2, 4, 4, 2, 2};
    return format >= 1 && format <= 11 ? sizes[format] : 0;
}

void loader_texture_u::bind_item(c_item_t* bound)
{
    resource_unit_u::bind_item(bound);
    vprocess::add_dependant_chain(current_memory_server());
    bound->hw_kind = item_hw_image;
}

void loader_texture_u::unbind_item(c_item_t*)
{
    vprocess::release_dependant_chain(current_memory_server());
    item = nullptr;
}

// The record holds a pointer, so it is larger than four 16-bit and one 32-bit
// field: the pixel follows the record wherever the record ends.
bool loader_texture_u::make_fallback_image()
{
    if (!item)
        return false;
    auto* block = static_cast<uint8_t*>(item->alloc_data(uint32_t(sizeof(image_record_t) + 4)));
    if (!block)
        return false;
    auto* record = reinterpret_cast<image_record_t*>(block);
    record->width = 1;
    record->height = 1;
    record->depth = 1;
    record->mip_count = 1;
    record->format = hbmp_rgba8;
    record->pixels = block + sizeof(image_record_t);
    static const uint8_t magenta[4] = {0xFF, 0x00, 0xFF, 0xFF};
    std::memcpy(record->pixels, magenta, sizeof magenta);
    item->unlock_data();
    return true;
}

}  // namespace zarel
