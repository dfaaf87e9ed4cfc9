// Reads arbitrary bytes as a shader object file and, when the file passes the
// load step's check, walks its symbol table the way both back ends do: every
// name, the sampler units and attribute slots by their counts, the uniform
// registers, the Direct3D 9 semantics and the lookups by name suffix. The
// check caps the records and the names, so the work of one input is bounded.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "render/shader_object_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zarel::shader_object_view_t view;
    if (!zarel::shader_object_parse(data, size, view))
        return 0;
    size_t total = 0;
    if (view.code_size() > 0)
        total += view.code()[0] + view.code()[view.code_size() - 1];
    for (uint32_t i = 0; i < view.symbol_count(); ++i) {
        const zarel::shader_symbol_t symbol = view.symbol(i);
        total += std::strlen(symbol.name);
        switch (symbol.kind) {
        case zarel::shader_symbol_sampler:
            for (uint32_t v = 0; v < symbol.value_count(); ++v)
                total += symbol.values[v];
            break;
        case zarel::shader_symbol_uniform:
            total += symbol.values[0] + zarel::uniform_register_count(symbol.uniform_type);
            break;
        case zarel::shader_symbol_vertex_input:
            total += zarel::vertex_semantic_of(symbol.values[0]).index;
            for (uint32_t v = 0; v < symbol.value_count(); ++v)
                total += symbol.values[v];
            break;
        default:
            break;
        }
    }
    for (const char* element : {"position", "normal", "texcoord0", "color1", ""})
        total += size_t(view.find_vertex_input(element) + 1);
    volatile size_t sink = total;
    (void)sink;
    return 0;
}
