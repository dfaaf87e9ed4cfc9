// The open file: a blocking, 64-bit positioned view over a device's
// asynchronous requests, with a small read window for parsers.
#pragma once

#include <cstdint>
#include <string>

namespace zarel {

enum fs_entry_type_t : uint32_t {
    FS_ENTRY_OTHER = 0,
    FS_ENTRY_FILE = 1,
    FS_ENTRY_DIRECTORY = 2,
};

enum fs_device_type_t : uint32_t {
    FS_DEVICE_NONE = 0,
    FS_DEVICE_ROOT = 1,
    FS_DEVICE_NATIVE = 2,
};

struct fs_stat_t {
    uint32_t type = FS_ENTRY_OTHER;
    uint64_t time = 0;  // last write, Windows file time (100 ns since 1601); 0 where unknown
    uint64_t size = 0;
};

// Requests are opaque to callers; each file kind hands out its own.
using fs_request_t = void*;

class file_t {
public:
    static constexpr uint32_t read_buffer_size = 8192;

    file_t() = default;
    explicit file_t(std::string path) : path_(std::move(path)) {}
    file_t(const file_t&) = delete;
    file_t& operator=(const file_t&) = delete;
    virtual ~file_t();

    virtual bool is_buffered() const { return true; }
    virtual fs_request_t read_async(void* destination, uint64_t count, uint64_t position, uint8_t flag) { return nullptr; }
    virtual fs_request_t write_async(const void* source, uint64_t count, uint64_t position, uint8_t flag) { return nullptr; }
    virtual bool is_done(fs_request_t request) { return false; }
    // Finishes the request (exactly once) and tells whether it succeeded.
    virtual bool wait(fs_request_t request) { return false; }
    virtual bool release_request(fs_request_t request) { return false; }
    virtual void native_path(std::string& out) const {}
    virtual bool stat(fs_stat_t& out) { return false; }

    // Blocking transfers at the position, which advances only on success.
    // A null destination skips count bytes (still refused past the end).
    virtual bool read(void* destination, uint64_t count);
    virtual bool write(const void* source, uint64_t count);

    // The offset is 32-bit signed as callers pass it; origin 0 start, 1 position, 2 size.
    bool seek(int32_t offset, int origin);
    uint64_t get_size();
    uint64_t get_time();

    uint64_t get_position() const { return position_; }
    void set_position(uint64_t position) { position_ = position; }
    // Bytes at `at` that a reader on top of this file took from it ahead of
    // need and hands back unread (at most a read buffer of them): the next
    // reads there come from them. A compressed member cannot go back to
    // bytes it has delivered.
    void keep_read_ahead(uint64_t at, const void* bytes, uint32_t count);
    const std::string& path() const { return path_; }
    uint32_t device_type() const { return device_type_; }
    void set_device_type(uint32_t type) { device_type_ = type; }

protected:
    std::string path_;

private:
    void discard_window();

    uint64_t position_ = 0;
    uint32_t device_type_ = FS_DEVICE_NONE;
    uint32_t window_length_ = 0;
    uint64_t window_start_ = 0;
    uint8_t* read_buffer_ = nullptr;
};

// One request started and waited for; the file's position is neither used nor moved.
bool read_at_position(file_t* file, void* destination, uint64_t count, uint64_t position);

}  // namespace zarel
