/*
 * Turns positioned asynchronous requests into blocking reads and writes that move the position
 * only when they succeed. Small reads are served from a window of up to 8192 bytes, and larger
 * remainders go straight into the caller's memory. A write drops the window first, so later reads
 * fetch the new bytes.
 */
#include "ufs/file.h"

#include <algorithm>
#include <cstring>

#include "system/log.h"

namespace zarel {

// Every transfer of this layer passes flag 1; it travels with the request.
constexpr uint8_t request_flag = 1;

file_t::~file_t() { delete[] read_buffer_; }

bool read_at_position(file_t* file, void* destination, uint64_t count, uint64_t position)
{
    // A null request was never started, so there is nothing to wait for and the transfer counts as
    // failed.
    fs_request_t request = file->read_async(destination, count, position, request_flag);
    return request && file->wait(request);
}

void file_t::discard_window()
{
    delete[] read_buffer_;
    read_buffer_ = nullptr;
    // With a length of zero the range test in read fails at every position, so the freed buffer is
    // not used.
    window_length_ = 0;
    window_start_ = 0;
}

void file_t::keep_read_ahead(uint64_t at, const void* bytes, uint32_t count)
{
    if (!is_buffered() || count == 0)
        return;
    if (!read_buffer_)
        read_buffer_ = new uint8_t[read_buffer_size];
    window_length_ = std::min(count, read_buffer_size);
    window_start_ = at;
    std::memcpy(read_buffer_, bytes, window_length_);
}

bool file_t::read(void* destination, uint64_t count)
{
    // Part of a read may come from the window before the rest fails; the position then goes back
    // here.
    const uint64_t start = position_;
    if (!destination) {
        uint64_t size = get_size();
        // The first test keeps the subtraction from wrapping, and comparing this way avoids
        // overflow in position plus count. At position 10 of 100 bytes, a skip of 90 passes and 91
        // fails.
        if (position_ > size || count > size - position_)
            return false;
        position_ += count;
        return true;
    }
    if (!is_buffered()) {
        if (!read_at_position(this, destination, count, position_))
            return false;
        position_ += count;
        return true;
    }

    auto* out = static_cast<uint8_t*>(destination);
    const uint64_t window_end = window_start_ + window_length_;
    // With a window over 0 to 8192, a read of 500 at 8000 takes 192 bytes here; the other 308 make
    // the window refill at 8192.
    if (position_ >= window_start_ && position_ < window_end) {
        uint64_t from_window = std::min<uint64_t>(window_end - position_, count);
        std::memcpy(out, read_buffer_ + (position_ - window_start_), from_window);
        position_ += from_window;
        out += from_window;
        count -= from_window;
    }
    if (count == 0)
        return true;
    if (count > read_buffer_size) {
        if (!read_at_position(this, out, count, position_)) {
            position_ = start;
            return false;
        }
        position_ += count;
        return true;
    }

    if (!read_buffer_)
        read_buffer_ = new uint8_t[read_buffer_size];
    if (!(position_ >= window_start_ && position_ + count <= window_start_ + window_length_)) {
        uint64_t size = get_size();
        if (position_ >= size) {
            position_ = start;
            return false;
        }
        window_start_ = position_;
        // Clipped to the file's end, so the refill never asks for bytes beyond the size.
        window_length_ = uint32_t(std::min<uint64_t>(read_buffer_size, size - position_));
        if (!read_at_position(this, read_buffer_, window_length_, window_start_)) {
            // The failed read may have overwritten part of the buffer, so the window must not be
            // used again.
            window_length_ = 0;
            log_error("[fs] read - buffer update failed (%s)", path_.c_str());
            position_ = start;
            return false;
        }
        // The window ends at the end of the file: the rest is not there.
        if (count > window_length_) {
            position_ = start;
            return false;
        }
    }
    std::memcpy(out, read_buffer_ + (position_ - window_start_), count);
    position_ += count;
    return true;
}

bool file_t::write(const void* source, uint64_t count)
{
    // The window may hold bytes this write replaces.
    discard_window();
    fs_request_t request = write_async(source, count, position_, request_flag);
    if (!request || !wait(request))
        return false;
    position_ += count;
    return true;
}

bool file_t::seek(int32_t offset, int origin)
{
    uint64_t base;
    switch (origin) {
    case 0: base = 0; break;
    case 1: base = position_; break;
    case 2: base = get_size(); break;
    default: return false;
    }
    // A position before the start would wrap to the far end of the file.
    if (offset < 0 && uint64_t(-int64_t(offset)) > base)
        return false;
    // The offset is widened with its sign, so the unsigned sum wraps back to the right place: base
    // 100 and offset -30 give 70.
    position_ = base + uint64_t(int64_t(offset));
    return true;
}

uint64_t file_t::get_size()
{
    fs_stat_t info;
    // A failed stat is fatal here, whereas get_time answers 0 for it.
    if (!stat(info)) {
        log_error("[fs] failed to stat opened file (%s)!", path_.c_str());
        ZL_FATAL("Failed to stat opened file!");
    }
    return info.size;
}

uint64_t file_t::get_time()
{
    fs_stat_t info;
    return stat(info) ? info.time : 0;
}

}  // namespace zarel
