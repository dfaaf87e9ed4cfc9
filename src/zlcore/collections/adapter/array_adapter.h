// Read-only view over elements owned by someone else (index lists, position
// lists inside a loaded file). The elements may lie apart by a stride of
// their own, as a position inside each vertex of a larger vertex record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "system/log.h"

namespace zarel {

template <typename T>
class array_adapter_t {
public:
    array_adapter_t() = default;
    array_adapter_t(const T* data, uint32_t count) : data_(data), count_(count) {}
    // Element i at data + i x stride bytes.
    array_adapter_t(const void* data, uint32_t stride, uint32_t count)
        : data_(static_cast<const T*>(data)), stride_(stride), count_(count)
    {
    }

    uint32_t count() const { return count_; }
    uint32_t stride() const { return stride_; }
    const void* data() const { return data_; }

    const T& operator[](uint32_t index) const
    {
        if (index >= count_)
            ZL_FATAL_AT("collections/adapter/array_adapter", "Index outside array adapter boundaries.");
        return *reinterpret_cast<const T*>(reinterpret_cast<const char*>(data_) + size_t(index) * stride_);
    }

private:
    const T* data_ = nullptr;
    uint32_t stride_ = sizeof(T);
    uint32_t count_ = 0;
};

}  // namespace zarel
