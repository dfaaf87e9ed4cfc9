/*
 * Hands out equal-sized memory nodes, carved from chunks that are kept until the pool is
 * destroyed. Two intrusive lists hold the state, one through the first word of each chunk and one
 * through the first word of each free node, so freeing a node overwrites its start. Public calls
 * take the non-recursive lock; the _locked functions and add_chunk expect it to be held already.
 */
#include "zlcore/collections/node_pool.h"

#include <cstdlib>
#include <new>

#include "system/log.h"

namespace zarel {

node_pool_t::~node_pool_t()
{
    while (chunks_) {
        // The link lives inside the chunk, so it must be read before the chunk is freed.
        void* previous = *static_cast<void**>(chunks_);
        std::free(chunks_);
        chunks_ = previous;
    }
}

void node_pool_t::setup(size_t node_size, size_t nodes_per_chunk)
{
    std::lock_guard guard(lock_);
    setup_locked(node_size, nodes_per_chunk);
}

void node_pool_t::setup_locked(size_t node_size, size_t nodes_per_chunk)
{
    // Size 0 marks a pool without a set-up; a later widening keeps the first user's chunk count.
    if (node_size_ == 0) {
        node_size_ = node_size;
        nodes_per_chunk_ = nodes_per_chunk;
    } else if (!chunks_ && node_size > node_size_) {
        node_size_ = node_size;
    }
}

// Nodes whose size is a whole number of cache lines start on a line, so a walk
// along a list touches one line per node instead of two.
void* node_pool_t::add_chunk()
{
    size_t size = node_size_ < sizeof(void*) ? sizeof(void*) : node_size_;
    // With an alignment of 16, a 40-byte node takes 48 bytes, which keeps every node in the chunk
    // aligned.
    size = (size + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
    constexpr size_t line = 64;
    // The header holds the chunk link and fills a whole line for 64-byte nodes, so the first node
    // starts on a line too.
    size_t header = size % line == 0 ? line : alignof(std::max_align_t);
    size_t count = nodes_per_chunk_ ? nodes_per_chunk_ : 16;
    size_t bytes = (header + count * size + line - 1) & ~(line - 1);
    char* chunk = static_cast<char*>(header == line ? std::aligned_alloc(line, bytes) : std::malloc(bytes));
    if (!chunk)
        return nullptr;
    *reinterpret_cast<void**>(chunk) = chunks_;
    chunks_ = chunk;
    char* first = chunk + header;
    for (size_t i = 0; i < count; ++i) {
        // The last new node links to the old free list, so no free node is lost.
        void* next = i + 1 < count ? first + (i + 1) * size : free_list_;
        *reinterpret_cast<void**>(first + i * size) = next;
    }
    free_list_ = first;
    return first;
}

size_t node_pool_t::node_size() const
{
    std::lock_guard guard(lock_);
    return node_size_;
}

size_t node_pool_t::nodes_per_chunk() const
{
    std::lock_guard guard(lock_);
    return nodes_per_chunk_;
}

void* node_pool_t::alloc()
{
    std::lock_guard guard(lock_);
    return alloc_locked();
}

void* node_pool_t::alloc_fitting(size_t node_size, size_t nodes_per_chunk)
{
    std::lock_guard guard(lock_);
    if (node_size_ == 0)
        setup_locked(node_size, nodes_per_chunk);
    if (node_size_ < node_size)
        return nullptr;
    return alloc_locked();
}

void* node_pool_t::alloc_locked()
{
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

// Splices the chain in by writing only its last link, so the cost does not grow with its length;
// last must be reachable from first.
void node_pool_t::free_chain(void* first, void* last)
{
    if (!first)
        return;
    std::lock_guard guard(lock_);
    *static_cast<void**>(last) = free_list_;
    free_list_ = first;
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
    // The language makes this first-call initialisation thread-safe; nodes die with the pool at
    // program exit.
    static node_pool_t pool;
    return pool;
}

}  // namespace zarel
