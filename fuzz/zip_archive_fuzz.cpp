// Mounts arbitrary bytes as a zip archive held in a memory file and reads
// every member it finds. The work one input may cause is capped: members
// visited, bytes produced per member and in all.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "system/message_handler.h"
#include "ufs/file.h"
#include "ufs/zip_device.h"
#include "zlcore/zlutils/ufs/mem_file.h"

namespace {

using namespace zarel;

constexpr int max_members = 64;
constexpr uint64_t max_member_bytes = 1 << 20;
constexpr uint64_t max_total_bytes = 4 << 20;
constexpr int max_depth = 64;

// Swallows the messages so that the run is not drowned in archive errors.
struct quiet_handler_t : message_handler_t {
    void receive(const std::string&, int) override {}
};

struct budget_t {
    int members = 0;
    uint64_t bytes = 0;
};

void read_member(zip_device_t& device, const std::string& path, budget_t& budget)
{
    std::unique_ptr<file_t> file = device.open_read(path.c_str());
    if (!file)
        return;
    fs_stat_t info;
    if (!file->stat(info))
        return;
    uint64_t size = std::min<uint64_t>(info.size, max_member_bytes);
    size = std::min<uint64_t>(size, max_total_bytes - budget.bytes);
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

void walk(zip_device_t& device, const std::string& path, budget_t& budget, int depth)
{
    if (depth > max_depth)
        return;
    std::unique_ptr<fs_dir_list_t> listing = device.list(path.c_str(), true);
    if (!listing)
        return;
    for (const fs_dir_entry_t& entry : *listing) {
        if (budget.members >= max_members || budget.bytes >= max_total_bytes)
            return;
        ++budget.members;
        if (entry.type == FS_ENTRY_DIRECTORY)
            walk(device, entry.name, budget, depth + 1);
        else
            read_member(device, entry.name, budget);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static quiet_handler_t quiet;
    if (size > (64u << 20))
        return 0;
    zip_device_t device(std::make_unique<mem_file_t>(data, uint32_t(size)), "fuzz.zip");
    if (!device.valid)
        return 0;
    budget_t budget;
    walk(device, "", budget, 0);
    return 0;
}
