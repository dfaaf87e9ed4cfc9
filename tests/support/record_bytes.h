// A small writer of little-endian binary records for the tests: map items,
// nodes and whole maps are built as bytes and read back through a read-only
// mem_file_t over them, so the readers are tested against the layout itself
// rather than against our own writers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "zlcore/units/token.h"
#include "zlcore/zlutils/ufs/mem_file.h"

namespace zarel::test {

// The value a record holds for a token of a name the test knows to be valid.
inline uint64_t token_value(const char* text)
{
    token_t token;
    token_t::from_string(text, token);
    return token.value;
}

class record_bytes_t {
public:
    record_bytes_t& u8(uint8_t value)
    {
        bytes.push_back(value);
        return *this;
    }
    record_bytes_t& u16(uint16_t value)
    {
        bytes.push_back(uint8_t(value));
        bytes.push_back(uint8_t(value >> 8));
        return *this;
    }
    record_bytes_t& u32(uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(value >> (8 * i)));
        return *this;
    }
    record_bytes_t& i32(int32_t value) { return u32(uint32_t(value)); }
    record_bytes_t& u64(uint64_t value)
    {
        u32(uint32_t(value));
        return u32(uint32_t(value >> 32));
    }
    record_bytes_t& f32(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        return u32(bits);
    }
    record_bytes_t& f32s(std::initializer_list<float> values)
    {
        for (float value : values)
            f32(value);
        return *this;
    }

    // A read-only file over the bytes; the record must outlive it unchanged.
    std::unique_ptr<mem_file_t> file() const
    {
        return std::make_unique<mem_file_t>(bytes.data(), uint32_t(bytes.size()));
    }

    std::vector<uint8_t> bytes;
};

// Everything a growable memory file holds, from its start.
inline std::vector<uint8_t> file_bytes(mem_file_t& file)
{
    std::vector<uint8_t> bytes(file.size());
    const uint64_t position = file.get_position();
    file.set_position(0);
    if (!bytes.empty()) {
        EXPECT_TRUE(file.read(bytes.data(), bytes.size()));
    }
    file.set_position(position);
    return bytes;
}

}  // namespace zarel::test
