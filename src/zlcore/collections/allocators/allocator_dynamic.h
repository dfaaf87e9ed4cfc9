// Block allocator for blocks of N bytes. Chunks double in size (the first has
// 7 blocks unless a count is given) and are only given back by the destructor;
// a freed block goes to the front of the free list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "system/log.h"

namespace zarel {

// The chunk scheme shared by allocator_dynamic_t and the node allocator of
// list_dyn_t: a chunk's first word links the previous chunk, a free block's
// first word links the next free block.
struct chunk_chain_t {
    void* free_list = nullptr;
    void* chunks = nullptr;
    size_t next_count;

    explicit chunk_chain_t(size_t first_count) : next_count(first_count) {}

    static constexpr size_t header = alignof(std::max_align_t);

    // Adds a chunk of next_count blocks of `stride` bytes; false when the heap
    // refuses (or the size would overflow).
    bool add_chunk(size_t stride)
    {
        size_t count = next_count;
        if (count == 0 || count > (SIZE_MAX - header) / stride)
            return false;
        char* chunk = static_cast<char*>(std::malloc(header + count * stride));
        if (!chunk)
            return false;
        *reinterpret_cast<void**>(chunk) = chunks;
        chunks = chunk;
        char* first = chunk + header;
        for (size_t i = 0; i < count; ++i)
            *reinterpret_cast<void**>(first + i * stride) = i + 1 < count ? first + (i + 1) * stride : free_list;
        free_list = first;
        next_count = count > SIZE_MAX / 2 ? count : count * 2;
        return true;
    }

    void* pop(size_t stride)
    {
        if (!free_list && !add_chunk(stride))
            return nullptr;
        void* block = free_list;
        free_list = *static_cast<void**>(block);
        // Freed blocks come back in any order: the next one is loaded now,
        // while the caller fills this one, not when it is popped.
        __builtin_prefetch(free_list, 1);
        return block;
    }

    void push(void* block)
    {
        *static_cast<void**>(block) = free_list;
        free_list = block;
    }

    size_t chunk_count() const
    {
        size_t n = 0;
        for (void* c = chunks; c; c = *static_cast<void**>(c))
            ++n;
        return n;
    }

    void release()
    {
        while (chunks) {
            void* previous = *static_cast<void**>(chunks);
            std::free(chunks);
            chunks = previous;
        }
        free_list = nullptr;
    }
};

template <size_t N>
class allocator_dynamic_t {
    static constexpr size_t stride = (N < sizeof(void*) ? sizeof(void*) : N + alignof(std::max_align_t) - 1) &
                                     ~(alignof(std::max_align_t) - 1);

public:
    explicit allocator_dynamic_t(size_t count = 0) : chain_(count ? count : 7)
    {
        if (count && !chain_.add_chunk(stride))
            ZL_FATAL_AT("collections/allocators/allocators_dynamic", "Failed to allocate memory for allocator_dynamic_t.");
    }
    ~allocator_dynamic_t() { chain_.release(); }

    allocator_dynamic_t(const allocator_dynamic_t&) = delete;
    allocator_dynamic_t& operator=(const allocator_dynamic_t&) = delete;

    void* alloc() { return chain_.pop(stride); }
    void free(void* block)
    {
        if (block)
            chain_.push(block);
    }

    size_t chunk_count() const { return chain_.chunk_count(); }
    size_t next_chunk_count() const { return chain_.next_count; }

    // Gives up the chunks without freeing them: blocks still in use elsewhere
    // stay valid. The caller keeps the answer (a chunk list linked through
    // each chunk's first word) or frees it later.
    void* detach_chunks()
    {
        void* chunks = chain_.chunks;
        chain_.chunks = nullptr;
        chain_.free_list = nullptr;
        return chunks;
    }

private:
    chunk_chain_t chain_;
};

}  // namespace zarel
