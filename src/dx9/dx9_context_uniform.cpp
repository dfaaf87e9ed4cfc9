// Uniform constants on Direct3D 9: the store of 256 four-float registers, the
// packets built in it from the providers of the shaders' uniform symbols, and
// their submission with the user clip plane.
#include <algorithm>

#include "dx9/dx9_setups.h"
#include "render/effect.h"
#include "render/shader_object_unit.h"
#include "system/log.h"
#include "zlcore/math/math_kernels.h"

namespace zarel::dx9 {

static_assert(sizeof(vec4_t) == 4 * sizeof(float), "the store is submitted as rows of floats");

void uniform_store_t::empty()
{
    for (int32_t i = 0; i <= highest; ++i)
        values[i] = vec4_t{};
    highest = -1;
}

void uniform_store_t::write(uint32_t index, const vec4_t& value)
{
    if (index >= register_count)
        ZL_FATAL("Uniform register outside the constant store!");
    values[index] = value;
    highest = std::max(highest, int32_t(index));
}

// A provider that writes fewer values than its type fills ends the program
// through the array's bounds check, as on OpenGL.
bool build_uniform_packet(const std::vector<uniform_entry_t>& entries, const r_proto_t* proto,
                          uniform_store_t& store, array_dyn_t<vec4_t>& values)
{
    if (entries.empty())
        return false;
    for (const uniform_entry_t& entry : entries) {
        const uint32_t registers = entry.type <= 0xFF ? uniform_register_count(uint8_t(entry.type)) : 0;
        if (registers == 0)
            ZL_FATAL("Uniform type not supported!");
        values.set_count(0);
        entry.provider(values, proto);
        for (uint32_t k = 0; k < registers; ++k)
            store.write(entry.register_index + k, values[k]);
    }
    return true;
}

// A uniform whose registers run past the store is refused here, with the
// shader's name: the numbers come from a file.
bool uniform_setup_t::init(context_t&, item_record_t& item)
{
    std::vector<uniform_entry_t>* lists[2] = {&vertex, &pixel};
    c_item_t* files[2] = {item.pass->vertex_program.get(), item.pass->fragment_program.get()};
    for (int i = 0; i < 2; ++i) {
        shader_file_lock_t file(files[i]);
        if (!file.valid())
            continue;
        for (uint32_t s = 0; s < file.view().symbol_count(); ++s) {
            const shader_symbol_t symbol = file.view().symbol(s);
            if (symbol.kind != shader_symbol_uniform)
                continue;
            uniform_entry_t entry;
            entry.register_index = symbol.values[0];
            entry.type = symbol.uniform_type;
            if (entry.register_index + uniform_register_count(symbol.uniform_type) > uniform_store_t::register_count) {
                log_error("[dx9] Uniform (%s) of (%s) runs past the %u constant registers.", symbol.name,
                          files[i]->name().c_str(), uniform_store_t::register_count);
                return false;
            }
            entry.provider = uniform_resolve(symbol.name);
            lists[i]->push_back(entry);
        }
    }
    return true;
}

namespace {

// Registers 0 to the highest written, gaps as zeros.
d3d9::result_t submit(d3d9::device_t& device, bool vertex, const uniform_store_t& store)
{
    const auto* floats = &store.values[0].x;
    const auto count = uint32_t(store.highest + 1);
    return vertex ? device.set_vertex_shader_constant_f(0, floats, count)
                  : device.set_pixel_shader_constant_f(0, floats, count);
}

}  // namespace

// The clip plane is kept in view space; the device clips in the space the
// corrected projection leaves, where a plane goes by the inverse transpose.
bool uniform_setup_t::bind(context_t& context, item_record_t& item)
{
    d3d9::device_t& device = *context.device();
    uniform_store_t& store = context.uniform_store;
    store.empty();
    if (build_uniform_packet(vertex, item.proto, store, context.uniform_values)) {
        const d3d9::result_t result = submit(device, true, store);
        if (!d3d9::succeeded(result)) {
            context.dump_render_item(item);
            context_t::report("Failed to submit vertex uniform packet.", result);
            return false;
        }
    }
    store.empty();
    if (build_uniform_packet(pixel, item.proto, store, context.uniform_values)) {
        const d3d9::result_t result = submit(device, false, store);
        if (!d3d9::succeeded(result)) {
            context.dump_render_item(item);
            context_t::report("Failed to submit fragment uniform packet.", result);
            return false;
        }
    }
    if (context.clip_plane_enabled()) {
        const mat4_t corrected = context.get_corrected_projection();
        mat4_t inverse_transposed;
        math_kernels.mat4_inverse_transposed(&inverse_transposed, &corrected);
        const float* plane = context.clip_plane();
        float device_plane[4];
        for (int i = 0; i < 4; ++i)
            device_plane[i] = inverse_transposed.at(i, 0) * plane[0] + inverse_transposed.at(i, 1) * plane[1] +
                              inverse_transposed.at(i, 2) * plane[2] + inverse_transposed.at(i, 3) * plane[3];
        const d3d9::result_t result = device.set_clip_plane(0, device_plane);
        if (!d3d9::succeeded(result))
            context_t::report("Failed to set clip plane.", result);
    }
    return true;
}

}  // namespace zarel::dx9
