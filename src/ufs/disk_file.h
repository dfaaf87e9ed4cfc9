// A file on disk, served by the IO system.
#pragma once

#include "ufs/file.h"

namespace zarel {

class fs_device_t;
class io_system_t;
struct io_file_t;

class disk_file_t final : public file_t {
public:
    // Takes the handle; the device and the IO system must outlive the file.
    disk_file_t(std::string path, const fs_device_t* device, io_system_t* io, io_file_t* handle);
    ~disk_file_t() override;

    fs_request_t read_async(void* destination, uint64_t count, uint64_t position, uint8_t flag) override;
    fs_request_t write_async(const void* source, uint64_t count, uint64_t position, uint8_t flag) override;
    bool is_done(fs_request_t request) override;
    bool wait(fs_request_t request) override;
    bool release_request(fs_request_t request) override;
    void native_path(std::string& out) const override;
    bool stat(fs_stat_t& out) override;

private:
    const fs_device_t* device_;
    io_system_t* io_;
    io_file_t* handle_;
};

}  // namespace zarel
