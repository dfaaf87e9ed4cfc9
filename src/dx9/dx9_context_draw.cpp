// Render items on Direct3D 9: the record pool, the sort by what they bind,
// the draw with its counters, and the diagnostic dump of an item. Preparing,
// binding and releasing an item's setups is dx9_context_pipeline.cpp's.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <tuple>

#include "dx9/dx9_buffer.h"
#include "dx9/dx9_setups.h"
#include "render/effect.h"
#include "render/material.h"
#include "render/render_item_order.h"
#include "render/render_item_pool.h"
#include "render/render_resource_access.h"
#include "system/log.h"
#include "system/resource_item.h"
#include "zlcore/strings/mstring.h"

namespace zarel::dx9 {

namespace {

render_item_pool_t<item_record_t>& record_pool()
{
    static render_item_pool_t<item_record_t> pool;
    return pool;
}

struct primitive_t {
    uint32_t device_type;
    // Primitives of n elements.
    uint32_t (*count)(uint32_t n);
};

// By the prototype's primitive type; a line loop is drawn as a line strip
// that comes back to its first element.
const primitive_t primitives[] = {
    {d3d9::primitive_triangle_list, [](uint32_t n) { return n / 3; }},
    {d3d9::primitive_triangle_strip, [](uint32_t n) { return n >= 2 ? n - 2 : 0; }},
    {d3d9::primitive_triangle_fan, [](uint32_t n) { return n >= 2 ? n - 2 : 0; }},
    {d3d9::primitive_line_list, [](uint32_t n) { return n / 2; }},
    {d3d9::primitive_line_strip, [](uint32_t n) { return n >= 1 ? n - 1 : 0; }},
    {d3d9::primitive_line_strip, [](uint32_t n) { return n >= 2 ? n : 0; }},
};

// Bytes of a reference in memory (the null buffer's, a system-memory block),
// from its range's start; null for a device buffer, whose bytes cannot be read.
const uint8_t* memory_of(const buffer_ref_t& reference)
{
    const r_buffer_t* buffer = reference.buffer;
    const auto start = reinterpret_cast<uintptr_t>(reference.range().data);
    if (!buffer || buffer->permanent())
        return reinterpret_cast<const uint8_t*>(start);
    if (buffer->flags & r_buffer_sysmem)
        return static_cast<const uint8_t*>(buffer->data) + start;
    return nullptr;
}

const char* item_name(const c_item_t* item) { return item ? item->name().c_str() : "<none>"; }

}  // namespace

render_item_t* context_t::alloc_render_item() { return record_pool().take(); }

// What the item still owns goes with it, in case nobody released it first.
void context_t::free_render_item(render_item_t* item)
{
    if (!item)
        return;
    release_render_item(item);
    if (item->pass) {
        if (render_resource_access_t* access = render_resource_access())
            access->release_pass_reference(item->pass);
        else
            item->pass->release_reference();
        item->pass = nullptr;
    }
    record_pool().give_back(static_cast<item_record_t*>(item));
}

void context_t::sort_render_items(render_item_t** items, uint32_t first, uint32_t count)
{
    // Every item has sampler states of its own: grouping by them would part
    // nothing that the shader, declaration and state keep together.
    group_render_items(items + first, count, [](const render_item_t* item) {
        const auto* record = static_cast<const item_record_t*>(item);
        return std::make_tuple(reinterpret_cast<uintptr_t>(record->shader),
                               reinterpret_cast<uintptr_t>(record->declaration),
                               reinterpret_cast<uintptr_t>(record->state));
    });
}

namespace {

// A line strip of the loop's n elements and its first one again, through
// indices streamed for it: the element numbers themselves, or the item's
// own indices when they lie in memory.
d3d9::result_t draw_line_loop(context_t& context, const r_proto_t& proto, uint32_t n, uint32_t first)
{
    std::vector<uint32_t> values(n + 1);
    if (proto.indexed()) {
        const buffer_ref_t& indices = proto.index_refs.front();
        const uint8_t* bytes = memory_of(indices);
        const uint32_t size = context.index_size;
        if (!bytes || uint64_t(first) + n > indices.range().count) {
            log_error("[dx9] A line loop cannot be closed from indices the device holds.");
            return d3d9::error_invalid_call;
        }
        for (uint32_t i = 0; i < n; ++i) {
            values[i] = 0;
            std::memcpy(&values[i], bytes + (uint64_t(first) + i) * size, size);
        }
    } else {
        for (uint32_t i = 0; i < n; ++i)
            values[i] = first + i;
    }
    values[n] = values[0];
    const uint32_t size = *std::max_element(values.begin(), values.end()) > 0xFFFF ? 4 : 2;
    const uint64_t bytes = uint64_t(n + 1) * size;
    r_buffer_t* target = bytes <= UINT32_MAX ? context.get_dynamic_buffer(uint32_t(bytes), false, size) : nullptr;
    auto* buffer = target ? static_cast<device_buffer_t*>(target->hw()) : nullptr;
    auto* locked = buffer ? static_cast<uint8_t*>(buffer->lock_buffer(target->used, uint32_t(bytes))) : nullptr;
    if (!locked)
        return d3d9::error_invalid_call;
    for (uint32_t i = 0; i <= n; ++i)
        std::memcpy(locked + uint64_t(i) * size, &values[i], size);
    buffer->close();
    const uint32_t start = target->used / size;
    target->used += uint32_t(bytes);
    const d3d9::result_t result = context.device()->set_indices(buffer->index_object());
    if (!d3d9::succeeded(result))
        return result;
    return context.device()->draw_indexed_primitive(d3d9::primitive_line_strip, 0, 0, context.stream_vertex_count,
                                                     start, n);
}

}  // namespace

void context_t::draw_render_item(render_item_t& base)
{
    auto& item = static_cast<item_record_t&>(base);
    r_proto_t* proto = item.proto;
    if (!proto)
        return;
    if (!bind_render_item(&item)) {
        dump_render_item(item);
        proto->flags |= r_proto_bind_failed;
        return;
    }
    const uint32_t n = proto->element_count();
    const uint32_t first = proto->first_element;
    if (proto->primitive_type >= std::size(primitives))
        ZL_FATAL("[dx9] unknown primitive encountered");
    const primitive_t& primitive = primitives[proto->primitive_type];
    const uint32_t count = primitive.count(n);
    const bool indexed = proto->indexed() || proto->primitive_type == r_line_loop;
    d3d9::result_t result;
    if (proto->primitive_type == r_line_loop) {
        result = draw_line_loop(*this, *proto, n, first);
    } else if (indexed) {
        const uint64_t start = first + uint64_t(index_offset) / index_size;
        result = start <= UINT32_MAX ? device_->draw_indexed_primitive(primitive.device_type, 0, 0,
                                                                        stream_vertex_count, uint32_t(start), count)
                                     : d3d9::error_invalid_call;
    } else {
        result = device_->draw_primitive(primitive.device_type, first, count);
    }
    if (!d3d9::succeeded(result)) {
        dump_render_item(item);
        char message[96];
        std::snprintf(message, sizeof message, "(#%u) %s failed: primitive type %u.", draw_sequence,
                      indexed ? "DrawIndexedPrimitive" : "DrawPrimitive", primitive.device_type);
        report(message, result);
        proto->flags |= r_proto_bind_failed;
    }
    // Lines count with the triangles on this back end.
    statistics[0] += count;
    statistics[2] += n;
    statistics[4] += 1;
    ++draw_sequence;
}

void context_t::dump_render_item(const item_record_t& item) const
{
    const r_proto_t* proto = item.proto;
    if (!proto)
        return;
    const uint32_t vertices = proto->vertex_refs.empty() ? 0 : proto->vertex_refs.front().range().count;
    const uint32_t indices = proto->indexed() ? proto->index_refs.front().range().count : 0;
    const material_t* material = nullptr;
    if (proto->material && proto->material->unit)
        if (auto* unit = dynamic_cast<material_u*>(proto->material->unit))
            material = unit->material();
    string_local_t<128> effect_name;
    if (material && material->effect.get())
        material->effect.get()->get_name(effect_name);
    log_info("[dx9] [render_item] %5u vtx/%5u idx, mat %s - [fx %s, bias %d] (tx %s - %s)", vertices, indices,
             item_name(proto->material), effect_name.c_str()[0] ? effect_name.c_str() : "<none>",
             material ? material->queue_bias : 0, item_name(material ? material->textures[0].get() : nullptr),
             item_name(material ? material->textures[1].get() : nullptr));
}

}  // namespace zarel::dx9
