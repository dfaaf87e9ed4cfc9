// Reads arbitrary bytes as a terrain stamp file held in a memory file: the
// grid must have exactly a x b values, each a byte. One input reads at most
// 255 x 255 values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_support.h"
#include "gamesup/world/model_defs.h"
#include "zlcore/collections/arrays/array_dyn.h"
#include "zlcore/zlutils/ufs/mem_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace zarel;
    static fuzz::quiet_handler_t quiet;
    if (size > (1u << 20))
        return 0;
    mem_file_t file(data, uint32_t(size));
    uint32_t a = 7;
    uint32_t b = 7;
    array_dyn_t<uint32_t> values;
    read_stamp_file(file, a, b, values);
    if (size < 2 && (a != 0 || b != 0 || values.count() != 0))
        std::abort();
    if (values.count() != a * b)
        std::abort();
    for (uint32_t i = 0; i < values.count(); ++i) {
        if (values[i] > 255)
            std::abort();
        // A value the file holds is its byte; the rest are 0.
        const uint32_t expected = 2 + size_t(i) < size ? data[2 + i] : 0;
        if (values[i] != expected)
            std::abort();
    }
    return 0;
}
