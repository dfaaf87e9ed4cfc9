// OpenGL state outside the pipeline setups: clear values and clears, stencil
// settings, views, clip planes, the default state and the back end's own
// state operations. Shadowed states remember what was last sent so that a
// repeated request costs no call; pipeline setups and reset_state change
// OpenGL behind the shadow's back, so the shadow may skip a call OpenGL
// would have needed.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "gl/gl_context.h"
#include "system/log.h"

namespace zarel::gl {

namespace {

// The function number given to set_stencil_func is the position in this table, so the order is
// part of the interface: 0 is GL_ALWAYS, 2 is GL_LEQUAL and 7 is GL_NEVER.
constexpr GLenum compare_functions[] = {GL_ALWAYS,   GL_LESS,    GL_LEQUAL,  GL_EQUAL,
                                        GL_NOTEQUAL, GL_GEQUAL,  GL_GREATER, GL_NEVER};
constexpr GLenum stencil_operations[] = {GL_ZERO, GL_KEEP,      GL_REPLACE,   GL_INCR,
                                         GL_INCR_WRAP, GL_DECR, GL_DECR_WRAP, GL_INVERT};
// Indexed by the state number that enable_state and disable_state receive, so the order has to
// follow the state_ constants; a new state needs its capability at the same position.
constexpr GLenum state_capabilities[fixed_state_count] = {
    GL_BLEND, GL_ALPHA_TEST, GL_CULL_FACE, GL_POLYGON_OFFSET_FILL, GL_DEPTH_TEST, GL_SAMPLE_ALPHA_TO_COVERAGE};
// A driver that keeps reporting errors must not hold the check forever.
constexpr int max_reported_errors = 64;

// Stores the value and tells whether it differs from the former one. The shadow holds the new
// value from here on, so a caller that gets true must send it, or later equal requests will be
// dropped as well.
template <typename T>
bool update(shadowed_t<T>& shadow, T value)
{
    shadow.touched = 1;
    shadow.changed = 1;
    const bool differs = shadow.value != value;
    shadow.value = value;
    return differs;
}

// Pixels of a view edge: rounded outwards, and kept inside the integers
// whatever the float holds.
GLint to_pixel(double value)
{
    // Written as a negated test so that NaN, which fails every comparison, also ends here. Both
    // limits are checked before the cast because converting a double outside the range of GLint is
    // undefined.
    if (!(value > double(INT32_MIN)))
        return INT32_MIN;
    if (value >= double(INT32_MAX))
        return INT32_MAX;
    return GLint(value);
}

// NaN fails the comparison and becomes 0; 1.5 becomes 1 and -0.2 becomes 0.
float unit_clamp(float value) { return value > 0.0f ? std::min(value, 1.0f) : 0.0f; }

// A range test with both ends included, so it depends on the order in which gfx_path_t lists the
// paths.
bool clip_planes_in_use(gfx_path_t path) { return path >= gfx_path_arb2 && path <= gfx_path_nv4x; }

}  // namespace

void context_t::init_shadow()
{
    // Nothing is sent here. Depth test on and clockwise front faces agree with what reset_state
    // sends; a clear depth of 1 and an open colour mask are OpenGL's own initial values.
    shadow = state_shadow_t();
    shadow.enabled[state_depth_test].value = true;
    shadow.front_face.value = GL_CW;
    shadow.clear_depth.value = 1.0f;
    for (shadowed_t<bool>& channel : shadow.color_mask)
        channel.value = true;
}

void context_t::set_clear_color(const float color[4])
{
    // The results are ignored: the shadow records the colour, but the call below is made every
    // time.
    for (int i = 0; i < 4; ++i)
        update(shadow.clear_color[i], color[i]);
    gl.glClearColor(color[0], color[1], color[2], color[3]);
}

void context_t::set_clear_depth(float depth)
{
    if (update(shadow.clear_depth, depth))
        gl.glClearDepth(depth);
}

void context_t::set_clear_stencil(uint32_t stencil) { gl.glClearStencil(GLint(stencil)); }

void context_t::enable_stencil(bool enable)
{
    if (enable)
        gl.glEnable(GL_STENCIL_TEST);
    else
        gl.glDisable(GL_STENCIL_TEST);
}

void context_t::set_stencil_write_mask(uint32_t mask) { gl.glStencilMask(mask); }

void context_t::set_stencil_func(uint32_t function, uint32_t reference, uint32_t mask)
{
    if (function >= std::size(compare_functions)) {
        log_error("[gl] stencil_func: incorrect value");
        return;
    }
    // Function 1 with reference 5 passes where 5 is less than the stored stencil value, both
    // masked first: OpenGL puts the reference on the left.
    gl.glStencilFunc(compare_functions[function], GLint(reference), mask);
}

void context_t::set_stencil_ops(uint32_t fail, uint32_t depth_fail, uint32_t pass)
{
    const uint32_t count = uint32_t(std::size(stencil_operations));
    // All three are checked before anything is sent, so one bad number leaves the former
    // operations whole.
    if (fail >= count || depth_fail >= count || pass >= count) {
        log_error("[gl] stencil_ops: incorrect value");
        return;
    }
    gl.glStencilOp(stencil_operations[fail], stencil_operations[depth_fail], stencil_operations[pass]);
}

// The write masks are opened for what is cleared and stay open; the shadow
// does not hear of it.
void context_t::clear(bool color, bool depth, bool stencil)
{
    // glClear obeys the write masks, so each mask must be opened before the call at the end. It
    // obeys the scissor box too, which set_view leaves enabled, so after a set_view only that box
    // is cleared.
    GLbitfield bits = 0;
    if (color) {
        gl.glColorMask(1, 1, 1, 1);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if (depth) {
        gl.glDepthMask(1);
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    if (stencil) {
        gl.glStencilMask(~0u);
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    gl.glClear(bits);
}

void context_t::set_view(const r_view_t& view)
{
    // Edges from 0.5 to 99.2 become 0 and 100, a width of 100, so partly covered pixels stay
    // inside the view.
    const GLint left = to_pixel(std::floor(double(view.left)));
    const GLint bottom = to_pixel(std::floor(double(view.bottom)));
    const GLint right = to_pixel(std::ceil(double(view.right)));
    const GLint top = to_pixel(std::ceil(double(view.top)));
    // OpenGL takes a lower left corner and a size, not four edges. The subtraction is done in 64
    // bits because the distance between two 32-bit edges can overflow 32.
    gl.glViewport(left, bottom, GLsizei(int64_t(right) - left), GLsizei(int64_t(top) - bottom));
    gl.glDepthRange(unit_clamp(view.min_depth), unit_clamp(view.max_depth));

    // Without a scissor of its own the view is cut to its own rectangle. Either way the box is
    // then limited to the screen: -10 to 200 on a screen from 0 to 100 leaves 0 to 100.
    r_rect_t scissor = view.scissor ? view.scissor_rect : r_rect_t{left, right, top, bottom};
    scissor.left = std::max(scissor.left, screen.left);
    scissor.right = std::min(scissor.right, screen.right);
    scissor.bottom = std::max(scissor.bottom, screen.bottom);
    scissor.top = std::min(scissor.top, screen.top);
    // A view wholly off the screen can end with right below left. OpenGL rejects a negative size
    // and would keep the former box, while a box of size zero lets no pixel through.
    if (scissor.empty())
        scissor = r_rect_t{0, 0, 0, 0};
    gl.glScissor(scissor.left, scissor.bottom, GLsizei(int64_t(scissor.right) - scissor.left),
                 GLsizei(int64_t(scissor.top) - scissor.bottom));
    gl.glEnable(GL_SCISSOR_TEST);
    // Mirroring reverses the winding of triangles on screen, so the front face is reversed with
    // it.
    gl.glFrontFace(view.mirrored ? GL_CCW : GL_CW);
}

void context_t::set_clip_plane(uint32_t index, const float plane[4])
{
    if (!clip_planes_in_use(path_))
        return;
    const GLdouble equation[4] = {plane[0], plane[1], plane[2], plane[3]};
    // OpenGL transforms a plane by the inverse of the modelview matrix current at the call. The
    // identity keeps the equation as given; it also stays loaded afterwards, with modelview as the
    // matrix mode.
    gl.glMatrixMode(GL_MODELVIEW);
    gl.glLoadIdentity();
    gl.glClipPlane(GL_CLIP_PLANE0 + index, equation);
    gl.glEnable(GL_CLIP_PLANE0 + index);
}

void context_t::disable_clip_plane(uint32_t index)
{
    if (!clip_planes_in_use(path_))
        return;
    const GLdouble none[4] = {0, 0, 0, 0};
    gl.glDisable(GL_CLIP_PLANE0 + index);
    gl.glClipPlane(GL_CLIP_PLANE0 + index, none);
}

void context_t::reset_state()
{
    // Rows of uploaded pixels are read without padding. With OpenGL's default of 4, a row of three
    // RGB byte pixels, 9 bytes, would be read as 12.
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.glHint(GL_FOG_HINT, GL_NICEST);
    gl.glDepthFunc(GL_LESS);
    gl.glDepthMask(1);
    gl.glShadeModel(GL_SMOOTH);
    gl.glEnable(GL_DEPTH_TEST);
    gl.glAlphaFunc(GL_GEQUAL, 0);
    gl.glDisable(GL_LINE_SMOOTH);
    gl.glFrontFace(GL_CW);
    gl.glDisable(GL_CULL_FACE);
    gl.glDisable(GL_LIGHTING);
    if (multisample_count % 2 == 0) {
        gl.glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
        gl.glEnable(GL_MULTISAMPLE);
    }
}

void context_t::set_polygon_mode(uint32_t mode)
{
    constexpr GLenum modes[] = {GL_POINT, GL_LINE, GL_FILL};
    // An unknown mode is ignored without a log line, unlike in the other setters.
    if (mode >= std::size(modes))
        return;
    if (update(shadow.polygon_mode, modes[mode]))
        gl.glPolygonMode(GL_FRONT_AND_BACK, modes[mode]);
}

void context_t::set_cull_mode(uint32_t mode)
{
    if (mode > 1) {
        log_error("[gl] cull_mode: incorrect value");
        return;
    }
    const GLenum face = mode == 0 ? GL_FRONT : GL_BACK;
    if (update(shadow.cull_face, face))
        gl.glCullFace(face);
    // Choosing a face also turns culling on; disable_state with state_cull_face turns it off
    // again.
    enable_state(state_cull_face);
}

void context_t::set_front_face(uint32_t winding)
{
    if (winding > 1) {
        log_error("[gl] front_face: incorrect value");
        return;
    }
    const GLenum face = winding == 0 ? GL_CW : GL_CCW;
    if (update(shadow.front_face, face))
        gl.glFrontFace(face);
}

bool context_t::set_color_mask(bool red, bool green, bool blue, bool alpha)
{
    const bool mask[4] = {red, green, blue, alpha};
    // The mask is sent below whatever update says, which matters after clear has opened it unknown
    // to the shadow.
    for (int i = 0; i < 4; ++i)
        update(shadow.color_mask[i], mask[i]);
    gl.glColorMask(red, green, blue, alpha);
    return true;
}

void context_t::set_depth_write(bool enable)
{
    gl.glDepthMask(enable);
    // The test is enabled even when writing is switched off. OpenGL writes no depth while the test
    // is disabled, so a request to write needs it on.
    enable_state(state_depth_test);
}

void context_t::set_depth_range(float near_value, float far_value)
{
    // Both updates run before the test below; inside the || the second would be skipped whenever
    // the first differs, and the far value would go unrecorded.
    const bool near_differs = update(shadow.depth_near, near_value);
    const bool far_differs = update(shadow.depth_far, far_value);
    if (near_differs || far_differs)
        gl.glDepthRange(near_value, far_value);
}

void context_t::enable_state(uint32_t state)
{
    if (state >= fixed_state_count) {
        log_error("[gl] Unknown state to enable.");
        return;
    }
    enable_shadowed(state, true);
}

void context_t::disable_state(uint32_t state)
{
    if (state >= fixed_state_count) {
        log_error("[gl] Unknown state to disable.");
        return;
    }
    enable_shadowed(state, false);
}

// Alpha to coverage means something only with multisampling (an even
// sample count).
void context_t::enable_shadowed(uint32_t state, bool enable)
{
    // Leaves before update, so the shadow does not record a request that was never sent.
    if (state == state_alpha_to_coverage && multisample_count % 2 != 0)
        return;
    if (!update(shadow.enabled[state], enable))
        return;
    if (enable)
        gl.glEnable(state_capabilities[state]);
    else
        gl.glDisable(state_capabilities[state]);
}

const char* gl_error_name(GLenum code)
{
    // The texts begin with a space because check_gl_errors appends them directly to the
    // hexadecimal code. An unlisted code gives an empty text, leaving only the number in the log.
    switch (code) {
    case GL_INVALID_ENUM: return " (invalid_enum)";
    case GL_INVALID_VALUE: return " (invalid_value)";
    case GL_INVALID_OPERATION: return " (invalid_operation)";
    case GL_STACK_OVERFLOW: return " (stack overflow)";
    case GL_STACK_UNDERFLOW: return " (stack_underflow)";
    case GL_OUT_OF_MEMORY: return " (out_of_memory)";
    case GL_INVALID_FRAMEBUFFER_OPERATION: return " (invalid_framebuffer_operation)";
    case GL_TABLE_TOO_LARGE: return " (table_too_large)";
    default: return "";
    }
}

// A second invalid operation ends the check before it is logged: drivers
// repeat that error for as long as they are asked at the wrong time.
bool context_t::check_gl_errors(const char* file, unsigned line)
{
    bool out_of_memory = false;
    bool invalid_operation_seen = false;
    // glGetError hands out one recorded error and clears it, so it is asked until nothing is left.
    // Only running out of memory makes the result true; other errors are just logged.
    for (int reported = 0; reported < max_reported_errors; ++reported) {
        const GLenum error = gl.glGetError();
        if (error == GL_NO_ERROR)
            break;
        if (error == GL_INVALID_OPERATION) {
            if (invalid_operation_seen)
                break;
            invalid_operation_seen = true;
        }
        if (error == GL_OUT_OF_MEMORY)
            out_of_memory = true;
        char text[512];
        std::snprintf(text, sizeof text, "[gl]  %s:%zu %s - error %#x%s", file ? file : "", size_t(line),
                      "pre-TextureBind", unsigned(error), gl_error_name(error));
        std::replace(std::begin(text), std::end(text), '\\', '/');
        // The message goes in as an argument, so a percent sign in a file name is not taken for a
        // format.
        log_error("%s", text);
    }
    return out_of_memory;
}

}  // namespace zarel::gl
