/*
 * Reads and writes whole files through the root device, and reports each outcome as a result code.
 * Without a root device a read reports a missing file and a write reports a failed open. The file
 * handles are owned locally and close on every return.
 */
#include "system/console_file.h"

#include <cstdint>
#include <memory>

#include "ufs/fs.h"

namespace zarel {

namespace {
// Writing nothing succeeds without touching the file, so an empty text still leaves a created
// file.
bool write_all(file_t* file, const char* data, size_t size) { return size == 0 || file->write(data, size); }
}  // namespace

file_read_result_t read_whole_file(const char* path, std::string& contents, unsigned long long& size)
{
    contents.clear();
    size = 0;
    fs_device_t* root = fs_root_device();
    fs_stat_t info;
    // A directory or any other entry that is not a file counts as missing too.
    if (!root || !root->stat(path, &info) || info.type != FS_ENTRY_FILE)
        return file_read_result_t::missing;
    std::unique_ptr<file_t> file = root->open_read(path);
    if (!file)
        return file_read_result_t::open_failed;
    size = file->get_size();
    if (size > UINT32_MAX)
        return file_read_result_t::too_big;
    contents.resize(size_t(size));
    if (size != 0 && !read_at_position(file.get(), contents.data(), size, 0)) {
        contents.clear();
        return file_read_result_t::read_failed;
    }
    return file_read_result_t::ok;
}

file_write_result_t write_whole_file(const char* path, const char* data, size_t size, bool append)
{
    fs_device_t* root = fs_root_device();
    std::unique_ptr<file_t> file = !root ? nullptr : append ? root->append(path) : root->create(path);
    if (!file)
        return file_write_result_t::open_failed;
    if (append)
        file->set_position(file->get_size());
    return write_all(file.get(), data, size) ? file_write_result_t::ok : file_write_result_t::write_failed;
}

file_write_result_t replace_whole_file(const char* path, const char* data, size_t size)
{
    fs_device_t* root = fs_root_device();
    const std::string temporary = std::string(path) + ".tmp";
    std::unique_ptr<file_t> file = root ? root->create(temporary.c_str()) : nullptr;
    if (!file)
        return file_write_result_t::open_failed;
    bool written = write_all(file.get(), data, size);
    // Closes the file before it is renamed or removed below.
    file.reset();
    if (written && root->rename(temporary.c_str(), path))
        return file_write_result_t::ok;
    // Reached when the write or the rename failed; either way the temporary file is not left
    // behind.
    root->remove(temporary.c_str());
    return file_write_result_t::write_failed;
}

}  // namespace zarel
