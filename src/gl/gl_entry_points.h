// Every OpenGL and window-system entry point the OpenGL back end calls, one
// function pointer each, resolved by name when a context is probed or made.
// Extension entry points carry their base name; the group that resolves them
// adds the suffix (glProgramString is found as "glProgramStringARB").
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include "platform/wgl.h"

// The core table, taken straight from the library.
#define ZL_GL_CORE_FUNCTIONS(X)                                                                                     \
    X(void, glAlphaFunc, (GLenum, GLclampf))                                                                       \
    X(void, glBindTexture, (GLenum, GLuint))                                                                       \
    X(void, glBlendFunc, (GLenum, GLenum))                                                                         \
    X(void, glCallList, (GLuint))                                                                                  \
    X(void, glCallLists, (GLsizei, GLenum, const void*))                                                           \
    X(void, glClear, (GLbitfield))                                                                                 \
    X(void, glClearColor, (GLclampf, GLclampf, GLclampf, GLclampf))                                                \
    X(void, glClearDepth, (GLclampd))                                                                              \
    X(void, glClearStencil, (GLint))                                                                               \
    X(void, glClipPlane, (GLenum, const GLdouble*))                                                                \
    X(void, glColorMask, (GLboolean, GLboolean, GLboolean, GLboolean))                                             \
    X(void, glColorPointer, (GLint, GLenum, GLsizei, const void*))                                                 \
    X(void, glCopyTexImage1D, (GLenum, GLint, GLenum, GLint, GLint, GLsizei, GLint))                               \
    X(void, glCopyTexImage2D, (GLenum, GLint, GLenum, GLint, GLint, GLsizei, GLsizei, GLint))                      \
    X(void, glCopyTexSubImage1D, (GLenum, GLint, GLint, GLint, GLint, GLsizei))                                    \
    X(void, glCopyTexSubImage2D, (GLenum, GLint, GLint, GLint, GLint, GLint, GLsizei, GLsizei))                    \
    X(void, glCullFace, (GLenum))                                                                                  \
    X(void, glDeleteLists, (GLuint, GLsizei))                                                                      \
    X(void, glDeleteTextures, (GLsizei, const GLuint*))                                                            \
    X(void, glDepthFunc, (GLenum))                                                                                 \
    X(void, glDepthMask, (GLboolean))                                                                              \
    X(void, glDepthRange, (GLclampd, GLclampd))                                                                    \
    X(void, glDisable, (GLenum))                                                                                   \
    X(void, glDisableClientState, (GLenum))                                                                        \
    X(void, glDrawArrays, (GLenum, GLint, GLsizei))                                                                \
    X(void, glDrawBuffer, (GLenum))                                                                                \
    X(void, glDrawElements, (GLenum, GLsizei, GLenum, const void*))                                                \
    X(void, glEnable, (GLenum))                                                                                    \
    X(void, glEnableClientState, (GLenum))                                                                         \
    X(void, glEndList, ())                                                                                         \
    X(void, glFinish, ())                                                                                          \
    X(void, glFlush, ())                                                                                           \
    X(void, glFrontFace, (GLenum))                                                                                 \
    X(void, glFrustum, (GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble))                               \
    X(GLuint, glGenLists, (GLsizei))                                                                               \
    X(void, glGenTextures, (GLsizei, GLuint*))                                                                     \
    X(void, glGetBooleanv, (GLenum, GLboolean*))                                                                   \
    X(GLenum, glGetError, ())                                                                                      \
    X(void, glGetFloatv, (GLenum, GLfloat*))                                                                       \
    X(void, glGetIntegerv, (GLenum, GLint*))                                                                       \
    X(const GLubyte*, glGetString, (GLenum))                                                                       \
    X(void, glHint, (GLenum, GLenum))                                                                              \
    X(void, glLoadIdentity, ())                                                                                    \
    X(void, glMatrixMode, (GLenum))                                                                                \
    X(void, glNewList, (GLuint, GLenum))                                                                           \
    X(void, glNormalPointer, (GLenum, GLsizei, const void*))                                                       \
    X(void, glOrtho, (GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble))                                 \
    X(void, glPixelStorei, (GLenum, GLint))                                                                        \
    X(void, glPolygonMode, (GLenum, GLenum))                                                                       \
    X(void, glPolygonOffset, (GLfloat, GLfloat))                                                                   \
    X(void, glReadBuffer, (GLenum))                                                                                \
    X(void, glReadPixels, (GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*))                                 \
    X(void, glScissor, (GLint, GLint, GLsizei, GLsizei))                                                           \
    X(void, glSelectBuffer, (GLsizei, GLuint*))                                                                    \
    X(void, glShadeModel, (GLenum))                                                                                \
    X(void, glStencilFunc, (GLenum, GLint, GLuint))                                                                \
    X(void, glStencilMask, (GLuint))                                                                               \
    X(void, glStencilOp, (GLenum, GLenum, GLenum))                                                                 \
    X(void, glTexCoordPointer, (GLint, GLenum, GLsizei, const void*))                                              \
    X(void, glTexImage1D, (GLenum, GLint, GLint, GLsizei, GLint, GLenum, GLenum, const void*))                     \
    X(void, glTexImage2D, (GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*))            \
    X(void, glTexParameterf, (GLenum, GLenum, GLfloat))                                                            \
    X(void, glTexParameterfv, (GLenum, GLenum, const GLfloat*))                                                    \
    X(void, glTexParameteri, (GLenum, GLenum, GLint))                                                              \
    X(void, glTexParameteriv, (GLenum, GLenum, const GLint*))                                                      \
    X(void, glTexSubImage1D, (GLenum, GLint, GLint, GLsizei, GLenum, GLenum, const void*))                         \
    X(void, glTexSubImage2D, (GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*))         \
    X(void, glVertexPointer, (GLint, GLenum, GLsizei, const void*))                                                \
    X(void, glViewport, (GLint, GLint, GLsizei, GLsizei))

// The four window-system calls the library exports by name.
#define ZL_WGL_LIBRARY_FUNCTIONS(X)                                                                                 \
    X(wgl_create_context_t, wglCreateContext)                                                                      \
    X(wgl_delete_context_t, wglDeleteContext)                                                                      \
    X(wgl_get_proc_address_t, wglGetProcAddress)                                                                   \
    X(wgl_make_current_t, wglMakeCurrent)

// A group list holds X(result, name, parameters) entries and does nothing until a macro is passed
// as X. The parameter types sit in their own parentheses so that their commas stay inside one
// macro argument. Given the declaring macro further down, this entry becomes void(*glBlendColor)
// (GLclampf, GLclampf, GLclampf, GLclampf) = nullptr.
#define ZL_GL_BLEND_COLOR(X) X(void, glBlendColor, (GLclampf, GLclampf, GLclampf, GLclampf))
// The begin call takes the name of an occlusion query, so this group is of use only together with
// the occlusion query group, which makes and fills such names. Draws between begin and end may be
// dropped when the query counted no samples, so the two calls must stay paired around just the
// draws that depend on it.
#define ZL_GL_CONDITIONAL_RENDER(X)                                                                                 \
    X(void, glBeginConditionalRender, (GLuint, GLenum))                                                            \
    X(void, glEndConditionalRender, ())
// The core glDrawBuffer names one target, while this call takes a count and an array in which
// entry i receives fragment output i. For two colour attachments the count is 2 and the array
// holds GL_COLOR_ATTACHMENT0 and GL_COLOR_ATTACHMENT0 + 1.
#define ZL_GL_DRAW_BUFFERS(X) X(void, glDrawBuffers, (GLsizei, const GLenum*))
// The two numbers after the mode are the lowest and highest index used, both inclusive, and the
// caller promises that no index lies outside them. A quad drawn with indices 4, 5, 6, 6, 5, 7
// passes 4, 7 and a count of 6, not 8 as the upper bound. With an element buffer bound, the last
// argument is a byte offset into it instead of an address.
#define ZL_GL_DRAW_RANGE_ELEMENTS(X) X(void, glDrawRangeElements, (GLenum, GLuint, GLuint, GLsizei, GLenum, const void*))
// Resolved by the vertex program group and again by the vertex shader group.
#define ZL_GL_VERTEX_ATTRIBUTES(X)                                                                                  \
    X(void, glVertexAttribPointer, (GLuint, GLint, GLenum, GLboolean, GLsizei, const void*))                       \
    X(void, glEnableVertexAttribArray, (GLuint))                                                                   \
    X(void, glDisableVertexAttribArray, (GLuint))
// Fragment programs go through these calls too: the first argument of most of them picks the kind
// of program, and there is no separate fragment group to resolve. The length given to
// glProgramString counts bytes, so a text that was lengthened must be sent with its new length.
// Environment parameters are shared by the programs of one target, while local ones belong to the
// program bound at the time of the call, so a bind has to come before setting them.
#define ZL_GL_VERTEX_PROGRAM(X)                                                                                     \
    X(void, glProgramString, (GLenum, GLenum, GLsizei, const void*))                                               \
    X(void, glBindProgram, (GLenum, GLuint))                                                                       \
    X(void, glDeletePrograms, (GLsizei, const GLuint*))                                                            \
    X(void, glGenPrograms, (GLsizei, GLuint*))                                                                     \
    X(void, glGetProgramiv, (GLenum, GLenum, GLint*))                                                              \
    X(void, glProgramEnvParameter4dv, (GLenum, GLuint, const GLdouble*))                                           \
    X(void, glProgramEnvParameter4f, (GLenum, GLuint, GLfloat, GLfloat, GLfloat, GLfloat))                         \
    X(void, glProgramEnvParameter4fv, (GLenum, GLuint, const GLfloat*))                                            \
    X(void, glProgramLocalParameter4d, (GLenum, GLuint, GLdouble, GLdouble, GLdouble, GLdouble))                   \
    X(void, glProgramLocalParameter4dv, (GLenum, GLuint, const GLdouble*))                                         \
    X(void, glProgramLocalParameter4f, (GLenum, GLuint, GLfloat, GLfloat, GLfloat, GLfloat))                       \
    X(void, glProgramLocalParameter4fv, (GLenum, GLuint, const GLfloat*))
// A framebuffer is generated, bound, given its attachments and then checked with
// glCheckFramebufferStatus before anything is drawn into it. Textures and renderbuffers attach
// through different calls, and a renderbuffer can't be sampled afterwards, which is why the kind
// behind an item has to be remembered. The 3D call has one more argument than its 1D and 2D
// siblings, the slice of the volume. glGenerateMipmap stands here because it came with framebuffer
// objects; without this group its pointer is null even where textures work.
#define ZL_GL_FRAMEBUFFER_OBJECT(X)                                                                                 \
    X(GLboolean, glIsRenderbuffer, (GLuint))                                                                       \
    X(void, glBindRenderbuffer, (GLenum, GLuint))                                                                  \
    X(void, glDeleteRenderbuffers, (GLsizei, const GLuint*))                                                       \
    X(void, glGenRenderbuffers, (GLsizei, GLuint*))                                                                \
    X(void, glRenderbufferStorage, (GLenum, GLenum, GLsizei, GLsizei))                                             \
    X(void, glGetRenderbufferParameteriv, (GLenum, GLenum, GLint*))                                                \
    X(void, glBindFramebuffer, (GLenum, GLuint))                                                                   \
    X(void, glDeleteFramebuffers, (GLsizei, const GLuint*))                                                        \
    X(void, glGenFramebuffers, (GLsizei, GLuint*))                                                                 \
    X(GLenum, glCheckFramebufferStatus, (GLenum))                                                                  \
    X(void, glFramebufferTexture1D, (GLenum, GLenum, GLenum, GLuint, GLint))                                       \
    X(void, glFramebufferTexture2D, (GLenum, GLenum, GLenum, GLuint, GLint))                                       \
    X(void, glFramebufferTexture3D, (GLenum, GLenum, GLenum, GLuint, GLint, GLint))                                \
    X(void, glFramebufferRenderbuffer, (GLenum, GLenum, GLenum, GLuint))                                           \
    X(void, glGetFramebufferAttachmentParameteriv, (GLenum, GLenum, GLenum, GLint*))                               \
    X(void, glGenerateMipmap, (GLenum))
// Two independent selectors: the first chooses the unit that glBindTexture acts on, the second the
// unit that glTexCoordPointer and the texture coordinate client state act on. Changing one leaves
// the other alone, so the context remembers them in two fields. Both take GL_TEXTURE0 plus the
// unit, so unit 3 is passed as GL_TEXTURE0 + 3 and not as 3.
#define ZL_GL_MULTITEXTURE(X)                                                                                       \
    X(void, glActiveTexture, (GLenum))                                                                             \
    X(void, glClientActiveTexture, (GLenum))
// glEndQuery takes the target and not a query name, because just one query can be active on a
// target at a time. The result arrives later: asking for GL_QUERY_RESULT waits for it, while
// GL_QUERY_RESULT_AVAILABLE tells without waiting whether it is there. The unsigned getter matters
// for large counts, as 3,000,000,000 samples fit 32 unsigned bits but not 32 signed ones.
#define ZL_GL_OCCLUSION_QUERY(X)                                                                                    \
    X(void, glGenQueries, (GLsizei, GLuint*))                                                                      \
    X(void, glDeleteQueries, (GLsizei, const GLuint*))                                                             \
    X(GLboolean, glIsQuery, (GLuint))                                                                              \
    X(void, glBeginQuery, (GLenum, GLuint))                                                                        \
    X(void, glEndQuery, (GLenum))                                                                                  \
    X(void, glGetQueryiv, (GLenum, GLenum, GLint*))                                                                \
    X(void, glGetQueryObjectiv, (GLuint, GLenum, GLint*))                                                          \
    X(void, glGetQueryObjectuiv, (GLuint, GLenum, GLuint*))
// Takes the same arguments as glColorPointer but is no part of the core table, so it can be null
// where that one is not. The array is switched on through the core glEnableClientState. With an
// array buffer bound, the pointer is a byte offset into that buffer.
#define ZL_GL_SECONDARY_COLOR(X) X(void, glSecondaryColorPointer, (GLint, GLenum, GLsizei, const void*))
// Shaders and programs share one handle type here, so glDeleteObject and glGetInfoLog serve both.
// Several of these names, such as glCreateShaderObject, exist in OpenGL only with their ARB
// suffix; the later core functions are named differently and can't be found by dropping it. The
// uniform setters act on the program in use, so glUseProgramObject comes first. Their count is in
// elements, not floats: glUniform4fv with a count of 3 reads 12 floats. The matrix setters read
// columns first unless their flag is GL_TRUE.
#define ZL_GL_SHADER_OBJECTS(X)                                                                                     \
    X(void, glDeleteObject, (GLhandleARB))                                                                         \
    X(GLhandleARB, glGetHandle, (GLenum))                                                                          \
    X(void, glDetachObject, (GLhandleARB, GLhandleARB))                                                            \
    X(GLhandleARB, glCreateShaderObject, (GLenum))                                                                 \
    X(void, glShaderSource, (GLhandleARB, GLsizei, const GLcharARB**, const GLint*))                               \
    X(void, glCompileShader, (GLhandleARB))                                                                        \
    X(GLhandleARB, glCreateProgramObject, ())                                                                      \
    X(void, glAttachObject, (GLhandleARB, GLhandleARB))                                                            \
    X(void, glLinkProgram, (GLhandleARB))                                                                          \
    X(void, glUseProgramObject, (GLhandleARB))                                                                     \
    X(void, glValidateProgram, (GLhandleARB))                                                                      \
    X(void, glUniform1f, (GLint, GLfloat))                                                                         \
    X(void, glUniform2f, (GLint, GLfloat, GLfloat))                                                                \
    X(void, glUniform3f, (GLint, GLfloat, GLfloat, GLfloat))                                                       \
    X(void, glUniform4f, (GLint, GLfloat, GLfloat, GLfloat, GLfloat))                                              \
    X(void, glUniform1i, (GLint, GLint))                                                                           \
    X(void, glUniform2i, (GLint, GLint, GLint))                                                                    \
    X(void, glUniform3i, (GLint, GLint, GLint, GLint))                                                             \
    X(void, glUniform4i, (GLint, GLint, GLint, GLint, GLint))                                                      \
    X(void, glUniform1fv, (GLint, GLsizei, const GLfloat*))                                                        \
    X(void, glUniform2fv, (GLint, GLsizei, const GLfloat*))                                                        \
    X(void, glUniform3fv, (GLint, GLsizei, const GLfloat*))                                                        \
    X(void, glUniform4fv, (GLint, GLsizei, const GLfloat*))                                                        \
    X(void, glUniform1iv, (GLint, GLsizei, const GLint*))                                                          \
    X(void, glUniform2iv, (GLint, GLsizei, const GLint*))                                                          \
    X(void, glUniform3iv, (GLint, GLsizei, const GLint*))                                                          \
    X(void, glUniform4iv, (GLint, GLsizei, const GLint*))                                                          \
    X(void, glUniformMatrix2fv, (GLint, GLsizei, GLboolean, const GLfloat*))                                       \
    X(void, glUniformMatrix3fv, (GLint, GLsizei, GLboolean, const GLfloat*))                                       \
    X(void, glUniformMatrix4fv, (GLint, GLsizei, GLboolean, const GLfloat*))                                       \
    X(void, glGetObjectParameterfv, (GLhandleARB, GLenum, GLfloat*))                                               \
    X(void, glGetObjectParameteriv, (GLhandleARB, GLenum, GLint*))                                                 \
    X(void, glGetInfoLog, (GLhandleARB, GLsizei, GLsizei*, GLcharARB*))                                            \
    X(void, glGetAttachedObjects, (GLhandleARB, GLsizei, GLsizei*, GLhandleARB*))                                  \
    X(GLint, glGetUniformLocation, (GLhandleARB, const GLcharARB*))                                                \
    X(void, glGetActiveUniform, (GLhandleARB, GLuint, GLsizei, GLsizei*, GLint*, GLenum*, GLcharARB*))             \
    X(void, glGetUniformfv, (GLhandleARB, GLint, GLfloat*))                                                        \
    X(void, glGetUniformiv, (GLhandleARB, GLint, GLint*))                                                          \
    X(void, glGetShaderSource, (GLhandleARB, GLsizei, GLsizei*, GLcharARB*))
// The tables have no glTexSubImage3D, so changing an uncompressed volume through these pointers
// means specifying the whole level again. Depth halves with each level like the other sides: 64 x
// 64 x 32 is followed by 32 x 32 x 16.
#define ZL_GL_TEXTURE_3D(X)                                                                                         \
    X(void, glTexImage3D, (GLenum, GLint, GLint, GLsizei, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*))
// The size before the data pointer is in bytes and must match what the format and dimensions give.
// A 16 x 16 level in DXT1 has 4 x 4 blocks of 8 bytes, so 128; a 2 x 2 level still fills one whole
// block, so 8. For these block formats a partial update has to start at a multiple of 4 in x and
// y.
#define ZL_GL_TEXTURE_COMPRESSION(X)                                                                                \
    X(void, glCompressedTexImage3D, (GLenum, GLint, GLenum, GLsizei, GLsizei, GLsizei, GLint, GLsizei, const void*)) \
    X(void, glCompressedTexImage2D, (GLenum, GLint, GLenum, GLsizei, GLsizei, GLint, GLsizei, const void*))        \
    X(void, glCompressedTexImage1D, (GLenum, GLint, GLenum, GLsizei, GLint, GLsizei, const void*))                 \
    X(void, glCompressedTexSubImage3D,                                                                             \
      (GLenum, GLint, GLint, GLint, GLint, GLsizei, GLsizei, GLsizei, GLenum, GLsizei, const void*))               \
    X(void, glCompressedTexSubImage2D, (GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLsizei, const void*)) \
    X(void, glCompressedTexSubImage1D, (GLenum, GLint, GLint, GLsizei, GLenum, GLsizei, const void*))              \
    X(void, glGetCompressedTexImage, (GLenum, GLint, void*))
// This name already carries its suffix, unlike the other OpenGL groups. A lookup that adds one
// more would ask for glLoadTransposeMatrixfARBARB and find nothing. The call reads 16 floats rows
// first, so a translation lies at indices 3, 7 and 11, and it loads the matrix that glMatrixMode
// selected last.
#define ZL_GL_TRANSPOSE_MATRIX(X) X(void, glLoadTransposeMatrixfARB, (const GLfloat*))
// A vertex array object holds the attribute pointers, the enabled arrays and the element buffer
// binding, but not the GL_ARRAY_BUFFER binding. Binding another one therefore changes state that
// the context remembers in its stream slots and its element buffer name, and both must be brought
// up to date at each switch, or needed calls would be skipped as repeats.
#define ZL_GL_VERTEX_ARRAY_OBJECT(X)                                                                                \
    X(void, glBindVertexArray, (GLuint))                                                                           \
    X(void, glDeleteVertexArrays, (GLsizei, const GLuint*))                                                        \
    X(void, glGenVertexArrays, (GLsizei, GLuint*))
// These pointers have to be filled as a set. hw_buffer_t tests glGenBuffers and takes a name from
// it as proof that glBufferData, glMapBuffer and glUnmapBuffer can be called without a test of
// their own. A replacement table that supplies the first must supply the others too. Without
// glGenBuffers no name is made and the data stays in system memory.
#define ZL_GL_VERTEX_BUFFER_OBJECT(X)                                                                               \
    X(void, glBindBuffer, (GLenum, GLuint))                                                                        \
    X(void, glDeleteBuffers, (GLsizei, const GLuint*))                                                             \
    X(void, glGenBuffers, (GLsizei, GLuint*))                                                                      \
    X(void, glBufferData, (GLenum, GLsizeiptr, const void*, GLenum))                                               \
    X(void, glBufferSubData, (GLenum, GLintptr, GLsizeiptr, const void*))                                          \
    X(void, glGetBufferSubData, (GLenum, GLintptr, GLsizeiptr, void*))                                             \
    X(void*, glMapBuffer, (GLenum, GLenum))                                                                        \
    X(GLboolean, glUnmapBuffer, (GLenum))                                                                          \
    X(void, glGetBufferParameteriv, (GLenum, GLenum, GLint*))
// Order matters around linking: glBindAttribLocation takes effect at the next glLinkProgram, while
// glGetAttribLocation is valid only after a successful link and gives -1 for a name the program
// doesn't use. The calls that feed the attributes are in the vertex attribute list, which assembly
// programs need as well.
#define ZL_GL_VERTEX_SHADER(X)                                                                                      \
    X(void, glBindAttribLocation, (GLhandleARB, GLuint, const GLcharARB*))                                         \
    X(void, glGetActiveAttrib, (GLhandleARB, GLuint, GLsizei, GLsizei*, GLint*, GLenum*, GLcharARB*))              \
    X(GLint, glGetAttribLocation, (GLhandleARB, const GLcharARB*))

// Joins the groups into the one list from which the struct below gets its OpenGL extension
// members. A new group has to be added here or it has no pointers. A function may stand in just
// one group, since a second entry would declare the same member twice; that is why the vertex
// attribute calls, needed by two groups, have a list of their own. X is handed on by name and is
// expanded only inside each group.
#define ZL_GL_EXTENSION_FUNCTIONS(X)                                                                                \
    ZL_GL_BLEND_COLOR(X)                                                                                           \
    ZL_GL_CONDITIONAL_RENDER(X)                                                                                    \
    ZL_GL_DRAW_BUFFERS(X)                                                                                          \
    ZL_GL_DRAW_RANGE_ELEMENTS(X)                                                                                   \
    ZL_GL_VERTEX_ATTRIBUTES(X)                                                                                     \
    ZL_GL_VERTEX_PROGRAM(X)                                                                                        \
    ZL_GL_FRAMEBUFFER_OBJECT(X)                                                                                    \
    ZL_GL_MULTITEXTURE(X)                                                                                          \
    ZL_GL_OCCLUSION_QUERY(X)                                                                                       \
    ZL_GL_SECONDARY_COLOR(X)                                                                                       \
    ZL_GL_SHADER_OBJECTS(X)                                                                                        \
    ZL_GL_TEXTURE_3D(X)                                                                                            \
    ZL_GL_TEXTURE_COMPRESSION(X)                                                                                   \
    ZL_GL_TRANSPOSE_MATRIX(X)                                                                                      \
    ZL_GL_VERTEX_ARRAY_OBJECT(X)                                                                                   \
    ZL_GL_VERTEX_BUFFER_OBJECT(X)                                                                                  \
    ZL_GL_VERTEX_SHADER(X)

// Found through wglGetProcAddress by their full names.
#define ZL_WGL_EXTENSION_FUNCTIONS(X)                                                                               \
    X(wgl_get_extensions_string_arb_t, wglGetExtensionsStringARB)                                                  \
    X(wgl_get_extensions_string_ext_t, wglGetExtensionsStringEXT)                                                  \
    X(wgl_swap_interval_t, wglSwapIntervalEXT)                                                                     \
    X(wgl_choose_pixel_format_t, wglChoosePixelFormatARB)                                                          \
    X(wgl_get_pixel_format_attrib_iv_t, wglGetPixelFormatAttribivARB)                                              \
    X(wgl_get_pixel_format_attrib_fv_t, wglGetPixelFormatAttribfvARB)

namespace zarel::gl {

// Turns X(void*, glMapBuffer, (GLenum, GLenum)) into void*(*glMapBuffer) (GLenum, GLenum) =
// nullptr. Calls through the struct are checked against the types written in the lists, not
// against the prototypes in the OpenGL headers, so a wrong type in a list can compile and fail
// only when the call is made. The macro is undefined after the struct, so another expansion needs
// its own.
#define ZL_GL_DECLARE_POINTER(result, name, parameters) result(*name) parameters = nullptr;
// The window-system lists pass two arguments because the type name already carries the whole
// signature: the swap interval entry becomes wgl_swap_interval_t wglSwapIntervalEXT = nullptr. A
// macro written for the three-argument OpenGL lists can't be used on them.
#define ZL_WGL_DECLARE_POINTER(type, name) type name = nullptr;

// Holds one pointer per function, each null until it is resolved, so a null member means that the
// function can't be called. The back end relies on this: hw_buffer_t falls back to system memory
// and the deletion of a context skips its calls. The members bear the names of the real functions,
// so the object must be written out: gl.glClear goes through the pointer, a bare glClear would be
// the library's own.
struct entry_points_t {
    // The window-system functions from the library have to be filled before the extension ones,
    // because wglGetProcAddress is among them and finds the rest. It also needs a current
    // rendering context to answer, so extension pointers can't be looked up before a context
    // exists.
    ZL_GL_CORE_FUNCTIONS(ZL_GL_DECLARE_POINTER)
    ZL_WGL_LIBRARY_FUNCTIONS(ZL_WGL_DECLARE_POINTER)
    ZL_GL_EXTENSION_FUNCTIONS(ZL_GL_DECLARE_POINTER)
    ZL_WGL_EXTENSION_FUNCTIONS(ZL_WGL_DECLARE_POINTER)
};

#undef ZL_GL_DECLARE_POINTER
#undef ZL_WGL_DECLARE_POINTER

// One entry of a resolution table: the base name and the pointer it fills.
struct entry_point_slot_t {
    // The string is not owned, so it must live as long as the table; a literal does. For an
    // extension the suffix is added at lookup, so "glBindBuffer" is searched as "glBindBufferARB".
    const char* name;
    // Points at the member to fill, not at the function. The members have many different function
    // pointer types, and void** lets one table hold them all at the price of type checking: a name
    // paired with the wrong member still compiles. The struct must stay where it is while a table
    // refers to it, since the address is that of a live member.
    void** pointer;
};

}  // namespace zarel::gl
