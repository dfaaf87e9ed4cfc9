/*
 * Loads an effect file into its item's memory and parses it from there into the unit's record.
 * load() allocates, reads, unlocks and then calls rfx_parse(), which locks the bytes again for the
 * scan; a failed read or parse gives the block back. Binding raises the render library's
 * dependants chain, and unbinding releases it on the same process.
 */
#include "render/effect_file.h"

#include <memory>

#include "render/render_library_guard.h"
#include "system/log.h"
#include "system/memory_manager.h"
#include "system/resource_item.h"
#include "ufs/file.h"
#include "ufs/fs.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(rfx_u, "rfx")

void rfx_u::bind_item(c_item_t* bound)
{
    resource_unit_u::bind_item(bound);
    owner_ = render_library_guard();
    vprocess::add_dependant_chain(owner_);
}

void rfx_u::unbind_item(c_item_t* bound)
{
    vprocess::release_dependant_chain(owner_);
    owner_ = nullptr;
    resource_unit_u::unbind_item(bound);
}

bool rfx_u::load()
{
    if (!item)
        return false;
    const char* name = item->name().c_str();
    std::unique_ptr<file_t> file = fs_open_read(name);
    if (!file) {
        log_error("[rfx] failed to open %s", name);
        return false;
    }
    const uint64_t size = file->get_size();
    // alloc_data() is given 32 bits, so the cast would cut a larger size short.
    if (size >= 0xFFFFFFFFu)
        return false;
    void* block = item->alloc_data(uint32_t(size));
    if (!block)
        return false;
    if (size && !read_at_position(file.get(), block, size, 0)) {
        log_error("[rfx] failed to read %s", name);
        // alloc_data() hands the block over fixed; unlock_data() undoes that on the good path, and
        // here it is undone by hand before the block is freed.
        --item->fix_count;
        item->manager->free_item_data(item);
        return false;
    }
    item->unlock_data();
    if (rfx_parse(record, item))
        return true;
    // Whatever the parse stored before its error stays in the record for the
    // messages' sake, but the item is not resident: nobody builds from it.
    item->manager->free_item_data(item);
    return false;
}

bool rfx_parse(rfx_record_t& record, c_item_t* item)
{
    record.clear();
    const auto* text = static_cast<const uint8_t*>(item->lock_data());
    if (!text)
        return false;
    const bool parsed = rfx_parse_text(record, text, item->data_size, item->name().c_str());
    item->unlock_data();
    return parsed;
}

}  // namespace zarel
