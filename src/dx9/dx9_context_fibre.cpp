// Vertex streams: the declaration of an item's vertex elements against the
// vertex inputs of its shader, the device streams its buffers feed, and their
// binding with the indices before a draw.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "dx9/dx9_buffer.h"
#include "dx9/dx9_setups.h"
#include "render/effect.h"
#include "render/shader_object_unit.h"
#include "system/log.h"

namespace zarel::dx9 {

namespace {

// Usages other than normal, colour and texcoord are all declared as position, so a new usage needs
// its own case here or it feeds the position input.
uint8_t declaration_usage(vertex_usage_t usage)
{
    switch (usage) {
    case vertex_usage_normal: return d3d9::decl_usage_normal;
    case vertex_usage_color: return d3d9::decl_usage_color;
    case vertex_usage_texcoord: return d3d9::decl_usage_texcoord;
    default: return d3d9::decl_usage_position;
    }
}

// All eight bytes of each element, so that lists compare whole.
std::vector<uint64_t> declaration_key(const std::vector<d3d9::vertex_element_t>& elements)
{
    // One 64-bit word stands for one element, which holds only while an element is exactly eight
    // bytes. The end element is part of the key too.
    std::vector<uint64_t> key(elements.size());
    std::memcpy(key.data(), elements.data(), elements.size() * sizeof(d3d9::vertex_element_t));
    return key;
}

// Null when the reference has no stream. Callers then see no attributes and a stride of 0.
const vertex_layout_t* layout_of(const buffer_ref_t& reference)
{
    return reference.stream ? reference.stream->layout : nullptr;
}

// The bytes of an index of the reference's format; 0 for none known.
uint32_t index_bytes(const buffer_ref_t& reference)
{
    // Only the first attribute's type is looked at; the caller refuses to bind on 0.
    const vertex_layout_t* layout = layout_of(reference);
    if (!layout || layout->attribute_count == 0)
        return 0;
    switch (vertex_format_type(layout->attributes[0].code)) {
    case vertex_type_unsigned_short: return 2;
    case vertex_type_unsigned_int: return 4;
    default: return 0;
    }
}

}  // namespace

uint8_t get_d3d_fibre_type(uint32_t code)
{
    const uint32_t count = vertex_format_count(code);
    const uint32_t type = vertex_format_type(code);
    // The low flag bit picks between two readings of the same four bytes: as a colour the shader
    // gets them scaled to 0..1, as ubyte4 it gets the plain numbers 0 to 255.
    if (type == vertex_type_unsigned_byte && count == 4)
        return vertex_format_flags(code) & 1 ? d3d9::decl_type_color : d3d9::decl_type_ubyte4;
    // Relies on the four float types having consecutive values: a count of 3 gives float1 + 2,
    // which is float3.
    if (type == vertex_type_float && count >= 1 && count <= 4)
        return uint8_t(d3d9::decl_type_float1 + (count - 1));
    ZL_FATAL("[dx9] Unsupported descriptor type!");
}

vertex_declaration_setup_t::~vertex_declaration_setup_t()
{
    // The setup owns the reference that find_declaration got from the device, so the declaration
    // goes when its cache entry does.
    if (declaration_)
        declaration_->release();
}

bool vertex_declaration_setup_t::bind(context_t& context, item_record_t&)
{
    const d3d9::result_t result = context.device()->set_vertex_declaration(declaration_);
    if (!d3d9::succeeded(result)) {
        context_t::report("Failed to set vertex declaration.", result);
        return false;
    }
    return true;
}

vertex_declaration_setup_t* context_t::find_declaration(const std::vector<d3d9::vertex_element_t>& elements,
                                                        const item_record_t& item)
{
    std::vector<uint64_t> key = declaration_key(elements);
    const auto found = declarations_.find(key);
    if (found != declarations_.end())
        return found->second.get();
    d3d9::vertex_declaration_t* made = nullptr;
    // Without a device the call counts as refused and takes the same failure path. A refusal is
    // not cached, so the next request for the same list tries again.
    const d3d9::result_t result = device_ ? device_->create_vertex_declaration(elements.data(), &made)
                                          : d3d9::error_invalid_call;
    if (!d3d9::succeeded(result)) {
        dump_render_item(item);
        report("Failed to create vertex shader declaration!", result);
        return nullptr;
    }
    auto setup = std::make_unique<vertex_declaration_setup_t>(made);
    // The plain pointer is taken before the move empties the local owner. It stays good while the
    // map holds the entry, so items may keep it only until the caches are dropped.
    vertex_declaration_setup_t* kept = setup.get();
    declarations_.emplace(std::move(key), std::move(setup));
    return kept;
}

// Each element goes to the shader input whose name ends with its own; an
// element that no input takes is left out. Where the device cannot read two
// elements of one stream at the same offset, the second is read through a
// stream of its own over the same buffer.
bool fibre_setup_t::init(context_t& context, item_record_t& item)
{
    // Init may run again on the same setup, and pairs left from before would bind streams twice.
    pairs.clear();
    shader_file_lock_t shader(item.pass ? item.pass->vertex_program.get() : nullptr);
    if (!shader.valid()) {
        log_error("[dx9] The vertex shader of the pass cannot be read.");
        return false;
    }
    const bool share = (context.caps.dev_caps2 & d3d9::dev_caps2_share_stream_offset) != 0;
    const std::vector<buffer_ref_t>& buffers = item.proto->vertex_refs;
    // Streams 0 to size - 1 belong to the buffers themselves, so extra ones are numbered from
    // there: with two buffers the first extra stream is 2.
    auto next_stream = uint32_t(buffers.size());
    std::vector<d3d9::vertex_element_t> elements;
    for (uint32_t i = 0; i < buffers.size(); ++i) {
        pairs.push_back({i, i});
        // Wider than any offset, so that -1 matches none. Only elements the shader takes update
        // it; skipped ones do not count as neighbours.
        int64_t previous_offset = -1;
        const vertex_layout_t* layout = layout_of(buffers[i]);
        for (uint32_t e = 0; layout && e < layout->attribute_count; ++e) {
            const vertex_attribute_t& attribute = layout->attributes[e];
            const int32_t input = shader.view().find_vertex_input(attribute.semantic ? attribute.semantic : "");
            if (input < 0)
                continue;
            // Usage and index come from the shader's own input, not from the layout's name, so
            // that the declaration agrees with what the shader declares.
            const vertex_semantic_t semantic = vertex_semantic_of(shader.view().symbol(uint32_t(input)).values[0]);
            const uint32_t offset = vertex_format_offset(attribute.code);
            d3d9::vertex_element_t element;
            element.stream = uint16_t(i);
            element.offset = uint16_t(offset);
            element.type = get_d3d_fibre_type(attribute.code);
            element.usage = declaration_usage(semantic.usage);
            element.usage_index = semantic.index;
            // With two buffers and two elements at offset 12 of buffer 0, the first stays on
            // stream 0 and the second moves to stream 2, still at offset 12. The pair {0, 2} makes
            // bind set buffer 0 on both streams.
            if (int64_t(offset) == previous_offset && !share) {
                element.stream = uint16_t(next_stream);
                pairs.push_back({i, next_stream++});
            }
            elements.push_back(element);
            previous_offset = offset;
        }
    }
    // The device is given no element count and reads the list up to this end mark, so it must come
    // last.
    d3d9::vertex_element_t end;
    end.stream = d3d9::end_stream;
    end.type = d3d9::decl_type_unused;
    elements.push_back(end);
    item.declaration = context.find_declaration(elements, item);
    return item.declaration != nullptr;
}

// The draw reads as many vertices as the shortest buffer holds.
bool fibre_setup_t::bind(context_t& context, item_record_t& item)
{
    d3d9::device_t* device = context.device();
    const r_proto_t& proto = *item.proto;
    const std::vector<buffer_ref_t>& buffers = proto.vertex_refs;
    // Zero means no count taken yet: counts of 100, 60 and 80 give 100, then 60, then 60.
    context.stream_vertex_count = 0;
    for (const ref_map_t& pair : pairs) {
        const uint32_t count = buffers[pair.buffer].range().count;
        context.stream_vertex_count =
            context.stream_vertex_count == 0 ? count : std::min(context.stream_vertex_count, count);
    }
    for (const ref_map_t& pair : pairs) {
        const buffer_ref_t& reference = buffers[pair.buffer];
        const vertex_layout_t* layout = layout_of(reference);
        const uint32_t stride = layout ? layout->stride : 0;
        // Computed in 64 bits so that the limit check below sees the true size before it is
        // narrowed.
        const uint64_t size = uint64_t(stride) * reference.range().count;
        mapped_range_t mapped;
        d3d9::result_t result = d3d9::error_invalid_call;
        // The order matters: mapped.buffer is set only once map_range succeeds, and any failed
        // test leaves the result at the invalid-call error. Data held in memory is streamed once
        // per pair, so a buffer on two streams is copied twice.
        if (size <= UINT32_MAX && context.map_range(reference, uint32_t(size), true, 0, mapped) &&
            !mapped.buffer->is_index())
            result = device->set_stream_source(pair.stream, mapped.buffer->vertex_object(), mapped.offset, stride);
        if (!d3d9::succeeded(result)) {
            context.dump_render_item(item);
            char message[64];
            std::snprintf(message, sizeof message, "Failed set stream source #%u", pair.stream);
            context_t::report(message, result);
            return false;
        }
    }
    // Cleared before the index checks, so a draw without indices or a failed index bind leaves no
    // offset of an earlier item behind.
    context.index_offset = -1;
    if (!proto.indexed())
        return true;
    const buffer_ref_t& indices = proto.index_refs.front();
    const uint32_t count = indices.range().count;
    if (count == 0) {
        log_error("[dx9] Failed setting indices.");
        return false;
    }
    const uint32_t size = index_bytes(indices);
    if (size == 0) {
        log_error("[dx9] Unknown index size.");
        return false;
    }
    mapped_range_t mapped;
    d3d9::result_t result = d3d9::error_invalid_call;
    // The product is tested in 64 bits first: 0x80000000 indices of 2 bytes would wrap to 0 in 32
    // bits. The buffer must also agree to this index size, since the device takes the size from
    // the index buffer and not from the draw call.
    if (uint64_t(count) * size <= UINT32_MAX && context.map_range(indices, count * size, false, size, mapped) &&
        mapped.buffer->is_index() && mapped.buffer->ensure_index_size(size))
        result = device->set_indices(mapped.buffer->index_object());
    if (!d3d9::succeeded(result)) {
        context.dump_render_item(item);
        context_t::report("Failed setting indices.", result);
        return false;
    }
    // Kept in bytes; draw_render_item divides it by index_size, so 600 with 2-byte indices starts
    // 300 indices in. Both fields must therefore be set together.
    context.index_offset = mapped.offset;
    context.index_size = size;
    return true;
}

}  // namespace zarel::dx9
