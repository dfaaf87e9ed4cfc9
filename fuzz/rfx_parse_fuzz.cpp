// Parses arbitrary bytes as an effect file and walks the record it leaves.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz_support.h"
#include "render/effect_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static zarel::fuzz::quiet_handler_t quiet;
    // Work grows with the text; larger inputs add nothing new.
    if (size > 64 * 1024)
        return 0;
    zarel::rfx_record_t record;
    zarel::rfx_parse_text(record, data, size, "fuzz.rfx");
    size_t total = std::strlen(record.effect_class.c_str());
    for (const zarel::rfx_technique_t& technique : record.techniques)
        for (const zarel::rfx_pass_t& pass : technique.passes)
            total += std::strlen(pass.semantics.c_str()) + std::strlen(pass.state_setup.c_str());
    volatile size_t sink = total;
    (void)sink;
    return 0;
}
