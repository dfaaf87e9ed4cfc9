// Reads arbitrary bytes as the substance file, served from memory (capped at
// 64 KB), then looks up names: some the input may hold, the empty one and
// its own tokens.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "render/substances.h"
#include "system/message_handler.h"
#include "ufs/fs.h"
#include "ufs/fs_device.h"

namespace zarel {
namespace {

constexpr size_t max_input = 64u << 10;

class input_device_t final : public fs_device_t {
public:
    std::unique_ptr<file_t> open_read(const char* path) override
    {
        if (std::strcmp(path, "/material/material.db") != 0)
            return nullptr;
        return std::make_unique<fuzz::budget_file_t>(data, size, max_input, path);
    }
    const uint8_t* data = nullptr;
    size_t size = 0;
};

input_device_t* start()
{
    static input_device_t device;
    fs_startup();
    fs_set_root_device(&device);
    set_substance_file("/material/material.db");
    return &device;
}

}  // namespace
}  // namespace zarel

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace zarel;
    static fuzz::quiet_handler_t quiet;
    static input_device_t* device = start();
    if (size > max_input)
        return 0;
    device->data = data;
    device->size = size;
    load_substances();
    uint64_t sum = 0;
    for (const char* name : {"road", "grass", "", "0", "water"})
        sum += uint64_t(find_substance(name));
    // Every stored name finds its own entry or an earlier one of that name.
    for (uint32_t i = 0; i < substance_count; ++i) {
        const int32_t found = find_substance(substance_name(i));
        if (found < 0 || uint32_t(found) > i)
            __builtin_trap();
        sum += uint64_t(found);
    }
    release_substances();
    volatile uint64_t sink = sum;
    (void)sink;
    return 0;
}
