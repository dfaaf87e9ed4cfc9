// The asynchronous disk back end: open files, requests served by one IO
// thread, and the directory services the folder devices stand on.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ufs/file.h"

namespace zarel {

// The open handle of one disk file; owned by its file object, closed through
// io_system_t::close.
struct io_file_t;

class io_dir_iterator_t {
public:
    virtual ~io_dir_iterator_t() = default;
    // The current entry, then moves on; false once the iteration is over.
    // "." and ".." are among the entries.
    virtual bool next(std::string& name, uint32_t& type) = 0;
};

class io_system_t {
public:
    static constexpr uint32_t slice_size = 65536;
    static constexpr uint32_t max_slices_in_flight = 8;

    virtual ~io_system_t() = default;
    virtual io_file_t* open_read(const char* native_path) = 0;
    virtual io_file_t* create(const char* native_path) = 0;
    virtual io_file_t* append(const char* native_path) = 0;
    virtual void close(io_file_t* file) = 0;
    virtual bool remove(const char* native_path) = 0;
    // The request handle comes back at once; the IO thread serves it.
    virtual fs_request_t read_async(io_file_t* file, void* buffer, uint64_t count, uint64_t position, uint8_t flag) = 0;
    virtual fs_request_t write_async(io_file_t* file, const void* buffer, uint64_t count, uint64_t position, uint8_t flag) = 0;
    virtual bool is_done(fs_request_t request) = 0;
    // Blocks until the request finished, frees it and tells whether it succeeded.
    virtual bool wait(fs_request_t request) = 0;
    virtual bool release_request(fs_request_t request) = 0;
    virtual bool stat_file(io_file_t* file, fs_stat_t* out) = 0;
    virtual bool stat_path(const char* native_path, fs_stat_t* out) = 0;
    // An existing folder counts as made.
    virtual bool make_directory(const char* native_path) = 0;
    virtual bool remove_directory(const char* native_path) = 0;
    virtual std::unique_ptr<io_dir_iterator_t> open_iterator(const char* native_path) = 0;
    // Replaces the destination in one step where the system allows it.
    virtual bool rename(const char* from, const char* to) = 0;
};

// The platform's back end; starts its IO thread.
std::unique_ptr<io_system_t> create_io_system();

}  // namespace zarel
