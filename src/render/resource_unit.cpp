/*
 * Ties resource units to their items and fills the items' memory blocks from files. Binding points
 * a unit at its item and resets the item's hardware kind; load then allocates and fills the block,
 * and unload hands it back to the item's manager. A block is pinned while it is being filled, and
 * each path out of loading either unlocks or discards it. Hardware loading and freeing go through
 * the current render context when there is one.
 */
#include "render/resource_unit.h"

#include <cstring>
#include <memory>

#include "render/render_context.h"
#include "system/memory_manager.h"
#include "system/memory_server.h"
#include "system/log.h"
#include "system/resource_item.h"
#include "ufs/file.h"
#include "ufs/fs.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES_ABSTRACT(resource_unit_u, "resource_unit")
ZL_UNIT_ATTRIBUTES(plain_u, "plain")
ZL_UNIT_ATTRIBUTES_ABSTRACT(loader_texture_u, "loader_texture")

void resource_unit_u::bind_item(c_item_t* bound)
{
    item = bound;
    // Derived units set their own kind after calling this, as loader_texture_u does; set before
    // the call, it would be overwritten here.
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
    // Only the item's bookkeeping changes: the handle is forgotten, not released.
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
    // Without a context the base version is named explicitly, so an override of hw_free that calls
    // this method cannot end up calling itself for ever.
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
    // Undoes the one add made in bind_item; the two must stay paired.
    vprocess::release_dependant_chain(current_memory_server());
    resource_unit_u::unbind_item(bound);
}

// On success the block comes back still pinned: the caller ends with unlock_data, or with
// discard_item_file if it rejects the contents. After null there is nothing to undo.
uint8_t* load_item_file(c_item_t* item)
{
    if (!item || !item->manager)
        return nullptr;
    // The path points into this local string, which must live until the last log line.
    const string name = item->name();
    const char* path = name.c_str();
    std::unique_ptr<file_t> file = fs_open_read(path);
    if (!file) {
        log_error("[ld] failed to open %s", path);
        return nullptr;
    }
    const uint64_t size = file->get_size();
    // The limit keeps the cast to 32 bits below exact; a size of 0x100000010 would otherwise
    // allocate just 16 bytes.
    if (size >= 0xFFFFFFFFu || !item->manager->pool_can_hold(size)) {
        log_error("[ld] failed to fit (%s) in memory, reported size: %llu", path, (unsigned long long)size);
        return nullptr;
    }
    auto* block = static_cast<uint8_t*>(item->alloc_data(uint32_t(size)));
    if (!block)
        return nullptr;
    // An empty file skips the read but still returns its block, since null means failure to the
    // callers.
    if (size && !read_at_position(file.get(), block, size, 0)) {
        log_error("[ld] failed to read %s", path);
        discard_item_file(item);
        return nullptr;
    }
    return block;
}

void discard_item_file(c_item_t* item)
{
    // Drops the pin that allocation took, before the block is freed.
    if (item->fix_count > 0)
        --item->fix_count;
    if (item->manager)
        item->manager->free_item_data(item);
}

// The whole file goes straight into the item's block, unpinned; an empty file
// is a loaded item with no bytes.
void* load_file_to_memory(c_item_t* item)
{
    uint8_t* block = load_item_file(item);
    if (block)
        item->unlock_data();
    // Once unlocked the block may move, so use the result as a success test, as plain_u::load
    // does, and not as a lasting pointer.
    return block;
}

bool plain_u::load() { return load_file_to_memory(item) != nullptr; }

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

void loader_texture_u::after_move(void* old_address, void* new_address)
{
    if (!item || item->data_size < sizeof(image_record_t))
        return;
    auto* record = static_cast<image_record_t*>(new_address);
    // The record has already been copied, but its pointer still refers to the old block. Pixels 24
    // bytes past the old address end up 24 bytes past the new one.
    const uintptr_t offset = reinterpret_cast<uintptr_t>(record->pixels) - reinterpret_cast<uintptr_t>(old_address);
    record->pixels = static_cast<uint8_t*>(new_address) + offset;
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
    // Unlocked last, because the raw pointers used above hold only while the block is pinned;
    // later moves are handled by after_move.
    item->unlock_data();
    return true;
}

}  // namespace zarel
