// Small key-value map: keys and values in two parallel arrays, found by a
// linear search (text comparison for C-string keys). Meant for a handful of
// entries, such as the model hookups.
#pragma once

#include <cstring>
#include <type_traits>

#include "zlcore/collections/arrays/array_dyn.h"

namespace zarel {

template <typename K, typename V>
class map_t {
public:
    // Index of the key, or -1.
    int find(const K& key) const
    {
        for (uint32_t i = 0; i < keys_.count(); ++i)
            if (same(keys_[i], key))
                return int(i);
        return -1;
    }

    // Sets the value of the key, adding it when absent; false when the arrays
    // cannot grow.
    bool set(const K& key, const V& value)
    {
        int index = find(key);
        if (index >= 0) {
            values_[uint32_t(index)] = value;
            return true;
        }
        if (!keys_.append_copy(keys_.count() - 1, key))
            return false;
        if (!values_.append_copy(values_.count() - 1, value)) {
            keys_.set_count(keys_.count() - 1);
            return false;
        }
        return true;
    }

    // Adds the pair only when the key is absent: false when it is present
    // (the first value stays) or when the arrays cannot grow.
    bool insert(const K& key, const V& value)
    {
        if (find(key) >= 0)
            return false;
        return set(key, value);
    }

    // Takes the key and its value out; false when the key is absent.
    bool remove(const K& key)
    {
        int index = find(key);
        if (index < 0)
            return false;
        keys_.remove(uint32_t(index));
        values_.remove(uint32_t(index));
        return true;
    }

    V* value(const K& key)
    {
        int index = find(key);
        return index < 0 ? nullptr : &values_[uint32_t(index)];
    }
    const V* value(const K& key) const
    {
        int index = find(key);
        return index < 0 ? nullptr : &values_[uint32_t(index)];
    }

    uint32_t count() const { return keys_.count(); }
    const array_dyn_t<K>& keys() const { return keys_; }
    array_dyn_t<V>& values() { return values_; }
    const array_dyn_t<V>& values() const { return values_; }

private:
    static bool same(const K& a, const K& b)
    {
        if constexpr (std::is_same_v<std::remove_cv_t<std::remove_pointer_t<K>>, char> && std::is_pointer_v<K>)
            return a == b || (a && b && std::strcmp(a, b) == 0);
        else
            return a == b;
    }

    array_dyn_t<K> keys_;
    array_dyn_t<V> values_;
};

}  // namespace zarel
