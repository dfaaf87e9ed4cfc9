/*
 * Moves whole files between disk and memory: a read fills a string, a write replaces or extends a
 * file, and each way of failing has its own result code.
 */
#include "system/plain_file.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>

namespace zarel {

file_read_result_t read_whole_file(const char* path, std::string& contents, unsigned long long& size)
{
    contents.clear();
    size = 0;
    struct stat info {};
    // Checked before opening because fopen can succeed on a directory; anything but a regular file
    // counts as missing.
    if (stat(path, &info) != 0 || !S_ISREG(info.st_mode))
        return file_read_result_t::missing;
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        return file_read_result_t::open_failed;
    size = static_cast<unsigned long long>(info.st_size);
    file_read_result_t result = file_read_result_t::ok;
    // The limit itself, 4294967295 bytes, is still read; one byte more is refused, with size
    // already filled in for the caller.
    if (size > UINT32_MAX) {
        result = file_read_result_t::too_big;
    } else {
        contents.resize(size_t(size));
        if (size != 0 && std::fread(contents.data(), 1, contents.size(), file) != contents.size()) {
            contents.clear();
            result = file_read_result_t::read_failed;
        }
    }
    std::fclose(file);
    return result;
}

file_write_result_t write_whole_file(const char* path, const char* data, size_t size, bool append)
{
    std::FILE* file = std::fopen(path, append ? "ab" : "wb");
    if (!file)
        return file_write_result_t::open_failed;
    bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    // Closing flushes buffered bytes, so a full disk may show only here.
    if (std::fclose(file) != 0)
        written = false;
    return written ? file_write_result_t::ok : file_write_result_t::write_failed;
}

}  // namespace zarel
