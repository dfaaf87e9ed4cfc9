// The file-system services: start and stop, opening by device type, and the
// whole-file, text-line, copy and listing helpers built on file_t.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ufs/fs_device.h"

namespace zarel {

class io_system_t;

enum fs_open_mode_t : int {
    FS_OPEN_READ = 0,
    FS_OPEN_CREATE = 1,
    FS_OPEN_APPEND = 2,
};

// Starts the IO system with its thread, the native device and the root
// device (installed as the root); stops them in reverse order. Mounted
// devices must be unmounted and deleted by their owners first.
void fs_startup();
void fs_shutdown();

io_system_t* fs_io_system();
fs_device_t* fs_native_device();
fs_device_t* fs_root_device();
// Not owned: the installer deletes it after taking it out again (null).
void fs_set_root_device(fs_device_t* device);
fs_device_t* fs_get_device(uint32_t device_type);

std::unique_ptr<file_t> fs_open(const char* path, int mode, uint32_t device_type);
std::unique_ptr<file_t> fs_open_read(const char* path);
std::unique_ptr<file_t> fs_open_create(const char* path);
bool fs_file_exists(const char* path);
bool native_directory_exists(const char* path);

void file_printf(file_t* file, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool file_write_string(file_t* file, const char* text);

// Loads the whole file named by the path through the root device into out
// and returns its data (null on failure; an empty file gives out's data).
const uint8_t* load_file_to_memory(const char* path, std::vector<uint8_t>& out);
std::unique_ptr<std::vector<std::string>> read_text_lines(file_t* file);

bool fs_copy(file_t* source, file_t* destination);

// Writes the file at the path through a temporary file beside it (the path
// with ".tmp" added), which replaces the file only when `write` answered
// true and the bytes are all there: a write that fails part way leaves the
// old file as it was and no temporary file behind.
// before_rename, when given, runs once the temporary file is whole and
// closed; false from it ends the write as a failed one (a map's backups are
// rotated there, so that a failed write leaves them as they were).
bool ufs_write_replacing(const char* path, const std::function<bool(file_t&)>& write,
                         const std::function<bool()>& before_rename = nullptr);

enum class ufs_copy_result_t {
    copied,
    no_source,  // the source could not be opened: nothing was written
    failed,     // the destination is as it was
};
// A copy through the root device, written by ufs_write_replacing.
ufs_copy_result_t ufs_copy_file(const char* source_path, const char* destination_path);
bool ufs_copy(const char* source_path, const char* destination_path);
void list_directory(fs_dir_list_t& out, const char* directory, const char* suffix);
bool fs_make_parent_directory(const char* path);

}  // namespace zarel
