// A read-only file over the rest of another file, read through a window of
// its own: a record stream of many small fields (the map file) costs a copy
// a field, as from a buffer of the whole run, while only one window of it is
// held in memory and touched at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "ufs/file.h"

namespace zarel {

class window_file_t final : public file_t {
public:
    static constexpr uint32_t window_size = 64 * 1024;

    // The source's bytes from start on, `size` of them; the source's
    // position is the window's to move until the reading is done.
    window_file_t(file_t& source, uint64_t start, uint64_t size);

    bool is_buffered() const override { return false; }
    bool stat(fs_stat_t& out) override;
    // Like every file's: nothing moves when the bytes are not all there, or
    // when the source refuses them.
    bool read(void* destination, uint64_t count) override;
    bool write(const void*, uint64_t) override { return false; }

    // The next `count` bytes where they lie in the window, the position
    // moved past them: a record of many fields is then decoded after one
    // check. Null, nothing moved, when they are not all in the file or are
    // more than a window. The bytes hold until the next read or take.
    const uint8_t* take(uint64_t count)
    {
        const uint64_t position = get_position();
        const uint64_t offset = position - window_start_;
        if (position >= window_start_ && offset <= window_length_ && count <= window_length_ - offset) {
            set_position(position + count);
            return window_.get() + offset;
        }
        return take_refilled(count);
    }

    // The bytes the window holds past the position go back to the source,
    // whose position moves to here: a reader who goes on in the source
    // after this one finds them there.
    void hand_back_unread();

private:
    bool fill(uint64_t position);
    const uint8_t* take_refilled(uint64_t count);

    file_t& source_;
    uint64_t start_;
    uint64_t size_;
    std::unique_ptr<uint8_t[]> window_;
    uint64_t window_start_ = 0;
    uint32_t window_length_ = 0;
};

}  // namespace zarel
