// The engine's plain heap wrappers and the count of bytes they hold.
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

}  // namespace zarel
