// Vertex streams and drawing: the stream setup matches the vertex program's
// inputs to the elements of the prototype's vertex buffers (one binding word
// per attribute slot), its bind walks the 31 slots, and draw_render_item
// issues the draw and counts the frame statistics.
#include <algorithm>
#include <iterator>

#include "gl/gl_buffers.h"
#include "gl/gl_setups.h"
#include "render/effect.h"
#include "render/render_proto.h"
#include "system/log.h"

namespace zarel::gl {

namespace {

// Where a reference's bytes are for OpenGL: the buffer object to bind (0 for
// client memory) and the address, or offset into the object, of its first
// byte.
struct stream_source_t {
    GLuint object = 0;
    // An address, or an offset into the object: integer arithmetic, as an
    // offset from a null pointer is no pointer arithmetic.
    uintptr_t base = 0;
};

stream_source_t source_of(const buffer_ref_t& reference)
{
    // Only a stream's range function can start a reference past its buffer's
    // start; without one the count alone would be worked out.
    const auto start = reference.stream && reference.stream->range
                           ? reinterpret_cast<uintptr_t>(reference.stream->range(reference).data)
                           : uintptr_t(0);
    const r_buffer_t* buffer = reference.buffer;
    stream_source_t source;
    if (!buffer || buffer->permanent()) {
        source.base = start;
    } else if (buffer->flags & r_buffer_sysmem) {
        source.base = reinterpret_cast<uintptr_t>(buffer->data) + start;
    } else if (const auto* hw = static_cast<const hw_buffer_t*>(buffer->hw())) {
        source.object = hw->name();
        source.base = reinterpret_cast<uintptr_t>(hw->system_copy()) + start;
    }
    return source;
}

struct primitive_t {
    GLenum mode;
    // Triangles or lines of n elements.
    uint32_t (*shapes)(uint32_t n);
    bool lines;
};

const primitive_t primitives[] = {
    {GL_TRIANGLES, [](uint32_t n) { return n / 3; }, false},
    {GL_TRIANGLE_STRIP, [](uint32_t n) { return n >= 2 ? n - 2 : 0; }, false},
    {GL_TRIANGLE_FAN, [](uint32_t n) { return n >= 2 ? n - 2 : 0; }, false},
    {GL_LINES, [](uint32_t n) { return n / 2; }, true},
    {GL_LINE_STRIP, [](uint32_t n) { return n >= 1 ? n - 1 : 0; }, true},
    {GL_LINE_LOOP, [](uint32_t n) { return n; }, true},
};

void client_array(const entry_points_t& gl, GLenum array, bool enable)
{
    if (enable)
        gl.glEnableClientState(array);
    else
        gl.glDisableClientState(array);
}

}  // namespace

buffer_binding_t make_buffer_binding(uint32_t buffer_index, uint32_t stride, uint32_t element_code)
{
    return (buffer_index & 0xF) | vertex_format_offset(element_code) << 4 | (stride & 0xFF) << 12 |
           vertex_format_type(element_code) << 20 | vertex_format_count(element_code) << 23 |
           vertex_format_flags(element_code) << 26;
}

bool stream_setup_t::init(context_t&, item_record_t& item)
{
    std::fill(std::begin(words), std::end(words), 0);
    active = 0;
    shader_file_lock_t file(item.pass->vertex_program.get());
    if (!file.valid())
        return true;
    const std::vector<buffer_ref_t>& buffers = item.proto->vertex_refs;
    // The word has four bits for the buffer.
    const size_t searched = std::min<size_t>(buffers.size(), stream_max_buffers);
    for (uint32_t s = 0; s < file.view().symbol_count(); ++s) {
        const shader_symbol_t symbol = file.view().symbol(s);
        if (symbol.kind != shader_symbol_vertex_input)
            continue;
        buffer_binding_t word = 0;
        for (size_t b = 0; b < searched && !word; ++b) {
            const vertex_layout_t* layout = buffers[b].stream ? buffers[b].stream->layout : nullptr;
            if (!layout)
                continue;
            for (uint32_t e = 0; e < layout->attribute_count && !word; ++e) {
                const vertex_attribute_t& element = layout->attributes[e];
                if (element.semantic && symbol_name_matches(symbol.name, element.semantic))
                    word = make_buffer_binding(uint32_t(b), layout->stride, element.code);
            }
        }
        if (!word) {
            log_error("[gl] unable to map fibres");
            return false;
        }
        for (uint32_t v = 0; v < symbol.value_count(); ++v)
            if (symbol.values[v] < stream_slot_count) {
                words[symbol.values[v]] = word;
                active |= 1u << symbol.values[v];
            }
    }
    return true;
}

namespace {

// Slots 0, 2, 5, 6 and 7 to 30 have binders; 1, 3 and 4 none.
constexpr uint32_t binder_slots = ~0u >> 1 & ~(1u << 1 | 1u << 3 | 1u << 4);
constexpr uint32_t texture_slots = 0xFFu << 7;
constexpr uint32_t generic_slots = 0xFFFFu << 15;

GLenum client_array_of(uint32_t slot)
{
    switch (slot) {
    case 0: return GL_VERTEX_ARRAY;
    case 2: return GL_NORMAL_ARRAY;
    case 5: return GL_COLOR_ARRAY;
    case 6: return GL_SECONDARY_COLOR_ARRAY;
    default: return GL_TEXTURE_COORD_ARRAY;
    }
}

void select_client_unit(context_t& context, uint32_t slot)
{
    if (slot >= 7 && slot <= 14 && context.client_texture_unit != slot - 7) {
        context.gl.glClientActiveTexture(GL_TEXTURE0 + (slot - 7));
        context.client_texture_unit = slot - 7;
    }
}

// The binders of every slot: the slots with a word point their arrays at
// their elements, every other slot's array is disabled. What a slot already
// holds (the same element of the same buffer at the same place, or nothing)
// costs no call, so the walk over the 31 slots touches only the bits that
// differ.
[[gnu::noinline]] void bind_slots(const stream_setup_t& setup, context_t& context, item_record_t& item)
{
    const entry_points_t& gl = context.gl;
    const uint32_t binders = context.stream_binders;
    const uint32_t active = setup.active;
    const buffer_binding_t* words = setup.words;
    const std::vector<buffer_ref_t>& buffers = item.proto->vertex_refs;
    uint32_t pointed = 0;
    // Elements of one buffer share its source: it is asked once.
    uint32_t source_index = stream_max_buffers;
    stream_source_t source;
    for (uint32_t pending = active & binders; pending; pending &= pending - 1) {
        const auto slot = uint32_t(__builtin_ctz(pending));
        const uint32_t bit = 1u << slot;
        const buffer_binding_t word = words[slot];
        if (binding_buffer(word) >= buffers.size())
            continue;
        pointed |= bit;
        if (binding_buffer(word) != source_index) {
            source_index = binding_buffer(word);
            source = source_of(buffers[source_index]);
        }
        const uintptr_t pointer = source.base + binding_offset(word);
        stream_slot_state_t& held = context.stream_slots[slot];
        const bool enabled = (context.stream_known & context.stream_enabled & bit) != 0;
        if (enabled && held.word == word && held.object == source.object && held.pointer == pointer)
            continue;
        select_client_unit(context, slot);
        context.bind_array_buffer(source.object);
        const auto* address = reinterpret_cast<const void*>(pointer);
        const auto count = GLint(binding_count(word));
        const GLenum type = 0x1400 + binding_type(word);
        const auto stride = GLsizei(binding_stride(word));
        const bool generic = slot >= 15;
        switch (slot) {
        case 0: gl.glVertexPointer(count, type, stride, address); break;
        case 2: gl.glNormalPointer(type, stride, address); break;
        case 5: gl.glColorPointer(count, type, stride, address); break;
        case 6: gl.glSecondaryColorPointer(count, type, stride, address); break;
        default:
            if (generic)
                gl.glVertexAttribPointer(slot - 15, count, type, binding_normalized(word), stride, address);
            else
                gl.glTexCoordPointer(count, type, stride, address);
            break;
        }
        if (!enabled) {
            if (generic)
                gl.glEnableVertexAttribArray(slot - 15);
            else
                client_array(gl, client_array_of(slot), true);
        }
        held = {word, source.object, pointer};
        context.stream_known |= bit;
        context.stream_enabled |= bit;
    }
    const uint32_t maybe_enabled = context.stream_enabled | ~context.stream_known;
    for (uint32_t pending = binders & ~pointed & maybe_enabled; pending; pending &= pending - 1) {
        const auto slot = uint32_t(__builtin_ctz(pending));
        select_client_unit(context, slot);
        if (slot >= 15)
            gl.glDisableVertexAttribArray(slot - 15);
        else
            client_array(gl, client_array_of(slot), false);
        context.stream_known |= 1u << slot;
        context.stream_enabled &= ~(1u << slot);
    }
}

}  // namespace

// Most items draw from the arrays the item before them left: the check that
// they do is kept small, and the binders run only when something differs.
bool stream_setup_t::bind(context_t& context, item_record_t& item)
{
    const std::vector<buffer_ref_t>& buffers = item.proto->vertex_refs;
    const uint32_t binders = context.stream_binders;
    const uint32_t wanted = active & binders;
    // Exactly the wanted slots known and enabled, no other one maybe enabled.
    bool held = (context.stream_known & context.stream_enabled & binders) == wanted &&
                (~context.stream_known & binders) == 0;
    uint32_t source_index = stream_max_buffers;
    stream_source_t source;
    for (uint32_t pending = wanted; held && pending; pending &= pending - 1) {
        const auto slot = uint32_t(__builtin_ctz(pending));
        const buffer_binding_t word = words[slot];
        if (binding_buffer(word) >= buffers.size()) {
            held = false;
            break;
        }
        if (binding_buffer(word) != source_index) {
            source_index = binding_buffer(word);
            source = source_of(buffers[source_index]);
        }
        const stream_slot_state_t& slot_state = context.stream_slots[slot];
        held = slot_state.word == word && slot_state.object == source.object &&
               slot_state.pointer == source.base + binding_offset(word);
    }
    if (!held)
        bind_slots(*this, context, item);
    return true;
}

// Slots whose binders' entry points exist; the entry points are those of
// the OpenGL context the stream state starts again with.
void context_t::forget_stream_state()
{
    stream_known = 0;
    stream_enabled = 0;
    client_texture_unit = ~0u;
    stream_binders = binder_slots;
    if (!gl.glClientActiveTexture)
        stream_binders &= ~texture_slots;
    if (!gl.glVertexAttribPointer)
        stream_binders &= ~generic_slots;
    if (!gl.glSecondaryColorPointer)
        stream_binders &= ~(1u << 6);
}

void context_t::draw_render_item(render_item_t& item)
{
    r_proto_t* proto = item.proto;
    if (!proto)
        return;
    if (!bind_setups(static_cast<item_record_t&>(item))) {
        proto->flags |= r_proto_bind_failed;
        return;
    }
    const uint32_t n = proto->element_count();
    const uint32_t first = proto->first_element;
    if (n == 0) {
        proto->flags |= r_proto_bind_failed;
        return;
    }
    if (proto->primitive_type >= std::size(primitives)) {
        log_error("[gl] Unknown geometry type.");
        proto->flags |= r_proto_bind_failed;
        return;
    }
    const primitive_t& primitive = primitives[proto->primitive_type];
    if (proto->indexed()) {
        const buffer_ref_t& indices = proto->index_refs.front();
        const vertex_layout_t* layout = indices.stream ? indices.stream->layout : nullptr;
        const uint32_t code =
            layout && layout->attribute_count ? vertex_format_type(layout->attributes[0].code) : 0;
        GLenum type = 0;
        uint32_t size = 0;
        if (code == vertex_type_unsigned_short) {
            type = GL_UNSIGNED_SHORT;
            size = 2;
        } else if (code == vertex_type_unsigned_int) {
            type = GL_UNSIGNED_INT;
            size = 4;
        } else {
            log_error("[gl] Unknown index size.");
            proto->flags |= r_proto_bind_failed;
            return;
        }
        const stream_source_t source = source_of(indices);
        bind_element_buffer(source.object);
        gl.glDrawElements(primitive.mode, GLsizei(n), type,
                          reinterpret_cast<const void*>(source.base + uintptr_t(first) * size));
    } else {
        gl.glDrawArrays(primitive.mode, GLint(first), GLsizei(n));
    }
    statistics[primitive.lines ? 1 : 0] += primitive.shapes(n);
    statistics[2] += n;
    statistics[4] += 1;
}

}  // namespace zarel::gl
