// Render-to-texture through framebuffer objects: the OpenGL framebuffer
// behind a render core framebuffer is made on first use, gets its
// attachments once (until the description changes), and is bound with the
// draw buffers of all its colour bindings or of a single one.
#include "gl/gl_context.h"
#include "gl/gl_texture_formats.h"
#include "render/render_proto.h"
#include "system/log.h"
#include "system/resource_item.h"

namespace zarel::gl {

namespace {

constexpr uint32_t first_face_selector = r_target_cube_first;
constexpr uint32_t last_face_selector = r_target_cube_first + 5;

GLuint framebuffer_name(const r_framebuffer_t* framebuffer)
{
    return framebuffer ? GLuint(framebuffer->handle) : 0;
}

const char* status_name(GLenum status)
{
    switch (status) {
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT: return "incomplete attachment";
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT: return "no attachment";
    case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER: return "incomplete draw buffer";
    case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER: return "incomplete read buffer";
    case GL_FRAMEBUFFER_UNSUPPORTED: return "unsupported formats";
    case GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE: return "mixed sample counts";
    default: return "unknown status";
    }
}

}  // namespace

void context_t::create_hw_framebuffer(r_framebuffer_t* framebuffer)
{
    if (!framebuffer)
        return;
    if (!gl.glGenFramebuffers) {
        log_error("[gl] The driver has no framebuffer objects to draw into textures with.");
        return;
    }
    GLuint name = 0;
    gl.glGenFramebuffers(1, &name);
    framebuffer->handle = name;
    framebuffer->flags |= r_framebuffer_t::flag_hw;
    validate_framebuffer(framebuffer);
}

void context_t::free_hw_framebuffer(r_framebuffer_t* framebuffer)
{
    if (!framebuffer)
        return;
    const GLuint name = framebuffer_name(framebuffer);
    if ((framebuffer->flags & r_framebuffer_t::flag_hw) && name && gl.glDeleteFramebuffers)
        gl.glDeleteFramebuffers(1, &name);
    framebuffer->flags &= ~(r_framebuffer_t::flag_hw | r_framebuffer_t::flag_validated);
    framebuffer->handle = 0;
    // OpenGL falls back to the window when the bound framebuffer goes; the
    // screen size and draw buffer follow it.
    if (current_framebuffer_ == framebuffer) {
        current_framebuffer_ = nullptr;
        update_screen_size();
        gl.glDrawBuffer(GL_BACK);
    }
}

void context_t::attach_framebuffer_texture(GLenum attachment, c_item_t* texture, uint32_t selector)
{
    if (!texture->has_flag(item_hw_written)) {
        if (!texture->has_flag(item_hw_valid))
            create_texture_hw(texture);
        if (texture->has_flag(item_hw_valid))
            alloc_texture_storage(texture);
    }
    if (!texture->has_flag(item_hw_valid)) {
        log_error("[gl] '%s' has no OpenGL object to draw into.", texture->name().c_str());
        return;
    }
    const auto name = GLuint(reinterpret_cast<uintptr_t>(texture->hw_handle));
    // Attached as what was made for it: a texture whose descriptor asks for
    // no sampling but that is no depth target is still a texture.
    auto made = hw_textures_.find(texture);
    if (made != hw_textures_.end() && made->second.renderbuffer) {
        gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, name);
        return;
    }
    const GLenum target = selector_target(selector);
    if (!target) {
        log_error("[gl] '%s' is bound to a framebuffer with the unknown target selector %u.",
                  texture->name().c_str(), selector);
        return;
    }
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, target, name, 0);
}

bool context_t::validate_framebuffer(r_framebuffer_t* framebuffer)
{
    if (!framebuffer)
        return true;
    if (!(framebuffer->flags & r_framebuffer_t::flag_hw)) {
        create_hw_framebuffer(framebuffer);
        return (framebuffer->flags & r_framebuffer_t::flag_validated) != 0;
    }
    if (framebuffer->flags & r_framebuffer_t::flag_validated)
        return true;

    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_name(framebuffer));
    // Slots left empty are detached: a binding taken away since the last
    // validation must not keep drawing into its old texture.
    for (uint32_t i = 0; i < framebuffer->bindings.size(); ++i) {
        const r_framebuffer_t::binding_t& binding = framebuffer->bindings[i];
        if (binding.texture)
            attach_framebuffer_texture(GL_COLOR_ATTACHMENT0 + i, binding.texture, binding.kind);
        else
            gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_RENDERBUFFER, 0);
    }
    if (framebuffer->depth.texture)
        attach_framebuffer_texture(GL_DEPTH_ATTACHMENT, framebuffer->depth.texture, framebuffer->depth.kind);
    if (framebuffer->second.texture)
        attach_framebuffer_texture(GL_DEPTH_STENCIL_ATTACHMENT, framebuffer->second.texture,
                                   framebuffer->second.kind);
    // An incomplete framebuffer draws nowhere: it is refused here, so that
    // binding it fails loudly instead.
    const GLenum status =
        gl.glCheckFramebufferStatus ? gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) : GL_FRAMEBUFFER_COMPLETE;
    // Validation may come in the middle of drawing into another framebuffer.
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_name(current_framebuffer_));
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        log_error("[gl] Framebuffer %u is incomplete (%s, %#x).", unsigned(framebuffer_name(framebuffer)),
                  status_name(status), unsigned(status));
        return false;
    }
    framebuffer->flags |= r_framebuffer_t::flag_validated;
    return true;
}

bool context_t::bind_framebuffer(r_framebuffer_t* framebuffer, uint32_t attachment)
{
    if (!validate_framebuffer(framebuffer)) {
        log_error("[gl] Failed to validate framebuffer!");
        return false;
    }
    if (!framebuffer) {
        if (gl.glBindFramebuffer)
            gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        update_screen_size();
        gl.glDrawBuffer(GL_BACK);
        current_framebuffer_ = nullptr;
        return true;
    }
    if (attachment != 0 && (attachment < first_face_selector || attachment > last_face_selector)) {
        log_error("[gl] No colour binding answers the selector %u.", attachment);
        return false;
    }
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_name(framebuffer));
    uint32_t width = 0;
    uint32_t height = 0;
    framebuffer_get_size(framebuffer, width, height);
    set_screen_size(width, height);
    current_framebuffer_ = framebuffer;

    if (attachment != 0) {
        const GLenum buffer = GL_COLOR_ATTACHMENT0 + (attachment - first_face_selector);
        if (gl.glDrawBuffers)
            gl.glDrawBuffers(1, &buffer);
        else
            gl.glDrawBuffer(buffer);
        return true;
    }
    GLenum buffers[8] = {};
    uint32_t count = 0;
    for (uint32_t i = 0; i < framebuffer->bindings.size(); ++i) {
        buffers[i] = framebuffer->bindings[i].texture ? GLenum(GL_COLOR_ATTACHMENT0 + i) : GLenum(GL_NONE);
        if (framebuffer->bindings[i].texture)
            count = i + 1;
    }
    if (count == 0) {
        gl.glDrawBuffer(GL_NONE);
        return true;
    }
    if (int64_t(count) > limits.max_draw_buffers)
        log_error("[gl] Trying to utilize %u color buffers, but we can handle only %d!", count,
                  int(limits.max_draw_buffers));
    if (gl.glDrawBuffers)
        gl.glDrawBuffers(GLsizei(count), buffers);
    else
        gl.glDrawBuffer(buffers[0]);
    return true;
}

}  // namespace zarel::gl
