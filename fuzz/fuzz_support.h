// Shared pieces of the fuzz targets: a handler that swallows the log, an
// image sink that caps the block one input may ask for, and what a save
// writes.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "render/image_files.h"
#include "system/message_handler.h"
#include "ufs/file.h"
#include "zlcore/zlutils/ufs/mem_file.h"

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

// A read-only memory file that stops serving once its budget is spent: a
// reader then takes the file as read to its end. The budget caps the work
// one input may cause, rewinds and seeks included.
class budget_file_t final : public file_t {
public:
    budget_file_t(const uint8_t* data, size_t size, uint64_t budget, const char* path)
        : file_t(path), inner_(data, uint32_t(size)), budget_(budget)
    {
    }
    bool stat(fs_stat_t& out) override { return inner_.stat(out); }
    bool read(void* destination, uint64_t count) override
    {
        if (count > budget_ - served_)
            return false;
        inner_.set_position(get_position());
        if (!inner_.read(destination, count))
            return false;
        served_ += count;
        set_position(get_position() + count);
        return true;
    }

private:
    mem_file_t inner_;
    uint64_t budget_;
    uint64_t served_ = 0;
};

// The bytes a writer puts in a memory file. Our own save of a state that
// loaded must not fail: a failure ends the run as a finding.
template <typename Write>
std::vector<uint8_t> written_by(Write&& write)
{
    mem_file_t out;
    if (!write(&out))
        std::abort();
    std::vector<uint8_t> bytes(out.size());
    out.set_position(0);
    if (!bytes.empty() && !out.read(bytes.data(), bytes.size()))
        std::abort();
    return bytes;
}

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
