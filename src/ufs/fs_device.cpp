/*
 * Default path handling for devices: native paths are the base path and the given path joined
 * unchanged.
 */
#include "ufs/fs_device.h"

namespace zarel {

fs_device_t::~fs_device_t() = default;

void fs_device_t::native_path(std::string& out, const char* path) const
{
    out = base_path;
    out += path;
}

bool fs_device_t::make_parent_directory(const char* path)
{
    std::string text(path);
    size_t last = text.rfind('/');
    // "/a" has no parent to make and succeeds at once; "a/b/c" makes "a/b".
    if (last == std::string::npos || last == 0)
        return true;
    return make_directory(text.substr(0, last).c_str());
}

}  // namespace zarel
