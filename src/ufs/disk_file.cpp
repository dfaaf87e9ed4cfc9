/*
 * Passes a disk file's requests straight to the IO system with the handle given at construction.
 * Position and read window stay in the base class, whose blocking calls arrive here through the
 * virtual read_async, write_async and wait.
 */
#include "ufs/disk_file.h"

#include "ufs/fs_device.h"
#include "ufs/io_system.h"

namespace zarel {

disk_file_t::disk_file_t(std::string path, const fs_device_t* device, io_system_t* io, io_file_t* handle)
    : file_t(std::move(path)), device_(device), io_(io), handle_(handle) {}

// Closing goes through io_, so the handle cannot be released once the IO system is gone.
disk_file_t::~disk_file_t() { io_->close(handle_); }

fs_request_t disk_file_t::read_async(void* destination, uint64_t count, uint64_t position, uint8_t flag)
{
    return io_->read_async(handle_, destination, count, position, flag);
}

fs_request_t disk_file_t::write_async(const void* source, uint64_t count, uint64_t position, uint8_t flag)
{
    return io_->write_async(handle_, source, count, position, flag);
}

bool disk_file_t::is_done(fs_request_t request) { return io_->is_done(request); }
bool disk_file_t::wait(fs_request_t request) { return io_->wait(request); }
bool disk_file_t::release_request(fs_request_t request) { return io_->release_request(request); }
void disk_file_t::native_path(std::string& out) const { device_->native_path(out, path_.c_str()); }
bool disk_file_t::stat(fs_stat_t& out) { return io_->stat_file(handle_, &out); }

}  // namespace zarel
