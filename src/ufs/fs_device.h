// The device interface every file source implements: folders, archives,
// memory files and the root device that dispatches between them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ufs/file.h"

namespace zarel {

struct fs_dir_entry_t {
    std::string name;
    uint32_t type = FS_ENTRY_OTHER;
};

// Entries keep the order in which the device produced them.
using fs_dir_list_t = std::vector<fs_dir_entry_t>;

class fs_device_t {
public:
    fs_device_t() = default;
    explicit fs_device_t(std::string base_path, bool read_only = false)
        : read_only(read_only), base_path(std::move(base_path)) {}
    fs_device_t(const fs_device_t&) = delete;
    fs_device_t& operator=(const fs_device_t&) = delete;
    virtual ~fs_device_t();

    // Paths are relative to the device (the root device strips the mount point).
    virtual std::unique_ptr<file_t> open_read(const char* path) { return nullptr; }
    virtual std::unique_ptr<file_t> create(const char* path) { return nullptr; }
    virtual std::unique_ptr<file_t> append(const char* path) { return nullptr; }
    virtual bool remove(const char* path) { return false; }
    // A null out only asks whether the entry exists.
    virtual bool stat(const char* path, fs_stat_t* out) { return false; }
    virtual void native_path(std::string& out, const char* path) const;
    virtual bool make_directory(const char* path) { return false; }
    virtual bool remove_directory(const char* path) { return false; }
    virtual std::unique_ptr<fs_dir_list_t> list(const char* path, bool full_paths) { return nullptr; }
    virtual bool make_parent_directory(const char* path);
    virtual const char* get_name() const { return ""; }
    // Saves write a temporary file and move it over the old one, so an
    // interrupted save never leaves a half-written file in its place.
    virtual bool rename(const char* from, const char* to) { return false; }

    uint8_t read_only = 0;
    std::string base_path;
    uint8_t valid = 1;
};

}  // namespace zarel
