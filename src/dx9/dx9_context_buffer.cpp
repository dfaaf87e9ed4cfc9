// The context's buffers: device buffers of render buffers, and the streaming
// buffers through which data kept in memory reaches the device. Two vertex
// buffers are written in turn with no-overwrite locks until the one in use
// is full, then the other starts again with a discard, so that the device
// never waits for a buffer it still draws from; index data does the same in
// one buffer per index size.
#include <cstring>

#include "dx9/dx9_buffer.h"
#include "dx9/dx9_context.h"
#include "system/log.h"

namespace zarel::dx9 {

namespace {

constexpr uint32_t vertex_stream_flags = r_buffer_dynamic | r_buffer_vertex;
constexpr uint32_t index_stream_flags = r_buffer_dynamic | r_buffer_index;
// A streaming buffer made larger grows in steps of this size.
constexpr uint32_t growth_step = 1u << 20;

device_buffer_t* device_buffer_of(const r_buffer_t& buffer) { return static_cast<device_buffer_t*>(buffer.hw()); }

}  // namespace

// A static buffer the device refuses ends the program: the render core has
// no way to go on without the storage it asked for.
void context_t::create_hw_buffer(r_buffer_t* buffer)
{
    if (!buffer || buffer->permanent() || (buffer->flags & r_buffer_sysmem) || buffer->data)
        return;
    device_buffer_t* made = device_buffer_t::create(*this, buffer);
    if (!made) {
        if ((buffer->flags & r_buffer_kind_mask) == r_buffer_index)
            ZL_FATAL("Failed to allocate index buffer");
        ZL_FATAL("Failed to allocate vertex buffer");
    }
    buffer->data = made;
    made->refill();
}

void context_t::free_hw_buffer(r_buffer_t* buffer)
{
    if (!buffer || buffer->permanent() || (buffer->flags & r_buffer_sysmem))
        return;
    delete device_buffer_of(*buffer);
    buffer->data = nullptr;
}

bool context_t::make_streaming_buffer(r_buffer_t& buffer, uint32_t size, uint32_t flags, uint32_t index_size)
{
    buffer.size = size;
    buffer.used = 0;
    buffer.flags = flags;
    buffer.data = device_buffer_t::create(*this, &buffer, index_size);
    return buffer.data != nullptr;
}

void context_t::create_streaming_buffers()
{
    if (!make_streaming_buffer(stream_vertices_[0], dynamic_buffer_bytes, vertex_stream_flags) ||
        !make_streaming_buffer(stream_vertices_[1], dynamic_buffer_bytes, vertex_stream_flags))
        ZL_FATAL("Failed to allocate vertex buffer");
    if (!make_streaming_buffer(stream_indices_, dynamic_buffer_bytes, index_stream_flags))
        ZL_FATAL("Failed to allocate index buffer");
}

void context_t::release_streaming_buffers()
{
    for (r_buffer_t* buffer : {&stream_vertices_[0], &stream_vertices_[1], &stream_indices_, &stream_indices32_}) {
        delete device_buffer_of(*buffer);
        *buffer = r_buffer_t();
    }
    current_vertices_ = 0;
}

// Made again at the size that fits; when the device refuses that, the old
// size is made again so that smaller requests still stream.
bool context_t::grow_streaming_buffer(r_buffer_t& buffer, uint32_t size)
{
    const uint32_t old_size = buffer.size;
    const uint32_t flags = buffer.flags & ~uint32_t(r_buffer_discard);
    const uint32_t index_size = &buffer == &stream_indices32_ ? 4 : 2;
    const uint64_t grown = (uint64_t(size) + growth_step - 1) / growth_step * growth_step;
    delete device_buffer_of(buffer);
    buffer.data = nullptr;
    if (grown <= UINT32_MAX && make_streaming_buffer(buffer, uint32_t(grown), flags, index_size))
        return true;
    make_streaming_buffer(buffer, old_size, flags, index_size);
    return false;
}

r_buffer_t* context_t::get_dynamic_buffer(uint32_t size, bool vertex, uint32_t index_size)
{
    r_buffer_t* buffer = nullptr;
    if (vertex) {
        buffer = &stream_vertices_[current_vertices_];
        if (buffer->data && uint64_t(buffer->used) + size <= buffer->size)
            return buffer;
        current_vertices_ ^= 1;
        buffer = &stream_vertices_[current_vertices_];
    } else {
        buffer = index_size == 4 ? &stream_indices32_ : &stream_indices_;
        if (!buffer->data && index_size == 4 && device_ &&
            !make_streaming_buffer(*buffer, dynamic_buffer_bytes, index_stream_flags, 4))
            return nullptr;
        if (buffer->data && uint64_t(buffer->used) + size <= buffer->size)
            return buffer;
    }
    if (!buffer->data)
        return nullptr;
    if (size > buffer->size && !grow_streaming_buffer(*buffer, size))
        return nullptr;
    buffer->flags |= r_buffer_discard;
    buffer->used = 0;
    return buffer;
}

// A device buffer is used where the data is; everything else (the null
// buffer's memory, a system-memory block) is copied into a streaming buffer.
bool context_t::map_range(const buffer_ref_t& reference, uint32_t size, bool vertex, uint32_t index_size,
                          mapped_range_t& out)
{
    const r_buffer_t* buffer = reference.buffer;
    const buffer_range_t range = reference.range();
    const auto start = reinterpret_cast<uintptr_t>(range.data);
    if (buffer && !buffer->permanent() && !(buffer->flags & r_buffer_sysmem)) {
        device_buffer_t* device_buffer = device_buffer_of(*buffer);
        if (!device_buffer || uint64_t(start) + size > buffer->size)
            return false;
        out = {device_buffer, uint32_t(start)};
        return true;
    }
    const uint8_t* source = nullptr;
    if (!buffer || buffer->permanent()) {
        source = static_cast<const uint8_t*>(range.data);
    } else {
        if (uint64_t(start) + size > buffer->size)
            return false;
        source = static_cast<const uint8_t*>(buffer->data) + start;
    }
    r_buffer_t* target = get_dynamic_buffer(size, vertex, index_size);
    if (!target || (size && !source))
        return false;
    device_buffer_t* device_buffer = device_buffer_of(*target);
    out = {device_buffer, target->used};
    if (size) {
        void* bytes = device_buffer->lock_buffer(target->used, size);
        if (!bytes)
            return false;
        std::memcpy(bytes, source, size);
        device_buffer->close();
    }
    target->used += size;
    return true;
}

}  // namespace zarel::dx9
