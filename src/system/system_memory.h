// The engine heap: the plain heap wrappers and the count of bytes they hold
// (the physics solver's allocation hooks go through them too); and a second
// count, the memory statistic, that owners of large tables keep themselves.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zarel {

void* mem_alloc(size_t size);
void mem_free(void* block);
// Resizes a block; on failure the old block stays and the count is unchanged.
void* mem_realloc(void* block, size_t size);
// Bytes held through the wrappers, as the C heap counts them.
int32_t system_memory_count();

// The memory statistic: bytes its users add when they allocate a table and
// take away (a negative count) when they free it. Any thread may change it.
void memory_statistic_add(int64_t bytes);
int64_t memory_statistic();

}  // namespace zarel
