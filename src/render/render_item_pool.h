// The pool both back ends take their render item records from: blocks of 7,
// 14, 28 ... records (each block twice the one before), given back to the
// heap only when the pool ends, so that building a frame allocates nothing
// per item once the pool has grown.
#pragma once

#include <cstdint>
#include <new>

#include "zlcore/collections/allocators/allocator_dynamic.h"

namespace zarel {

template <typename record_t>
class render_item_pool_t {
public:
    // A fresh record; null when the pool cannot grow.
    record_t* take()
    {
        void* block = blocks_.alloc();
        return block ? new (block) record_t() : nullptr;
    }
    // Null does nothing.
    void give_back(record_t* record)
    {
        if (!record)
            return;
        record->~record_t();
        blocks_.free(record);
    }
    uint32_t block_count() const { return uint32_t(blocks_.chunk_count()); }

private:
    allocator_dynamic_t<sizeof(record_t)> blocks_;
};

}  // namespace zarel
