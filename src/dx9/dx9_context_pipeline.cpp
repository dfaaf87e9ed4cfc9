// The pipeline of a render item on Direct3D 9: the six setups built in their
// order (streams and declaration, uniforms, shaders, render states,
// samplers), the caches that share three of them per effect pass, the bind
// that skips what the device already holds, and the shader setup with the
// device shaders of the shader files.
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>

#include "dx9/dx9_resources.h"
#include "dx9/dx9_setups.h"
#include "render/effect.h"
#include "render/shader_object_unit.h"
#include "system/log.h"

namespace zarel::dx9 {

namespace {

// The pass's setup from the cache, built and cached on first use; null when
// it cannot be built.
template <typename Setup>
Setup* shared_setup(context_t& context, setup_cache_t& cache, item_record_t& item)
{
    const auto found = cache.find(item.pass);
    if (found != cache.end())
        return static_cast<Setup*>(found->second.setup.get());
    auto setup = std::make_unique<Setup>();
    if (!setup->init(context, item))
        return nullptr;
    cached_setup_t& entry = cache[item.pass];
    entry.pass.assign(item.pass);
    entry.setup = std::move(setup);
    return static_cast<Setup*>(entry.setup.get());
}

const char* shader_item_name(const c_item_t* item) { return item ? item->name().c_str() : "<none>"; }

dx9_shader_u* shader_unit(const c_item_t* item)
{
    resource_unit_u* unit = item ? item->get_unit() : nullptr;
    return unit && descriptor_is_kind_of(unit->get_descriptor(), &dx9_shader_u::descriptor)
               ? static_cast<dx9_shader_u*>(unit)
               : nullptr;
}

}  // namespace

void context_t::report_formatted(d3d9::result_t code, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string message(length > 0 ? size_t(length) : 0, '\0');
    std::vsnprintf(message.data(), message.size() + 1, format, again);
    va_end(again);
    report(message.c_str(), code);
}

// ---- shaders of shader files

// From the code of the file, which the load step has checked.
void context_t::load_shader_hw(c_item_t* item)
{
    const bool vertex = item->hw_kind == item_hw_vertex_shader;
    dx9_shader_u* unit = shader_unit(item);
    d3d9::shader_t* made = nullptr;
    d3d9::result_t result = d3d9::error_invalid_call;
    {
        shader_file_lock_t file(item);
        if (device_ && unit && file.valid()) {
            const shader_object_view_t& view = file.view();
            if (vertex) {
                d3d9::vertex_shader_t* shader = nullptr;
                result = device_->create_vertex_shader(view.code(), view.code_size(), &shader);
                made = shader;
            } else {
                d3d9::pixel_shader_t* shader = nullptr;
                result = device_->create_pixel_shader(view.code(), view.code_size(), &shader);
                made = shader;
            }
        }
    }
    if (!d3d9::succeeded(result) || !made) {
        if (vertex)
            report_formatted(result, "Failed to hw_load() vertex shader (%s)", item->name().c_str());
        else
            report_formatted(result, "Failed to hw_load() pixel shader (%s).", item->name().c_str());
        return;
    }
    release_interface(unit->shader_object);
    unit->shader_object = made;
    item->hw_handle = made;
    item->flags |= item_hw_valid;
}

// The device keeps the shader it has set until another is set; the setup that
// set it no longer counts as bound, so that the next bind sets the new one.
void context_t::free_shader_hw(c_item_t* item)
{
    if (dx9_shader_u* unit = shader_unit(item))
        release_interface(unit->shader_object);
    item->flags &= ~uint32_t(item_hw_valid);
    item->hw_handle = nullptr;
    if (current_vertex_shader == item)
        current_vertex_shader = nullptr;
    bound_shader = nullptr;
}

bool shader_setup_t::init(context_t&, item_record_t& item)
{
    vertex = item.pass->vertex_program.get();
    pixel = item.pass->fragment_program.get();
    return true;
}

bool shader_setup_t::bind(context_t& context, item_record_t&)
{
    d3d9::device_t* device = context.device();
    if (vertex && !vertex->has_flag(item_hw_valid))
        context.hw_load(vertex);
    if (!vertex || !vertex->has_flag(item_hw_valid)) {
        log_error("[dx9] Vertex shader not hardware valid (%s).", shader_item_name(vertex));
        return false;
    }
    d3d9::result_t result =
        device->set_vertex_shader(static_cast<d3d9::vertex_shader_t*>(shader_unit(vertex)->shader_object));
    if (!d3d9::succeeded(result)) {
        context_t::report_formatted(result, "Failed to set vertex shader (%s).", shader_item_name(vertex));
        return false;
    }
    context.current_vertex_shader = vertex;
    if (pixel && !pixel->has_flag(item_hw_valid))
        context.hw_load(pixel);
    if (!pixel || !pixel->has_flag(item_hw_valid)) {
        log_error("[dx9] Pixel shader not hardware valid (%s).", shader_item_name(pixel));
        return false;
    }
    result = device->set_pixel_shader(static_cast<d3d9::pixel_shader_t*>(shader_unit(pixel)->shader_object));
    if (!d3d9::succeeded(result)) {
        context_t::report_formatted(result, "Failed to set pixel shader (%s).", shader_item_name(pixel));
        return false;
    }
    return true;
}

// ---- the item's pipeline

bool context_t::setup_render_item(render_item_t* item)
{
    auto& record = *static_cast<item_record_t*>(item);
    if (!record.proto || !record.pass)
        return false;
    auto streams = std::make_unique<fibre_setup_t>();
    if (!streams->init(*this, record))
        return false;
    record.streams = streams.release();
    if (!(record.uniform = shared_setup<uniform_setup_t>(*this, uniform_setups, record)))
        return false;
    if (!(record.shader = shared_setup<shader_setup_t>(*this, shader_setups, record)))
        return false;
    if (!(record.state = shared_setup<state_setup_t>(*this, state_setups, record)))
        return false;
    auto samplers = std::make_unique<sampler_setup_t>();
    if (!samplers->init(*this, record))
        return false;
    record.sampler = samplers.release();
    return true;
}

// The declaration stays with the item: the cache owns it.
void context_t::release_render_item(render_item_t* item)
{
    auto& record = *static_cast<item_record_t*>(item);
    if (bound_shader && bound_shader == record.shader)
        bound_shader = nullptr;
    if (bound_sampler && bound_sampler == record.sampler)
        bound_sampler = nullptr;
    delete record.streams;
    delete record.sampler;
    record.shader = nullptr;
    record.uniform = nullptr;
    record.state = nullptr;
    record.sampler = nullptr;
    record.streams = nullptr;
}

// What the device holds from the last bind is not set again: the shaders,
// the declaration, the samplers (unless a texture waits for its pixels) and
// the render states (unless the cull modes must now go swapped the other
// way). Streams and constants are set for every item.
bool context_t::bind_render_item(render_item_t* item)
{
    auto& record = *static_cast<item_record_t*>(item);
    if (!device_ || !record.shader || !record.declaration || !record.streams || !record.sampler || !record.state ||
        !record.uniform)
        return false;
    if (record.shader != bound_shader) {
        if (!record.shader->bind(*this, record))
            return false;
        bound_shader = record.shader;
    }
    if (record.declaration != bound_declaration) {
        if (!record.declaration->bind(*this, record))
            return false;
        bound_declaration = record.declaration;
    }
    if (!record.streams->bind(*this, record))
        return false;
    auto* samplers = static_cast<sampler_setup_t*>(record.sampler);
    if (samplers != bound_sampler || samplers->needs_upload()) {
        if (!samplers->bind(*this, record))
            return false;
        bound_sampler = samplers;
    }
    const bool swapped = cull_swapped();
    if (record.state != bound_state || swapped != bound_state_swapped) {
        if (!record.state->bind(*this, record))
            return false;
        bound_state = record.state;
        bound_state_swapped = swapped;
    }
    return record.uniform->bind(*this, record);
}

void context_t::forget_bindings()
{
    bound_shader = nullptr;
    bound_declaration = nullptr;
    bound_sampler = nullptr;
    bound_state = nullptr;
}

// The caches go with the mode's resources; their keys hold the passes.
void context_t::drop_setup_caches()
{
    forget_bindings();
    declarations_.clear();
    shader_setups.clear();
    uniform_setups.clear();
    state_setups.clear();
}

}  // namespace zarel::dx9
