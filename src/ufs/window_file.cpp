/*
 * Serves a byte range of another file as a file of its own, through one 64 KiB buffer. Positions
 * here count from the start of the range, and start_ is added just before the source is touched.
 * Reads check the range first; small ones go through fill, the one place the buffer is loaded.
 * Loading moves the source's position, so a reader who goes on in the source calls
 * hand_back_unread first.
 */
#include "ufs/window_file.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace zarel {

window_file_t::window_file_t(file_t& source, uint64_t start, uint64_t size)
    : file_t(source.path()), source_(source), start_(start), size_(size)
{
}

bool window_file_t::stat(fs_stat_t& out)
{
    out.type = FS_ENTRY_FILE;
    out.size = size_;
    out.time = 0;
    return true;
}

// The window starts at the position and holds as much of the rest as fits.
bool window_file_t::fill(uint64_t position)
{
    if (!window_) {
        window_.reset(new (std::nothrow) uint8_t[window_size]);
        if (!window_)
            return false;
    }
    // Callers have checked position <= size_, or the subtraction would wrap. With size_ 100000 and
    // position 65536 the window gets the last 34464 bytes.
    const uint32_t length = uint32_t(std::min<uint64_t>(window_size, size_ - position));
    source_.set_position(start_ + position);
    if (!source_.read(window_.get(), length)) {
        // A failed read may have overwritten part of the buffer, so the old window no longer
        // counts.
        window_length_ = 0;
        return false;
    }
    window_start_ = position;
    window_length_ = length;
    return true;
}

const uint8_t* window_file_t::take_refilled(uint64_t count)
{
    const uint64_t position = get_position();
    if (position > size_ || count > size_ - position || count > window_size || !fill(position))
        return nullptr;
    set_position(position + count);
    return window_.get();
}

bool window_file_t::read(void* destination, uint64_t count)
{
    const uint64_t position = get_position();
    if (position > size_ || count > size_ - position)
        return false;
    if (destination && count) {
        // Before the first fill window_length_ is 0, so a null window_ is never copied from.
        const bool inside = position >= window_start_ && position - window_start_ <= window_length_ &&
                            count <= window_length_ - (position - window_start_);
        if (inside) {
            std::memcpy(destination, window_.get() + (position - window_start_), size_t(count));
        } else if (count > window_size) {
            // Larger than a window: straight from the source.
            source_.set_position(start_ + position);
            if (!source_.read(destination, count))
                return false;
        } else {
            if (!fill(position))
                return false;
            std::memcpy(destination, window_.get(), size_t(count));
        }
    }
    set_position(position + count);
    return true;
}

void window_file_t::hand_back_unread()
{
    const uint64_t position = get_position();
    source_.set_position(start_ + position);
    if (window_ && position >= window_start_ && position - window_start_ < window_length_)
        source_.keep_read_ahead(start_ + position, window_.get() + (position - window_start_),
                                uint32_t(window_length_ - (position - window_start_)));
}

}  // namespace zarel
