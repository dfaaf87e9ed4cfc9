/*
 * Wraps the C heap and counts bytes by the size the heap reports for each block, not the size
 * asked for. The separate statistic changes only by what its callers pass in.
 */
#include "system/system_memory.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>

namespace zarel {

namespace {
// Worker threads allocate through the wrappers too.
constinit std::atomic<int32_t> memory_count{0};
constinit std::atomic<int64_t> statistic_bytes{0};

int32_t usable(void* block) { return block ? int32_t(malloc_usable_size(block)) : 0; }
}  // namespace

void* mem_alloc(size_t size)
{
    void* block = std::malloc(size);
    memory_count += usable(block);
    return block;
}

void mem_free(void* block)
{
    memory_count -= usable(block);
    std::free(block);
}

void* mem_realloc(void* block, size_t size)
{
    // Must be read before the resize, which may free the old block.
    int32_t old_size = usable(block);
    void* resized = std::realloc(block, size);
    // A null result for size 0 is no failure: the old size still comes off the count.
    if (!resized && size != 0)
        return nullptr;
    memory_count += usable(resized) - old_size;
    return resized;
}

int32_t system_memory_count() { return memory_count.load(); }

void memory_statistic_add(int64_t bytes) { statistic_bytes += bytes; }

int64_t memory_statistic() { return statistic_bytes.load(); }

}  // namespace zarel
