#include "ufs/stat_list_device.h"

#include "ufs/fs.h"
#include "ufs/path.h"

namespace zarel {

bool stat_list_device_t::stat(const char* path, fs_stat_t* out)
{
    fs_device_t* native = fs_native_device();
    if (!native || !fs_device_path_allowed(path))
        return false;
    return native->stat((base_path + path).c_str(), out);
}

std::unique_ptr<fs_dir_list_t> stat_list_device_t::list(const char* path, bool full_paths)
{
    fs_device_t* native = fs_native_device();
    if (!native || !fs_device_path_allowed(path))
        return nullptr;
    std::unique_ptr<fs_dir_list_t> listing = native->list((base_path + path).c_str(), full_paths);
    if (listing && full_paths)
        for (fs_dir_entry_t& entry : *listing)
            entry.name.erase(0, base_path.size());
    return listing;
}

}  // namespace zarel
