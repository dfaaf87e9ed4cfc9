// A device over another that writes down, in order, every file opened for
// reading and every folder listed through it: the tests of loaders that
// must read their files in a given order, or not at all.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ufs/fs_device.h"

namespace zarel::test {

class recording_device_t final : public fs_device_t {
public:
    explicit recording_device_t(fs_device_t& inner) : inner_(inner) {}

    std::unique_ptr<file_t> open_read(const char* path) override
    {
        opened.emplace_back(path);
        return inner_.open_read(path);
    }
    std::unique_ptr<fs_dir_list_t> list(const char* path, bool full_paths) override
    {
        opened.emplace_back(std::string("list ") + path);
        return inner_.list(path, full_paths);
    }
    std::unique_ptr<file_t> create(const char* path) override { return inner_.create(path); }
    std::unique_ptr<file_t> append(const char* path) override { return inner_.append(path); }
    bool remove(const char* path) override { return inner_.remove(path); }
    bool stat(const char* path, fs_stat_t* out) override { return inner_.stat(path, out); }
    void native_path(std::string& out, const char* path) const override { inner_.native_path(out, path); }
    bool make_directory(const char* path) override { return inner_.make_directory(path); }
    bool remove_directory(const char* path) override { return inner_.remove_directory(path); }
    bool make_parent_directory(const char* path) override { return inner_.make_parent_directory(path); }
    bool rename(const char* from, const char* to) override { return inner_.rename(from, to); }

    // Files as "/path", folders as "list /path".
    std::vector<std::string> opened;

private:
    fs_device_t& inner_;
};

}  // namespace zarel::test
