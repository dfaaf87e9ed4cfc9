// The native device: operating-system paths straight onto the IO system.
// Given a base folder it serves the paths below that folder instead, and then
// refuses paths that climb out of it.
#pragma once

#include "ufs/fs_device.h"

namespace zarel {

class io_system_t;

class native_device_t final : public fs_device_t {
public:
    explicit native_device_t(io_system_t* io, std::string base_path = std::string(), bool read_only = false);

    std::unique_ptr<file_t> open_read(const char* path) override;
    std::unique_ptr<file_t> create(const char* path) override;
    std::unique_ptr<file_t> append(const char* path) override;
    bool remove(const char* path) override;
    bool stat(const char* path, fs_stat_t* out) override;
    bool make_directory(const char* path) override;
    bool remove_directory(const char* path) override;
    std::unique_ptr<fs_dir_list_t> list(const char* path, bool full_paths) override;
    bool rename(const char* from, const char* to) override;

private:
    bool resolve(const char* path, std::string& out) const;
    std::unique_ptr<file_t> open_for_writing(const char* path, bool keep_contents);

    io_system_t* io_;
};

}  // namespace zarel
