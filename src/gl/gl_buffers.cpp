/*
 * Gives a render buffer its storage, either a buffer object or zeroed system memory when no object
 * name could be made. The context creates the object, links it to its owner and has it refilled;
 * later writes go through open and close or through fill. Each operation binds the target, works
 * and binds 0 again. Binds go through the context, which remembers the current name per target and
 * skips repeats.
 */
#include "gl/gl_buffers.h"

#include <cstring>
#include <new>

#include "gl/gl_context.h"
#include "system/log.h"

namespace zarel::gl {

hw_buffer_t::hw_buffer_t(context_t& context, r_buffer_t* owner) : context_(context), owner_(owner)
{
    if (is_default())
        return;
    if (context_.gl.glGenBuffers)
        context_.gl.glGenBuffers(1, &name_);
    // At least one byte is allocated, even for size 0. If the allocation fails the copy stays
    // null: open then returns null and fill copies nothing.
    if (!name_) {
        // Drawing then passes client pointers into this copy.
        system_.reset(new (std::nothrow) uint8_t[owner_->size ? owner_->size : 1]());
        return;
    }
    bind();
    context_.gl.glBufferData(target(), GLsizeiptr(owner_->size), nullptr, usage());
    unbind();
}

hw_buffer_t::~hw_buffer_t()
{
    if (mapping_) {
        log_error("[gl] Attempt to destroy open rendering buffer!");
        close();
    }
    if (name_ && context_.gl.glDeleteBuffers) {
        // Deleting a bound buffer resets OpenGL's binding to 0. The remembered name must follow,
        // or a new buffer given the same name would look bound already and its bind would be
        // skipped.
        if (context_.current_array_buffer() == name_)
            context_.bind_array_buffer(0);
        if (context_.current_element_buffer() == name_)
            context_.bind_element_buffer(0);
        context_.gl.glDeleteBuffers(1, &name_);
        // Arrays that pointed into it now point nowhere.
        context_.forget_stream_state();
    }
    if (owner_->data == this)
        owner_->data = nullptr;
}

GLenum hw_buffer_t::target() const
{
    return (owner_->flags & r_buffer_kind_mask) == r_buffer_index ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER;
}

GLenum hw_buffer_t::usage() const { return owner_->flags & r_buffer_dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW; }

void hw_buffer_t::bind()
{
    if (target() == GL_ELEMENT_ARRAY_BUFFER)
        context_.bind_element_buffer(name_);
    else
        context_.bind_array_buffer(name_);
}

void hw_buffer_t::unbind()
{
    if (target() == GL_ELEMENT_ARRAY_BUFFER)
        context_.bind_element_buffer(0);
    else
        context_.bind_array_buffer(0);
}

void* hw_buffer_t::open()
{
    if (is_default()) {
        log_error("[gl] Never try to open the default render buffer!");
        return nullptr;
    }
    if (!name_) {
        mapping_ = system_.get();
        return mapping_;
    }
    bind();
    context_.gl.glBufferData(target(), GLsizeiptr(owner_->size), nullptr, usage());
    // A failed map leaves this null, so a later close skips the unmap.
    mapping_ = context_.gl.glMapBuffer(target(), GL_WRITE_ONLY_ARB);
    unbind();
    return mapping_;
}

void hw_buffer_t::close()
{
    if (is_default()) {
        log_error("[gl] Never try to close the default render buffer!");
        return;
    }
    // Unmapping a buffer that is not mapped would only raise an error.
    if (name_ && mapping_) {
        bind();
        if (!context_.gl.glUnmapBuffer(target()))
            owner_->flags &= ~uint32_t(r_buffer_fill_again);
        unbind();
    }
    mapping_ = nullptr;
}

void hw_buffer_t::fill(const void* data)
{
    if (is_default()) {
        log_error("[gl] Never try to fill the default render buffer!");
        return;
    }
    if (!name_) {
        if (system_ && data)
            std::memcpy(system_.get(), data, owner_->size);
        return;
    }
    bind();
    context_.gl.glBufferData(target(), GLsizeiptr(owner_->size), data, usage());
    unbind();
}

void hw_buffer_t::refill() { r_buffer_refill(owner_); }

// ---- the context's buffer operations

void context_t::create_hw_buffer(r_buffer_t* buffer)
{
    if (!buffer || buffer->hw())
        return;
    auto* made = new hw_buffer_t(*this, buffer);
    buffer->data = made;
    // The default buffer has no storage to fill. The others are linked through data first, because
    // the refill is handed only the render buffer.
    if ((buffer->flags & r_buffer_kind_mask) != r_buffer_kind_mask)
        made->refill();
}

void context_t::free_hw_buffer(r_buffer_t* buffer)
{
    if (!buffer || (buffer->flags & r_buffer_sysmem))
        return;
    delete static_cast<hw_buffer_t*>(buffer->data);
    buffer->data = nullptr;
}

void context_t::bind_array_buffer(GLuint name)
{
    // The name is remembered only when the call is really made, so without the entry point it
    // stays 0.
    if (name != array_buffer_ && gl.glBindBuffer) {
        gl.glBindBuffer(GL_ARRAY_BUFFER, name);
        array_buffer_ = name;
    }
}

void context_t::bind_element_buffer(GLuint name)
{
    if (name != element_buffer_ && gl.glBindBuffer) {
        gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, name);
        element_buffer_ = name;
    }
}

}  // namespace zarel::gl
