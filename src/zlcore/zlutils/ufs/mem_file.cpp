/*
 * Keeps a file's bytes in a directory of pages, found by dividing the position by the page size,
 * and finishes each request inside the call. A growable file makes a 1 KiB page at the first write
 * that touches it; until then the slot is null and reads as zeros through one shared page. A bound
 * file has at most one page, as large as the caller's data and pointing straight at it. Reads and
 * writes both cut their range into spans within one page and reach the bytes through get_page.
 */
#include "zlcore/zlutils/ufs/mem_file.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "system/log.h"

namespace zarel {

namespace {

// Memory requests finish inside the call: every one answers with this token.
uint8_t completed_token;

fs_request_t completed() { return &completed_token; }

}  // namespace

void mem_file_t::data_page_t::read(void* destination, uint32_t count, uint32_t offset) const
{
    std::memcpy(destination, bytes_ + offset, count);
}

void mem_file_t::data_page_t::write(const void* source, uint32_t count, uint32_t offset)
{
    std::memcpy(bytes_ + offset, source, count);
}

void mem_file_t::bound_data_page_t::read(void* destination, uint32_t count, uint32_t offset) const
{
    std::memcpy(destination, data_ + offset, count);
}

// write_async turns bound files away before it looks for a page, so this stops a caller that
// writes through get_page.
void mem_file_t::bound_data_page_t::write(const void*, uint32_t, uint32_t)
{
    ZL_FATAL("writing to bound data pages is prohibited");
}

mem_file_t::zero_page_t& mem_file_t::zero_page_t::instance()
{
    static zero_page_t page;
    return page;
}

void mem_file_t::zero_page_t::read(void* destination, uint32_t count, uint32_t) const
{
    std::memset(destination, 0, count);
}

void mem_file_t::zero_page_t::write(const void*, uint32_t, uint32_t)
{
    ZL_FATAL("writing to ZERO page is not supported!");
}

mem_file_t::mem_file_t() : file_t("<mem-file>") {}

mem_file_t::mem_file_t(const void* data, uint32_t size) : file_t("<mem-addr-file>"), bound_(1), size_(size)
{
    // An empty bound file keeps an empty directory: a zero page size would
    // make every page index a division by zero.
    page_size_ = std::max<uint32_t>(size, 1);
    if (size)
        pages_.push_back(std::make_unique<bound_data_page_t>(data, size));
}

fs_request_t mem_file_t::read_async(void* destination, uint64_t count, uint64_t position, uint8_t)
{
    if (count == 0 || !destination)
        return completed();
    // Null means refused, as a finished request has the token's address. Subtracting from size_
    // instead of adding to position keeps a huge count from wrapping round. A read past the end is
    // refused whole, not shortened.
    if (position > size_ || count > size_ - position)
        return nullptr;
    auto* out = static_cast<uint8_t*>(destination);
    uint32_t index = uint32_t(position / page_size_);
    uint32_t offset = uint32_t(position % page_size_);
    // With 1024-byte pages, 100 bytes at position 1000 are 24 bytes at offset 1000 of page 0, then
    // 76 bytes at offset 0 of page 1.
    while (count) {
        uint32_t span = uint32_t(std::min<uint64_t>(page_size_ - offset, count));
        page_t* page = get_page(index, false);
        (page ? page : &zero_page_t::instance())->read(out, span, offset);
        out += span;
        count -= span;
        offset = 0;
        ++index;
    }
    return completed();
}

fs_request_t mem_file_t::write_async(const void* source, uint64_t count, uint64_t position, uint8_t)
{
    if (bound_)
        return nullptr;
    if (count == 0 || !source)
        return completed();
    // The size is 32-bit: a write ending beyond it is refused rather than
    // folded onto the start of the file.
    if (position > UINT32_MAX || count > UINT32_MAX - position)
        return nullptr;
    auto* in = static_cast<const uint8_t*>(source);
    uint32_t index = uint32_t(position / page_size_);
    uint32_t offset = uint32_t(position % page_size_);
    uint64_t remaining = count;
    while (remaining) {
        uint32_t span = uint32_t(std::min<uint64_t>(page_size_ - offset, remaining));
        get_page(index, true)->write(in, span, offset);
        in += span;
        remaining -= span;
        offset = 0;
        ++index;
    }
    // A write inside the file leaves the size alone. The cast loses nothing, as the sum was held
    // to UINT32_MAX above.
    size_ = std::max<uint32_t>(size_, uint32_t(position + count));
    return completed();
}

bool mem_file_t::stat(fs_stat_t& out)
{
    out.type = FS_ENTRY_FILE;
    out.size = size_;
    out.time = 0;
    return true;
}

mem_file_t::page_t* mem_file_t::get_page(uint32_t index, bool create)
{
    if (index >= pages_.size()) {
        if (!create)
            return nullptr;
        try {
            // Slots that are skipped stay null: a first write at position 5000 gives five slots,
            // of which only slot 4 gets a page.
            pages_.resize(size_t(index) + 1);
        } catch (const std::bad_alloc&) {
            ZL_FATAL("[memfs] unable to resize page directory!");
        }
    }
    std::unique_ptr<page_t>& slot = pages_[index];
    if (slot)
        return slot.get();
    if (!create)
        return &zero_page_t::instance();
    slot = std::make_unique<data_page_t>();
    return slot.get();
}

uint32_t mem_file_t::made_page_count() const
{
    return uint32_t(std::count_if(pages_.begin(), pages_.end(), [](const auto& page) { return page != nullptr; }));
}

}  // namespace zarel
