// The root device: the one "/" namespace. Devices are mounted at a mount point
// with a priority; each operation goes to the mounted devices from the highest
// priority down until one answers. Symlinks rewrite path prefixes first.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ufs/fs_device.h"

namespace zarel {

class uberfs_device_t final : public fs_device_t {
public:
    struct mount_t {
        fs_device_t* device;  // not owned: whoever mounted it deletes it after unmounting
        std::string mount_point;
        int32_t priority;
        // A mount point this record never answers for, even where it covers
        // the path (empty: none): extra packages leave "/home" to the home
        // folder, so the player's files are read from where they are written.
        std::string excluded;

        bool answers(const char* path) const;
    };
    struct symlink_t {
        std::string location;
        std::string target;
    };
    // Both ends inclusive.
    struct priority_range_t {
        int32_t minimum;
        int32_t maximum;
        bool contains(int32_t priority) const { return priority >= minimum && priority <= maximum; }
    };
    static constexpr priority_range_t default_range{-100000, 100000};
    // Paths are built for buffers of this many characters with the terminator.
    static constexpr size_t path_buffer_size = 256;

    uberfs_device_t() = default;

    std::unique_ptr<file_t> open_read(const char* path) override;
    std::unique_ptr<file_t> create(const char* path) override;
    std::unique_ptr<file_t> append(const char* path) override;
    bool remove(const char* path) override;
    bool stat(const char* path, fs_stat_t* out) override;
    bool make_directory(const char* path) override;
    bool remove_directory(const char* path) override;
    std::unique_ptr<fs_dir_list_t> list(const char* path, bool full_paths) override;
    // Both paths must fall to the same writable device.
    bool rename(const char* from, const char* to) override;

    virtual std::unique_ptr<file_t> open_read_ranged(const char* path, priority_range_t range);
    virtual std::unique_ptr<file_t> create_ranged(const char* path, priority_range_t range);
    virtual std::unique_ptr<file_t> append_ranged(const char* path, priority_range_t range);
    virtual bool remove_ranged(const char* path, priority_range_t range);
    virtual bool make_directory_ranged(const char* path, priority_range_t range);
    virtual bool remove_directory_ranged(const char* path, priority_range_t range);
    virtual bool stat_ranged(const char* path, fs_stat_t* out, priority_range_t range);
    // Always a listing, possibly empty.
    virtual std::unique_ptr<fs_dir_list_t> list_directory_ranged(const char* path, bool full_paths, priority_range_t range);

    void mount(fs_device_t* device, const char* mount_point, int32_t priority, const char* excluded = nullptr);
    void unmount(fs_device_t* device);
    bool add_symlink(const char* location, const char* target);
    bool resolve_symlinks(const char* path, std::string& out) const;

    // Highest priority first.
    const std::vector<mount_t>& mounts() const { return mounts_; }
    const std::vector<symlink_t>& symlinks() const { return symlinks_; }

private:
    // The path after symlinks, or false (logged) when it is too long or
    // climbs out of the namespace.
    bool lookup_path(const char* path, std::string& out) const;
    template <typename R, typename F>
    R dispatch(const char* path, priority_range_t range, bool writes, F&& call);

    std::vector<mount_t> mounts_;
    std::vector<symlink_t> symlinks_;
};

// The root device fs_startup made; null outside fs_startup..fs_shutdown.
uberfs_device_t* fs_uberfs_device();

// True when the mount point covers the path: the path starts with it and
// the match ends at a separator, so "/home" covers /home and /home/a but
// not /homework. The empty mount point covers everything.
bool mount_point_covers(const std::string& mount_point, const char* path);

// Reads "/symlinks.txt" through the root device when it exists and adds
// each line's location and target; false when it exists but cannot be read.
bool register_symlinks_file(uberfs_device_t* root);

// Mounts every ".vkp" and ".zip" package of an operating-system folder
// read-only above the game's data, later names above earlier ones; paths
// under "/home" stay with the home folder. The devices are handed to owned.
// The count mounted, or -1 without the folder.
int mount_extra_packages(const char* folder, std::vector<std::unique_ptr<fs_device_t>>& owned);

}  // namespace zarel
