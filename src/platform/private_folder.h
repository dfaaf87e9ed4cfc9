// A folder only this user can enter, made afresh under a parent folder, for
// working files that another user of the machine must not be able to
// pre-create, link or delete. The files are written by exclusive create
// (never through a link already there) and read whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zarel {

// A new folder "<parent>/<prefix>XXXXXX" (mode 0700): its path, empty when
// it could not be made.
std::string make_private_folder(const std::string& parent, const char* prefix);
// Writes the bytes to a file of the folder made anew: one there is removed
// first, and the create fails rather than follow anything put in its place.
// False (nothing left behind) when any step fails.
bool write_private_file(const std::string& path, const void* data, size_t size);
// The whole file; false when it cannot be opened or read, or is not a plain
// file.
bool read_private_file(const std::string& path, std::vector<uint8_t>& out);
// Removes the files of the folder whose names contain the text; the folder
// stays.
void remove_private_files(const std::string& folder, const char* containing);
// Removes the folder's files and then the folder.
void remove_private_folder(const std::string& folder);

}  // namespace zarel
