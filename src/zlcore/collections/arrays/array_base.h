// Contiguous element arrays. array_t holds the element pointer and count and
// every element operation; the storage policy (heap, inline) lives in the
// derived kinds behind the virtual capacity operations. A position is an
// element pointer, the engine's iterator.
//
// Slots past the count hold no live object: raising the count constructs the
// new elements with T{} and lowering it destroys the dropped ones, last first.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "system/log.h"
#include "zlcore/collections/traits/copy_trait.h"

#define ZL_ARRAY_FATAL(message) ZL_FATAL_AT("collections/arrays/arrays_base_impl", message)

namespace zarel {

template <typename T>
class array_t {
public:
    // Index value for append_copy/append_move meaning "before the first".
    static constexpr uint32_t npos = 0xFFFFFFFFu;

    virtual ~array_t() = 0;
    virtual void shrink_to_fit() {}
    virtual uint32_t capacity() const = 0;
    virtual bool reserve(uint32_t n) { return capacity() >= n; }
    // A delta that would carry the count past 32 bits fails instead of
    // wrapping round to a small reservation.
    virtual bool grow_by(uint32_t delta)
    {
        return delta == 0 || (uint64_t(count_) + delta <= 0xFFFFFFFFu && reserve(count_ + delta));
    }
    // The element operations grow through this entry so that a derived kind can
    // put its own policy in front of grow_by.
    virtual bool grow_by_entry(uint32_t delta) { return grow_by(delta); }

    uint32_t count() const { return count_; }
    bool empty() const { return count_ == 0; }
    T* data() { return data_; }
    const T* data() const { return data_; }
    T* begin() { return data_; }
    T* end() { return data_ + count_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + count_; }

    T& operator[](uint32_t index)
    {
        check_index(index);
        return data_[index];
    }
    const T& operator[](uint32_t index) const
    {
        check_index(index);
        return data_[index];
    }
    T* element_at(uint32_t index)
    {
        check_index(index);
        return data_ + index;
    }
    const T* element_at(uint32_t index) const
    {
        check_index(index);
        return data_ + index;
    }

    uint32_t index_of(const T* position) const
    {
        if (!data_ || position < data_ || position >= data_ + count_)
            ZL_ARRAY_FATAL("Iterator outside array boundaries.");
        return uint32_t(position - data_);
    }

    // Raises or lowers the count. New elements are T{}; dropped ones are
    // destroyed from the last backwards. False, and nothing changed, when the
    // storage cannot grow.
    bool set_count(uint32_t count)
    {
        if (count > count_) {
            if (!grow_by_entry(count - count_))
                return false;
            for (uint32_t i = count_; i < count; ++i)
                new (data_ + i) T{};
        } else {
            for (uint32_t i = count_; i > count; --i)
                data_[i - 1].~T();
        }
        count_ = count;
        return true;
    }
    void clear() { set_count(0); }
    // Raises or lowers the count as set_count, but leaves new elements
    // unwritten: for plain elements that the caller writes before anything
    // reads them, where clearing first would write large arrays twice.
    bool set_count_for_overwrite(uint32_t count)
    {
        static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                      "only plain elements may start unwritten");
        if (count > count_ && !grow_by_entry(count - count_))
            return false;
        count_ = count;
        return true;
    }

    // Removes element `index`; the result is the position before it, so a loop
    // that advances after a removal visits the element that moved into the gap.
    T* remove(uint32_t index)
    {
        check_index(index);
        for (uint32_t i = index; i + 1 < count_; ++i)
            data_[i] = std::move(data_[i + 1]);
        set_count(count_ - 1);
        return position_before(index);
    }
    T* remove(T* position) { return remove(index_of(position)); }

    T* copy_in(uint32_t index, const T& value)
    {
        check_index(index);
        copy_trait_t<T>::array_copy_in(data_[index], value);
        return data_ + index;
    }
    T* move_in(uint32_t index, T&& value)
    {
        check_index(index);
        data_[index] = std::move(value);
        return data_ + index;
    }
    T* copy_in(T* position, const T& value) { return copy_in(index_of(position), value); }
    T* move_in(T* position, T&& value) { return move_in(index_of(position), std::move(value)); }

    // Inserts after element `index` (npos: at the front); appending at the end
    // is append_copy(count() - 1, value). Null when the storage cannot grow.
    T* append_copy(uint32_t index, const T& value)
    {
        if constexpr (copy_trait_t<T>::copyable) {
            check_append(index);
            if (inside(&value)) {
                T copy(value);
                return append_move(index, std::move(copy));
            }
            uint32_t slot = index + 1;
            if (!open_gap(slot))
                return nullptr;
            copy_trait_t<T>::array_copy_in(data_[slot], value);
            return data_ + slot;
        } else {
            ZL_FATAL_AT("collections/traits/trait_copy", "Attempt to copy an uncopyable object.");
        }
    }
    T* append_move(uint32_t index, T&& value)
    {
        check_append(index);
        if (inside(&value)) {
            T held(std::move(value));
            return append_move(index, std::move(held));
        }
        uint32_t slot = index + 1;
        if (!open_gap(slot))
            return nullptr;
        data_[slot] = std::move(value);
        return data_ + slot;
    }

    // Inserts before element `index`; index == count() appends at the end.
    T* prepend_copy(uint32_t index, const T& value)
    {
        if constexpr (copy_trait_t<T>::copyable) {
            check_prepend(index);
            if (inside(&value)) {
                T copy(value);
                return prepend_move(index, std::move(copy));
            }
            if (!open_gap(index))
                return nullptr;
            copy_trait_t<T>::array_copy_in(data_[index], value);
            return data_ + index;
        } else {
            ZL_FATAL_AT("collections/traits/trait_copy", "Attempt to copy an uncopyable object.");
        }
    }
    T* prepend_move(uint32_t index, T&& value)
    {
        check_prepend(index);
        if (inside(&value)) {
            T held(std::move(value));
            return prepend_move(index, std::move(held));
        }
        if (!open_gap(index))
            return nullptr;
        data_[index] = std::move(value);
        return data_ + index;
    }

    // Appends a copy of every element of `other` (which may be this array).
    bool append_block_copy(const array_t& other)
    {
        uint32_t n = other.count_;
        if (n == 0)
            return true;
        uint32_t first = count_;
        if (uint64_t(first) + n > 0xFFFFFFFFu || !set_count(first + n))
            return false;
        for (uint32_t i = 0; i < n; ++i)
            copy_trait_t<T>::array_copy_in(data_[first + i], other.data_[i]);
        return true;
    }
    void append_block_copy_or_abort(const array_t& other)
    {
        if (!append_block_copy(other))
            ZL_ARRAY_FATAL("Failed to append_block_copy array.");
    }

    // Removes the elements at `n` ascending, distinct indices in one pass.
    void _remove_subset(uint32_t n, const uint32_t* indices)
    {
        if (n == 0)
            return;
        if (indices[n - 1] >= count_)
            ZL_ARRAY_FATAL("Index outside array boundaries.");
        uint32_t next = 0;
        uint32_t write = indices[0];
        for (uint32_t read = indices[0]; read < count_; ++read) {
            if (next < n && indices[next] == read) {
                ++next;
                continue;
            }
            data_[write++] = std::move(data_[read]);
        }
        set_count(count_ - n);
    }

protected:
    array_t() = default;

    void check_index(uint32_t index) const
    {
        if (index >= count_)
            ZL_ARRAY_FATAL("Index outside array boundaries.");
    }
    void check_append(uint32_t index) const
    {
        if (index != npos && index >= count_)
            ZL_ARRAY_FATAL("Cannot append to array at given index.");
    }
    void check_prepend(uint32_t index) const
    {
        if (index > count_)
            ZL_ARRAY_FATAL("Cannot prepend to array at given index.");
    }

    // A value taken from this very array would dangle once the storage moves.
    bool inside(const T* value) const
    {
        auto p = reinterpret_cast<uintptr_t>(value);
        return data_ && p >= reinterpret_cast<uintptr_t>(data_) && p < reinterpret_cast<uintptr_t>(data_ + count_);
    }

    // Adds one element at the end and shifts slot.. up by one, last first.
    bool open_gap(uint32_t slot)
    {
        if (count_ == 0xFFFFFFFFu || !set_count(count_ + 1))
            return false;
        for (uint32_t i = count_ - 1; i > slot; --i)
            data_[i] = std::move(data_[i - 1]);
        return true;
    }

    // The address one element before `index`, formed without pointer
    // arithmetic outside the block.
    T* position_before(uint32_t index)
    {
        return reinterpret_cast<T*>(reinterpret_cast<uintptr_t>(data_) + uintptr_t(index) * sizeof(T) - sizeof(T));
    }

    T* data_ = nullptr;
    uint32_t count_ = 0;
};

template <typename T>
array_t<T>::~array_t() = default;

// One null element more at the end of a pointer array; false, and nothing
// changed, when the storage cannot grow.
template <typename T>
bool append_null(array_t<T*>& array)
{
    return array.set_count(array.count() + 1);
}

}  // namespace zarel
