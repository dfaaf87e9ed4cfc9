/*
 * Holds the process's IO system, native device and root device, and builds the open, load, copy
 * and listing helpers on them. fs_startup has to run before files are opened, and fs_shutdown
 * after they are closed. In between, the root device can be swapped, and later calls go to the new
 * one. Opens pass through fs_open, which picks the device by type and records that type on the
 * file. Replacing writes and path-based copies go to a temporary name first and are then renamed
 * over the target.
 */
#include "ufs/fs.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "system/log.h"
#include "ufs/io_system.h"
#include "ufs/native_device.h"
#include "ufs/path.h"
#include "ufs/uberfs_device.h"

namespace zarel {

namespace {

constinit std::unique_ptr<io_system_t> io_system;
constinit std::unique_ptr<fs_device_t> native_device;
constinit std::unique_ptr<uberfs_device_t> uberfs_device;
// Points at uberfs_device after startup; that device stays alive when another one is installed
// here.
fs_device_t* root_device = nullptr;

constexpr uint64_t copy_chunk_size = 4096;
constexpr uint64_t four_gib = 1ull << 32;

// The chunked copy shared by fs_copy and ufs_copy: the source is read at a
// running offset of its own, the destination written at its position. A
// failure names the file that failed and the offset of the failing chunk.
bool copy_chunks(file_t* source, file_t* destination, uint64_t from)
{
    uint8_t chunk[copy_chunk_size];
    // The size is taken once, so bytes added to the source during the copy are left out. A
    // 10000-byte source goes over as chunks of 4096, 4096 and 1808.
    uint64_t size = source->get_size();
    for (uint64_t offset = from; offset < size;) {
        uint64_t count = std::min(copy_chunk_size, size - offset);
        if (!read_at_position(source, chunk, count, offset)) {
            log_error("[fs_copy] error reading block: %s @ %llu (chunk size %zu)", source->path().c_str(),
                      (unsigned long long)offset, size_t(count));
            return false;
        }
        if (!destination->write(chunk, count)) {
            log_error("[fs_copy] error writing block: %s @ %llu (chunk size %zu)", destination->path().c_str(),
                      (unsigned long long)destination->get_position(), size_t(count));
            return false;
        }
        offset += count;
    }
    return true;
}

void collect_files(fs_dir_list_t& out, fs_device_t* root, const char* directory, const char* suffix)
{
    // Full paths are asked for because an entry's name serves both as the result and as the
    // directory for the next level down.
    std::unique_ptr<fs_dir_list_t> listing = root->list(directory, true);
    if (!listing)
        return;
    size_t suffix_length = std::strlen(suffix);
    for (const fs_dir_entry_t& entry : *listing) {
        if (entry.type == FS_ENTRY_FILE) {
            // The length test comes first, as the subtraction would wrap for a name shorter than
            // the suffix.
            if (entry.name.size() >= suffix_length &&
                entry.name.compare(entry.name.size() - suffix_length, suffix_length, suffix) == 0)
                out.push_back(entry);
        } else if (entry.type == FS_ENTRY_DIRECTORY) {
            collect_files(out, root, entry.name.c_str(), suffix);
        }
    }
}

}  // namespace

void fs_startup()
{
    io_system = create_io_system();
    // The native device is handed the IO system's pointer, so the IO system must exist first.
    native_device = std::make_unique<native_device_t>(io_system.get());
    uberfs_device = std::make_unique<uberfs_device_t>();
    root_device = uberfs_device.get();
}

void fs_shutdown()
{
    // The root pointer is cleared before its device goes, and the IO system goes last because the
    // native device was built on it.
    root_device = nullptr;
    uberfs_device.reset();
    native_device.reset();
    io_system.reset();
}

io_system_t* fs_io_system() { return io_system.get(); }
fs_device_t* fs_native_device() { return native_device.get(); }
fs_device_t* fs_root_device() { return root_device; }
uberfs_device_t* fs_uberfs_device() { return uberfs_device.get(); }
void fs_set_root_device(fs_device_t* device) { root_device = device; }

fs_device_t* fs_get_device(uint32_t device_type)
{
    switch (device_type) {
    case FS_DEVICE_ROOT: return root_device;
    case FS_DEVICE_NATIVE: return native_device.get();
    default: return nullptr;
    }
}

std::unique_ptr<file_t> fs_open(const char* path, int mode, uint32_t device_type)
{
    // Only root paths need the leading slash; paths for the native device are passed on unchecked.
    if (device_type == FS_DEVICE_ROOT && path[0] != '/') {
        log_error("[fs] fs_open called with invalid path \"%s\" (expected absolute path, starting with slash)", path);
        return nullptr;
    }
    fs_device_t* device = fs_get_device(device_type);
    if (!device) {
        log_error("[fs] unable to retrive device pointer of specified type (%d)", int(device_type));
        return nullptr;
    }
    std::unique_ptr<file_t> file;
    switch (mode) {
    case FS_OPEN_READ:
        file = device->open_read(path);
        if (!file)
            log_error("[fs] Unable to open file for reading. (%s)", path);
        break;
    case FS_OPEN_CREATE:
        file = device->create(path);
        if (!file)
            log_error("[fs] Unable to create file. (%s)", path);
        break;
    case FS_OPEN_APPEND:
        // A file_t starts at position 0, so an appended file is moved to its size before the
        // caller's first write.
        file = device->append(path);
        if (!file)
            log_error("[fs] Unable to open file for appending. (%s)", path);
        else
            file->set_position(file->get_size());
        break;
    default:
        log_error("[fs] Unknown file open mode! (%s:%d)", path, mode);
        return nullptr;
    }
    if (file)
        file->set_device_type(device_type);
    return file;
}

std::unique_ptr<file_t> fs_open_read(const char* path) { return fs_open(path, FS_OPEN_READ, FS_DEVICE_ROOT); }
std::unique_ptr<file_t> fs_open_create(const char* path) { return fs_open(path, FS_OPEN_CREATE, FS_DEVICE_ROOT); }

bool fs_file_exists(const char* path)
{
    fs_stat_t info;
    return root_device && root_device->stat(path, &info) && info.type == FS_ENTRY_FILE;
}

bool native_directory_exists(const char* path)
{
    fs_stat_t info;
    return native_device && native_device->stat(path, &info) && info.type == FS_ENTRY_DIRECTORY;
}

void file_printf(file_t* file, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list measure;
    // Measuring consumes an argument list, so it works on a copy and leaves args for the real
    // formatting.
    va_copy(measure, args);
    int needed = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (needed > 0) {
        std::string text(size_t(needed), '\0');
        // The extra byte is for the terminator, which lands on the string's own; it is not written
        // to the file.
        std::vsnprintf(text.data(), text.size() + 1, format, args);
        file->write(text.data(), text.size());
    }
    va_end(args);
}

bool file_write_string(file_t* file, const char* text)
{
    // The length goes out as eight bytes, lowest first, whatever the machine's byte order, then
    // the text without its terminator. "abc" gives 3, seven zero bytes and the three letters.
    uint64_t length = std::strlen(text);
    uint8_t little_endian[8];
    for (int i = 0; i < 8; ++i)
        little_endian[i] = uint8_t(length >> (8 * i));
    if (!file->write(little_endian, sizeof little_endian))
        return false;
    for (uint64_t i = 0; i < length; ++i)
        if (!file->write(text + i, 1))
            return false;
    return true;
}

const uint8_t* load_file_to_memory(const char* path, std::vector<uint8_t>& out)
{
    // fs_open looks at the first character of the path, so a null has to be replaced before the
    // call.
    if (!path)
        path = "";
    std::unique_ptr<file_t> file = fs_open_read(path);
    if (!file) {
        log_error("[ld] failed to open %s", path);
        return nullptr;
    }
    uint64_t size = file->get_size();
    // Checked before the resize, so an oversized file is refused without allocating memory for it.
    if (size >= four_gib) {
        log_error("[ld] failed to fit (%s) in memory, reported size: %llu", path, (unsigned long long)size);
        return nullptr;
    }
    out.resize(size_t(size));
    if (size && !read_at_position(file.get(), out.data(), size, 0)) {
        log_error("[ld] failed to read %s", path);
        // The vector already has the file's size at this point; emptying it keeps a caller from
        // taking its contents for file data.
        out.clear();
        out.shrink_to_fit();
        return nullptr;
    }
    return out.data();
}

std::unique_ptr<std::vector<std::string>> read_text_lines(file_t* file)
{
    // The full size is read from the current position, so the file is expected to stand at its
    // start.
    uint64_t size = file->get_size();
    if (size >= four_gib)
        return nullptr;
    std::string text(size_t(size), '\0');
    // An empty file needs no read: the null buffer would skip, not fail.
    if (size && !file->read(text.data(), size))
        return nullptr;
    auto lines = std::make_unique<std::vector<std::string>>();
    size_t start = 0;
    while (start < text.size()) {
        // Either character ends a line and empty pieces are dropped, so "a\r\n\r\nb" gives just
        // "a" and "b". Blank lines vanish, and an index in the result is not a line number in the
        // file.
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            lines->push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

bool fs_copy(file_t* source, file_t* destination)
{
    source->set_position(0);
    destination->set_position(0);
    if (!copy_chunks(source, destination, 0)) {
        log_error("[fs_copy] failed to copy files!");
        return false;
    }
    // Both files are rewound for the caller after a success; after a failure the destination stays
    // behind its last good chunk.
    source->set_position(0);
    destination->set_position(0);
    return true;
}

bool ufs_write_replacing(const char* path, const std::function<bool(file_t&)>& write,
                         const std::function<bool()>& before_rename)
{
    fs_device_t* root = root_device;
    if (!root || !path)
        return false;
    const std::string temporary = std::string(path) + ".tmp";
    std::unique_ptr<file_t> file = fs_open_create(temporary.c_str());
    if (!file)
        return false;
    const bool written = write(*file);
    // The file is closed before the rename or the removal, so neither acts on a file still held
    // open here.
    file.reset();
    // The steps run from left to right and the first failure skips the rest, so before_rename does
    // not run after a failed write. A refused rename also ends in the removal below.
    if (written && (!before_rename || before_rename()) && root->rename(temporary.c_str(), path))
        return true;
    root->remove(temporary.c_str());
    return false;
}

ufs_copy_result_t ufs_copy_file(const char* source_path, const char* destination_path)
{
    std::unique_ptr<file_t> source = fs_open_read(source_path);
    if (!source) {
        log_error("[ufs_copy] Cannot open %s.", source_path);
        return ufs_copy_result_t::no_source;
    }
    // Set once the callback runs, which tells a temporary file that could not be created from a
    // copy that failed later.
    bool opened = false;
    const bool copied = ufs_write_replacing(destination_path, [&](file_t& destination) {
        opened = true;
        return copy_chunks(source.get(), &destination, 0);
    });
    if (copied)
        return ufs_copy_result_t::copied;
    if (!opened)
        log_error("[ufs_copy] Cannot create copy of %s.", source_path);
    else
        log_error("[ufs_copy] %s was not copied to %s; the copy there is kept.", source_path, destination_path);
    return ufs_copy_result_t::failed;
}

bool ufs_copy(const char* source_path, const char* destination_path)
{
    return ufs_copy_file(source_path, destination_path) == ufs_copy_result_t::copied;
}

void list_directory(fs_dir_list_t& out, const char* directory, const char* suffix)
{
    // Matches are added to what out already holds, and a null suffix accepts every file.
    if (root_device)
        collect_files(out, root_device, directory, suffix ? suffix : "");
}

bool fs_make_parent_directory(const char* path)
{
    if (!root_device)
        return false;
    int separator = find_last_path_separator(path);
    // "/maps/a.txt" has its last separator at 5 and gives "/maps". With none past the first
    // character, the device gets an empty name.
    std::string parent = separator > 0 ? std::string(path, size_t(separator)) : std::string();
    return root_device->make_directory(parent.c_str());
}

}  // namespace zarel
