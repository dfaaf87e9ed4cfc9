// The OpenGL window system on SDL2 and Mesa. "opengl32.dll" is SDL's OpenGL
// library and every OpenGL entry point comes from SDL_GL_GetProcAddress; the
// rendering-context calls are our own functions over SDL's contexts, with a
// compatibility-profile context so that the fixed-function and ARB program
// calls stay available.
//
// Pixel formats are the display's EGL configurations that can render OpenGL
// in RGB. Setting a format hands its sizes to SDL as OpenGL attributes and
// makes the window again as an OpenGL window, since SDL takes them only when
// it makes a window. Every format is the Mesa driver's own, so no descriptor
// carries the flags of the operating system's generic renderer.
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <tuple>
#include <vector>

#include "platform/native_window.h"
#include "platform/sdl_window_internal.h"
#include "platform/wgl.h"
#include "system/engine_thread.h"

namespace zarel {

// The handle callers hold for a rendering context: a heap object made by wgl_create_context and
// freed, with the SDL context inside it, by wgl_delete_context.
struct wgl_context_t {
    SDL_GLContext sdl = nullptr;
};

namespace {

// A pixel format reduced to the sizes callers can ask about. EGL configurations that differ only
// in other properties compare equal here, which lets format_list drop the repeats.
struct gl_format_t {
    uint8_t color = 0;
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t alpha = 0;
    uint8_t depth = 0;
    uint8_t stencil = 0;
    uint8_t samples = 0;  // 0: no multisample buffer

    // Ties every field. A field added to the struct has to be added here too, or format_list would
    // merge formats that differ only in it.
    auto key() const { return std::tie(color, red, green, blue, alpha, depth, stencil, samples); }
    bool operator==(const gl_format_t& other) const { return key() == other.key(); }
};

// Has to agree with the functions wgl_get_proc_address hands out and the attributes
// format_attribute answers, since callers look here before they use either.
constexpr const char* wgl_extensions =
    "WGL_ARB_extensions_string WGL_EXT_extensions_string WGL_ARB_pixel_format WGL_ARB_multisample "
    "WGL_EXT_swap_control";

// Any address serves as the library's handle: there is one library.
int library_token = 0;
// Set only once SDL has loaded the library; from then on load_library returns the token without
// starting the video system again.
bool library_loaded = false;
// Written by fail alone and not cleared by a success, so it tells something only right after a
// call that reported failure.
uint32_t last_error_code = 0;
// Kept apart from an empty list, so that a display that yields no formats is not opened and asked
// again.
bool formats_read = false;
// Callers know a format by its position here plus one, so the order must stay fixed once the list
// is read.
constinit std::vector<gl_format_t> formats;
// The full-screen mode stored by change_display_settings and applied by set_pixel_format; empty
// when none is requested.
std::optional<SDL_DisplayMode> requested_mode;

// A device context is the window pointer under another type. get_dc makes the opposite cast, so
// null stays null and there is no separate object to release.
native_window_t* window_of(device_context_t* dc) { return reinterpret_cast<native_window_t*>(dc); }

// Records the error and returns 0, so a caller can do both in one return statement: the zero turns
// into false, a failed int result or the invalid format index 0.
uint32_t fail(uint32_t code)
{
    last_error_code = code;
    return 0;
}

uint8_t config_value(EGLDisplay display, EGLConfig config, EGLint attribute)
{
    // Starts at 0 so that a failed query reads as a size of nothing. The clamp keeps the cast from
    // wrapping: 300 becomes 255, not 44.
    EGLint value = 0;
    eglGetConfigAttrib(display, config, attribute, &value);
    return uint8_t(std::clamp<EGLint>(value, 0, 255));
}

// The display SDL draws on: without an X or Wayland display, Mesa's
// surfaceless platform, which is what the offscreen driver renders with.
EGLDisplay open_egl_display_pinned();

// Initialising a display counts the processors the driver may use.
EGLDisplay open_egl_display()
{
    EGLDisplay display = EGL_NO_DISPLAY;
    run_with_process_mask([&] { display = open_egl_display_pinned(); });
    return display;
}

EGLDisplay open_egl_display_pinned()
{
    // SDL gives no driver name while its video system is not running; that case is handled like
    // the offscreen driver.
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool offscreen = !driver || std::strcmp(driver, "offscreen") == 0;
    // A default display that is missing or does not initialise is no failure yet: control goes on
    // to the surfaceless platform below.
    if (!offscreen) {
        EGLDisplay display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
        if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr))
            return display;
    }
    // An extension function, so it is looked up at run time rather than linked.
    auto get_platform_display =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!get_platform_display)
        return EGL_NO_DISPLAY;
    EGLDisplay display = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr))
        return EGL_NO_DISPLAY;
    return display;
}

// Read once: the configurations do not change while the program runs. The
// display stays initialised, as SDL may share it.
const std::vector<gl_format_t>& format_list()
{
    if (formats_read)
        return formats;
    // Set before the work, so a failed read counts as done too and later calls get the same empty
    // list.
    formats_read = true;
    EGLDisplay display = open_egl_display();
    EGLint count = 0;
    if (display == EGL_NO_DISPLAY || !eglGetConfigs(display, nullptr, 0, &count) || count <= 0)
        return formats;
    // The call above, with no buffer, only counted the configurations; the next one fills the
    // handles in and updates count. Trimming to that count keeps the loop off entries that were
    // not filled.
    std::vector<EGLConfig> configs(static_cast<size_t>(count));
    eglGetConfigs(display, configs.data(), count, &count);
    configs.resize(size_t(std::max<EGLint>(count, 0)));
    for (EGLConfig config : configs) {
        // All three start at 0, so a configuration whose queries fail is turned down by the test
        // below.
        EGLint renderable = 0;
        EGLint surfaces = 0;
        EGLint buffer_type = 0;
        eglGetConfigAttrib(display, config, EGL_RENDERABLE_TYPE, &renderable);
        eglGetConfigAttrib(display, config, EGL_SURFACE_TYPE, &surfaces);
        eglGetConfigAttrib(display, config, EGL_COLOR_BUFFER_TYPE, &buffer_type);
        // Either surface type will do, since a display without windows can still offer pbuffers.
        // The OpenGL bit leaves out configurations meant only for OpenGL ES.
        if (!(renderable & EGL_OPENGL_BIT) || !(surfaces & (EGL_WINDOW_BIT | EGL_PBUFFER_BIT)) ||
            buffer_type != EGL_RGB_BUFFER)
            continue;
        gl_format_t format;
        format.color = config_value(display, config, EGL_BUFFER_SIZE);
        format.red = config_value(display, config, EGL_RED_SIZE);
        format.green = config_value(display, config, EGL_GREEN_SIZE);
        format.blue = config_value(display, config, EGL_BLUE_SIZE);
        format.alpha = config_value(display, config, EGL_ALPHA_SIZE);
        format.depth = config_value(display, config, EGL_DEPTH_SIZE);
        format.stencil = config_value(display, config, EGL_STENCIL_SIZE);
        // Samples are taken only where a sample buffer exists, so that samples > 0 is the one test
        // for multisampling in the rest of the code.
        if (config_value(display, config, EGL_SAMPLE_BUFFERS) > 0)
            format.samples = config_value(display, config, EGL_SAMPLES);
        // Keeps the first of equal formats, so the list stays in the order EGL gave.
        if (std::find(formats.begin(), formats.end(), format) == formats.end())
            formats.push_back(format);
    }
    return formats;
}

// Indices count from 1, leaving 0 for failure. With 12 formats, 1 is the first entry and 12 the
// last, while 0 and 13 give null. The pointer stays valid because the list does not grow after its
// one read.
const gl_format_t* format_at(int32_t index)
{
    const std::vector<gl_format_t>& list = format_list();
    if (index < 1 || size_t(index) > list.size())
        return nullptr;
    return &list[size_t(index) - 1];
}

// Answers one attribute for all the query functions. An attribute it does not know returns false
// and leaves value as it was.
bool format_attribute(const gl_format_t& format, int32_t attribute, int32_t& value)
{
    switch (attribute) {
    // These are the same for every format: apply_attributes asks SDL for double buffering
    // whichever one is set.
    case wgl_draw_to_window:
    case wgl_support_opengl:
    case wgl_double_buffer: value = 1; return true;
    case wgl_acceleration: value = wgl_full_acceleration; return true;
    case wgl_pixel_type: value = wgl_type_rgba; return true;
    case wgl_color_bits: value = format.color; return true;
    case wgl_red_bits: value = format.red; return true;
    case wgl_green_bits: value = format.green; return true;
    case wgl_blue_bits: value = format.blue; return true;
    case wgl_alpha_bits: value = format.alpha; return true;
    case wgl_depth_bits: value = format.depth; return true;
    case wgl_stencil_bits: value = format.stencil; return true;
    case wgl_sample_buffers: value = format.samples > 0 ? 1 : 0; return true;
    case wgl_samples: value = format.samples; return true;
    default: return false;
    }
}

// Sizes are least values, the rest must match.
bool format_meets(const gl_format_t& format, int32_t attribute, int32_t wanted, bool& known)
{
    int32_t value = 0;
    // The answer about the attribute itself goes out through known, because an unknown one leaves
    // value at 0 and would otherwise seem to match a wanted 0.
    known = format_attribute(format, attribute, value);
    // A 24-bit depth meets a wanted 16 but not a wanted 32, whereas a pixel type or an
    // acceleration has to be equal.
    switch (attribute) {
    case wgl_color_bits:
    case wgl_red_bits:
    case wgl_green_bits:
    case wgl_blue_bits:
    case wgl_alpha_bits:
    case wgl_depth_bits:
    case wgl_stencil_bits:
    case wgl_sample_buffers:
    case wgl_samples: return value >= wanted;
    default: return value == wanted;
    }
}

// Filters the list by the caller's attributes, sorts what is left and writes as many indices as
// there is room for. The attributes are pairs of name and value ended by a zero name; a null list
// lets every format through.
int wgl_choose_pixel_format(device_context_t*, const int32_t* int_attributes, const float*, uint32_t max_formats,
                            int32_t* out, uint32_t* count)
{
    std::vector<int32_t> matching;
    const std::vector<gl_format_t>& list = format_list();
    for (size_t i = 0; i < list.size(); ++i) {
        bool meets = true;
        for (const int32_t* a = int_attributes; a && a[0] != 0; a += 2) {
            bool known = false;
            // format_meets stands first so that it runs even when an earlier attribute has already
            // failed. The other way round, known would stay false and the whole call would be
            // refused.
            meets = format_meets(list[i], a[0], a[1], known) && meets;
            if (!known)
                return int(fail(wgl_error_failed));
        }
        // Stores the index counted from 1, which is why the sort takes one off again.
        if (meets)
            matching.push_back(int32_t(i) + 1);
    }
    // The closest sizes first, single-sampled before multisampled.
    std::stable_sort(matching.begin(), matching.end(), [&](int32_t a, int32_t b) {
        // Samples are compared last: 24-bit colour, 24-bit depth and 8-bit stencil without samples
        // comes just before the same sizes with 4, and both come before any 32-bit colour. Equal
        // formats on these four sizes keep their list order, as the sort is stable.
        const gl_format_t& fa = list[size_t(a) - 1];
        const gl_format_t& fb = list[size_t(b) - 1];
        return std::tie(fa.color, fa.depth, fa.stencil, fa.samples) <
               std::tie(fb.color, fb.depth, fb.stencil, fb.samples);
    });
    // No match at all is still a success, with a count of 0.
    uint32_t written = std::min<uint32_t>(uint32_t(matching.size()), max_formats);
    std::copy_n(matching.begin(), written, out);
    *count = written;
    return 1;
}

// Fills values in the order of attributes and stops at the first unknown one, so a failed call may
// have written the values before it.
int wgl_get_pixel_format_attrib_iv(device_context_t*, int32_t index, int32_t, uint32_t count,
                                   const int32_t* attributes, int32_t* values)
{
    const gl_format_t* format = format_at(index);
    if (!format)
        return int(fail(wgl_error_invalid_pixel_format));
    for (uint32_t i = 0; i < count; ++i)
        if (!format_attribute(*format, attributes[i], values[i]))
            return int(fail(wgl_error_failed));
    return 1;
}

int wgl_get_pixel_format_attrib_fv(device_context_t* dc, int32_t index, int32_t layer, uint32_t count,
                                   const int32_t* attributes, float* values)
{
    // The integer query writes into a temporary, so the caller's floats are untouched when it
    // fails.
    std::vector<int32_t> whole(count);
    if (!wgl_get_pixel_format_attrib_iv(dc, index, layer, count, attributes, whole.data()))
        return 0;
    for (uint32_t i = 0; i < count; ++i)
        values[i] = float(whole[i]);
    return 1;
}

// Both forms return the same static string, which the caller must not free; only the parameter
// differs.
const char* wgl_get_extensions_string_arb(device_context_t*) { return wgl_extensions; }
const char* wgl_get_extensions_string_ext() { return wgl_extensions; }

// Drivers that cannot wait for the vertical blank (Xvfb) refuse; that costs
// nothing but tearing.
int wgl_swap_interval(int interval) { return SDL_GL_SetSwapInterval(interval) == 0 ? 1 : 0; }

// Needs a window that was made for OpenGL, which set_pixel_format sees to, so a format has to be
// set before a context is created.
wgl_context_t* wgl_create_context(device_context_t* dc)
{
    native_window_t* window = window_of(dc);
    if (!window || !(SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_OPENGL)) {
        fail(wgl_error_invalid_pixel_format);
        return nullptr;
    }
    // SDL makes a new context current; this call must not change what is.
    SDL_Window* previous_window = SDL_GL_GetCurrentWindow();
    // Read before the creation, because afterwards SDL would report the new context instead.
    SDL_GLContext previous = SDL_GL_GetCurrentContext();
    // The driver starts its rasterizer threads with the context.
    SDL_GLContext made = nullptr;
    run_with_process_mask([&] { made = SDL_GL_CreateContext(window->sdl); });
    // Done before the result is checked, so the earlier state comes back after a failure too. With
    // no earlier context both arguments are null, which releases the new one.
    SDL_GL_MakeCurrent(previous ? previous_window : nullptr, previous);
    if (!made) {
        fail(wgl_error_failed);
        return nullptr;
    }
    // The caller owns this until it passes it to wgl_delete_context.
    auto* context = new wgl_context_t;
    context->sdl = made;
    return context;
}

int wgl_delete_context(wgl_context_t* context)
{
    if (!context)
        return int(fail(wgl_error_failed));
    // Released first, so that the calling thread is not left with a deleted context as its current
    // one.
    if (SDL_GL_GetCurrentContext() == context->sdl)
        SDL_GL_MakeCurrent(nullptr, nullptr);
    SDL_GL_DeleteContext(context->sdl);
    delete context;
    return 1;
}

int wgl_make_current(device_context_t* dc, wgl_context_t* context)
{
    // A null context means letting go of the current one, and the device context is not looked at
    // then.
    if (!context)
        return SDL_GL_MakeCurrent(nullptr, nullptr) == 0 ? 1 : int(fail(wgl_error_failed));
    native_window_t* window = window_of(dc);
    if (!window)
        return int(fail(wgl_error_no_window));
    return SDL_GL_MakeCurrent(window->sdl, context->sdl) == 0 ? 1 : int(fail(wgl_error_failed));
}

struct named_function_t {
    const char* name;
    void* function;
};

// Takes a function of any signature, so that differently typed functions fit one table. The caller
// has to cast the pointer back to the right type before calling it.
template <typename F>
void* as_pointer(F function)
{
    return reinterpret_cast<void*>(function);
}

// Names starting with "wgl" are answered from this table alone: an unlisted one gives null and is
// not passed on to SDL. Other names go to SDL.
void* wgl_get_proc_address(const char* name)
{
    const named_function_t extensions[] = {
        {"wglGetExtensionsStringARB", as_pointer(&wgl_get_extensions_string_arb)},
        {"wglGetExtensionsStringEXT", as_pointer(&wgl_get_extensions_string_ext)},
        {"wglSwapIntervalEXT", as_pointer(&wgl_swap_interval)},
        {"wglChoosePixelFormatARB", as_pointer(&wgl_choose_pixel_format)},
        {"wglGetPixelFormatAttribivARB", as_pointer(&wgl_get_pixel_format_attrib_iv)},
        {"wglGetPixelFormatAttribfvARB", as_pointer(&wgl_get_pixel_format_attrib_fv)},
    };
    if (!name)
        return nullptr;
    if (std::strncmp(name, "wgl", 3) == 0) {
        for (const named_function_t& f : extensions)
            if (std::strcmp(f.name, name) == 0)
                return f.function;
        return nullptr;
    }
    return SDL_GL_GetProcAddress(name);
}

// These attributes are SDL's global state, read when the next window or context is made, so they
// have to be set before sdl_window_remake. The total colour size is not passed on; the four
// channel sizes stand for it.
void apply_attributes(const gl_format_t& format)
{
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, format.red);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, format.green);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, format.blue);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, format.alpha);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, format.depth);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, format.stencil);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, format.samples > 0 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, format.samples);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
}

// The fields mask marks all four values as filled in. A mode of 4 bytes and 24 colour bits is
// listed as 32 bits; one with no byte size falls back to its own bit count.
void fill_display_settings(const platform_display_mode_t& mode, display_settings_t& out)
{
    out.fields = display_field_bits_per_pixel | display_field_width | display_field_height | display_field_frequency;
    out.width = mode.width;
    out.height = mode.height;
    // As the display settings count them: the pixel's whole size, so that the
    // 8-bit red, green and blue of a four-byte pixel is the 32 that video
    // modes ask for.
    out.bits_per_pixel = mode.bytes_per_pixel != 0 ? mode.bytes_per_pixel * 8 : mode.bits_per_pixel;
    out.refresh_rate = mode.refresh_rate;
}

// Holds no state of its own. It shares the variables above with the wgl_ functions, which callers
// reach through plain function pointers and which therefore have no object to work on.
class sdl_wgl_system_t final : public wgl_system_t {
public:
    module_handle_t load_library(const char* name) override
    {
        // The name is compared without regard to case, and any other library gives null.
        if (!name || SDL_strcasecmp(name, "opengl32.dll") != 0)
            return nullptr;
        if (library_loaded)
            return &library_token;
        // Without a display SDL has no OpenGL to load; the video system the
        // library needs stays up for the rest of the process, as a loaded
        // library would.
        if (!platform_display_available() || !platform_video_start())
            return nullptr;
        // Loading initialises the driver, which counts the processors it may
        // run on then: the whole process mask, not the main thread's one.
        int loaded = -1;
        run_with_process_mask([&] { loaded = SDL_GL_LoadLibrary(nullptr); });
        // Gives back the video start made above, since only a loaded library keeps the video
        // system up.
        if (loaded != 0) {
            platform_video_stop();
            return nullptr;
        }
        library_loaded = true;
        return &library_token;
    }

    // Hands out the four context calls from the table and names starting with "gl" from SDL.
    // Extension functions such as wglSwapIntervalEXT are not found here: callers get them through
    // wglGetProcAddress.
    void* library_export(module_handle_t library, const char* name) override
    {
        if (library != &library_token || !name)
            return nullptr;
        const named_function_t exports[] = {
            {"wglCreateContext", as_pointer(&wgl_create_context)},
            {"wglDeleteContext", as_pointer(&wgl_delete_context)},
            {"wglGetProcAddress", as_pointer(&wgl_get_proc_address)},
            {"wglMakeCurrent", as_pointer(&wgl_make_current)},
        };
        for (const named_function_t& e : exports)
            if (std::strcmp(e.name, name) == 0)
                return e.function;
        return std::strncmp(name, "gl", 2) == 0 ? SDL_GL_GetProcAddress(name) : nullptr;
    }

    device_context_t* get_dc(native_window_t* window) override
    {
        // A null window records the error and still reaches the cast, which makes it a null device
        // context.
        if (!window)
            fail(wgl_error_no_window);
        return reinterpret_cast<device_context_t*>(window);
    }

    // True for every window, because the device context is the window itself and get_dc gives the
    // same pointer each time.
    bool class_owns_dc(native_window_t*) override { return true; }

    // Picks the one format at the least distance from the descriptor and returns its index, or 0
    // with an error when the list is empty or the pixel type is not RGBA.
    int32_t choose_pixel_format(device_context_t*, const pixel_format_descriptor_t& wanted) override
    {
        if (wanted.pixel_type != pixel_type_rgba)
            return int32_t(fail(wgl_error_invalid_pixel_format));
        const std::vector<gl_format_t>& list = format_list();
        // Single-sampled first (the descriptor cannot ask for samples), then
        // the nearest colour size, then the least depth and stencil that
        // reach what was asked.
        auto distance = [&](const gl_format_t& f) {
            // Counts which of depth and stencil fall short, and is compared before the colour. For
            // a wanted 32/24/8, a 24/24/8 format gives (false, 0, 8, 0, 0) and beats 32/16/8 at
            // (false, 1, 0, -8, 0).
            int short_of = (f.depth < wanted.depth_bits ? 1 : 0) + (f.stencil < wanted.stencil_bits ? 1 : 0);
            return std::make_tuple(f.samples > 0, short_of, std::abs(int(f.color) - int(wanted.color_bits)),
                                   int(f.depth) - int(wanted.depth_bits), int(f.stencil) - int(wanted.stencil_bits));
        };
        int32_t best = 0;
        // While best is 0 the first test keeps the second from indexing before the list. Strictly
        // less means that the earliest of equally distant formats wins.
        for (size_t i = 0; i < list.size(); ++i)
            if (best == 0 || distance(list[i]) < distance(list[size_t(best) - 1]))
                best = int32_t(i) + 1;
        return best ? best : int32_t(fail(wgl_error_invalid_pixel_format));
    }

    // Returns the number of formats, not the index, so a caller can ask for format 1 and learn how
    // far to go on. A null out is allowed, but the index must still be valid.
    int32_t describe_pixel_format(device_context_t*, int32_t index, pixel_format_descriptor_t* out) override
    {
        const gl_format_t* format = format_at(index);
        if (!format)
            return int32_t(fail(wgl_error_invalid_pixel_format));
        if (out) {
            *out = pixel_format_descriptor_t();
            out->flags = pixel_format_draw_to_window | pixel_format_support_opengl | pixel_format_double_buffer;
            out->color_bits = format->color;
            out->red_bits = format->red;
            out->green_bits = format->green;
            out->blue_bits = format->blue;
            out->alpha_bits = format->alpha;
            out->depth_bits = format->depth;
            out->stencil_bits = format->stencil;
        }
        return int32_t(format_list().size());
    }

    // Turns the window into an OpenGL window of the given format. The attributes come first, then
    // the remake that reads them, then the bookkeeping on the new window.
    bool set_pixel_format(device_context_t* dc, int32_t index, const pixel_format_descriptor_t&) override
    {
        native_window_t* window = window_of(dc);
        const gl_format_t* format = format_at(index);
        if (!window || !format)
            return fail(wgl_error_invalid_pixel_format);
        const bool opengl = (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_OPENGL) != 0;
        // The same format on a window already made for OpenGL needs no work, which spares the
        // remake.
        if (opengl && window->pixel_format == index)
            return true;
        // SDL's EGL back end keeps the configuration of the window it made
        // last for the next context; contexts are made right after their
        // window's format is set.
        apply_attributes(*format);
        if (!sdl_window_remake(window, SDL_WINDOW_OPENGL))
            return fail(wgl_error_failed);
        // Noted only after the remake has succeeded, so the early return above does not take a
        // failed attempt for a format already set.
        window->pixel_format = index;
        // change_display_settings only stores the mode, so the remade window is given it here. The
        // SDL window is read from the structure again because the remake made a new one.
        if (requested_mode && (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_FULLSCREEN))
            SDL_SetWindowDisplayMode(window->sdl, &*requested_mode);
        return true;
    }

    bool swap_buffers(device_context_t* dc) override
    {
        native_window_t* window = window_of(dc);
        if (!window)
            return fail(wgl_error_no_window);
        SDL_GL_SwapWindow(window->sdl);
        return true;
    }

    uint32_t last_error() override { return last_error_code; }

    // Looks for the first listed mode that agrees with the settings. Null settings drop the stored
    // request and succeed even without a video system.
    int32_t change_display_settings(const display_settings_t* settings, uint32_t flags) override
    {
        if (!settings) {
            requested_mode.reset();
            return display_change_successful;
        }
        if (!SDL_WasInit(SDL_INIT_VIDEO))
            return display_change_failed;
        platform_display_mode_t mode;
        for (uint32_t i = 0; platform_display_mode(i, mode); ++i) {
            display_settings_t listed;
            fill_display_settings(mode, listed);
            // A value counts only if its bit is set in fields. With just width and height given as
            // 1024 by 768, the first mode of that size is taken, whatever its depth or refresh
            // rate.
            if ((!(settings->fields & display_field_width) || listed.width == settings->width) &&
                (!(settings->fields & display_field_height) || listed.height == settings->height) &&
                (!(settings->fields & display_field_bits_per_pixel) ||
                 listed.bits_per_pixel == settings->bits_per_pixel) &&
                (!(settings->fields & display_field_frequency) || listed.refresh_rate == settings->refresh_rate)) {
                // Full-screen windows take the mode when they are made.
                SDL_DisplayMode chosen;
                // Without the full-screen flag the call only tests whether the mode exists. The
                // same index goes to SDL's list for display 0, so platform_display_mode has to
                // number the modes as SDL does.
                if ((flags & display_change_fullscreen) && SDL_GetDisplayMode(0, int(i), &chosen) == 0)
                    requested_mode = chosen;
                return display_change_successful;
            }
        }
        return display_change_bad_mode;
    }

    // Callers count index up from 0 until this returns false; out is not written then.
    bool enum_display_settings(uint32_t index, display_settings_t& out) override
    {
        platform_display_mode_t mode;
        if (!SDL_WasInit(SDL_INIT_VIDEO) || !platform_display_mode(index, mode))
            return false;
        fill_display_settings(mode, out);
        return true;
    }

    // The three rows are red, green and blue with 256 entries each. SDL reports success as 0,
    // hence the test for anything else.
    bool get_device_gamma_ramp(device_context_t* dc, uint16_t ramp[3][256]) override
    {
        native_window_t* window = window_of(dc);
        if (!window || SDL_GetWindowGammaRamp(window->sdl, ramp[0], ramp[1], ramp[2]) != 0)
            return fail(wgl_error_failed);
        return true;
    }

    bool set_device_gamma_ramp(device_context_t* dc, const uint16_t ramp[3][256]) override
    {
        native_window_t* window = window_of(dc);
        if (!window || SDL_SetWindowGammaRamp(window->sdl, ramp[0], ramp[1], ramp[2]) != 0)
            return fail(wgl_error_failed);
        return true;
    }
};

}  // namespace

// One object for the whole process, built on the first call; callers share it and must not delete
// it.
wgl_system_t& platform_wgl_system()
{
    static sdl_wgl_system_t system;
    return system;
}

}  // namespace zarel
