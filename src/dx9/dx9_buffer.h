// The Direct3D 9 buffer behind a render buffer: a vertex or an index buffer
// of the device, locked with discard or no-overwrite when it is dynamic.
#pragma once

#include <cstdint>

#include "platform/d3d9.h"
#include "render/render_proto.h"

namespace zarel::dx9 {

class context_t;

class device_buffer_t : public r_hw_buffer_t {
public:
    // Null (logged with the error line) when the device refuses the buffer.
    // Index buffers hold indices of the size given.
    static device_buffer_t* create(context_t& context, r_buffer_t* owner, uint32_t index_size = 2);
    // Releases the device's buffer; the render buffer forgets this one.
    ~device_buffer_t() override;
    device_buffer_t(const device_buffer_t&) = delete;
    device_buffer_t& operator=(const device_buffer_t&) = delete;

    // Sets the discard mark and locks the whole buffer.
    void* open() override;
    void close() override;
    // Locks the whole buffer, copies its size in bytes, unlocks.
    void fill(const void* data) override;
    // Runs the render buffer's fill callback.
    void refill() override;

    // A dynamic buffer locks with discard while its owner carries the discard
    // mark and with no-overwrite otherwise; the mark goes with every lock.
    void* lock_buffer(uint32_t offset, uint32_t size);

    bool is_index() const { return index_format_ != d3d9::format_unknown; }
    uint32_t index_format() const { return index_format_; }
    // Makes the index buffer again for indices of that size when it holds the
    // other size, and has the render buffer write it again; false (logged)
    // when the device refuses or nothing can write the bytes again.
    bool ensure_index_size(uint32_t size);
    d3d9::vertex_buffer_t* vertex_object() const { return static_cast<d3d9::vertex_buffer_t*>(object_); }
    d3d9::index_buffer_t* index_object() const { return static_cast<d3d9::index_buffer_t*>(object_); }

private:
    device_buffer_t(context_t& context, r_buffer_t* owner, d3d9::buffer_t* object, uint32_t index_format)
        : context_(context), owner_(owner), object_(object), index_format_(index_format)
    {
    }
    static d3d9::buffer_t* make_object(context_t& context, const r_buffer_t& owner, uint32_t index_format);

    context_t& context_;
    r_buffer_t* owner_;
    d3d9::buffer_t* object_;
    uint32_t index_format_;
    void* locked_ = nullptr;
};

}  // namespace zarel::dx9
