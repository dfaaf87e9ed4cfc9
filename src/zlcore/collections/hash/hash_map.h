// Hash table with a value of type V per key. The values live in a list of
// their own, in insertion order; an entry points at its value node.
#pragma once

#include "zlcore/collections/hash/hash_table.h"

namespace zarel {

// Value nodes of every table with values of type V, 4 to a chunk. One pool per
// node type, so that a wider value never lands in a narrower node.
template <typename V>
node_pool_t& shared_hash_value_pool()
{
    static node_pool_t pool(sizeof(list_node_t<V>), 4);
    return pool;
}

template <typename V>
class hash_map_t : public hash_table_t {
public:
    using value_node_t = list_node_t<V>;

    hash_map_t() : values_(&shared_hash_value_pool<V>()) {}
    // Every value is released; the keys and entries go wholesale with the
    // base table, without freeing key blocks one by one.
    ~hash_map_t() override { values_.list_clear(); }

    void release_value(void* value_node) override { values_.erase(static_cast<value_node_t*>(value_node)); }

    // Replaces the value of the key, or adds the key with a new value node at
    // the end of the value list. Null when the key cannot be stored.
    value_node_t* set(const void* key, uint32_t length, const V& value)
    {
        entry_t* entry = find_or_insert(key, length);
        if (!entry)
            return nullptr;
        if (auto* node = static_cast<value_node_t*>(entry->value.value_node)) {
            node->value = value;
            return node;
        }
        value_node_t* node = values_.push_back(value);
        entry->value.value_node = node;
        return node;
    }

    // The value of the key, added as V{} when absent, for the caller to write.
    V* get_or_insert(const void* key, uint32_t length)
    {
        entry_t* entry = find_or_insert(key, length);
        if (!entry)
            return nullptr;
        if (!entry->value.value_node)
            entry->value.value_node = values_.push_back(V{});
        return &static_cast<value_node_t*>(entry->value.value_node)->value;
    }

    V* find_value(const void* key, uint32_t length) const
    {
        entry_t* entry = find(key, length);
        if (!entry || !entry->value.value_node)
            return nullptr;
        return &static_cast<value_node_t*>(entry->value.value_node)->value;
    }

    // Removes the first entry, in entry-list order, holding the value.
    bool remove_value(const V& value)
    {
        for (entry_t* e = entries().head(); e; e = e->next) {
            auto* node = static_cast<value_node_t*>(e->value.value_node);
            if (node && node->value == value) {
                remove_entry(e);
                return true;
            }
        }
        return false;
    }

    const node_list_t<V>& values() const { return values_; }

private:
    node_list_t<V> values_;
};

}  // namespace zarel
