// Mounts arbitrary bytes as a zip archive held in a memory file and reads
// every member it finds (capped as zip_walk.h says).
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz_support.h"
#include "ufs/zip_device.h"
#include "zip_walk.h"
#include "zlcore/zlutils/ufs/mem_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace zarel;
    static fuzz::quiet_handler_t quiet;
    if (size > (64u << 20))
        return 0;
    zip_device_t device(std::make_unique<mem_file_t>(data, uint32_t(size)), "fuzz.zip");
    if (!device.valid)
        return 0;
    fuzz::zip_budget_t budget;
    fuzz::walk_zip(device, "", budget);
    return 0;
}
