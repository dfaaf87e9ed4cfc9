// Whole-file reads and writes for the console's scripts and the
// configuration writer, on "/" paths through the root device.
#pragma once

#include <cstddef>
#include <string>

namespace zarel {

enum class file_read_result_t {
    ok,
    missing,      // no file under that path
    open_failed,
    too_big,      // size does not fit in 32 bits
    read_failed,
};

// On too_big, contents holds nothing and size the file's size.
file_read_result_t read_whole_file(const char* path, std::string& contents, unsigned long long& size);

enum class file_write_result_t {
    ok,
    open_failed,
    write_failed,
};

// Appends to the file (creating it) or, without append, empties or creates it
// first. Reports nothing: the callers' messages name what was being written.
file_write_result_t write_whole_file(const char* path, const char* data, size_t size, bool append);
// Writes a temporary file beside the path and renames it over the path, so a
// failed write leaves the old file as it was.
file_write_result_t replace_whole_file(const char* path, const char* data, size_t size);

}  // namespace zarel
