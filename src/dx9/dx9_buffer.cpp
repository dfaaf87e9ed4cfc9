/*
 * Creates, locks, fills and replaces the device objects behind render buffers. create() turns the
 * owner's kind and index size into a format, and make_object() asks the device for a matching
 * vertex or index buffer. Writes then go through a lock, a copy and an unlock, with locked_
 * recording whether an unlock is still due. The discard mark lives in the owner's flags: open()
 * sets it and lock_buffer() consumes it. ensure_index_size() swaps the object for one of the other
 * index size and has the owner write it again.
 */
#include "dx9/dx9_buffer.h"

#include <cstdio>
#include <cstring>

#include "dx9/dx9_context.h"
#include "system/log.h"

namespace zarel::dx9 {

namespace {

bool is_dynamic(const r_buffer_t& buffer) { return (buffer.flags & r_buffer_dynamic) != 0; }

const char* pool_name(uint32_t pool) { return pool == d3d9::pool_managed ? "managed" : "default"; }

}  // namespace

// Write-only, dynamic as the render buffer says, in the pool the probe chose
// for such buffers; index buffers of 16-bit indices unless told otherwise.
d3d9::buffer_t* device_buffer_t::make_object(context_t& context, const r_buffer_t& owner, uint32_t index_format)
{
    d3d9::device_t* device = context.device();
    if (!device)
        return nullptr;
    const bool dynamic = is_dynamic(owner);
    const uint32_t usage = d3d9::usage_write_only | (dynamic ? uint32_t(d3d9::usage_dynamic) : 0u);
    const uint32_t pool = dynamic ? context.dynamic_buffer_pool : context.static_buffer_pool;
    char message[128];
    d3d9::result_t result;
    // An unknown format is the marker for a vertex buffer; is_index() reads the stored format the
    // same way.
    if (index_format != d3d9::format_unknown) {
        d3d9::index_buffer_t* made = nullptr;
        result = device->create_index_buffer(owner.size, usage, index_format, pool, &made);
        if (d3d9::succeeded(result))
            return made;
        std::snprintf(message, sizeof message, "Failed to allocate index buffer of %u bytes (pool: %s).", owner.size,
                      pool_name(pool));
    } else {
        d3d9::vertex_buffer_t* made = nullptr;
        result = device->create_vertex_buffer(owner.size, usage, 0, pool, &made);
        if (d3d9::succeeded(result))
            return made;
        std::snprintf(message, sizeof message, "Failed to allocate vertex buffer of %u bytes (pool: %s).",
                      owner.size, pool_name(pool));
    }
    context_t::report(message, result);
    return nullptr;
}

device_buffer_t* device_buffer_t::create(context_t& context, r_buffer_t* owner, uint32_t index_size)
{
    uint32_t format = d3d9::format_unknown;
    // Every kind but index keeps the unknown format and so becomes a vertex buffer. Size 4 gives
    // 32-bit indices, any other size 16-bit ones.
    if ((owner->flags & r_buffer_kind_mask) == r_buffer_index)
        format = index_size == 4 ? d3d9::format_index32 : d3d9::format_index16;
    d3d9::buffer_t* object = make_object(context, *owner, format);
    return object ? new device_buffer_t(context, owner, object, format) : nullptr;
}

device_buffer_t::~device_buffer_t()
{
    // A buffer may be destroyed between open() and close(), so a pending lock is ended before the
    // release.
    if (locked_)
        object_->unlock();
    object_->release();
    // The owner is cleared only while it still points here; a buffer that has already taken this
    // one's place stays attached.
    if (owner_->data == this)
        owner_->data = nullptr;
}

void* device_buffer_t::lock_buffer(uint32_t offset, uint32_t size)
{
    uint32_t flags = d3d9::lock_no_system_lock;
    // Direct3D accepts discard and no-overwrite only for buffers of dynamic usage, so a static
    // buffer locks with neither.
    if (is_dynamic(*owner_))
        flags |= owner_->flags & r_buffer_discard ? d3d9::lock_discard : d3d9::lock_no_overwrite;
    // Cleared before the lock is tried, so a failed lock uses the mark up too.
    owner_->flags &= ~uint32_t(r_buffer_discard);
    void* bytes = nullptr;
    const d3d9::result_t result = object_->lock(offset, size, &bytes, flags);
    if (!d3d9::succeeded(result)) {
        context_t::report("Failed to lock buffer.", result);
        return nullptr;
    }
    locked_ = bytes;
    return bytes;
}

void* device_buffer_t::open()
{
    owner_->flags |= r_buffer_discard;
    return lock_buffer(0, owner_->size);
}

void device_buffer_t::close()
{
    if (!locked_)
        return;
    object_->unlock();
    locked_ = nullptr;
}

void device_buffer_t::fill(const void* data)
{
    void* bytes = data ? open() : nullptr;
    if (!bytes)
        return;
    std::memcpy(bytes, data, owner_->size);
    close();
}

void device_buffer_t::refill() { r_buffer_refill(owner_); }

// A device index buffer has one index size for good: indices of the other
// size need a buffer of their own, whose bytes only the render buffer's fill
// callback can write again (the device's copy cannot be read back).
bool device_buffer_t::ensure_index_size(uint32_t size)
{
    const uint32_t wanted = size == 4 ? d3d9::format_index32 : d3d9::format_index16;
    if (!is_index() || index_format_ == wanted)
        return true;
    if (!owner_->fill) {
        log_error("[dx9] Index buffer of %u bytes cannot be drawn with %u-byte indices: nothing writes it again.",
                  owner_->size, size);
        return false;
    }
    // Made before the old object is let go: if the device refuses, the old buffer and its format
    // stay as they were.
    d3d9::buffer_t* made = make_object(context_, *owner_, wanted);
    if (!made)
        return false;
    // Any lock belongs to the old object and must end before that object is released. Object and
    // format are both replaced before refill(), so that writes through this buffer reach the new
    // object.
    close();
    object_->release();
    object_ = made;
    index_format_ = wanted;
    refill();
    return true;
}

}  // namespace zarel::dx9
