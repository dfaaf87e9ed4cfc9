#include "gamesup/management/editor/base_map_folder.h"

#include "system/log.h"
#include "ufs/fs.h"
#include "ufs/fs_device.h"
#include "ufs/mount_profile.h"
#include "ufs/uberfs_device.h"

namespace zarel {

namespace {
// Above every mount the game makes, the saved-maps folder's read-only one
// included, so that a save reads back what it wrote.
constexpr int32_t saved_maps_write_priority = 999;
}  // namespace

bool make_saved_maps_folder()
{
    if (native_directory_exists(saved_maps_folder))
        return true;
    fs_device_t* native = fs_native_device();
    if (native && native->make_directory(saved_maps_folder) && native_directory_exists(saved_maps_folder))
        return true;
    log_error("[editor] Unable to create the map folder '%s'.", saved_maps_folder);
    return false;
}

// A program run from a fresh build has no such folder: the first save makes
// it rather than failing.
saved_maps_write_mount_t::saved_maps_write_mount_t()
{
    if (make_saved_maps_folder())
        device_ = mount_fs_device(false, saved_maps_folder, FS_MOUNT_DIRECTORY, "/map", saved_maps_write_priority);
}

saved_maps_write_mount_t::~saved_maps_write_mount_t()
{
    if (!device_)
        return;
    if (uberfs_device_t* root = fs_uberfs_device())
        root->unmount(device_.get());
    else
        log_error("Error unmounting device: device not found!");
}

}  // namespace zarel
