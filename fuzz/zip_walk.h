// The walk both zip targets make over a mounted archive: every folder listed,
// every member read to its end and once more out of order. The work one input
// may cause is capped: members visited, bytes produced per member and in all.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ufs/file.h"
#include "ufs/zip_device.h"

namespace zarel::fuzz {

constexpr int max_zip_members = 64;
constexpr uint64_t max_zip_member_bytes = 1 << 20;
constexpr uint64_t max_zip_total_bytes = 4 << 20;
constexpr int max_zip_depth = 64;

struct zip_budget_t {
    int members = 0;
    uint64_t bytes = 0;
};

inline void read_zip_member(zip_device_t& device, const std::string& path, zip_budget_t& budget)
{
    std::unique_ptr<file_t> file = device.open_read(path.c_str());
    if (!file)
        return;
    fs_stat_t info;
    if (!file->stat(info))
        return;
    uint64_t size = std::min<uint64_t>(info.size, max_zip_member_bytes);
    size = std::min<uint64_t>(size, max_zip_total_bytes - budget.bytes);
    std::vector<uint8_t> out(4096);
    for (uint64_t done = 0; done < size;) {
        uint64_t count = std::min<uint64_t>(out.size(), size - done);
        if (!file->read(out.data(), count))
            break;
        done += count;
        budget.bytes += count;
    }
    // Out of order reads must be refused or served, never crash.
    uint8_t byte;
    read_at_position(file.get(), &byte, 1, 0);
}

inline void walk_zip(zip_device_t& device, const std::string& path, zip_budget_t& budget, int depth = 0)
{
    if (depth > max_zip_depth)
        return;
    std::unique_ptr<fs_dir_list_t> listing = device.list(path.c_str(), true);
    if (!listing)
        return;
    for (const fs_dir_entry_t& entry : *listing) {
        if (budget.members >= max_zip_members || budget.bytes >= max_zip_total_bytes)
            return;
        ++budget.members;
        if (entry.type == FS_ENTRY_DIRECTORY)
            walk_zip(device, entry.name, budget, depth + 1);
        else
            read_zip_member(device, entry.name, budget);
    }
}

}  // namespace zarel::fuzz
