#include "ufs/uberfs_device.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <unordered_set>

#include "system/log.h"
#include "ufs/fs.h"
#include "ufs/mount_profile.h"
#include "ufs/path.h"
#include "ufs/zip_device.h"

namespace zarel {

namespace {

// Extra packages sit above every mount of the game's own data, and each one
// above the packages mounted before it, for the whole run.
int32_t next_extra_package_priority = 1000;

bool starts_with(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// The folder path contains the mount point below it: stat and listing show
// the mount point's folders even where no device holds them.
bool folder_holds_mount_point(std::string_view folder, const std::string& mount_point)
{
    return mount_point.size() > folder.size() && starts_with(mount_point, folder) && mount_point[folder.size()] == '/';
}

}  // namespace

bool mount_point_covers(const std::string& mount_point, const char* path)
{
    const size_t length = mount_point.size();
    if (std::strncmp(path, mount_point.c_str(), length) != 0)
        return false;
    return length == 0 || mount_point[length - 1] == '/' || path[length] == '\0' || path[length] == '/';
}

bool uberfs_device_t::mount_t::answers(const char* path) const
{
    return mount_point_covers(mount_point, path) && (excluded.empty() || !mount_point_covers(excluded, path));
}

// Every operation looks up one spelling of the path: the mount points, the
// "/home" exclusion and the devices all compare text, and "//home/a.cfg" or
// "/./home/a.cfg" must not slip past the mount point "/home" to a device
// that skips empty components. Devices resolve ".." differently (a folder
// below the mount point may not exist, an archive has no parent links), so no
// path carries one.
bool uberfs_device_t::lookup_path(const char* path, std::string& out) const
{
    // A device joins what it is given onto its folder: only "/" paths (and
    // the empty one, the whole namespace) keep it below that folder.
    if (!fs_path_is_rooted(path))
        return false;
    // Cutting a long path would name some other file: refuse it instead.
    if (std::strlen(path) >= path_buffer_size) {
        log_error("[ufs] path too long, refused (%zu characters, at most %zu): %.64s...", std::strlen(path),
                  path_buffer_size - 1, path);
        return false;
    }
    std::string canonical;
    if (!fs_canonical_path(path, canonical)) {
        log_error("[ufs] path with a \"..\" component refused (%s)", path);
        return false;
    }
    std::string linked;
    if (resolve_symlinks(canonical.c_str(), linked)) {
        // Symlink ends are canonical already; only their joint may differ.
        if (!fs_canonical_path(linked, canonical)) {
            log_error("[ufs] path with a \"..\" component refused (%s)", linked.c_str());
            return false;
        }
        if (canonical.size() >= path_buffer_size) {
            log_error("[ufs] path too long after symlinks, refused (%s)", path);
            return false;
        }
    }
    out = std::move(canonical);
    return true;
}

template <typename R, typename F>
R uberfs_device_t::dispatch(const char* path, priority_range_t range, bool writes, F&& call)
{
    std::string lookup;
    if (!lookup_path(path, lookup))
        return R();
    for (const mount_t& mount : mounts_) {
        if (!range.contains(mount.priority) || !mount.answers(lookup.c_str()))
            continue;
        if (writes && mount.device->read_only)
            continue;
        if (R result = call(mount.device, lookup.c_str() + mount.mount_point.size()))
            return result;
    }
    return R();
}

std::unique_ptr<file_t> uberfs_device_t::open_read_ranged(const char* path, priority_range_t range)
{
    return dispatch<std::unique_ptr<file_t>>(path, range, false, [](fs_device_t* d, const char* p) { return d->open_read(p); });
}

std::unique_ptr<file_t> uberfs_device_t::create_ranged(const char* path, priority_range_t range)
{
    return dispatch<std::unique_ptr<file_t>>(path, range, true, [](fs_device_t* d, const char* p) { return d->create(p); });
}

std::unique_ptr<file_t> uberfs_device_t::append_ranged(const char* path, priority_range_t range)
{
    return dispatch<std::unique_ptr<file_t>>(path, range, true, [](fs_device_t* d, const char* p) { return d->append(p); });
}

bool uberfs_device_t::remove_ranged(const char* path, priority_range_t range)
{
    return dispatch<bool>(path, range, true, [](fs_device_t* d, const char* p) { return d->remove(p); });
}

bool uberfs_device_t::make_directory_ranged(const char* path, priority_range_t range)
{
    return dispatch<bool>(path, range, true, [](fs_device_t* d, const char* p) { return d->make_directory(p); });
}

bool uberfs_device_t::remove_directory_ranged(const char* path, priority_range_t range)
{
    return dispatch<bool>(path, range, true, [](fs_device_t* d, const char* p) { return d->remove_directory(p); });
}

bool uberfs_device_t::stat_ranged(const char* path, fs_stat_t* out, priority_range_t range)
{
    auto folder = [out] {
        if (out)
            *out = fs_stat_t{FS_ENTRY_DIRECTORY, 0, 0};
        return true;
    };
    if (!*path)
        return folder();
    std::string lookup;
    if (!lookup_path(path, lookup))
        return false;
    for (const mount_t& mount : mounts_) {
        if (!range.contains(mount.priority))
            continue;
        if (mount.answers(lookup.c_str())) {
            if (mount.device->stat(lookup.c_str() + mount.mount_point.size(), out))
                return true;
        } else if (folder_holds_mount_point(lookup, mount.mount_point)) {
            return folder();
        }
    }
    return false;
}

std::unique_ptr<fs_dir_list_t> uberfs_device_t::list_directory_ranged(const char* path, bool full_paths, priority_range_t range)
{
    auto listing = std::make_unique<fs_dir_list_t>();
    std::string lookup;
    if (!lookup_path(path, lookup))
        return listing;

    // Where devices overlap the higher priority's entry stays; the key joins
    // the type to the name, as a file and a folder of one name are both kept.
    std::unordered_set<std::string> seen;
    auto append = [&](std::string name, uint32_t type) {
        std::string key = name;
        key += '\0';
        key += char('0' + type);
        if (seen.insert(std::move(key)).second)
            listing->push_back(fs_dir_entry_t{std::move(name), type});
    };

    for (const mount_t& mount : mounts_) {
        if (!range.contains(mount.priority))
            continue;
        if (mount.answers(lookup.c_str())) {
            std::unique_ptr<fs_dir_list_t> entries = mount.device->list(lookup.c_str() + mount.mount_point.size(), full_paths);
            if (!entries)
                continue;
            for (fs_dir_entry_t& entry : *entries)
                append(full_paths && !mount.mount_point.empty() ? mount.mount_point + entry.name : std::move(entry.name),
                       entry.type);
        } else if (folder_holds_mount_point(lookup, mount.mount_point)) {
            size_t start = lookup.size() + 1;
            size_t end = mount.mount_point.find('/', start);
            if (end == std::string::npos)
                end = mount.mount_point.size();
            append(full_paths ? mount.mount_point.substr(0, end) : mount.mount_point.substr(start, end - start),
                   FS_ENTRY_DIRECTORY);
        }
    }
    return listing;
}

std::unique_ptr<file_t> uberfs_device_t::open_read(const char* path) { return open_read_ranged(path, default_range); }
std::unique_ptr<file_t> uberfs_device_t::create(const char* path) { return create_ranged(path, default_range); }
std::unique_ptr<file_t> uberfs_device_t::append(const char* path) { return append_ranged(path, default_range); }
bool uberfs_device_t::remove(const char* path) { return remove_ranged(path, default_range); }
bool uberfs_device_t::stat(const char* path, fs_stat_t* out) { return stat_ranged(path, out, default_range); }
bool uberfs_device_t::make_directory(const char* path) { return make_directory_ranged(path, default_range); }
bool uberfs_device_t::remove_directory(const char* path) { return remove_directory_ranged(path, default_range); }

std::unique_ptr<fs_dir_list_t> uberfs_device_t::list(const char* path, bool full_paths)
{
    return list_directory_ranged(path, full_paths, default_range);
}

bool uberfs_device_t::rename(const char* from, const char* to)
{
    std::string lookup_from, lookup_to;
    if (!lookup_path(from, lookup_from) || !lookup_path(to, lookup_to))
        return false;
    for (const mount_t& mount : mounts_) {
        if (mount.device->read_only || !mount.answers(lookup_from.c_str()) || !mount.answers(lookup_to.c_str()))
            continue;
        const size_t n = mount.mount_point.size();
        if (mount.device->rename(lookup_from.c_str() + n, lookup_to.c_str() + n))
            return true;
    }
    return false;
}

void uberfs_device_t::mount(fs_device_t* device, const char* mount_point, int32_t priority, const char* excluded)
{
    mounts_.push_back(mount_t{device, mount_point ? mount_point : "", priority, excluded ? excluded : ""});
    std::stable_sort(mounts_.begin(), mounts_.end(), [](const mount_t& a, const mount_t& b) { return a.priority > b.priority; });
}

void uberfs_device_t::unmount(fs_device_t* device)
{
    auto it = std::find_if(mounts_.begin(), mounts_.end(), [device](const mount_t& m) { return m.device == device; });
    if (it == mounts_.end()) {
        log_error("Error unmounting device: device not found!");
        return;
    }
    mounts_.erase(it);
}

bool uberfs_device_t::add_symlink(const char* location, const char* target)
{
    // Lines of a data file land here: both ends must be "/" paths that stay
    // inside the namespace, so a symlink never leads to a device's outside.
    // Both are kept in the one spelling the look-up compares with.
    std::string canonical_location, canonical_target;
    if (location[0] != '/' || target[0] != '/' || !fs_canonical_path(location, canonical_location) ||
        !fs_canonical_path(target, canonical_target)) {
        log_error("[ufs] Symlink refused, both paths must be inside the root namespace (%s -> %s)", location, target);
        return false;
    }
    if (starts_with(canonical_target, canonical_location)) {
        log_error("[ufs] Symlink creation failure, location (%s) is a prefix of the target (%s)!", location, target);
        return false;
    }
    symlinks_.push_back(symlink_t{std::move(canonical_location), std::move(canonical_target)});
    return true;
}

bool uberfs_device_t::resolve_symlinks(const char* path, std::string& out) const
{
    for (const symlink_t& link : symlinks_) {
        if (!mount_point_covers(link.location, path))
            continue;
        const char* rest = path + link.location.size();
        out = link.target;
        // "/" + "/x" names /x, not //x.
        if (!out.empty() && out.back() == '/' && rest[0] == '/')
            ++rest;
        out += rest;
        return true;
    }
    return false;
}

bool register_symlinks_file(uberfs_device_t* root)
{
    static const char symlinks_path[] = "/symlinks.txt";
    fs_stat_t info;
    if (!root->stat(symlinks_path, &info) || info.type != FS_ENTRY_FILE)
        return true;
    std::unique_ptr<file_t> file = root->open_read(symlinks_path);
    if (!file)
        return false;
    std::unique_ptr<std::vector<std::string>> lines = read_text_lines(file.get());
    if (!lines) {
        log_error("[ufs] failed to read %s", symlinks_path);
        return false;
    }
    static const char separators[] = " \t\n\r\f";
    for (const std::string& line : *lines) {
        std::string words[2];
        size_t found = 0;
        size_t position = 0;
        while (found < 2) {
            size_t start = line.find_first_not_of(separators, position);
            if (start == std::string::npos)
                break;
            size_t end = line.find_first_of(separators, start);
            if (end == std::string::npos)
                end = line.size();
            words[found++] = line.substr(start, end - start);
            position = end;
        }
        if (found < 2)
            continue;
        if (root->add_symlink(words[0].c_str(), words[1].c_str()))
            log_info("[ufs] registered symlink from %s to %s", words[0].c_str(), words[1].c_str());
        else
            log_error("[ufs] failed to create symlink from %s to %s", words[0].c_str(), words[1].c_str());
    }
    return true;
}

int mount_extra_packages(const char* folder, std::vector<std::unique_ptr<fs_device_t>>& owned)
{
    fs_device_t* native = fs_native_device();
    uberfs_device_t* root = fs_uberfs_device();
    if (!native || !root || !native_directory_exists(folder)) {
        log_error("Extras directory '%s' not found.", folder);
        return -1;
    }
    std::unique_ptr<fs_dir_list_t> listing = native->list(folder, true);
    if (!listing) {
        log_error("Unexpected error occured while mounting the extras '%s' directory...", folder);
        return -1;
    }
    std::sort(listing->begin(), listing->end(), [](const fs_dir_entry_t& a, const fs_dir_entry_t& b) {
        if (a.type != b.type)
            return a.type > b.type;
        return std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(), [](char x, char y) {
            return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
        });
    });
    int mounted = 0;
    for (const fs_dir_entry_t& entry : *listing) {
        if (entry.type != FS_ENTRY_FILE)
            continue;
        const std::string& name = entry.name;
        if (!(name.ends_with(".vkp") || name.ends_with(".zip")))
            continue;
        log_info("Mounting extra package: %s", name.c_str());
        std::unique_ptr<zip_device_t> device = create_zipfs_device(name.c_str());
        if (!device->valid) {
            log_error("Mount failed: %s", name.c_str());
            continue;
        }
        root->mount(device.get(), "", next_extra_package_priority++, fs_home_mount_point);
        owned.push_back(std::move(device));
        ++mounted;
    }
    return mounted;
}

}  // namespace zarel
