// The OpenGL object behind a render buffer: a buffer object, or a copy in
// system memory when the driver gives none; the null buffer, whose data lies
// in memory anyway, gets neither.
#pragma once

#include <cstdint>
#include <memory>

#include "gl/gl_entry_points.h"
#include "render/render_proto.h"

namespace zarel::gl {

class context_t;

class hw_buffer_t final : public r_hw_buffer_t {
public:
    hw_buffer_t(context_t& context, r_buffer_t* owner);
    // An open buffer is closed first (logged); the render buffer forgets it.
    ~hw_buffer_t() override;
    hw_buffer_t(const hw_buffer_t&) = delete;
    hw_buffer_t& operator=(const hw_buffer_t&) = delete;

    // Re-specifies the storage so that the driver need not wait for draws of
    // the old contents, then maps it for writing.
    void* open() override;
    void close() override;
    void fill(const void* data) override;
    void refill() override;

    GLuint name() const { return name_; }
    // Null unless the driver gave no buffer object.
    const uint8_t* system_copy() const { return system_.get(); }
    bool is_open() const { return mapping_ != nullptr; }

private:
    bool is_default() const { return (owner_->flags & r_buffer_kind_mask) == r_buffer_kind_mask; }
    GLenum target() const;
    GLenum usage() const;
    void bind();
    void unbind();

    context_t& context_;
    r_buffer_t* owner_;
    std::unique_ptr<uint8_t[]> system_;
    void* mapping_ = nullptr;
    GLuint name_ = 0;
};

}  // namespace zarel::gl
