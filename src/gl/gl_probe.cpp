// The OpenGL probe: a throw-away context on a hidden 1 x 1 window tells which
// driver answers, which entry points and extensions it offers and which
// rendering path this back end can draw with.
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "gl/gl_context.h"
#include "system/log.h"
#include "system/oswindow.h"

namespace zarel::gl {

namespace {

// Below these the ARB paths cannot run the effects written for them.
constexpr int32_t arb3_limit = 512;
constexpr int32_t arb2_alu_limit = 64;
constexpr int32_t arb2_tex_limit = 32;
constexpr int32_t arb2_indirection_limit = 4;
// A driver listing more compressed formats than this is not believed.
constexpr GLint max_listed_formats = 4096;

// Whole words only: a word that merely begins with the name does not count.
bool has_word(const std::string& list, const char* name)
{
    // Walks the list word by word without copying it. With the list "GL_EXT_texture3D
    // GL_EXT_texture" and the name "GL_EXT_texture", the first word has 16 characters against 14
    // and is passed over; the second matches.
    const size_t length = std::strlen(name);
    const char* at = list.c_str();
    while (*at) {
        // Runs of spaces are skipped here. After trailing spaces this stops on the terminator, the
        // word found is empty, and the outer loop then ends.
        while (*at == ' ')
            ++at;
        const char* end = std::strchr(at, ' ');
        // The last word has no space behind it, so it ends at the terminator.
        if (!end)
            end = at + std::strlen(at);
        if (size_t(end - at) == length && std::memcmp(at, name, length) == 0)
            return true;
        at = end;
    }
    return false;
}

std::string gl_string(const entry_points_t& gl, GLenum name)
{
    // glGetString gives null on an error or without a current context, and a std::string must not
    // be built from a null pointer, so both that and an unresolved entry point become the empty
    // string.
    const GLubyte* text = gl.glGetString ? gl.glGetString(name) : nullptr;
    return text ? reinterpret_cast<const char*>(text) : "";
}

// The first two parts between dots as unsigned decimals; a part that is
// missing or holds no number keeps 1.
void parse_version(const std::string& text, uint32_t& major, uint32_t& minor)
{
    // "2.1 Mesa" gives 2 and 1, "3" gives 3 and 1, and an empty string gives 1 and 1, the lowest
    // version the group tests then work from.
    major = 1;
    minor = 1;
    uint32_t* parts[] = {&major, &minor};
    const char* at = text.c_str();
    for (uint32_t* part : parts) {
        // The digit test comes first because strtoul would also take leading blanks and a sign,
        // and would turn "-1" into a huge version.
        if (*at >= '0' && *at <= '9') {
            // strtoul stops at the dot by itself. Where unsigned long has 64 bits the value may
            // not fit the 32-bit part, so it is held at the largest one instead of wrapping to a
            // small version.
            unsigned long value = std::strtoul(at, nullptr, 10);
            *part = value > 0xFFFFFFFFul ? 0xFFFFFFFFu : uint32_t(value);
        }
        const char* dot = std::strchr(at, '.');
        if (!dot)
            break;
        at = dot + 1;
    }
}

void* as_slot_pointer(void* function) { return function; }

// Both macros are handed to the entry point lists, which apply them to each function. #name gives
// the text to look up and &gl.name the member to fill, so they work only where gl is in scope. The
// trailing comma lets several lists stand side by side in one braced initializer.
#define ZL_GL_SLOT(result, name, parameters) entry_point_slot_t{#name, reinterpret_cast<void**>(&gl.name)},
#define ZL_WGL_SLOT(type, name) entry_point_slot_t{#name, reinterpret_cast<void**>(&gl.name)},

bool is_software_rasteriser(const std::string& renderer)
{
    // Searched as a part of the text, since a renderer string usually carries more than the bare
    // name.
    for (const char* name : {"llvmpipe", "softpipe", "swrast"})
        if (renderer.find(name) != std::string::npos)
            return true;
    return false;
}

}  // namespace

bool context_t::resolve_core(module_handle_t library)
{
    // The slots point into gl itself, so writing through them fills the table that the rest of the
    // class calls.
    const entry_point_slot_t core[] = {ZL_GL_CORE_FUNCTIONS(ZL_GL_SLOT) ZL_WGL_LIBRARY_FUNCTIONS(ZL_WGL_SLOT)};
    // A miss does not end the loop: the log then names every function the library lacks, not just
    // the first.
    bool complete = true;
    for (const entry_point_slot_t& slot : core) {
        *slot.pointer = as_slot_pointer(system_->library_export(library, slot.name));
        // Every draw goes through these: a library without one is unusable.
        if (!*slot.pointer) {
            log_error("[gl] Failed to resolve %s", slot.name);
            complete = false;
        }
    }
    return complete;
}

// The driver class of a format: the generic flags name the operating
// system's own renderer, which alone is refused.
bool driver_class_accepted(uint32_t flags)
{
    const bool generic = flags & pixel_format_generic_format;
    const bool accelerated = flags & pixel_format_generic_accelerated;
    if (!generic && !accelerated)
        log_info("[gl] ICD OpenGL driver detected.");
    else if (generic && accelerated)
        log_warning("[gl] MCD OpenGL driver detected, expect slower operation and rendering errors.");
    else if (accelerated)
        log_warning("[gl] Emulated OpenGL driver detected, expect slower operation and rendering errors.");
    else
        log_error("[gl] Software OpenGL driver detected, refusing to run the game in OpenGL.");
    return !generic || accelerated;
}

bool context_t::probe()
{
    // The library's own exports come first, because wglCreateContext, wglMakeCurrent and
    // wglGetProcAddress are needed before a driver can be asked for anything.
    library_ = system_->load_library("opengl32.dll");
    if (!library_ || !resolve_core(library_))
        return false;
    oswindow_t* window = construct_oswindow(OSWINDOW_PROBE);
    // Without its window there is nothing to ask the driver through.
    if (!create_os_window(false, 1, 1, window, "gltest")) {
        release_oswindow(window);
        return false;
    }
    dc_ = system_->get_dc(window->handle);
    wgl_context_t* temporary = nullptr;
    // The context comes back through the reference even when a later step fails, so this one place
    // cleans up after every outcome.
    const bool usable = probe_on_window(temporary);
    // The context goes before the window whose device context it was made for; dc_ is cleared too,
    // as it means nothing once that window is gone.
    delete_rendering_context(temporary);
    dc_ = nullptr;
    destroy_os_window(window);
    release_oswindow(window);
    return usable;
}

bool context_t::probe_on_window(wgl_context_t*& temporary)
{
    pixel_format_t format;
    pixel_format_descriptor_t descriptor;
    // The steps below depend on each other: a format is chosen, described, judged by its driver
    // class and set on the window, and only then can a context be created and made current.
    if (!choose_pixel_format(format)) {
        log_error("[gl] ChoosePixelFormat during driver init failed (0x%x)", system_->last_error());
        return false;
    }
    if (!system_->describe_pixel_format(dc_, format.number, &descriptor)) {
        log_error("[gl] Describe pixelformat failed");
        return false;
    }
    // Judged before the format is set, so a refused driver never gets as far as a context.
    if (!driver_class_accepted(descriptor.flags)) {
        log_error("[gl] Missing OpenGL hardware acceleration");
        return false;
    }
    // Windows lets the pixel format of a window be set only once, which is why this is done on a
    // window that is thrown away afterwards.
    if (!system_->set_pixel_format(dc_, format.number, descriptor)) {
        log_error("[gl] SetPixelFormat during driver init failed (0x%x)", system_->last_error());
        return false;
    }
    temporary = gl.wglCreateContext(dc_);
    if (!temporary) {
        log_error("[gl] wglCreateContext during driver init failed (0x%x)", system_->last_error());
        return false;
    }
    // wglGetProcAddress and glGetString answer only for a current context, so this has to succeed
    // before load_gl_entry_points. On failure the caller still deletes the context.
    if (!gl.wglMakeCurrent(dc_, temporary))
        return false;
    if (!load_gl_entry_points()) {
        log_error("[gl] Failed to resolve required OpenGL entrypoints");
        return false;
    }
    log_info("[gl] driver: %s", renderer.c_str());
    log_info("[gl] vendor: %s", vendor.c_str());
    log_info("[gl] version: %s", version.c_str());
    log_info("[gl] GL extensions: %s", extensions.c_str());
    read_wgl_extensions();
    const bool any = gl.wglGetExtensionsStringARB || gl.wglGetExtensionsStringEXT;
    log_info("[gl] WGL extensions: %s", any ? wgl_extensions.c_str() : "<none>");
    return true;
}

void context_t::read_wgl_extensions()
{
    // These two are looked up directly because the WGL extension list cannot be consulted before
    // one of them has delivered it. The ARB form is preferred and takes the device context; the
    // EXT form takes none.
    gl.wglGetExtensionsStringARB =
        reinterpret_cast<wgl_get_extensions_string_arb_t>(gl.wglGetProcAddress("wglGetExtensionsStringARB"));
    gl.wglGetExtensionsStringEXT =
        reinterpret_cast<wgl_get_extensions_string_ext_t>(gl.wglGetProcAddress("wglGetExtensionsStringEXT"));
    const char* text = nullptr;
    if (gl.wglGetExtensionsStringARB)
        text = gl.wglGetExtensionsStringARB(dc_);
    else if (gl.wglGetExtensionsStringEXT)
        text = gl.wglGetExtensionsStringEXT();
    wgl_extensions = text ? text : "";
}

bool context_t::load_gl_entry_points()
{
    // Starts from an empty table so that no pointer from an earlier context survives. That also
    // wipes the core functions, hence the second resolve_core, which has to come before the first
    // gl call below.
    gl = entry_points_t();
    if (!resolve_core(library_))
        return false;
    // Capabilities and limits go back to their defaults for the same reason: the groups below fill
    // in a limit only where the driver has the feature.
    caps = caps_t();
    limits = limits_t();
    multisample_mask64 = 1;
    vendor = gl_string(gl, GL_VENDOR);
    renderer = gl_string(gl, GL_RENDERER);
    version = gl_string(gl, GL_VERSION);
    extensions = gl_string(gl, GL_EXTENSIONS);
    // The version and the extension string must both be in place before load_extension_groups,
    // whose tests read nothing else for the GL side.
    parse_version(version, version_major, version_minor);
    gl.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limits.max_texture_size);

    load_extension_groups();

    // The choice reads the flags, limits and pointers the groups have just filled. Without a
    // usable path the whole load fails, although the table stays filled.
    const gfx_path_t path = choose_path();
    if (path == gfx_path_none)
        return false;
    set_path(path);
    return true;
}

// The groups in the order the driver is asked. From the version in the
// "core from" place on, a group uses the plain names and counts as present;
// below it, it needs its extension and adds the suffix. A missing entry
// point is logged and left null; its group keeps its flag, and whatever
// needs the group tests the pointers before it calls.
void context_t::load_extension_groups()
{
    // The minor number counts only when the major ones are equal: version 2.1 is at least 1.5
    // although 1 is less than 5.
    auto at_least = [&](uint32_t major, uint32_t minor) {
        return version_major > major || (version_major == major && version_minor >= minor);
    };
    auto has = [&](const char* name) { return has_word(extensions, name); };
    // Gives useful answers only after read_wgl_extensions further down has refreshed the list, so
    // WGL groups belong below that call.
    auto has_wgl = [&](const char* name) { return has_word(wgl_extensions, name); };
    auto resolve = [&](std::initializer_list<entry_point_slot_t> slots, const char* suffix) {
        for (const entry_point_slot_t& slot : slots) {
            // The slot name is the plain one; glDrawBuffers with the suffix "ARB" is asked for as
            // glDrawBuffersARB.
            std::string name = std::string(slot.name) + suffix;
            *slot.pointer = gl.wglGetProcAddress(name.c_str());
            if (!*slot.pointer)
                log_error("[gl] Failed to resolve %s", name.c_str());
        }
    };
    // The common shape: plain names from the version on, else the suffix
    // when the extension is listed.
    auto core_group = [&](uint32_t major, uint32_t minor, const char* extension, const char* suffix,
                          std::initializer_list<entry_point_slot_t> slots) {
        // For draw buffers, version 2.1 takes the plain names without looking at the extension
        // list, version 1.5 with GL_ARB_draw_buffers takes the ARB names, and version 1.5 without
        // it returns false and leaves the slots untouched.
        const bool core = at_least(major, minor);
        if (!core && !has(extension))
            return false;
        resolve(slots, core ? "" : suffix);
        return true;
    };

    caps.blend_color = core_group(1, 4, "GL_EXT_blend_color", "EXT", {ZL_GL_BLEND_COLOR(ZL_GL_SLOT)});
    caps.conditional_render = core_group(3, 0, "GL_NV_conditional_render", "NV",
                                         {ZL_GL_CONDITIONAL_RENDER(ZL_GL_SLOT)});
    // This feature adds only constants and no functions, so a flag is all there is to record.
    caps.depth_texture = at_least(1, 4) || has("GL_ARB_depth_texture");
    caps.draw_buffers = core_group(2, 0, "GL_ARB_draw_buffers", "ARB", {ZL_GL_DRAW_BUFFERS(ZL_GL_SLOT)});
    if (caps.draw_buffers)
        gl.glGetIntegerv(GL_MAX_DRAW_BUFFERS, &limits.max_draw_buffers);
    caps.draw_range_elements = core_group(1, 2, "GL_EXT_draw_range_elements", "EXT",
                                          {ZL_GL_DRAW_RANGE_ELEMENTS(ZL_GL_SLOT)});

    // ARB programs never became part of core OpenGL, so no version stands in for the extension and
    // the names always carry the suffix.
    caps.vertex_program = has("GL_ARB_vertex_program");
    if (caps.vertex_program)
        resolve({ZL_GL_VERTEX_ATTRIBUTES(ZL_GL_SLOT) ZL_GL_VERTEX_PROGRAM(ZL_GL_SLOT)}, "ARB");
    caps.fragment_program = has("GL_ARB_fragment_program");
    // The limits are asked through the vertex program group's query, which
    // a driver without vertex programs does not give.
    if (caps.fragment_program && gl.glGetProgramiv) {
        gl.glGetProgramiv(GL_FRAGMENT_PROGRAM_ARB, GL_MAX_PROGRAM_ALU_INSTRUCTIONS_ARB,
                          &limits.fragment_alu_instructions);
        gl.glGetProgramiv(GL_FRAGMENT_PROGRAM_ARB, GL_MAX_PROGRAM_TEX_INSTRUCTIONS_ARB,
                          &limits.fragment_tex_instructions);
        gl.glGetProgramiv(GL_FRAGMENT_PROGRAM_ARB, GL_MAX_PROGRAM_TEX_INDIRECTIONS_ARB,
                          &limits.fragment_tex_indirections);
    }
    caps.fragment_shader = at_least(2, 0) || has("GL_ARB_fragment_shader");

    // The ARB extension defines its functions without a suffix, just as version 3.0 does; only the
    // older EXT one adds its own. The ARB form is therefore tried first.
    if (at_least(3, 0) || has("GL_ARB_framebuffer_object")) {
        caps.framebuffer_object = true;
        resolve({ZL_GL_FRAMEBUFFER_OBJECT(ZL_GL_SLOT)}, "");
    } else if (has("GL_EXT_framebuffer_object")) {
        caps.framebuffer_object = true;
        resolve({ZL_GL_FRAMEBUFFER_OBJECT(ZL_GL_SLOT)}, "EXT");
    }
    caps.multitexture = core_group(1, 3, "GL_ARB_multitexture", "ARB", {ZL_GL_MULTITEXTURE(ZL_GL_SLOT)});
    caps.nv_fragment_program2 = has("GL_NV_fragment_program2");
    caps.nv_vertex_program3 = has("GL_NV_vertex_program3");

    // Both query extensions share one set of functions, so either flag resolves it once. The
    // suffix follows version 1.5, where the plain names entered core.
    caps.occlusion_query = at_least(1, 5) || has("GL_ARB_occlusion_query");
    caps.occlusion_query2 = at_least(3, 3) || has("GL_ARB_occlusion_query2");
    if (caps.occlusion_query || caps.occlusion_query2)
        resolve({ZL_GL_OCCLUSION_QUERY(ZL_GL_SLOT)}, at_least(1, 5) ? "" : "ARB");
    caps.secondary_color = core_group(1, 4, "GL_EXT_secondary_color", "EXT", {ZL_GL_SECONDARY_COLOR(ZL_GL_SLOT)});
    // The ARB names are kept even from version 2.0 on, because core renamed these calls:
    // glDeleteObjectARB, for one, became glDeleteShader and glDeleteProgram.
    caps.shader_objects = at_least(2, 0) || has("GL_ARB_shader_objects");
    if (caps.shader_objects)
        resolve({ZL_GL_SHADER_OBJECTS(ZL_GL_SLOT)}, "ARB");
    caps.texture_3d = core_group(1, 2, "GL_EXT_texture3D", "EXT", {ZL_GL_TEXTURE_3D(ZL_GL_SLOT)});
    if (caps.texture_3d)
        gl.glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &limits.max_3d_texture_size);
    caps.border_clamp = at_least(1, 3) || has("GL_ARB_texture_border_clamp");
    caps.texture_compression = core_group(1, 3, "GL_ARB_texture_compression", "ARB",
                                          {ZL_GL_TEXTURE_COMPRESSION(ZL_GL_SLOT)});

    if (caps.texture_compression) {
        if (has("GL_EXT_texture_compression_s3tc")) {
            caps.s3tc = true;
        } else {
            // Without the extension, the list of compressed formats can still show S3TC support;
            // either DXT1 or DXT5 is enough. A count of zero, below zero or above the limit leaves
            // the vector empty, and the list is then not asked for.
            GLint count = 0;
            gl.glGetIntegerv(GL_NUM_COMPRESSED_TEXTURE_FORMATS, &count);
            std::vector<GLint> listed(size_t(count > 0 && count <= max_listed_formats ? count : 0));
            if (!listed.empty())
                gl.glGetIntegerv(GL_COMPRESSED_TEXTURE_FORMATS, listed.data());
            for (GLint format : listed) {
                if (format == GL_COMPRESSED_RGB_S3TC_DXT1_EXT) {
                    log_info("[gl] Enumerated DXT1 compressed texture format.");
                    caps.s3tc = true;
                } else if (format == GL_COMPRESSED_RGBA_S3TC_DXT5_EXT) {
                    log_info("[gl] Enumerated DXT5 compressed texture format.");
                    caps.s3tc = true;
                }
            }
        }
    }

    caps.cube_map = at_least(1, 3) || has("GL_ARB_texture_cube_map") || has("GL_EXT_texture_cube_map");
    if (caps.cube_map)
        gl.glGetIntegerv(GL_MAX_CUBE_MAP_TEXTURE_SIZE, &limits.max_cube_map_size);
    caps.edge_clamp = at_least(1, 2) || has("GL_EXT_texture_edge_clamp") || has("GL_SGIS_texture_edge_clamp");
    caps.anisotropy = has("GL_EXT_texture_filter_anisotropic");
    // Mesa's software rasteriser walks an anisotropic pixel's footprint
    // without a bound: ground seen at a grazing angle (the tree shadows
    // along a road) then takes minutes a frame. Linear filtering there.
    if (caps.anisotropy && is_software_rasteriser(renderer)) {
        log_info("[gl] Anisotropic filtering left off on the software rasteriser.");
        caps.anisotropy = false;
    }
    // Tested again because the software rasteriser may just have cleared the flag; max_anisotropy
    // then keeps its default.
    if (caps.anisotropy) {
        gl.glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &limits.max_anisotropy);
        log_info("[gl] Max anisotropy factor: %f", double(limits.max_anisotropy));
    }
    caps.mirrored_repeat = at_least(1, 4) || has("GL_ARB_texture_mirrored_repeat");
    caps.non_power_of_two = at_least(2, 0) || has("GL_ARB_texture_non_power_of_two");
    caps.rectangle = at_least(3, 1) || has("GL_ARB_texture_rectangle") || has("GL_EXT_texture_rectangle") ||
                     has("GL_NV_texture_rectangle");
    // Asked for without a version or extension test and without a flag, so the pointers alone tell
    // whether these functions exist.
    resolve({ZL_GL_TRANSPOSE_MATRIX(ZL_GL_SLOT)}, "");
    caps.vertex_array_object = at_least(3, 0) || has("GL_ARB_vertex_array_object");
    if (caps.vertex_array_object)
        resolve({ZL_GL_VERTEX_ARRAY_OBJECT(ZL_GL_SLOT)}, "");
    caps.vertex_buffer_object = core_group(1, 5, "GL_ARB_vertex_buffer_object", "ARB",
                                           {ZL_GL_VERTEX_BUFFER_OBJECT(ZL_GL_SLOT)});
    // Writes the vertex attribute slots a second time. From version 2.0 on the plain names replace
    // the ARB ones found with the vertex programs, and choose_path tests what is left here.
    caps.vertex_shader = core_group(2, 0, "GL_ARB_vertex_shader", "ARB",
                                    {ZL_GL_VERTEX_ATTRIBUTES(ZL_GL_SLOT) ZL_GL_VERTEX_SHADER(ZL_GL_SLOT)});

    read_wgl_extensions();
    caps.swap_control = has_wgl("WGL_EXT_swap_control");
    if (caps.swap_control)
        resolve({ZL_WGL_SLOT(wgl_swap_interval_t, wglSwapIntervalEXT)}, "");
    caps.pixel_format = has_wgl("WGL_ARB_pixel_format");
    if (caps.pixel_format)
        resolve({ZL_WGL_SLOT(wgl_choose_pixel_format_t, wglChoosePixelFormatARB)
                          ZL_WGL_SLOT(wgl_get_pixel_format_attrib_iv_t, wglGetPixelFormatAttribivARB)
                              ZL_WGL_SLOT(wgl_get_pixel_format_attrib_fv_t, wglGetPixelFormatAttribfvARB)},
                     "");
    // Needs the GL side, the WGL side and the pixel format group, since the sample counts are read
    // through that group's functions. caps.pixel_format must therefore be set above.
    caps.multisample =
        (at_least(1, 3) || has("GL_ARB_multisample")) && has_wgl("WGL_ARB_multisample") && caps.pixel_format;
    if (caps.multisample)
        build_multisample_mask();
}

// Bit n - 1 of the mask stands for n samples a pixel; one sample always is.
void context_t::build_multisample_mask()
{
    multisample_mask64 = 1;
    // The group's flag does not promise its pointers, so they are tested here; without them the
    // mask stays at one sample.
    if (!gl.wglChoosePixelFormatARB || !gl.wglGetPixelFormatAttribivARB)
        return;
    // Pairs of attribute and value, closed by a zero: only fully accelerated, double-buffered
    // formats that can draw to a window with OpenGL are counted.
    const int32_t wanted[] = {wgl_acceleration, wgl_full_acceleration, wgl_draw_to_window, 1, wgl_support_opengl, 1,
                              wgl_double_buffer, 1, 0, 0};
    std::vector<int32_t> formats(1024);
    uint32_t count = 0;
    if (!gl.wglChoosePixelFormatARB(dc_, wanted, nullptr, uint32_t(formats.size()), formats.data(), &count))
        return;
    // Keeps the loop inside the buffer if the driver reports more matches than it was given room
    // for: 1500 reported still reads 1024.
    count = std::min<uint32_t>(count, uint32_t(formats.size()));
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t attribute = wgl_samples;
        int32_t samples = 0;
        // Formats with 4 and 8 samples set bits 3 and 7, which with bit 0 makes 137. Zero samples
        // would shift by -1 and more than 64 past the top bit, so both are left out.
        if (gl.wglGetPixelFormatAttribivARB(dc_, formats[i], 0, 1, &attribute, &samples) && samples > 0 &&
            samples <= 64)
            multisample_mask64 |= uint64_t(1) << (samples - 1);
    }
}

// Every path needs draw buffers, S3TC and the ARB program calls it draws
// with, each resolved; the first path the driver meets wins.
gfx_path_t context_t::choose_path()
{
    // The same lists as in load_extension_groups, so this tests exactly the slots filled there; a
    // single null one rules out every path.
    const entry_point_slot_t program_calls[] = {ZL_GL_VERTEX_ATTRIBUTES(ZL_GL_SLOT) ZL_GL_VERTEX_PROGRAM(ZL_GL_SLOT)};
    bool programs = caps.vertex_program;
    for (const entry_point_slot_t& slot : program_calls)
        programs = programs && *slot.pointer;
    // Flag and pointer are both tested for draw buffers, because the flag stays set when
    // glDrawBuffers could not be resolved.
    if (!caps.draw_buffers || !gl.glDrawBuffers || !caps.s3tc || !programs)
        return gfx_path_none;
    // Tried before the fragment program limits are read, so this path depends on the two NV
    // extensions and not on those numbers.
    if (caps.nv_vertex_program3 && caps.nv_fragment_program2) {
        log_info("[gl] Detected NV4X rendering path");
        return gfx_path_nv4x;
    }
    if (!caps.fragment_program)
        return gfx_path_none;
    const limits_t& l = limits;
    // All three limits must be met. A driver with 512 ALU and 512 texture instructions but only 4
    // indirections misses this path and still gets ARB2; with 3 indirections it gets none.
    if (l.fragment_alu_instructions >= arb3_limit && l.fragment_tex_instructions >= arb3_limit &&
        l.fragment_tex_indirections >= arb3_limit) {
        log_info("[gl] Detected ARB3 rendering path");
        return gfx_path_arb3;
    }
    if (l.fragment_alu_instructions >= arb2_alu_limit && l.fragment_tex_instructions >= arb2_tex_limit &&
        l.fragment_tex_indirections >= arb2_indirection_limit) {
        log_info("[gl] Detected ARB2 rendering path");
        return gfx_path_arb2;
    }
    return gfx_path_none;
}

void context_t::set_path(gfx_path_t path)
{
    const gfx_path_t old = path_;
    // glEnable is one of the core functions, so a null pointer means the table is not loaded; the
    // path is then recorded without any GL call.
    const bool loaded = gl.glEnable != nullptr;
    // The old path's program targets are switched off before the new path is recorded and its own
    // are switched on; in the other order a change between two ARB paths would end with both
    // targets off.
    if (old >= gfx_path_arb2 && old <= gfx_path_gp5x) {
        if (loaded) {
            gl.glDisable(GL_VERTEX_PROGRAM_ARB);
            gl.glDisable(GL_FRAGMENT_PROGRAM_ARB);
        }
    } else if (old == gfx_path_glsl) {
        ZL_FATAL("GLSL not supported yet!");
    } else if (old > gfx_path_glsl) {
        log_error("[gl] Switching FROM unsupported rendering path!");
    }
    if (path == gfx_path_glsl)
        ZL_FATAL("GLSL not supported yet!");
    path_ = path;
    if (path >= gfx_path_arb2 && path <= gfx_path_gp5x) {
        if (loaded) {
            gl.glEnable(GL_VERTEX_PROGRAM_ARB);
            gl.glEnable(GL_FRAGMENT_PROGRAM_ARB);
        }
    } else if (path > gfx_path_glsl) {
        log_error("[gl] Switching TO unsupported rendering path!");
    }
}

bool context_t::query_attribute(uint32_t kind, uint32_t& out)
{
    if (kind == r_attribute_multisample_mask) {
        // The result has 32 bits, so it holds the low half of the mask, for 1 to 32 samples a
        // pixel.
        out = uint32_t(multisample_mask64);
        return true;
    }
    // The kinds from the first statistic on map straight to the array: the first one reads index
    // 0, and the upper bound keeps the index below r_statistic_count. For an unknown kind, out is
    // left as it was.
    if (kind >= r_attribute_first_statistic && kind < r_attribute_first_statistic + r_statistic_count) {
        out = statistics[kind - r_attribute_first_statistic];
        return true;
    }
    log_error("[gl] unknown attribute queried");
    return false;
}

}  // namespace zarel::gl
