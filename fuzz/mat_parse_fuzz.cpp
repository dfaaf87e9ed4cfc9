// Parses arbitrary bytes as a material file into a record with the defaults.
// No memory manager, effect manager or file system runs: the textures, the
// effect and the substance stay unresolved, only the parse is exercised.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz_support.h"
#include "render/material.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static zarel::fuzz::quiet_handler_t quiet;
    // Work grows with the text; larger inputs add nothing new.
    if (size > 64 * 1024)
        return 0;
    zarel::material_t material;
    zarel::material_parse_text(material, reinterpret_cast<const char*>(data), size, "/fuzz/fuzz.mat");
    size_t total = 0;
    for (const auto& name : material.texture_names)
        total += std::strlen(name.c_str());
    volatile size_t sink = total + material.substance + uint32_t(material.queue_bias);
    (void)sink;
    return 0;
}
