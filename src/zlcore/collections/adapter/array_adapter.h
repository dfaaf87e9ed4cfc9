// Read-only view over elements owned by someone else (index lists, position
// lists inside a loaded file).
#pragma once

#include <cstdint>

#include "system/log.h"

namespace zarel {

template <typename T>
class array_adapter_t {
public:
    array_adapter_t() = default;
    array_adapter_t(const T* data, uint32_t count) : data_(data), count_(count) {}

    uint32_t count() const { return count_; }

    const T& operator[](uint32_t index) const
    {
        if (index >= count_)
            ZL_FATAL_AT("collections/adapter/array_adapter", "Index outside array adapter boundaries.");
        return data_[index];
    }

private:
    const T* data_ = nullptr;
    uint32_t count_ = 0;
};

}  // namespace zarel
