/*
 * Keeps a file's bytes in one heap array, with the used size never above the capacity. Reads and
 * writes work at the position held by the base class and advance it only on success. Appending 4
 * bytes with room to spare takes a short path; other writes may grow the array through reserve,
 * which moves it, so a pointer from data() does not outlive growth.
 */
#include "ufs/buffer_file.h"

#include <cstring>
#include <new>

namespace zarel {

namespace {

// Beyond what one allocation can ask for on any machine we run on.
constexpr uint64_t max_buffer_run = uint64_t(1) << 40;

}  // namespace

bool buffer_file_t::stat(fs_stat_t& out)
{
    out.type = FS_ENTRY_FILE;
    out.size = size_;
    out.time = 0;
    return true;
}

bool buffer_file_t::read(void* destination, uint64_t count)
{
    const uint64_t position = get_position();
    // The position may lie past the end, for instance after resize shrinks the run; testing it
    // first keeps the subtraction from wrapping around.
    if (position > size_ || count > size_ - position)
        return false;
    if (count == 4 && destination)
        std::memcpy(destination, data_.get() + position, 4);
    else if (destination && count)
        std::memcpy(destination, data_.get() + position, size_t(count));
    set_position(position + count);
    return true;
}

bool buffer_file_t::write(const void* source, uint64_t count)
{
    // Most of a record stream: one 4-byte value appended where there is room.
    if (count == 4 && get_position() == size_ && capacity_ - size_ >= 4 && source) {
        std::memcpy(data_.get() + size_, source, 4);
        size_ += 4;
        set_position(size_);
        return true;
    }
    return write_anywhere(source, count);
}

// Kept out of write, so that the common case stays a few instructions.
__attribute__((noinline)) bool buffer_file_t::write_anywhere(const void* source, uint64_t count)
{
    const uint64_t position = get_position();
    if ((!source && count) || position > max_buffer_run || count > max_buffer_run - position)
        return false;
    const uint64_t end = position + count;
    // Growth at least doubles, so many small appends cost few copies: from a capacity of 100, an
    // end of 104 asks for 200, while an end of 300 asks for exactly 300.
    if (end > capacity_ && !reserve(end > capacity_ * 2 ? end : capacity_ * 2))
        return false;
    // Bytes between the old end and the position were never written or are left over from a longer
    // run, so they are cleared before they become part of the file.
    if (position > size_)
        std::memset(data_.get() + size_, 0, size_t(position - size_));
    if (count)
        std::memcpy(data_.get() + position, source, size_t(count));
    if (end > size_)
        size_ = end;
    set_position(end);
    return true;
}

bool buffer_file_t::reserve(uint64_t capacity)
{
    if (capacity <= capacity_)
        return true;
    if (capacity > max_buffer_run)
        return false;
    std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[size_t(capacity)]);
    if (!grown)
        return false;
    if (size_)
        std::memcpy(grown.get(), data_.get(), size_t(size_));
    data_ = std::move(grown);
    capacity_ = capacity;
    return true;
}

bool buffer_file_t::resize(uint64_t size)
{
    if (!reserve(size))
        return false;
    size_ = size;
    return true;
}

}  // namespace zarel
