// Render items and their pipeline setups on OpenGL: the record pool, the
// caches of the setups shared per effect pass, preparing, binding and freeing
// an item's setups, and the sort that groups items by what they bind. The
// stream setup is gl_streams.cpp's.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <tuple>

#include "gl/gl_setups.h"
#include "gl/gl_texture_formats.h"
#include "render/effect.h"
#include "render/material.h"
#include "render/render_item_order.h"
#include "render/render_item_pool.h"
#include "render/render_proto.h"
#include "render/render_resource_access.h"
#include "render/render_state_file.h"
#include "render/texture_object.h"
#include "system/log.h"

namespace zarel::gl {

namespace {

using record_pool_t = render_item_pool_t<item_record_t>;

record_pool_t& record_pool()
{
    static record_pool_t pool;
    return pool;
}

constexpr GLenum blend_factors[] = {GL_ZERO,
                                    GL_ONE,
                                    GL_SRC_COLOR,
                                    GL_SRC_ALPHA,
                                    GL_DST_COLOR,
                                    GL_DST_ALPHA,
                                    GL_ONE_MINUS_SRC_COLOR,
                                    GL_ONE_MINUS_SRC_ALPHA,
                                    GL_ONE_MINUS_DST_COLOR,
                                    GL_ONE_MINUS_DST_ALPHA,
                                    GL_CONSTANT_COLOR,
                                    GL_CONSTANT_ALPHA,
                                    GL_ONE_MINUS_CONSTANT_COLOR,
                                    GL_ONE_MINUS_CONSTANT_ALPHA};

GLenum blend_factor(int32_t index)
{
    return index >= 0 && size_t(index) < std::size(blend_factors) ? blend_factors[index] : GL_ONE;
}

// Resolved once for the process, on the paths that load the fixed matrices.
uniform_provider_t mv_matrix_provider = nullptr;

bool loads_fixed_matrices(gfx_path_t path) { return path >= gfx_path_arb2 && path <= gfx_path_nv4x; }

program_u* program_unit(const c_item_ptr_t& item)
{
    resource_unit_u* unit = item.get() ? item.get()->get_unit() : nullptr;
    return unit && descriptor_is_kind_of(unit->get_descriptor(), &program_u::descriptor) ? static_cast<program_u*>(unit)
                                                                                         : nullptr;
}

void release_pass(effect_pass_u* pass)
{
    if (!pass)
        return;
    if (render_resource_access_t* access = render_resource_access())
        access->release_pass_reference(pass);
    else
        pass->release_reference();
}

// The pass's setup from the cache, built and cached on first use; null when
// it cannot be built.
template <typename Setup>
Setup* shared_setup(context_t& context, setup_cache_t& cache, item_record_t& item)
{
    auto found = cache.find(item.pass);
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

// The setups an item owns come from blocks in the order they are made: items
// prepared one after another, and sorted by their setups' addresses, then
// lie one after another in memory, which a frame of many items reads far
// faster than setups scattered over the heap.
template <typename Setup>
class setup_pool_t {
public:
    Setup* make()
    {
        void* slot = nullptr;
        if (!free_.empty()) {
            slot = free_.back();
            free_.pop_back();
        } else {
            if (used_ == block_size) {
                blocks_.push_back(std::make_unique<slot_t[]>(block_size));
                used_ = 0;
            }
            slot = &blocks_.back()[used_++];
        }
        return new (slot) Setup();
    }
    void give_back(Setup* setup)
    {
        if (!setup)
            return;
        setup->~Setup();
        free_.push_back(setup);
    }

private:
    static constexpr uint32_t block_size = 1024;
    struct slot_t {
        alignas(Setup) unsigned char bytes[sizeof(Setup)];
    };
    std::vector<std::unique_ptr<slot_t[]>> blocks_;
    std::vector<void*> free_;
    uint32_t used_ = block_size;
};

template <typename Setup>
setup_pool_t<Setup>& setup_pool()
{
    static setup_pool_t<Setup> pool;
    return pool;
}

template <typename Setup>
Setup* own_setup(context_t& context, item_record_t& item)
{
    Setup* setup = setup_pool<Setup>().make();
    if (setup->init(context, item))
        return setup;
    setup_pool<Setup>().give_back(setup);
    return nullptr;
}

static_assert(sizeof(vec4_t) == 4 * sizeof(float), "uniform values are read as rows of floats");

// Whether two values hold the same bits (a value the program holds is not
// sent again; -0 and 0 differ, as they may to a program).
bool same_bits(const float* a, const float* b, uint32_t floats)
{
    return std::memcmp(a, b, floats * sizeof(float)) == 0;
}

// Calls the provider for a value of `needed` registers. A provider that
// gives fewer (a mod's program may declare a four-register type for a
// one-value uniform such as "opacity") is logged once per entry and the
// missing registers are sent as zeros: data never ends the game. Null only
// when the list cannot grow to the width.
const vec4_t* provided_values(array_dyn_t<vec4_t>& values, uniform_provider_t provider, const r_proto_t* proto,
                              uint32_t needed, const char* name, bool& logged)
{
    values.set_count(0);
    provider(values, proto);
    const uint32_t given = values.count();
    if (given < needed) {
        if (!logged)
            log_error("[gl] The uniform '%s' takes %u registers, but its provider gives %u; the rest are sent as "
                      "zeros.",
                      name, needed, given);
        logged = true;
        uniform_append_zeros(values, needed - given);
        if (values.count() < needed)
            return nullptr;
    }
    return values.data();
}

// Local parameters belong to the program object bound to the target: a
// value the bound program already holds in that register is not sent again.
void write_uniforms(context_t& context, GLenum target, std::vector<uniform_entry_t>& entries, const r_proto_t* proto,
                    bool& ok)
{
    if (entries.empty())
        return;
    program_u* program =
        target == GL_VERTEX_PROGRAM_ARB ? context.bound_vertex_program() : context.bound_fragment_program();
    std::vector<program_u::local_parameter_t>* held =
        program && program->get_item() && program->get_item()->has_flag(item_hw_valid) ? &program->local_parameters
                                                                                       : nullptr;
    for (uniform_entry_t& entry : entries) {
        const uint32_t registers = entry.registers;
        if (registers == 0) {
            log_error("[gl] Unknown uniform type encountered!");
            ok = false;
            return;
        }
        const vec4_t* written = provided_values(context.uniform_values, entry.provider, proto, registers,
                                                entry.name.c_str(), entry.short_value_logged);
        if (!written)
            continue;
        if (held && entry.register_index + registers > held->size())
            held->resize(entry.register_index + registers);
        for (uint32_t k = 0; k < registers; ++k) {
            const uint32_t reg = entry.register_index + k;
            if (held) {
                program_u::local_parameter_t& slot = (*held)[reg];
                if (slot.known && same_bits(&slot.value.x, &written[k].x, 4))
                    continue;
                slot.value = written[k];
                slot.known = true;
            }
            context.gl.glProgramLocalParameter4fv(target, reg, &written[k].x);
        }
    }
}

// A matrix the driver already holds is not loaded again: each load makes
// the driver derive its matrix state anew at the next draw.
void load_fixed_matrix(context_t& context, uint32_t index, GLenum mode, const float rows[16])
{
    float* loaded = context.loaded_matrices[index];
    if (context.matrices_known && same_bits(loaded, rows, 16))
        return;
    context.gl.glMatrixMode(mode);
    context.gl.glLoadTransposeMatrixfARB(rows);
    std::memcpy(loaded, rows, sizeof context.loaded_matrices[index]);
    if (index == 1)
        context.matrices_known = true;
}

}  // namespace

// ---- shader setup

bool shader_setup_t::init(context_t&, item_record_t& item)
{
    vertex = program_unit(item.pass->vertex_program);
    fragment = program_unit(item.pass->fragment_program);
    return true;
}

bool shader_setup_t::bind(context_t& context, item_record_t&)
{
    if (vertex != context.bound_vertex_program())
        context.bind_vertex_program(vertex);
    if (fragment != context.bound_fragment_program())
        context.bind_fragment_program(fragment);
    return true;
}

// ---- uniform setup

bool uniform_setup_t::init(context_t& context, item_record_t& item)
{
    std::vector<uniform_entry_t>* lists[2] = {&vertex, &fragment};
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
            entry.registers = uniform_register_count(symbol.uniform_type);
            entry.provider = uniform_resolve(symbol.name);
            entry.name = symbol.name;
            lists[i]->push_back(entry);
        }
    }
    if (loads_fixed_matrices(context.path_) && !mv_matrix_provider)
        mv_matrix_provider = uniform_resolve("transform.mv_matrix");
    return true;
}

bool uniform_setup_t::bind(context_t& context, item_record_t& item)
{
    bool ok = true;
    write_uniforms(context, GL_VERTEX_PROGRAM_ARB, vertex, item.proto, ok);
    if (ok)
        write_uniforms(context, GL_FRAGMENT_PROGRAM_ARB, fragment, item.proto, ok);
    if (!ok)
        return false;
    if (loads_fixed_matrices(context.path_) && mv_matrix_provider && context.gl.glLoadTransposeMatrixfARB) {
        // Four rows of four floats, one after another.
        static bool short_matrix_logged = false;
        if (const vec4_t* rows = provided_values(context.uniform_values, mv_matrix_provider, item.proto, 4,
                                                 "transform.mv_matrix", short_matrix_logged)) {
            load_fixed_matrix(context, 0, GL_MODELVIEW, &rows->x);
            load_fixed_matrix(context, 1, GL_PROJECTION, context.get_projection().m);
        }
    }
    return true;
}

// ---- sampler setup

bool sampler_setup_t::init(context_t&, item_record_t& item)
{
    c_item_t* program = item.pass->fragment_program.get();
    shader_file_lock_t file(program);
    if (!file.valid())
        return true;
    c_item_t* material = item.proto ? item.proto->material : nullptr;
    for (uint32_t s = 0; s < file.view().symbol_count(); ++s) {
        const shader_symbol_t symbol = file.view().symbol(s);
        if (symbol.kind != shader_symbol_sampler)
            continue;
        c_item_t* texture = find_sampler_texture(material, symbol.name);
        if (!texture) {
            log_error("[gl] Sampler binding (%s) not found (%s - %s)", symbol.name, program->name().c_str(),
                      material ? material->name().c_str() : "");
            return false;
        }
        uint32_t kind = texture_target_kinds;
        if (const auto* data = static_cast<const texobj_data_t*>(texture->lock_data())) {
            if (texture->data_size >= sizeof(texobj_data_t))
                if (const GLenum target = map_type_target(data->header.map_type))
                    kind = texture_target_kind(target);
            texture->unlock_data();
        }
        for (uint32_t v = 0; v < symbol.value_count(); ++v) {
            // A unit past the binding cache would bind nothing the
            // program could read.
            if (symbol.values[v] >= texture_unit_count)
                continue;
            sampler_entry_t& entry = add_entry();
            entry.texture.assign(texture);
            entry.unit = symbol.values[v];
            entry.kind = kind;
        }
        texture->release_reference();
    }
    return true;
}

// Items of one material that follow each other have equal sampler setups:
// when the bound one binds the same textures to the same units, the binding
// cache still holds them there and none of them waits for its pixels,
// binding again would change nothing.
bool sampler_setup_t::same_as_bound(const context_t& context) const
{
    const auto* bound = static_cast<const sampler_setup_t*>(context.bound_sampler);
    if (!bound || bound->count_ != count_)
        return false;
    for (uint32_t i = 0; i < count_; ++i) {
        const sampler_entry_t& mine = entry(i);
        const sampler_entry_t& theirs = bound->entry(i);
        // The binding cache holds what an alias stood for when it was bound.
        c_item_t* texture = mine.texture.get()->resolve_alias();
        if (mine.unit != theirs.unit || mine.texture.get() != theirs.texture.get() ||
            mine.kind >= texture_target_kinds ||
            context.texture_bindings[mine.unit][mine.kind].texture != texture ||
            (texture->flags & (item_hw_valid | item_hw_written | item_pixels_changed)) !=
                (item_hw_valid | item_hw_written))
            return false;
    }
    return true;
}

sampler_entry_t& sampler_setup_t::add_entry()
{
    const uint32_t index = count_++;
    return index < inline_capacity ? inline_[index] : more_.emplace_back();
}

bool sampler_setup_t::bind(context_t& context, item_record_t&)
{
    if (same_as_bound(context))
        return true;
    for (uint32_t i = 0; i < count_; ++i)
        context.bind_texture_object(entry(i).unit, entry(i).texture.get());
    return true;
}

// ---- state setup

state_setup_t::~state_setup_t()
{
    if (list && context_ && context_->gl.glDeleteLists)
        context_->gl.glDeleteLists(list, 1);
}

bool state_setup_t::init(context_t& context, item_record_t& item)
{
    r_state_t state;
    if (c_item_t* state_item = item.pass->state.get()) {
        resource_unit_u* unit = state_item->get_unit();
        if (unit && descriptor_is_kind_of(unit->get_descriptor(), &r_state_u::descriptor) &&
            state_item->ensure_resident())
            state = static_cast<r_state_u*>(unit)->state;
    }
    const entry_points_t& gl = context.gl;
    list = gl.glGenLists(1);
    if (!list)
        return false;
    context_ = &context;
    gl.glNewList(list, GL_COMPILE);
    if (state.blend_enabled) {
        gl.glEnable(GL_BLEND);
        gl.glBlendFunc(blend_factor(state.blend_source), blend_factor(state.blend_destination));
    } else {
        gl.glDisable(GL_BLEND);
    }
    if (state.alpha_test_enabled) {
        gl.glEnable(GL_ALPHA_TEST);
        gl.glAlphaFunc(compare_function(uint32_t(state.alpha_function)), state.alpha_reference);
    } else {
        gl.glDisable(GL_ALPHA_TEST);
    }
    if (state.depth_test_enabled) {
        gl.glEnable(GL_DEPTH_TEST);
        gl.glDepthFunc(compare_function(uint32_t(state.depth_function)));
        gl.glDepthMask(state.depth_write ? GL_TRUE : GL_FALSE);
        if (state.depth_offset) {
            gl.glEnable(GL_POLYGON_OFFSET_FILL);
            gl.glPolygonOffset(-5.0f, -1.0f);
        } else {
            gl.glDisable(GL_POLYGON_OFFSET_FILL);
        }
    } else {
        // Depth writes and the offset stay as the previous draw left them.
        gl.glDisable(GL_DEPTH_TEST);
    }
    if (state.cull_enabled) {
        gl.glEnable(GL_CULL_FACE);
        gl.glCullFace(state.cull_face == 0 ? GL_FRONT : GL_BACK);
    } else {
        gl.glDisable(GL_CULL_FACE);
    }
    gl.glColorMask(state.color_write[0], state.color_write[1], state.color_write[2], state.color_write[3]);
    if (context.caps.multisample) {
        if (state.alpha_to_coverage)
            gl.glEnable(GL_SAMPLE_ALPHA_TO_COVERAGE);
        else
            gl.glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    }
    gl.glEndList();
    return true;
}

bool state_setup_t::bind(context_t& context, item_record_t&)
{
    context.gl.glCallList(list);
    return true;
}

// ---- the context's operations

render_item_t* context_t::alloc_render_item() { return record_pool().take(); }

void context_t::free_render_item(render_item_t* item)
{
    if (!item)
        return;
    release_pass(item->pass);
    item->pass = nullptr;
    record_pool().give_back(static_cast<item_record_t*>(item));
}

bool context_t::setup_render_item(render_item_t* item)
{
    auto& record = *static_cast<item_record_t*>(item);
    if (!record.pass)
        return false;
    if (!(record.shader = shared_setup<shader_setup_t>(*this, shader_setups, record)))
        return false;
    if (!(record.uniform = shared_setup<uniform_setup_t>(*this, uniform_setups, record)))
        return false;
    if (!(record.stream = own_setup<stream_setup_t>(*this, record)))
        return false;
    if (!(record.sampler = own_setup<sampler_setup_t>(*this, record)))
        return false;
    return (record.state = shared_setup<state_setup_t>(*this, state_setups, record)) != nullptr;
}

void context_t::release_render_item(render_item_t* item)
{
    auto& record = *static_cast<item_record_t*>(item);
    for (setup_t** marker : {&bound_shader, &bound_state, &bound_sampler, &bound_stream}) {
        setup_t* bound = *marker;
        if (bound && (bound == record.shader || bound == record.state || bound == record.sampler ||
                      bound == record.stream))
            *marker = nullptr;
    }
    record.shader = nullptr;
    record.uniform = nullptr;
    record.state = nullptr;
    setup_pool<stream_setup_t>().give_back(record.stream);
    record.stream = nullptr;
    setup_pool<sampler_setup_t>().give_back(record.sampler);
    record.sampler = nullptr;
}

bool context_t::bind_setup(setup_t* setup, setup_t*& marker, item_record_t& record)
{
    if (setup == marker)
        return true;
    if (!setup || !setup->bind(*this, record))
        return false;
    marker = setup;
    return true;
}

bool context_t::bind_render_item(render_item_t* item) { return bind_setups(*static_cast<item_record_t*>(item)); }

bool context_t::bind_setups(item_record_t& record)
{
    if (!bind_setup(record.shader, bound_shader, record) || !bind_setup(record.state, bound_state, record) ||
        !bind_setup(record.sampler, bound_sampler, record))
        return false;
    if (!record.stream || !record.stream->bind(*this, record))
        return false;
    bound_stream = record.stream;
    return record.uniform && record.uniform->bind(*this, record);
}

void context_t::forget_bindings()
{
    bound_shader = nullptr;
    bound_state = nullptr;
    bound_sampler = nullptr;
    bound_stream = nullptr;
    forget_stream_state();
    matrices_known = false;
}

void context_t::sort_render_items(render_item_t** items, uint32_t first, uint32_t count)
{
    // Every item has a sampler setup of its own: grouping by it would part
    // nothing that the shader and state keep together.
    group_render_items(items + first, count, [](const render_item_t* item) {
        const auto* record = static_cast<const item_record_t*>(item);
        return std::make_pair(reinterpret_cast<uintptr_t>(record->shader), reinterpret_cast<uintptr_t>(record->state));
    });
}

// The display lists of the state setups go with their setups: a mode change
// leaks none.
void context_t::drop_setup_caches()
{
    forget_bindings();
    shader_setups.clear();
    uniform_setups.clear();
    state_setups.clear();
}

void context_t::release_mode_resources()
{
    for (link_ptr_t<program_u>& bound : bound_programs_)
        bound.reset();
    drop_setup_caches();
}

uint32_t render_record_blocks() { return record_pool().block_count(); }

}  // namespace zarel::gl
