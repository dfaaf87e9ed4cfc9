// Which folders and archives make up the game's namespace: the built-in
// mount table, the profiles that pick its rows, the device slots that own
// what was mounted, and the home, temporary and embedded mounts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "ufs/fs_device.h"

namespace zarel {

enum fs_mount_device_type_t : uint32_t {
    FS_MOUNT_DIRECTORY = 0,
    FS_MOUNT_STAT_LIST = 1,
    FS_MOUNT_CONVERTER = 2,
    FS_MOUNT_ZIP = 3,
};

struct fs_mount_desc_t {
    uint32_t slot;
    uint8_t make_folder;
    uint32_t device_type;
    const char* source;  // relative to the working directory, absolute, or empty
    const char* mount_point;
    uint8_t read_only;  // directory devices only; the others are always read-only
    int32_t priority;
};

struct fs_profile_row_t {
    uint32_t row;
    bool required;
};

struct fs_mount_profile_t {
    const fs_profile_row_t* rows;
    size_t count;
};

constexpr uint32_t fs_mount_table_size = 16;
constexpr uint32_t fs_device_slot_count = 20;
constexpr uint32_t fs_home_slot = 10;
constexpr uint32_t fs_temp_slot = 9;
constexpr int32_t fs_home_priority = 650;
constexpr const char* fs_home_mount_point = "/home";
constexpr int32_t fs_temp_priority = 1;
constexpr int32_t fs_embedded_priority = 55;

// A slot owns the device mounted from it.
using fs_device_slots_t = std::array<std::unique_ptr<fs_device_t>, fs_device_slot_count>;

const fs_mount_desc_t& fs_mount_row(uint32_t row);
// Null for a number without a profile.
const fs_mount_profile_t* get_mount_profile(uint32_t number);

// True when every required row of the profile was mounted; the rows after a
// failing required one are left alone.
bool mount_profile(uint32_t number, fs_device_slots_t& slots);
bool mount_fs_row(const fs_mount_desc_t& row, fs_device_slots_t& slots);
// Unmounts and deletes the slot's device; an empty slot is left alone, an
// index past the slots is a broken contract.
void release_fs_device_slot(fs_device_slots_t& slots, uint32_t index);

std::unique_ptr<fs_device_t> create_fs_device(uint32_t type, const char* source, bool read_only);
// The device mounted on the root device, or null (an unusable source gives
// null without a message).
std::unique_ptr<fs_device_t> mount_fs_device(bool read_only, const char* source, uint32_t type,
                                             const char* mount_point, int32_t priority);
// A zip archive in memory that must outlive the device; the data is not copied.
std::unique_ptr<fs_device_t> mount_romfs(const void* data, size_t size, const char* mount_point, int32_t priority);
// The archive linked into the program, mounted over the whole namespace.
std::unique_ptr<fs_device_t> mount_embedded_archive();
// The bytes of that archive.
const uint8_t* embedded_archive_data();
size_t embedded_archive_size();

bool mount_home_directory(const char* home_path, fs_device_slots_t& slots);

// The folder the map editor saves and builds maps in, beside the data archive.
inline constexpr const char* saved_maps_folder = "../../base/map";
// That folder read-only at "/map" above the data archive, so that the game
// and the editor see the maps the editor saved; false (and nothing mounted)
// while the folder does not exist, true without a second mount when its slot
// is filled already.
bool mount_saved_maps(fs_device_slots_t& slots);
bool mount_temp_directory(fs_device_slots_t& slots);

// Without a trailing separator.
bool get_documents_folder(std::string& out);
bool get_temp_folder(std::string& out);
// The documents folder, "/" and the title.
bool get_home_path(std::string& out, const char* title);

}  // namespace zarel
