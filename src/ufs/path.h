// Path strings: "/" and "\\" both separate; "." starts an extension only
// after the last separator.
#pragma once

#include <string>
#include <string_view>

namespace zarel {

int find_last_path_separator(const char* path);
// Each out may be null.
void split_path(const char* path, std::string* directory, std::string* name, std::string* extension);
void join_path(const char* directory, const char* name, std::string& out);
bool make_path_with_extension(const char* directory, const char* name, std::string& out, const char* extension);
bool strip_trailing_separator(std::string& path);
void get_extension(const char* path, std::string& out);
void replace_extension(std::string& path, const char* extension);

// False (with a logged error) for a path whose ".." components climb above
// its start: a device over a folder must never be led outside that folder.
bool fs_path_stays_inside(const char* path);
// False (with a logged error) for a path that is neither empty nor begins
// with "/". Devices join paths onto their folder: a bare "name" would land
// beside the folder ("base" + "name"), not in it.
bool fs_path_is_rooted(const char* path);
// What a device below a folder may be given: rooted and not climbing out.
bool fs_device_path_allowed(const char* path);

// The one spelling of a "/" path that the root device looks up and hands
// on: runs of "/" collapsed, "." components and a trailing "/" dropped, the
// whole namespace as the empty path ("//home/./a.cfg/" is "/home/a.cfg", "/"
// is ""). False for a path with a ".." component between any separators
// ("/" or "\"), which no device may be led through; out is then unchanged.
bool fs_canonical_path(std::string_view path, std::string& out);

}  // namespace zarel
