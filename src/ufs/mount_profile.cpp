#include "ufs/mount_profile.h"

#include <cstdlib>

#include "system/home_folder.h"
#include "system/log.h"
#include "ufs/converter_device.h"
#include "ufs/fs.h"
#include "ufs/native_device.h"
#include "ufs/stat_list_device.h"
#include "ufs/uberfs_device.h"
#include "ufs/zip_device.h"
#include "zlcore/zlutils/ufs/mem_file.h"

// The packed archive the build links into the program (embedded_archive.S).
extern "C" const uint8_t trovik_embedded_archive[];
extern "C" const uint8_t trovik_embedded_archive_end[];

namespace zarel {

namespace {

constexpr fs_mount_desc_t mount_table[fs_mount_table_size] = {
    {4, 1, FS_MOUNT_DIRECTORY, "../../rsrc", "", 0, 150},
    {4, 0, FS_MOUNT_DIRECTORY, "../../rsrc", "", 1, 150},
    {5, 0, FS_MOUNT_ZIP, "../../base.vkp", "", 1, 50},
    {6, 0, FS_MOUNT_ZIP, "../../secure.vkp", "", 1, 55},
    {7, 0, FS_MOUNT_ZIP, "../../patch.vkp", "", 1, 60},
    {12, 0, FS_MOUNT_STAT_LIST, "../../manifest", "/manifest", 1, 401},
    {1, 0, FS_MOUNT_DIRECTORY, "../../shared", "", 1, 440},
    {1, 0, FS_MOUNT_STAT_LIST, "../../shared", "", 1, 440},
    {0, 0, FS_MOUNT_DIRECTORY, "../../base", "", 1, 450},
    {0, 0, FS_MOUNT_STAT_LIST, "../../base", "", 1, 450},
    {11, 0, FS_MOUNT_DIRECTORY, "../../base_test", "", 1, 451},
    {11, 0, FS_MOUNT_STAT_LIST, "../../base_test", "", 1, 451},
    {2, 1, FS_MOUNT_DIRECTORY, "../../user", "", 1, 350},
    {3, 1, FS_MOUNT_DIRECTORY, "../../.dep", "", 0, 0},
    {3, 0, FS_MOUNT_DIRECTORY, "../../.dep", "", 1, 0},
    {8, 0, FS_MOUNT_CONVERTER, "", "", 1, 200},
};

constexpr fs_profile_row_t profile_0[] = {{2, true}};
constexpr fs_profile_row_t profile_1[] = {{2, true}, {3, true}};
constexpr fs_profile_row_t profile_2[] = {{4, true}};
// Profiles 5 and 7 are the same development set-up under two numbers.
constexpr fs_profile_row_t profile_5[] = {{9, true},  {11, false}, {7, false}, {5, true}, {12, false},
                                          {14, true}, {1, true},   {2, false}, {15, true}};
constexpr fs_profile_row_t profile_6[] = {{1, true}, {2, false}, {12, false}};
constexpr fs_profile_row_t profile_9[] = {{8, true}, {10, false}, {6, false}, {5, true}, {0, true}, {13, true}};

struct numbered_profile_t {
    uint32_t number;
    fs_mount_profile_t profile;
};
constexpr numbered_profile_t profiles[] = {
    {0, {profile_0, std::size(profile_0)}}, {1, {profile_1, std::size(profile_1)}},
    {2, {profile_2, std::size(profile_2)}}, {5, {profile_5, std::size(profile_5)}},
    {6, {profile_6, std::size(profile_6)}}, {7, {profile_5, std::size(profile_5)}},
    {9, {profile_9, std::size(profile_9)}},
};

// Drops one trailing separator, as the folders are joined with "/" later.
void drop_trailing_separator(std::string& path)
{
    if (path.size() > 1 && (path.back() == '/' || path.back() == '\\'))
        path.pop_back();
    for (char& c : path)
        if (c == '\\')
            c = '/';
}

}  // namespace

const fs_mount_desc_t& fs_mount_row(uint32_t row)
{
    if (row >= fs_mount_table_size)
        ZL_FATAL("mount table row out of range");
    return mount_table[row];
}

const fs_mount_profile_t* get_mount_profile(uint32_t number)
{
    for (const numbered_profile_t& entry : profiles)
        if (entry.number == number)
            return &entry.profile;
    return nullptr;
}

bool mount_profile(uint32_t number, fs_device_slots_t& slots)
{
    const fs_mount_profile_t* profile = get_mount_profile(number);
    if (!profile)
        return false;
    for (size_t i = 0; i < profile->count; ++i) {
        const fs_mount_desc_t& row = fs_mount_row(profile->rows[i].row);
        if (mount_fs_row(row, slots) || !profile->rows[i].required)
            continue;
        log_error("[ufs] Unable to mount required device! (%s)", row.source);
        return false;
    }
    return true;
}

bool mount_fs_row(const fs_mount_desc_t& row, fs_device_slots_t& slots)
{
    if (row.make_folder && !fs_native_device()->make_directory(row.source)) {
        log_error("[ufs] Unable to create directory '%s'.", row.source);
        return false;
    }
    std::unique_ptr<fs_device_t> device =
        mount_fs_device(row.read_only != 0, row.source, row.device_type, row.mount_point, row.priority);
    if (!device)
        return false;
    release_fs_device_slot(slots, row.slot);
    slots[row.slot] = std::move(device);
    return true;
}

bool mount_saved_maps(fs_device_slots_t& slots)
{
    // The slot and priority of the development profiles' base folder, which
    // holds the same maps.
    constexpr uint32_t saved_maps_slot = 0;
    constexpr int32_t saved_maps_priority = 450;
    if (!native_directory_exists(saved_maps_folder))
        return false;
    // Mounted already, by an earlier call or a development profile's base
    // row (the same maps): kept rather than mounted twice.
    if (slots[saved_maps_slot])
        return true;
    std::unique_ptr<fs_device_t> device =
        mount_fs_device(true, saved_maps_folder, FS_MOUNT_DIRECTORY, "/map", saved_maps_priority);
    if (!device)
        return false;
    release_fs_device_slot(slots, saved_maps_slot);
    slots[saved_maps_slot] = std::move(device);
    return true;
}

void release_fs_device_slot(fs_device_slots_t& slots, uint32_t index)
{
    if (index >= slots.size())
        ZL_FATAL("device slot index out of range");
    if (!slots[index])
        return;
    if (uberfs_device_t* root = fs_uberfs_device())
        root->unmount(slots[index].get());
    slots[index].reset();
}

std::unique_ptr<fs_device_t> create_fs_device(uint32_t type, const char* source, bool read_only)
{
    switch (type) {
    case FS_MOUNT_DIRECTORY:
        return std::make_unique<native_device_t>(fs_io_system(), source, read_only);
    case FS_MOUNT_STAT_LIST: {
        auto device = std::make_unique<stat_list_device_t>(source);
        // It serves stat and listings only, so nothing else would notice a
        // missing folder: an optional row must be skipped like the others.
        if (!native_directory_exists(source))
            device->valid = 0;
        return device;
    }
    case FS_MOUNT_CONVERTER:
        return std::make_unique<converter_device_t>();
    case FS_MOUNT_ZIP:
        return create_zipfs_device(source);
    default:
        log_error("Error creating FS device!");
        return nullptr;
    }
}

std::unique_ptr<fs_device_t> mount_fs_device(bool read_only, const char* source, uint32_t type,
                                             const char* mount_point, int32_t priority)
{
    // A missing archive is an ordinary case (optional rows): it is skipped
    // before the archive reader would report the failed open.
    fs_stat_t info;
    if (type == FS_MOUNT_ZIP && !(fs_native_device()->stat(source, &info) && info.type == FS_ENTRY_FILE))
        return nullptr;
    std::unique_ptr<fs_device_t> device = create_fs_device(type, source, read_only);
    if (!device || !device->valid)
        return nullptr;
    uberfs_device_t* root = fs_uberfs_device();
    if (!root) {
        log_error("[fs] ufs: error mountig device (%s)!", source);
        return nullptr;
    }
    root->mount(device.get(), mount_point, priority);
    return device;
}

std::unique_ptr<fs_device_t> mount_romfs(const void* data, size_t size, const char* mount_point, int32_t priority)
{
    if (!data || size > UINT32_MAX) {
        log_error("UFS: error binding romfs");
        return nullptr;
    }
    auto device = std::make_unique<zip_device_t>(std::make_unique<mem_file_t>(data, uint32_t(size)), "romfs");
    if (!device->valid) {
        log_error("UFS: romfs device not valid!");
        return nullptr;
    }
    uberfs_device_t* root = fs_uberfs_device();
    if (!root) {
        log_error("UFS: error mountig romfs device!");
        return nullptr;
    }
    root->mount(device.get(), mount_point, priority);
    return device;
}

const uint8_t* embedded_archive_data() { return trovik_embedded_archive; }
size_t embedded_archive_size() { return size_t(trovik_embedded_archive_end - trovik_embedded_archive); }

std::unique_ptr<fs_device_t> mount_embedded_archive()
{
    return mount_romfs(embedded_archive_data(), embedded_archive_size(), "", fs_embedded_priority);
}

bool mount_home_directory(const char* home_path, fs_device_slots_t& slots)
{
    log_info("[ufs] Home directory: '%s'.", home_path);
    const fs_mount_desc_t row = {fs_home_slot, 1, FS_MOUNT_DIRECTORY, home_path, fs_home_mount_point, 0, fs_home_priority};
    if (!mount_fs_row(row, slots)) {
        log_error("[ufs] Home directory mount failed!");
        return false;
    }
    return true;
}

bool mount_temp_directory(fs_device_slots_t& slots)
{
    std::string folder;
    if (!get_temp_folder(folder))
        return false;
    log_trace("[ufs] Temporary directory: '%s'.", folder.c_str());
    const fs_mount_desc_t row = {fs_temp_slot, 0, FS_MOUNT_DIRECTORY, folder.c_str(), "/temp", 0, fs_temp_priority};
    if (!mount_fs_row(row, slots)) {
        log_error("[ufs] Temporary directory mount failed.");
        return false;
    }
    return true;
}

bool get_documents_folder(std::string& out)
{
    std::string folder = find_documents_folder();
    if (folder.empty())
        return false;
    drop_trailing_separator(folder);
    out = folder;
    return true;
}

// TMPDIR as the C library and the shell utilities read it, else /tmp; the
// folder must exist, as the mount would otherwise fail later for no clear reason.
bool get_temp_folder(std::string& out)
{
    const char* variable = std::getenv("TMPDIR");
    std::string folder = variable && *variable ? variable : "/tmp";
    drop_trailing_separator(folder);
    if (!native_directory_exists(folder.c_str()))
        return false;
    out = folder;
    return true;
}

bool get_home_path(std::string& out, const char* title)
{
    std::string documents;
    if (!get_documents_folder(documents))
        return false;
    out = documents + "/" + title;
    return true;
}

}  // namespace zarel
