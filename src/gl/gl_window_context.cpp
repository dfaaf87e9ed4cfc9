// The OpenGL context on the game window: the pixel format with its sample
// count, display modes, the gamma ramp saved before a full-screen mode and
// put back after it, presentation and read-back.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "gl/gl_context.h"
#include "render/image_files.h"
#include "render/render_device.h"
#include "render/resource_unit.h"
#include "system/log.h"
#include "system/memory_manager.h"
#include "system/memory_server.h"
#include "system/oswindow.h"

namespace zarel::gl {

namespace {

// Builds the OpenGL context on the render window and tears it down again. mode_init and
// mode_init_windowed set the full-screen flag and the frame rate cap, then share
// create_window_context, which takes a device context, settles a pixel format, makes the context
// current and only then loads the entry points. dc_ ties the parts together: a failed creation
// leaves it null, and present and mode_shutdown test it before use. The gamma ramp is read after a
// full-screen context exists and is put back before that context is forgotten. This constant is
// both the size of the format list and the limit passed to the driver.
constexpr uint32_t max_chosen_formats = 2048;
// Modes are counted until the list ends; no display lists more.
constexpr uint32_t max_display_modes = 65536;

}  // namespace

// Needs dc_ to be set. The ARB path also overwrites multisample_count with what the kept format
// offers, while the fallback path leaves it alone; create_window_context reads the final value
// from the format afterwards.
bool context_t::choose_pixel_format(pixel_format_t& format)
{
    // A setting of 0 or 1 means no multisampling, so both become 1 and compare equal to a plain
    // format below.
    const int32_t wanted = multisample_count > 1 ? multisample_count : 1;
    if (caps.pixel_format && gl.wglChoosePixelFormatARB && gl.wglGetPixelFormatAttribivARB) {
        // Pairs of attribute and value, ended by a zero. Samples are left out, so that formats of
        // other counts are still listed and the nearest can be taken.
        const int32_t attributes[] = {wgl_draw_to_window, 1,  wgl_acceleration, wgl_full_acceleration,
                                      wgl_pixel_type,     wgl_type_rgba,       wgl_double_buffer, 1,
                                      wgl_support_opengl, 1,  wgl_color_bits,   32,
                                      wgl_depth_bits,     24, wgl_red_bits,     8,
                                      wgl_green_bits,     8,  wgl_blue_bits,    8,
                                      wgl_alpha_bits,     8,  0,                0};
        std::vector<int32_t> formats(max_chosen_formats);
        uint32_t count = 0;
        if (gl.wglChoosePixelFormatARB(dc_, attributes, nullptr, max_chosen_formats, formats.data(), &count)) {
            // Keeps the loop inside the vector, whatever count the driver reports.
            count = std::min(count, max_chosen_formats);
            int32_t kept = 0;
            int32_t kept_samples = 1;
            // The first format is taken unconditionally, later ones only when strictly nearer.
            // With 4 wanted and formats of 1, 8 and 2 samples, the distances are 3, 4 and 2, so
            // the last is kept.
            for (uint32_t i = 0; i < count; ++i) {
                const int32_t attribute = wgl_samples;
                int32_t samples = 0;
                gl.wglGetPixelFormatAttribivARB(dc_, formats[i], 0, 1, &attribute, &samples);
                // A format without multisampling may report 0 samples; it counts as 1, on the same
                // scale as the wanted number.
                samples = std::max(samples, 1);
                // On a tie the earlier format stays.
                if (i == 0 || std::abs(samples - wanted) < std::abs(kept_samples - wanted)) {
                    kept = formats[i];
                    kept_samples = samples;
                }
            }
            if (kept_samples != wanted)
                log_info("[gl] Requested unsupported MSAA x%u (using x%u)", unsigned(wanted), unsigned(kept_samples));
            multisample_count = kept_samples;
            format.number = kept;
            return true;
        }
        log_error("[gl] wglChoosePixelFormatARB failed on pixelformat selection, continuing using fallback method");
    }
    // The fallback descriptor has no field for samples, so the wanted count plays no part in this
    // choice.
    pixel_format_descriptor_t descriptor;
    descriptor.version = 1;
    descriptor.flags = pixel_format_draw_to_window | pixel_format_support_opengl | pixel_format_double_buffer;
    descriptor.pixel_type = pixel_type_rgba;
    descriptor.color_bits = 32;
    descriptor.depth_bits = 24;
    descriptor.stencil_bits = 0;
    const int32_t chosen = system_->choose_pixel_format(dc_, descriptor);
    if (chosen == 0) {
        log_error("[gl] Failed ChoosePixelFormat (0x%x)", system_->last_error());
        return false;
    }
    format.number = chosen;
    return true;
}

// Each failure after the device context is taken clears it again, directly or through
// forget_window_context. The sequence is fixed: WGL needs a pixel format on the device context
// before it can create a context for it.
bool context_t::create_window_context()
{
    // A context of an earlier mode that was never shut down goes first.
    forget_window_context();
    oswindow_t* window = find_oswindow(OSWINDOW_RENDER_ALT);
    if (!window || !window->handle) {
        log_error("[gl] There is no game window to create the OpenGL context on.");
        return false;
    }
    // dc_ is held for the life of the context rather than fetched for each frame, which is what
    // CS_OWNDC is meant for. Its absence is only logged.
    if (!system_->class_owns_dc(window->handle))
        log_warning("[gl] Trying to create OpenGL context on window without CS_OWNDC flag.");
    dc_ = system_->get_dc(window->handle);

    pixel_format_t format;
    if (!choose_pixel_format(format)) {
        dc_ = nullptr;
        return false;
    }
    // Windows lets a window's pixel format be set only once. The flag lives on the window, not on
    // the context, so it outlasts a mode change and the second call is skipped.
    if (window->pixel_format_set) {
        log_info("[gl] SetPixelFormat: Reused OK (#%u).", unsigned(format.number));
    } else {
        pixel_format_descriptor_t descriptor;
        system_->describe_pixel_format(dc_, format.number, &descriptor);
        if (!system_->set_pixel_format(dc_, format.number, descriptor)) {
            log_error("[gl] SetPixelFormat: FAIL (0x%x)", system_->last_error());
            dc_ = nullptr;
            return false;
        }
        color_bits = descriptor.color_bits;
        log_info("[gl] SetPixelFormat: OK (#%u, color %u bits, depth %u bits).", unsigned(format.number),
                 unsigned(descriptor.color_bits), unsigned(descriptor.depth_bits));
        window->pixel_format_set = 1;
    }

    // The count is taken afresh from the format. One sample buffer with 4 samples gives 4; no
    // sample buffer, a failed query or 64 samples and above leaves 1.
    multisample_count = 1;
    if (caps.multisample && gl.wglGetPixelFormatAttribivARB) {
        const int32_t attributes[] = {wgl_sample_buffers, wgl_samples};
        int32_t values[2] = {};
        if (gl.wglGetPixelFormatAttribivARB(dc_, format.number, 0, 2, attributes, values) && values[0] >= 1 &&
            values[1] < 64)
            multisample_count = values[1];
    }

    rc_ = gl.wglCreateContext(dc_);
    if (!rc_) {
        log_error("[gl] wglCreateContext: FAIL (0x%x)", system_->last_error());
        dc_ = nullptr;
        return false;
    }
    log_info("[gl] wglCreateContext: OK");
    // A context that is not current draws nothing: the front end must be
    // told, so that it can fall back.
    if (!gl.wglMakeCurrent(dc_, rc_)) {
        log_error("[gl] Failed to make the context current!");
        forget_window_context();
        return false;
    }

    // WGL resolves extension functions for the current context, so this must follow
    // wglMakeCurrent, and the swap interval below needs both.
    load_gl_entry_points();
    vsync_mode = vsync_mode_from_cvar();
    // Only mode 2 waits for the vertical blank; every other value gives interval 0.
    if (caps.swap_control && gl.wglSwapIntervalEXT)
        gl.wglSwapIntervalEXT(vsync_mode == 2 ? 1 : 0);
    init_mode_resources(window->client_width, window->client_height);
    show_os_window(window);
    return true;
}

// A new OpenGL context starts with nothing bound: the records of what is
// bound start empty with it.
bool context_t::init_mode_resources(uint32_t width, uint32_t height)
{
    set_screen_size(width, height);
    reset_state();
    for (auto& unit : texture_bindings)
        for (texture_binding_t& entry : unit)
            entry = texture_binding_t();
    active_texture_unit = 0;
    array_buffer_ = 0;
    element_buffer_ = 0;
    current_framebuffer_ = nullptr;
    forget_bindings();
    return true;
}

// Indices start at 0 and the first refused index equals the count: if 0, 1 and 2 succeed and 3
// fails, the answer is 3.
uint32_t context_t::get_mode_count()
{
    display_settings_t settings;
    uint32_t count = 0;
    while (count < max_display_modes && system_->enum_display_settings(count, settings))
        ++count;
    return count;
}

bool context_t::get_mode(uint32_t index, r_display_mode_t& mode)
{
    display_settings_t settings;
    if (!system_->enum_display_settings(index, settings))
        return false;
    mode = r_display_mode_t{settings.width, settings.height, settings.bits_per_pixel, settings.refresh_rate};
    return true;
}

bool context_t::mode_init(uint32_t index)
{
    r_display_mode_t mode;
    if (!get_mode(index, mode)) {
        log_error("[gl] Unable to query mode params (%zu)", size_t(index));
        return false;
    }
    display_settings_t settings;
    // Windows heeds only the members named in this mask.
    settings.fields = display_field_bits_per_pixel | display_field_width | display_field_height |
                      display_field_frequency;
    settings.width = mode.width;
    settings.height = mode.height;
    settings.bits_per_pixel = mode.bits_per_pixel;
    settings.refresh_rate = mode.refresh_rate;
    frame_rate_cap = mode.refresh_rate;
    if (system_->change_display_settings(&settings, display_change_fullscreen) != display_change_successful) {
        log_error("[gl] CDS init: FAIL");
        return false;
    }
    log_info("[gl] CDS init: OK");
    // Set before the context is created, so that mode_shutdown still returns the display to the
    // desktop mode when creation fails.
    fullscreen = 1;
    if (!create_window_context())
        return false;
    // Reading the ramp needs dc_, hence after creation. If the read fails, restore_ramp_ stays
    // false and nothing is put back.
    ramp_saved_ = system_->get_device_gamma_ramp(dc_, saved_ramp_);
    restore_ramp_ = ramp_saved_;
    return true;
}

bool context_t::mode_init_windowed()
{
    fullscreen = 0;
    const uint32_t desktop_rate = desktop_mode().refresh_rate;
    // A desktop that reports no refresh rate gets a cap of 60.
    frame_rate_cap = desktop_rate > 0 ? desktop_rate : 60;
    return create_window_context();
}

void context_t::mode_shutdown()
{
    // Hardware data and mode resources are released while the context still exists; after
    // forget_window_context there would be none to release them in.
    if (memory_manager_t* manager = current_memory_manager())
        manager->free_all_hw_data();
    release_mode_resources();
    if (restore_ramp_) {
        if (dc_) {
            log_info("[gl] Resetting gamma to original settings");
            system_->set_device_gamma_ramp(dc_, saved_ramp_);
            restore_ramp_ = false;
        } else {
            log_error("[gl] Failed to get DC in mode_shutdown (0x%x)", system_->last_error());
        }
    }
    forget_window_context();
    if (fullscreen) {
        // Null settings with no flags bring back the desktop mode stored in the registry.
        if (system_->change_display_settings(nullptr, 0) == display_change_successful)
            log_info("[gl] CDS shutdown: OK");
        else
            log_error("[gl] CDS shutdown: FAIL");
    }
}

// The ramp goes to the display of the application window. Only a ramp
// that was saved first may later be put back: restoring one never read
// would leave the desktop with an empty ramp.
void context_t::set_gamma(float gamma)
{
    // A gamma ramp changes the whole display, so in a window the call does nothing.
    if (!fullscreen)
        return;
    uint16_t ramp[3][256];
    compute_gamma_ramp(gamma, ramp[0]);
    std::copy_n(ramp[0], 256, ramp[1]);
    std::copy_n(ramp[0], 256, ramp[2]);
    oswindow_t* window = find_oswindow(OSWINDOW_APPLICATION);
    device_context_t* dc = window && window->handle ? system_->get_dc(window->handle) : nullptr;
    if (!dc) {
        log_error("[gl] Failed to get DC in set_gamma (0x%x)", system_->last_error());
        return;
    }
    system_->set_device_gamma_ramp(dc, ramp);
    // mode_shutdown clears the flag once the ramp is put back; a later change sets it again.
    if (ramp_saved_)
        restore_ramp_ = true;
}

void context_t::present()
{
    r_context_t::present();
    if (dc_)
        system_->swap_buffers(dc_);
}

// Rows of three bytes are packed, whatever their width: OpenGL's default
// pads them to four and would write past a buffer sized for the pixels.
void context_t::read_pixels(uint8_t* buffer, const r_rect_t& rect)
{
    if (!gl.glReadPixels || !buffer || rect.right <= rect.left || rect.top <= rect.bottom)
        return;
    // Widened before subtracting, since a right edge near INT32_MAX and a negative left would
    // overflow 32 bits. The buffer must hold width * height * 3 bytes: 100 by 50 pixels take
    // 15000.
    const int64_t width = int64_t(rect.right) - rect.left;
    const int64_t height = int64_t(rect.top) - rect.bottom;
    if (width > INT32_MAX || height > INT32_MAX)
        return;
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.glReadPixels(rect.left, rect.bottom, GLsizei(width), GLsizei(height), GL_RGB, GL_UNSIGNED_BYTE, buffer);
    // OpenGL delivers the bottom row first; the flip puts the top row first.
    flip_image_rows(buffer, uint32_t(height), hbmp_rgb8, uint32_t(width));
}

}  // namespace zarel::gl
