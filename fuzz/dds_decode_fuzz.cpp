// Decodes arbitrary bytes as a DDS file into a capped block.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static zarel::fuzz::quiet_handler_t quiet;
    zarel::fuzz::capped_sink_t sink;
    if (zarel::dds_decode(data, size, "fuzz.dds", sink)) {
        volatile uint32_t sum = sink.checksum();
        (void)sum;
    }
    return 0;
}
