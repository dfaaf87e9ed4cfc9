// A file over one growable run of bytes in memory, read and written with
// plain copies. Record streams of many small fields (the map file) go
// through one of these, so that each field costs a copy rather than a
// device request; the whole run then moves to or from the real file at
// once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ufs/file.h"

namespace zarel {

class buffer_file_t final : public file_t {
public:
    // Empty; the path is the one messages show.
    explicit buffer_file_t(std::string path) : file_t(std::move(path)) {}

    bool is_buffered() const override { return false; }
    bool stat(fs_stat_t& out) override;
    // Like every file's: nothing moves when the bytes are not all there.
    bool read(void* destination, uint64_t count) override;
    // Writes at the position, growing the run; false only when memory for
    // it cannot be had.
    bool write(const void* source, uint64_t count) override;

    // Room for at least this many bytes without growing again.
    bool reserve(uint64_t capacity);
    // The run becomes this long (new bytes undefined) for filling through
    // data(); the position stays.
    bool resize(uint64_t size);
    uint8_t* data() { return data_.get(); }
    const uint8_t* data() const { return data_.get(); }
    uint64_t size() const { return size_; }

private:
    bool write_anywhere(const void* source, uint64_t count);

    std::unique_ptr<uint8_t[]> data_;
    uint64_t size_ = 0;
    uint64_t capacity_ = 0;
};

}  // namespace zarel
