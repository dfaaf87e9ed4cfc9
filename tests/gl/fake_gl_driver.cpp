/*
 * Answers OpenGL and WGL calls with small canned functions whose results come from the settings in
 * a test's fake_gl_driver_t. The window system's library_export hands out the base functions by
 * name, among them wglGetProcAddress, which hands out the extension functions and records each
 * name asked for. These functions have no parameter for an object, so they find the driver through
 * one file-level pointer, set by its constructor and cleared by its destructor. The driver must
 * therefore outlive every call made through them, and only one may be alive at a time.
 */
#include "fake_gl_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace zarel::test {

namespace {

fake_gl_driver_t* active = nullptr;
// Only the addresses of the two tokens are used, as non-null handles for the library and the
// context; their values are never read.
int library_token = 0;
int context_token = 0;

template <typename T>
T nothing()
{
    if constexpr (!std::is_void_v<T>)
        return T();
}

// Every core function, typed, doing nothing.
#define ZL_FAKE_CORE(result, name, parameters)                                                                     \
    result fake_##name parameters { return nothing<result>(); }
// The same list is expanded again in library_export, so a function added to it gets both its
// do-nothing body here and its row in the name table there.
ZL_GL_CORE_FUNCTIONS(ZL_FAKE_CORE)
#undef ZL_FAKE_CORE

// Extension entry points the probe never calls.
void unused_entry_point() {}

// The pointer leads into the driver's own string, so it holds only until the test changes that
// string or the driver goes.
const GLubyte* get_string(GLenum name)
{
    const std::string* text = nullptr;
    switch (name) {
    case GL_VENDOR: text = &active->vendor; break;
    case GL_RENDERER: text = &active->renderer; break;
    case GL_VERSION: text = &active->version; break;
    case GL_EXTENSIONS: text = &active->extensions; break;
    default: return nullptr;
    }
    return reinterpret_cast<const GLubyte*>(text->c_str());
}

void get_integer(GLenum name, GLint* out)
{
    if (name == GL_NUM_COMPRESSED_TEXTURE_FORMATS) {
        *out = GLint(active->compressed_formats.size());
    } else if (name == GL_COMPRESSED_TEXTURE_FORMATS) {
        // Writes the whole list without a bound, so the caller must first ask for the number of
        // formats and make room for them.
        std::copy(active->compressed_formats.begin(), active->compressed_formats.end(), out);
    } else {
        auto found = active->integers.find(name);
        *out = found == active->integers.end() ? 0 : found->second;
    }
}

void get_float(GLenum name, GLfloat* out) { *out = name == GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT ? 8.0f : 0.0f; }

void get_program(GLenum, GLenum name, GLint* out)
{
    // Counted before the name is looked at, so queries for unknown limits count too. The target is
    // ignored: any program kind gets the fragment limits.
    ++active->program_queries;
    switch (name) {
    case GL_MAX_PROGRAM_ALU_INSTRUCTIONS_ARB: *out = active->fragment_alu; break;
    case GL_MAX_PROGRAM_TEX_INSTRUCTIONS_ARB: *out = active->fragment_tex; break;
    case GL_MAX_PROGRAM_TEX_INDIRECTIONS_ARB: *out = active->fragment_indirections; break;
    default: *out = 0; break;
    }
}

const char* wgl_extensions_arb(device_context_t*) { return active->wgl_extensions.c_str(); }

int choose_formats(device_context_t*, const int32_t*, const float*, uint32_t max_formats, int32_t* formats,
                   uint32_t* count)
{
    if (active->choose_extension_fails)
        return 0;
    // With samples {0, 4, 8} and room for 2, the count is 2 and the formats are 1 and 2. Numbers
    // start at 1 because WGL uses 0 for no format.
    const uint32_t listed = uint32_t(active->format_samples.size());
    *count = std::min(listed, max_formats);
    for (uint32_t i = 0; i < *count; ++i)
        formats[i] = int32_t(i) + 1;
    return 1;
}

int format_attributes(device_context_t*, int32_t format, int32_t, uint32_t count, const int32_t* attributes,
                      int32_t* values)
{
    if (format < 1 || size_t(format) > active->format_samples.size())
        return 0;
    const int32_t samples = active->format_samples[size_t(format) - 1];
    // Format 2 reads format_samples[1]. If that is 4, wgl_samples gives 4 and wgl_sample_buffers
    // gives 1; other attributes give 0.
    for (uint32_t i = 0; i < count; ++i)
        values[i] = attributes[i] == wgl_samples ? samples : attributes[i] == wgl_sample_buffers ? samples > 0 : 0;
    return 1;
}

int swap_interval(int) { return 1; }

wgl_context_t* create_context(device_context_t*) { return reinterpret_cast<wgl_context_t*>(&context_token); }

int delete_context(wgl_context_t*)
{
    ++active->contexts_deleted;
    return 1;
}

// The failure setting affects only binding a context. Unbinding with null still succeeds, so
// clean-up works in a test that sets it.
int make_current(device_context_t*, wgl_context_t* context) { return !context || !active->make_current_fails; }

template <typename F>
void* as_pointer(F function)
{
    return reinterpret_cast<void*>(function);
}

void* get_proc_address(const char* name)
{
    // Recorded before the check for missing names, so was_requested is true even for an entry
    // point that is then refused.
    active->requested.push_back(name);
    if (active->missing.count(name))
        return nullptr;
    const std::pair<const char*, void*> answers[] = {
        {"glGetProgramivARB", as_pointer(&get_program)},
        {"wglGetExtensionsStringARB", as_pointer(&wgl_extensions_arb)},
        {"wglChoosePixelFormatARB", as_pointer(&choose_formats)},
        {"wglGetPixelFormatAttribivARB", as_pointer(&format_attributes)},
        {"wglSwapIntervalEXT", as_pointer(&swap_interval)},
    };
    for (const auto& answer : answers)
        if (std::strcmp(answer.first, name) == 0)
            return answer.second;
    // Other wgl names are refused, apart from the one that gets the stub. Any name without that
    // prefix gets the stub as well, so a test must list it in missing to have it absent.
    if (std::strncmp(name, "wgl", 3) == 0 && std::strcmp(name, "wglGetPixelFormatAttribfvARB") != 0)
        return nullptr;
    return as_pointer(&unused_entry_point);
}

}  // namespace

fake_gl_driver_t::fake_gl_driver_t()
{
    EXPECT_EQ(active, nullptr);
    active = this;
}

fake_gl_driver_t::~fake_gl_driver_t() { active = nullptr; }

// Overwrites the strings and limits, so changes for a test come after this call. It lists no pixel
// formats: multisampling is announced, but format_samples stays as the test left it.
void fake_gl_driver_t::offer_arb3()
{
    version = "2.1";
    extensions = "GL_ARB_vertex_program GL_ARB_fragment_program GL_EXT_texture_compression_s3tc";
    wgl_extensions = "WGL_ARB_extensions_string WGL_ARB_pixel_format WGL_ARB_multisample WGL_EXT_swap_control";
    fragment_alu = fragment_tex = fragment_indirections = 512;
}

bool fake_gl_driver_t::was_requested(const std::string& name) const
{
    return std::find(requested.begin(), requested.end(), name) != requested.end();
}

module_handle_t fake_wgl_system_t::load_library(const char* name)
{
    return std::strcmp(name, "opengl32.dll") == 0 ? &library_token : nullptr;
}

// Names asked for here are not added to requested. The missing set is read through driver_ but the
// functions returned use the active driver, so both must be the same object.
void* fake_wgl_system_t::library_export(module_handle_t, const char* name)
{
    if (driver_.missing.count(name))
        return nullptr;
    const std::pair<const char*, void*> answers[] = {
        {"glGetString", as_pointer(&get_string)},     {"glGetIntegerv", as_pointer(&get_integer)},
        {"glGetFloatv", as_pointer(&get_float)},      {"wglCreateContext", as_pointer(&create_context)},
        {"wglDeleteContext", as_pointer(&delete_context)}, {"wglMakeCurrent", as_pointer(&make_current)},
        {"wglGetProcAddress", as_pointer(&get_proc_address)},
#define ZL_FAKE_CORE_ENTRY(result, name, parameters) {#name, as_pointer(&fake_##name)},
        ZL_GL_CORE_FUNCTIONS(ZL_FAKE_CORE_ENTRY)
#undef ZL_FAKE_CORE_ENTRY
    };
    for (const auto& answer : answers)
        if (std::strcmp(answer.first, name) == 0)
            return answer.second;
    return nullptr;
}

device_context_t* fake_wgl_system_t::get_dc(native_window_t* window)
{
    return reinterpret_cast<device_context_t*>(window);
}

int32_t fake_wgl_system_t::describe_pixel_format(device_context_t*, int32_t, pixel_format_descriptor_t* out)
{
    *out = pixel_format_descriptor_t();
    // The format index is ignored: every format has the same depths, and only the flags are the
    // test's to change.
    out->flags = driver_.descriptor_flags;
    out->color_bits = 32;
    out->depth_bits = 24;
    return 1;
}

}  // namespace zarel::test
