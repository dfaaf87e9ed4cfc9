// Decodes arbitrary bytes as a TGA file into a capped block.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static zarel::fuzz::quiet_handler_t quiet;
    zarel::fuzz::capped_sink_t sink;
    if (zarel::tga_decode(data, size, "fuzz.tga", sink)) {
        volatile uint32_t sum = sink.checksum();
        (void)sum;
    }
    return 0;
}
