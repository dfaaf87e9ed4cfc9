// A folder seen only through stats and listings: it tells what exists below
// it but opens, writes and removes nothing.
#pragma once

#include "ufs/fs_device.h"

namespace zarel {

class stat_list_device_t final : public fs_device_t {
public:
    // The folder need not exist; the device is valid all the same.
    explicit stat_list_device_t(std::string folder) : fs_device_t(std::move(folder), true) {}

    bool stat(const char* path, fs_stat_t* out) override;
    // With full paths the names are the paths below the device.
    std::unique_ptr<fs_dir_list_t> list(const char* path, bool full_paths) override;
};

}  // namespace zarel
