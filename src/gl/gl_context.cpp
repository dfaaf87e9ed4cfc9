/*
 * Sets up the context's shadowed state and window system, and lets go of the rendering context and
 * of an item's hardware mark. Deletion accepts a null context and tests both window-system
 * pointers, since they may be unresolved when the object dies.
 */
#include "gl/gl_context.h"

#include "system/resource_item.h"

namespace zarel::gl {

namespace {

mat4_t identity_matrix()
{
    mat4_t m{};
    for (int i = 0; i < 4; ++i)
        m.at(i, i) = 1.0f;
    return m;
}

}  // namespace

context_t::context_t(wgl_system_t* system) : system_(system ? system : &platform_wgl_system())
{
    init_shadow();
    correction_ = identity_matrix();
}

// A rendering context still held (no mode shutdown came) must not outlive
// the object that alone knows it.
context_t::~context_t() { forget_window_context(); }

void context_t::forget_window_context()
{
    delete_rendering_context(rc_);
    rc_ = nullptr;
    dc_ = nullptr;
}

void context_t::delete_rendering_context(wgl_context_t* context)
{
    if (!context)
        return;
    if (gl.wglMakeCurrent)
        gl.wglMakeCurrent(nullptr, nullptr);
    if (gl.wglDeleteContext)
        gl.wglDeleteContext(context);
}

mat4_t context_t::get_correction_matrix()
{
    static const mat4_t identity = identity_matrix();
    return identity;
}

void context_t::hw_free(c_item_t* item)
{
    if (!item)
        return;
    // Only the item's own record is reset here; no OpenGL object is deleted.
    item->flags &= ~uint32_t(item_hw_valid);
    item->hw_handle = nullptr;
}

}  // namespace zarel::gl
