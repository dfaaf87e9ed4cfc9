// Byte-key hash table. Entries sit in one list with the entries of a bucket
// consecutive; a bucket points at its first entry and the chain ends at the
// first entry of another bucket. A chain of 4 makes the table move to the next
// prime bucket count. Keys live in the table's own chunk_space_t.
//
// Entry nodes, key descriptors and value nodes come from pools shared by every
// table; the pools lock, so tables on different threads do not collide there.
#pragma once

#include <cstdint>

#include "zlcore/collections/hash/chunk_space.h"
#include "zlcore/collections/node_list.h"

namespace zarel {

struct hash_entry_t {
    chunk_space_t::block_t* key;
    uint32_t length;
    uint32_t bucket;
    uint32_t hash;  // kept so a rehash need not read the keys again
    void* value_node;
    // The first key bytes (zero-filled), so a look-up can pass over other keys
    // of the chain, and match short keys, without reading the key heap.
    uint64_t prefix;
};
using hash_entry_node_t = list_node_t<hash_entry_t>;

// Entry nodes of every hash table, 4 to a chunk.
node_pool_t& shared_hash_entry_pool();

class hash_table_t {
public:
    using entry_t = hash_entry_node_t;

    static constexpr int bucket_size_count = 13;
    static constexpr uint32_t bucket_sizes[bucket_size_count] = {17,   31,   61,    127,   257,   509,  1021,
                                                                  2053, 4093, 8191, 16381, 32771, 65537};

    hash_table_t();
    virtual ~hash_table_t();
    hash_table_t(const hash_table_t&) = delete;
    hash_table_t& operator=(const hash_table_t&) = delete;

    // Gives back a value node when its entry goes; the plain table has none.
    virtual void release_value(void* value_node) {}

    static uint32_t hash(const void* key, uint32_t length);
    static uint64_t key_prefix(const void* key, uint32_t length);

    entry_t* find(const void* key, uint32_t length) const;
    // Adds the key without looking for it first; null when the key storage
    // cannot grow.
    entry_t* insert_key(const void* key, uint32_t length);
    void remove_entry(entry_t* entry);
    void clear();
    // Moves to the next bucket count; false at the largest one or when the
    // bucket array cannot be had (the table then keeps its buckets).
    bool rehash();

    uint32_t count() const { return entries_.count(); }
    int bucket_size_index() const { return bucket_size_index_; }
    uint32_t bucket_count() const { return bucket_size_index_ < 0 ? 0 : bucket_sizes[bucket_size_index_]; }
    const node_list_t<hash_entry_t>& entries() const { return entries_; }
    entry_t* bucket_head(uint32_t bucket) const { return buckets_ && bucket < bucket_count() ? buckets_[bucket] : nullptr; }
    static const char* key_data(const entry_t* entry) { return chunk_space_t::block_data(entry->value.key); }
    static uint32_t key_length(const entry_t* entry) { return entry->value.length; }

protected:
    // The entry of the key, inserting it when absent; null when it cannot be
    // stored.
    entry_t* find_or_insert(const void* key, uint32_t length);

private:
    entry_t* scan_chain(const void* key, uint32_t length, uint32_t h, uint32_t& chain) const;
    entry_t* insert_hashed(const void* key, uint32_t length, uint32_t h, uint32_t chain);

private:
    node_list_t<hash_entry_t> entries_;
    int bucket_size_index_ = -1;
    chunk_space_t keys_;
    entry_t** buckets_ = nullptr;
};

}  // namespace zarel
