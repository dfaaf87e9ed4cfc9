// Compacting byte heap that holds hash-table keys in one buffer instead of one
// heap block per key. Users keep block descriptors, never data pointers: a
// growth moves every used block to the front of a new buffer and only the
// descriptors learn the new places.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zlcore/collections/node_list.h"

namespace zarel {

struct chunk_block_t;
using chunk_block_node_t = list_node_t<chunk_block_t>;

struct chunk_block_t {
    size_t size;  // bytes, a multiple of 4; bit 0 set while the block is free
    char* data;
    chunk_block_node_t* list_prev;  // in the free or the used list
    chunk_block_node_t* list_next;
};

// Block descriptors of every key heap, 16 to a chunk.
node_pool_t& shared_chunk_block_pool();

class chunk_space_t {
public:
    using block_t = chunk_block_node_t;

    explicit chunk_space_t(size_t initial_size = 0);
    ~chunk_space_t();

    chunk_space_t(const chunk_space_t&) = delete;
    chunk_space_t& operator=(const chunk_space_t&) = delete;

    block_t* alloc(size_t n);
    // The bytes may lie in this heap's previous buffer: it is freed only after
    // the copy.
    block_t* alloc_copy(const void* bytes, size_t n);
    void free(block_t* block);
    bool grow(size_t size);

    static size_t block_size(const block_t* block) { return block->value.size & ~size_t(1); }
    static bool block_free(const block_t* block) { return block->value.size & 1; }
    static char* block_data(const block_t* block) { return block->value.data; }

    size_t size() const { return size_; }
    size_t free_bytes() const { return free_bytes_; }
    // Address-ordered descriptors, for inspection.
    const node_list_t<chunk_block_t>& blocks() const { return blocks_; }
    block_t* free_head() const { return free_head_; }
    block_t* used_head() const { return used_head_; }

private:
    static void list_push(block_t*& head, block_t* block);
    static void list_remove(block_t*& head, block_t* block);
    void free_buffers();
    void merge_into_previous(block_t* block);

    char* buffer_ = nullptr;
    char* previous_ = nullptr;
    size_t size_ = 0;
    size_t free_bytes_ = 0;
    block_t* free_head_ = nullptr;
    block_t* used_head_ = nullptr;
    node_list_t<chunk_block_t> blocks_;
};

}  // namespace zarel
