// The editor's maps on disk: the saved-maps folder beside the data archive,
// writable at "/map" for the time of one save, build or export.
#pragma once

#include <memory>

namespace zarel {

class fs_device_t;

// Makes the saved-maps folder (and the folders above it) when it is missing;
// false when it cannot be made.
bool make_saved_maps_folder();

// The folder read-write at "/map" above every other mount, made first when
// missing; unmounted again when the mount goes.
class saved_maps_write_mount_t {
public:
    saved_maps_write_mount_t();
    ~saved_maps_write_mount_t();
    saved_maps_write_mount_t(const saved_maps_write_mount_t&) = delete;
    saved_maps_write_mount_t& operator=(const saved_maps_write_mount_t&) = delete;

    bool mounted() const { return device_ != nullptr; }

private:
    std::unique_ptr<fs_device_t> device_;
};

}  // namespace zarel
