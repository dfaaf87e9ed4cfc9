// Decodes arbitrary bytes as a PNG file, read through a byte source as the
// loader reads its file, into a capped block.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static zarel::fuzz::quiet_handler_t quiet;
    zarel::fuzz::capped_sink_t sink;
    zarel::fuzz::memory_source_t source(data, size);
    if (zarel::png_decode(source, "fuzz.png", sink)) {
        volatile uint32_t sum = sink.checksum();
        (void)sum;
    }
    return 0;
}
