// Array with one heap block; the capacity grows as 2 * capacity + 2 until the
// request fits (0, 2, 6, 14, 30 ...), so a run of appends is amortised O(1).
#pragma once

#include <cstdint>
#include <new>
#include <utility>

#include "zlcore/collections/arrays/array_base.h"

namespace zarel {

template <typename T>
class array_dyn_t : public array_t<T> {
    using base = array_t<T>;

public:
    array_dyn_t() = default;
    array_dyn_t(const array_dyn_t& other) : base() { this->append_block_copy_or_abort(other); }
    array_dyn_t(array_dyn_t&& other) noexcept : base() { take(other); }
    ~array_dyn_t() override
    {
        this->set_count(0);
        ::operator delete(this->data_);
    }

    array_dyn_t& operator=(const array_t<T>& other)
    {
        if (&other != this) {
            this->set_count(0);
            this->append_block_copy_or_abort(other);
        }
        return *this;
    }
    array_dyn_t& operator=(const array_dyn_t& other) { return *this = static_cast<const array_t<T>&>(other); }
    array_dyn_t& operator=(array_dyn_t&& other) noexcept
    {
        if (&other != this) {
            this->set_count(0);
            ::operator delete(this->data_);
            this->data_ = nullptr;
            capacity_ = 0;
            take(other);
        }
        return *this;
    }

    uint32_t capacity() const override { return capacity_; }

    bool reserve(uint32_t n) override
    {
        if (capacity_ >= n)
            return true;
        // Worked in 64 bits so a huge request fails instead of wrapping.
        uint64_t capacity = capacity_;
        while (capacity < n)
            capacity = 2 * capacity + 2;
        if (capacity > 0xFFFFFFFFu)
            capacity = n;
        return move_to(capacity);
    }

    void shrink_to_fit() override
    {
        if (capacity_ != this->count_)
            move_to(this->count_);
    }

private:
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "over-aligned elements need another allocator");

    // No single block may pass 1 TiB: beyond that the request is a runaway
    // count, and it fails like any other allocation.
    bool move_to(uint64_t capacity)
    {
        if (capacity * sizeof(T) > (uint64_t(1) << 40))
            return false;
        T* block = nullptr;
        if (capacity) {
            block = static_cast<T*>(::operator new(size_t(capacity) * sizeof(T), std::nothrow));
            if (!block)
                return false;
        }
        for (uint32_t i = 0; i < this->count_; ++i) {
            new (block + i) T(std::move(this->data_[i]));
            this->data_[i].~T();
        }
        ::operator delete(this->data_);
        this->data_ = block;
        capacity_ = uint32_t(capacity);
        return true;
    }

    void take(array_dyn_t& other)
    {
        this->data_ = other.data_;
        this->count_ = other.count_;
        capacity_ = other.capacity_;
        other.data_ = nullptr;
        other.count_ = 0;
        other.capacity_ = 0;
    }

    uint32_t capacity_ = 0;
};

}  // namespace zarel
