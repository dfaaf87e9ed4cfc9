// Parses arbitrary bytes as a render-state file.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "render/render_state_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static zarel::fuzz::quiet_handler_t quiet;
    if (size > 64 * 1024)
        return 0;
    zarel::r_state_t state;
    zarel::r_state_parse(reinterpret_cast<const char*>(data), size, state);
    volatile bool sink = state.blend_enabled;
    (void)sink;
    return 0;
}
