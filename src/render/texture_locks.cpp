/*
 * Each constructor locks an item's data and checks the block against the record it should hold,
 * and the destructor gives back just the lock that was really taken.
 */
#include "render/texture_locks.h"

#include <algorithm>

#include "render/image_files.h"
#include "render/resource_unit.h"
#include "render/texture_object.h"
#include "system/resource_item.h"

namespace zarel {

texture_lock_t::texture_lock_t(c_item_t* item) : item_(item)
{
    data_ = item ? static_cast<texobj_data_t*>(item->lock_data()) : nullptr;
    // The destructor unlocks when data_ is set, so this path must unlock by itself.
    if (data_ && item->data_size < sizeof(texobj_data_t)) {
        item->unlock_data();
        data_ = nullptr;
    }
}

texture_lock_t::~texture_lock_t()
{
    if (data_)
        item_->unlock_data();
}

image_lock_t::image_lock_t(c_item_t* image) : image_(image)
{
    const auto* block = image ? static_cast<const uint8_t*>(image->lock_data()) : nullptr;
    if (!block)
        return;
    // Set before the checks below, so a block that fails them is still unlocked at the end.
    locked_ = true;
    const auto* record = reinterpret_cast<const image_record_t*>(block);
    const uint64_t size = image->data_size;
    if (size < sizeof(image_record_t) || record->pixels < block + sizeof(image_record_t) ||
        record->pixels > block + size)
        return;
    record_ = record;
    bytes_ = size - uint64_t(record->pixels - block);
    uint64_t used = 0;
    // With levels of 64, 16 and 4 bytes and bytes_ at 82, available_ ends at 2.
    for (uint32_t level = 0; level < std::max<uint32_t>(record->mip_count, 1); ++level) {
        used += image_mip_size(level, *record);
        if (used > bytes_)
            break;
        ++available_;
    }
}

image_lock_t::~image_lock_t()
{
    if (locked_)
        image_->unlock_data();
}

}  // namespace zarel
