#include "zlcore/collections/hash/chunk_space.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "system/log.h"

namespace zarel {

namespace {

// Block sizes and offsets are kept in 32 bits' reach; a larger request is a
// runaway length and fails like an exhausted heap.
constexpr size_t max_space = 0xFFFFFFFCu;

size_t round_up4(size_t n) { return (n + 3) & ~size_t(3); }

}  // namespace

node_pool_t& shared_chunk_block_pool()
{
    static node_pool_t pool(sizeof(chunk_block_node_t), 16);
    return pool;
}

chunk_space_t::chunk_space_t(size_t initial_size) : blocks_(&shared_chunk_block_pool())
{
    if (initial_size && grow(initial_size)) {
        std::free(previous_);
        previous_ = nullptr;
    }
}

chunk_space_t::~chunk_space_t()
{
    free_buffers();
}

void chunk_space_t::free_buffers()
{
    std::free(buffer_);
    std::free(previous_);
    buffer_ = previous_ = nullptr;
}

void chunk_space_t::list_push(block_t*& head, block_t* block)
{
    block->value.list_prev = nullptr;
    block->value.list_next = head;
    if (head)
        head->value.list_prev = block;
    head = block;
}

void chunk_space_t::list_remove(block_t*& head, block_t* block)
{
    if (block->value.list_prev)
        block->value.list_prev->value.list_next = block->value.list_next;
    else
        head = block->value.list_next;
    if (block->value.list_next)
        block->value.list_next->value.list_prev = block->value.list_prev;
    block->value.list_prev = block->value.list_next = nullptr;
}

// A block of n bytes, first fit from the free list. When nothing fits the heap
// grows to a quarter more than it needs, which also compacts it.
chunk_space_t::block_t* chunk_space_t::alloc(size_t n)
{
    if (n > max_space) {
        log_error("[chunk_space] cannot allocate enough memory (%zu)", n);
        return nullptr;
    }
    // An empty key still gets a block of its own, so it never forces a growth
    // for want of a zero-sized place.
    n = n ? round_up4(n) : 4;
    block_t* block = nullptr;
    if (free_bytes_ >= n) {
        for (block_t* b = free_head_; b; b = b->value.list_next)
            if (block_size(b) >= n) {
                block = b;
                break;
            }
    }
    if (!block) {
        float wanted = std::rint(1.25f * float(size_ - free_bytes_ + n));
        if (!(wanted < float(max_space))) {
            log_error("[chunk_space] cannot allocate enough memory (%zu)", size_ - free_bytes_ + n);
            return nullptr;
        }
        if (!grow(round_up4(size_t(wanted))))
            return nullptr;
        block = free_head_;
        if (!block || block_size(block) < n)
            return nullptr;
    }
    list_remove(free_head_, block);
    size_t size = block_size(block);
    block->value.size = size;
    free_bytes_ -= size;
    list_push(used_head_, block);
    if (size > n) {
        block->value.size = n;
        block_t* rest = blocks_.insert_after(block, chunk_block_t{size - n, block->value.data + n, nullptr, nullptr});
        list_push(free_head_, rest);
        rest->value.size |= 1;
        free_bytes_ += size - n;
        if (block_t* after = rest->next; after && block_free(after))
            merge_into_previous(after);
    }
    return block;
}

chunk_space_t::block_t* chunk_space_t::alloc_copy(const void* bytes, size_t n)
{
    block_t* block = alloc(n);
    if (!block)
        return nullptr;
    if (n)
        std::memcpy(block->value.data, bytes, n);
    std::free(previous_);
    previous_ = nullptr;
    return block;
}

// Folds a free block into the free block before it in address order.
void chunk_space_t::merge_into_previous(block_t* block)
{
    block_t* before = block->prev;
    before->value.size += block_size(block);
    list_remove(free_head_, block);
    blocks_.erase(block);
}

void chunk_space_t::free(block_t* block)
{
    if (!block)
        return;
    list_remove(used_head_, block);
    list_push(free_head_, block);
    free_bytes_ += block_size(block);
    block->value.size |= 1;
    if (block->prev && block_free(block->prev)) {
        block_t* before = block->prev;
        merge_into_previous(block);
        block = before;
    }
    if (block->next && block_free(block->next))
        merge_into_previous(block->next);
}

// Moves the used blocks, in used-list order, to the front of a new buffer of
// `size` bytes; what remains becomes the one free block. The old buffer is
// kept as the previous one, since the caller may still be copying from it.
bool chunk_space_t::grow(size_t size)
{
    size_t used = size_ - free_bytes_;
    size = size > max_space ? size : round_up4(size);
    char* buffer = size >= used && size <= max_space ? static_cast<char*>(std::malloc(size ? size : 4)) : nullptr;
    if (!buffer) {
        log_error("[chunk_space] cannot allocate enough memory (%zu)", size);
        return false;
    }
    while (free_head_) {
        block_t* b = free_head_;
        list_remove(free_head_, b);
        blocks_.erase(b);
    }
    size_t offset = 0;
    for (block_t* b = used_head_; b; b = b->value.list_next) {
        size_t n = block_size(b);
        if (n)
            std::memcpy(buffer + offset, b->value.data, n);
        b->value.data = buffer + offset;
        offset += n;
    }
    // With the free blocks gone the address list holds just the used blocks,
    // which now lie in used-list order.
    blocks_.relink_in_order(used_head_, [](block_t* b) { return b->value.list_next; });
    if (offset < size) {
        block_t* rest = blocks_.push_back(chunk_block_t{(size - offset) | 1, buffer + offset, nullptr, nullptr});
        list_push(free_head_, rest);
    }
    std::free(previous_);
    previous_ = buffer_;
    buffer_ = buffer;
    size_ = size;
    free_bytes_ = size - offset;
    return true;
}

}  // namespace zarel
