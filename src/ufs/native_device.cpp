#include "ufs/native_device.h"

#include <cstring>

#include "ufs/disk_file.h"
#include "ufs/io_system.h"
#include "ufs/path.h"

namespace zarel {

native_device_t::native_device_t(io_system_t* io, std::string base_path, bool read_only)
    : fs_device_t(std::move(base_path), read_only), io_(io)
{
    fs_stat_t info;
    if (!this->base_path.empty() && !(io_->stat_path(this->base_path.c_str(), &info) && info.type == FS_ENTRY_DIRECTORY))
        valid = 0;
}

// Paths are never cut to a fixed length: a shortened path names another file.
bool native_device_t::resolve(const char* path, std::string& out) const
{
    if (!base_path.empty() && !fs_device_path_allowed(path))
        return false;
    native_path(out, path);
    return true;
}

std::unique_ptr<file_t> native_device_t::open_read(const char* path)
{
    std::string native;
    if (!resolve(path, native))
        return nullptr;
    io_file_t* handle = io_->open_read(native.c_str());
    if (!handle)
        return nullptr;
    return std::make_unique<disk_file_t>(path, this, io_, handle);
}

std::unique_ptr<file_t> native_device_t::open_for_writing(const char* path, bool keep_contents)
{
    std::string native;
    if (read_only || !resolve(path, native) || !make_parent_directory(path))
        return nullptr;
    io_file_t* handle = keep_contents ? io_->append(native.c_str()) : io_->create(native.c_str());
    if (!handle)
        return nullptr;
    return std::make_unique<disk_file_t>(path, this, io_, handle);
}

std::unique_ptr<file_t> native_device_t::create(const char* path) { return open_for_writing(path, false); }
std::unique_ptr<file_t> native_device_t::append(const char* path) { return open_for_writing(path, true); }

bool native_device_t::remove(const char* path)
{
    std::string native;
    return !read_only && resolve(path, native) && io_->remove(native.c_str());
}

bool native_device_t::stat(const char* path, fs_stat_t* out)
{
    std::string native;
    return resolve(path, native) && io_->stat_path(native.c_str(), out);
}

bool native_device_t::make_directory(const char* path)
{
    std::string native;
    if (read_only || !resolve(path, native))
        return false;
    if (!*path)
        return true;
    // Every folder along the way first; only the last result matters, as
    // folders that already exist count as made.
    std::string prefix;
    for (size_t i = 1; path[i]; ++i) {
        if (path[i] == '/') {
            native_path(prefix, std::string(path, i).c_str());
            io_->make_directory(prefix.c_str());
        }
    }
    return io_->make_directory(native.c_str());
}

bool native_device_t::remove_directory(const char* path)
{
    std::string native;
    return !read_only && resolve(path, native) && io_->remove_directory(native.c_str());
}

std::unique_ptr<fs_dir_list_t> native_device_t::list(const char* path, bool full_paths)
{
    std::string native;
    if (!resolve(path, native))
        return nullptr;
    auto listing = std::make_unique<fs_dir_list_t>();
    std::unique_ptr<io_dir_iterator_t> iterator = io_->open_iterator(native.c_str());
    std::string name;
    uint32_t type = 0;
    while (iterator->next(name, type)) {
        if (name == "." || name == ".." || name == ".svn" || type == FS_ENTRY_OTHER)
            continue;
        fs_dir_entry_t entry;
        entry.type = type;
        if (full_paths)
            entry.name = std::string(path) + "/" + name;
        else
            entry.name = name;
        listing->push_back(std::move(entry));
    }
    return listing;
}

bool native_device_t::rename(const char* from, const char* to)
{
    std::string native_from, native_to;
    if (read_only || !resolve(from, native_from) || !resolve(to, native_to) || !make_parent_directory(to))
        return false;
    return io_->rename(native_from.c_str(), native_to.c_str());
}

}  // namespace zarel
