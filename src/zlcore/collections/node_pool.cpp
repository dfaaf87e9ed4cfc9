#include "zlcore/collections/node_pool.h"

#include <cstdlib>
#include <new>

#include "system/log.h"

namespace zarel {

node_pool_t::~node_pool_t()
{
    while (chunks_) {
        void* previous = *static_cast<void**>(chunks_);
        std::free(chunks_);
        chunks_ = previous;
    }
}

void node_pool_t::setup(size_t node_size, size_t nodes_per_chunk)
{
    std::lock_guard guard(lock_);
    if (node_size_ == 0) {
        node_size_ = node_size;
        nodes_per_chunk_ = nodes_per_chunk;
    } else if (!chunks_ && node_size > node_size_) {
        node_size_ = node_size;
    }
}

void* node_pool_t::add_chunk()
{
    size_t size = node_size_ < sizeof(void*) ? sizeof(void*) : node_size_;
    size = (size + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
    size_t count = nodes_per_chunk_ ? nodes_per_chunk_ : 16;
    char* chunk = static_cast<char*>(std::malloc(alignof(std::max_align_t) + count * size));
    if (!chunk)
        return nullptr;
    *reinterpret_cast<void**>(chunk) = chunks_;
    chunks_ = chunk;
    char* first = chunk + alignof(std::max_align_t);
    for (size_t i = 0; i < count; ++i) {
        void* next = i + 1 < count ? first + (i + 1) * size : free_list_;
        *reinterpret_cast<void**>(first + i * size) = next;
    }
    free_list_ = first;
    return first;
}

void* node_pool_t::alloc()
{
    std::lock_guard guard(lock_);
    if (!free_list_ && !add_chunk())
        // Lists built on the pool have no failure path; running out here is fatal.
        ZL_FATAL("Failed to allocate a chunk of list nodes.");
    void* node = free_list_;
    free_list_ = *static_cast<void**>(node);
    return node;
}

void node_pool_t::free(void* node)
{
    if (!node)
        return;
    std::lock_guard guard(lock_);
    *static_cast<void**>(node) = free_list_;
    free_list_ = node;
}

size_t node_pool_t::chunk_count() const
{
    std::lock_guard guard(lock_);
    size_t n = 0;
    for (void* c = chunks_; c; c = *static_cast<void**>(c))
        ++n;
    return n;
}

}  // namespace zarel

#include "zlcore/collections/node_list.h"

namespace zarel {

node_pool_t& shared_list_node_pool()
{
    static node_pool_t pool;
    return pool;
}

}  // namespace zarel
