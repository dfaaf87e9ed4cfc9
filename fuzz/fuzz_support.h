// Shared pieces of the fuzz targets: a handler that swallows the log, and an
// image sink that caps the block one input may ask for.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "render/image_files.h"
#include "system/message_handler.h"

namespace zarel::fuzz {

struct quiet_handler_t : message_handler_t {
    void receive(const std::string&, int) override {}
};

// A granted block is a fresh heap block of exactly the asked size, so a
// decoder writing past it is seen by AddressSanitizer; after a successful
// decode every byte is read back. The block is pre-filled, so pixels a
// decoder leaves unwritten are not seen (that would need MemorySanitizer).
class capped_sink_t final : public image_sink_t {
public:
    static constexpr uint32_t max_block = 16u << 20;
    uint8_t* alloc(uint32_t size) override
    {
        if (size > max_block)
            return nullptr;
        block = std::vector<uint8_t>(size, 0xA5);
        return block.data();
    }
    uint32_t checksum() const
    {
        uint32_t sum = 0;
        for (uint8_t b : block)
            sum = sum * 31 + b;
        return sum;
    }
    std::vector<uint8_t> block;
};

class memory_source_t final : public image_source_t {
public:
    memory_source_t(const uint8_t* data, size_t size) : at_(data), end_(data + size) {}
    bool read(void* destination, size_t count) override
    {
        if (size_t(end_ - at_) < count)
            return false;
        std::memcpy(destination, at_, count);
        at_ += count;
        return true;
    }

private:
    const uint8_t* at_;
    const uint8_t* end_;
};

}  // namespace zarel::fuzz
