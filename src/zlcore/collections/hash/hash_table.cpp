#include "zlcore/collections/hash/hash_table.h"

#include <cstdlib>
#include <cstring>

namespace zarel {

node_pool_t& shared_hash_entry_pool()
{
    static node_pool_t pool(sizeof(hash_entry_node_t), 4);
    return pool;
}

hash_table_t::hash_table_t() : entries_(&shared_hash_entry_pool()) {}

hash_table_t::~hash_table_t()
{
    std::free(buckets_);
}

// h = 2h + b over the bytes taken as signed, modulo 2^32. Stored data and
// other programs' tables depend on this exact value.
uint32_t hash_table_t::hash(const void* key, uint32_t length)
{
    const auto* bytes = static_cast<const signed char*>(key);
    uint32_t h = 0;
    for (uint32_t i = 0; i < length; ++i)
        h = 2u * h + uint32_t(int32_t(bytes[i]));
    return h;
}

// Walks the key's chain once, counting it (up to 4, all a rehash needs to
// know) and looking for the key. The stored hash is compared first so that
// most other keys of the chain are passed over without reading their bytes.
uint64_t hash_table_t::key_prefix(const void* key, uint32_t length)
{
    uint64_t prefix = 0;
    if (length)
        std::memcpy(&prefix, key, length < sizeof prefix ? length : sizeof prefix);
    return prefix;
}

hash_table_t::entry_t* hash_table_t::scan_chain(const void* key, uint32_t length, uint32_t h, uint32_t& chain) const
{
    chain = 0;
    uint32_t bucket = h % bucket_count();
    uint64_t prefix = key_prefix(key, length);
    for (entry_t* e = buckets_[bucket]; e && e->value.bucket == bucket; e = e->next) {
        if (chain < 4)
            ++chain;
        if (e->value.hash != h || e->value.length != length || e->value.prefix != prefix)
            continue;
        if (length <= sizeof prefix || std::memcmp(key_data(e) + sizeof prefix, static_cast<const char*>(key) + sizeof prefix,
                                                   length - sizeof prefix) == 0)
            return e;
    }
    return nullptr;
}

hash_table_t::entry_t* hash_table_t::find(const void* key, uint32_t length) const
{
    if (!buckets_)
        return nullptr;
    uint32_t chain;
    return scan_chain(key, length, hash(key, length), chain);
}

hash_table_t::entry_t* hash_table_t::insert_key(const void* key, uint32_t length)
{
    if (!buckets_ && !rehash())
        return nullptr;
    uint32_t h = hash(key, length);
    uint32_t chain = 0;
    uint32_t bucket = h % bucket_count();
    for (entry_t* e = buckets_[bucket]; e && e->value.bucket == bucket && chain < 4; e = e->next)
        ++chain;
    return insert_hashed(key, length, h, chain);
}

// A chain that already holds 4 entries makes the table grow before the key
// goes in; the new entry heads its bucket.
hash_table_t::entry_t* hash_table_t::insert_hashed(const void* key, uint32_t length, uint32_t h, uint32_t chain)
{
    if (chain >= 4)
        rehash();
    uint32_t bucket = h % bucket_count();
    chunk_space_t::block_t* block = keys_.alloc_copy(key, length);
    if (!block)
        return nullptr;
    hash_entry_t data{block, length, bucket, h, nullptr, key_prefix(key, length)};
    entry_t* first = buckets_[bucket];
    entry_t* entry = first ? entries_.insert_before(first, data) : entries_.push_back(data);
    buckets_[bucket] = entry;
    return entry;
}

hash_table_t::entry_t* hash_table_t::find_or_insert(const void* key, uint32_t length)
{
    if (!buckets_ && !rehash())
        return nullptr;
    uint32_t h = hash(key, length);
    uint32_t chain;
    if (entry_t* entry = scan_chain(key, length, h, chain))
        return entry;
    return insert_hashed(key, length, h, chain);
}

void hash_table_t::remove_entry(entry_t* entry)
{
    uint32_t bucket = entry->value.bucket;
    if (buckets_[bucket] == entry)
        buckets_[bucket] = entry->next && entry->next->value.bucket == bucket ? entry->next : nullptr;
    if (entry->value.value_node)
        release_value(entry->value.value_node);
    keys_.free(entry->value.key);
    entries_.erase(entry);
}

void hash_table_t::clear()
{
    if (buckets_)
        std::memset(buckets_, 0, sizeof(entry_t*) * bucket_count());
    while (entry_t* e = entries_.head()) {
        if (e->value.value_node)
            release_value(e->value.value_node);
        keys_.free(e->value.key);
        entries_.erase(e);
    }
}

// Walks the entries head to tail; an entry whose bucket already has a first
// entry moves just before it, so every chain stays consecutive.
bool hash_table_t::rehash()
{
    if (bucket_size_index_ + 1 >= bucket_size_count)
        return false;
    uint32_t size = bucket_sizes[bucket_size_index_ + 1];
    // calloc: a large array comes as fresh zero pages, and only the buckets
    // that receive entries are ever touched.
    auto** buckets = static_cast<entry_t**>(std::calloc(size, sizeof(entry_t*)));
    if (!buckets)
        return false;
    std::free(buckets_);
    buckets_ = buckets;
    ++bucket_size_index_;
    for (entry_t* e = entries_.head(); e;) {
        entry_t* next = e->next;
        uint32_t bucket = e->value.hash % size;
        e->value.bucket = bucket;
        if (entry_t* first = buckets_[bucket]) {
            entries_.unlink(e);
            entries_.link_before(e, first);
        }
        buckets_[bucket] = e;
        e = next;
    }
    return true;
}

}  // namespace zarel
