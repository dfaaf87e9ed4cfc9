// Bit writers and readers over bytes in memory, for the tests of recorded
// data.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "zlcore/zlutils/bit_stream.h"

namespace zarel::test {

// Written bytes gather in a growing vector, which can then be given to the reader and handed out
// again in order.
struct memory_bit_writer_t : bit_writer_t {
    std::vector<uint8_t> bytes;
    void write(const void* data, size_t count) override
    {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + count);
    }
};

struct memory_bit_reader_t : bit_reader_t {
    explicit memory_bit_reader_t(std::vector<uint8_t> source) : bytes(std::move(source)) {}
    std::vector<uint8_t> bytes;
    size_t position = 0;
    size_t read(void* buffer, size_t count) override
    {
        // Reads run short at the end: with 10 bytes and position 8, asking for 4 gives 2, then 0.
        const size_t n = std::min(count, bytes.size() - position);
        // An empty vector's data() may be null, which memcpy must not get even for zero bytes.
        if (n)
            std::memcpy(buffer, bytes.data() + position, n);
        position += n;
        return n;
    }
};

}  // namespace zarel::test
