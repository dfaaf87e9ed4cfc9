// Array whose storage for N elements lives inside the object, keeping short
// fixed-size lists off the heap. It never grows past N.
#pragma once

#include <cstdint>

#include "zlcore/collections/arrays/array_base.h"

namespace zarel {

// Points the base array's data_ at the object's own buffer; copies and assignments both go through
// assign, which needs an empty target and raises a fatal error past N elements.
template <typename T, uint32_t N>
class array_local_t : public array_t<T> {
public:
    array_local_t() { this->data_ = reinterpret_cast<T*>(storage_); }
    array_local_t(const array_local_t& other) : array_local_t() { assign(other); }
    // Done here because storage_ no longer exists once the base destructor runs.
    ~array_local_t() override { this->set_count(0); }

    array_local_t& operator=(const array_t<T>& other)
    {
        if (&other != this) {
            // assign checks only the source's count: with N = 4, appending 4 elements to 3 kept
            // ones would need 7 places.
            this->set_count(0);
            assign(other);
        }
        return *this;
    }
    // Without this overload the implicit copy assignment would copy storage_ byte by byte.
    array_local_t& operator=(const array_local_t& other) { return *this = static_cast<const array_t<T>&>(other); }

    uint32_t capacity() const override { return N; }
    bool reserve(uint32_t n) override { return n <= N; }
    void shrink_to_fit() override {}

private:
    void assign(const array_t<T>& other)
    {
        if (other.count() > N)
            ZL_FATAL_AT("collections/arrays/arrays_local_impl",
                        "Failed to allocate enough elements to accommodate elements of rhs array.");
        this->append_block_copy_or_abort(other);
    }

    alignas(T) unsigned char storage_[N * sizeof(T)];
};

}  // namespace zarel
