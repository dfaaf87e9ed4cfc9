// Reading OpenGL state back through a context's entry points.
#pragma once

#include "gl/gl_context.h"

namespace zarel::test {

inline GLint gl_integer(const gl::context_t& context, GLenum name)
{
    GLint value[4] = {};
    context.gl.glGetIntegerv(name, value);
    return value[0];
}

inline bool gl_enabled(const gl::context_t& context, GLenum name)
{
    GLboolean value = 0;
    context.gl.glGetBooleanv(name, &value);
    return value != 0;
}

}  // namespace zarel::test
