// Fixed-size node pool: chunks of a constant node count, never given back;
// freed nodes go back on the free list.
#pragma once

#include <cstddef>
#include <mutex>

namespace zarel {

class node_pool_t {
public:
    constexpr node_pool_t() = default;
    constexpr node_pool_t(size_t node_size, size_t nodes_per_chunk) : node_size_(node_size), nodes_per_chunk_(nodes_per_chunk) {}
    ~node_pool_t();

    node_pool_t(const node_pool_t&) = delete;
    node_pool_t& operator=(const node_pool_t&) = delete;

    // Shared pools are set up by their first user. A later call may still
    // widen the nodes while no chunk exists; once nodes are out their size is
    // fixed, and a list whose nodes are larger fails its own check.
    void setup(size_t node_size, size_t nodes_per_chunk);

    void* alloc();
    // A node of at least this size, the pool set up for it first when no
    // user has; null when the pool's nodes are smaller. The first users of a
    // shared pool may come on several threads at once, so the test and the
    // set-up happen under the lock with the allocation.
    void* alloc_fitting(size_t node_size, size_t nodes_per_chunk);
    void free(void* node);
    // Returns a chain of nodes, each node's first word linking the next and
    // the last one's linking nothing, under one lock.
    void free_chain(void* first, void* last);

    size_t node_size() const;
    size_t nodes_per_chunk() const;
    size_t chunk_count() const;

private:
    void* add_chunk();
    void setup_locked(size_t node_size, size_t nodes_per_chunk);
    void* alloc_locked();

    void* chunks_ = nullptr;     // each chunk's first word links the previous chunk
    void* free_list_ = nullptr;  // each free node's first word links the next free node
    size_t node_size_ = 0;
    size_t nodes_per_chunk_ = 0;
    // Pools are shared by every list of a kind, and the worker and IO threads
    // build lists too: the lock keeps two threads from taking the same node.
    mutable std::mutex lock_;
};

}  // namespace zarel
