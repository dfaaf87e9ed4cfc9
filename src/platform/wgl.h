// The window-system side of OpenGL as the OpenGL back end drives it: the
// OpenGL library and its exports, device contexts of windows, pixel formats,
// rendering contexts, buffer swaps, display settings and gamma ramps.
//
// The calls are reached through wgl_system_t, so that a test can stand in
// for the driver; platform_wgl_system() is the one on SDL2 and Mesa (EGL).
// The rendering-context calls and the extension calls are plain functions
// that the back end looks up by name through the library's exports and
// through wgl_get_proc_address_t, as it looks up OpenGL itself.
//
// Pixel-format and display-settings records, attribute names and flag values
// are this layer's own.
#pragma once

#include <cstdint>

namespace zarel {

struct native_window_t;
// A window's device context; only handed back to this layer.
struct device_context_t;
// An OpenGL rendering context.
struct wgl_context_t;

using module_handle_t = void*;

enum pixel_format_flag_t : uint32_t {
    pixel_format_double_buffer = 0x1,
    pixel_format_draw_to_window = 0x4,
    pixel_format_support_opengl = 0x20,
    // The operating system's own renderer, alone or with a partial driver.
    pixel_format_generic_format = 0x40,
    pixel_format_generic_accelerated = 0x1000,
};

enum pixel_type_t : uint8_t {
    pixel_type_rgba = 0,
    pixel_type_color_index = 1,
};

struct pixel_format_descriptor_t {
    uint16_t version = 1;
    uint32_t flags = 0;
    uint8_t pixel_type = pixel_type_rgba;
    uint8_t color_bits = 0;
    uint8_t red_bits = 0;
    uint8_t green_bits = 0;
    uint8_t blue_bits = 0;
    uint8_t alpha_bits = 0;
    uint8_t depth_bits = 0;
    uint8_t stencil_bits = 0;
};

// Attribute names of the pixel-format extension calls; a list of names and
// values ends with a name of 0.
enum wgl_attribute_t : int32_t {
    wgl_draw_to_window = 1,
    wgl_acceleration,
    wgl_support_opengl,
    wgl_double_buffer,
    wgl_pixel_type,
    wgl_color_bits,
    wgl_red_bits,
    wgl_green_bits,
    wgl_blue_bits,
    wgl_alpha_bits,
    wgl_depth_bits,
    wgl_stencil_bits,
    wgl_sample_buffers,
    wgl_samples,
};
constexpr int32_t wgl_full_acceleration = 1;
constexpr int32_t wgl_type_rgba = 1;

// Display settings: the fields that say which members are meant.
enum display_field_t : uint32_t {
    display_field_bits_per_pixel = 0x1,
    display_field_width = 0x2,
    display_field_height = 0x4,
    display_field_frequency = 0x8,
};
constexpr uint32_t display_change_fullscreen = 0x4;
constexpr int32_t display_change_successful = 0;
constexpr int32_t display_change_failed = -1;
constexpr int32_t display_change_bad_mode = -2;

struct display_settings_t {
    uint32_t fields = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bits_per_pixel = 0;
    uint32_t refresh_rate = 0;
};

// Codes of last_error.
constexpr uint32_t wgl_error_failed = 1;
constexpr uint32_t wgl_error_invalid_pixel_format = 2;
constexpr uint32_t wgl_error_no_window = 3;

// Exports of the OpenGL library besides OpenGL itself.
using wgl_create_context_t = wgl_context_t* (*)(device_context_t* dc);
using wgl_delete_context_t = int (*)(wgl_context_t* context);
using wgl_get_proc_address_t = void* (*)(const char* name);
// Null for both makes no context current.
using wgl_make_current_t = int (*)(device_context_t* dc, wgl_context_t* context);
// Found through wgl_get_proc_address_t.
using wgl_get_extensions_string_arb_t = const char* (*)(device_context_t* dc);
using wgl_get_extensions_string_ext_t = const char* (*)();
using wgl_swap_interval_t = int (*)(int interval);
using wgl_choose_pixel_format_t = int (*)(device_context_t* dc, const int32_t* int_attributes,
                                          const float* float_attributes, uint32_t max_formats, int32_t* formats,
                                          uint32_t* count);
using wgl_get_pixel_format_attrib_iv_t = int (*)(device_context_t* dc, int32_t format, int32_t layer, uint32_t count,
                                                 const int32_t* attributes, int32_t* values);
using wgl_get_pixel_format_attrib_fv_t = int (*)(device_context_t* dc, int32_t format, int32_t layer, uint32_t count,
                                                 const int32_t* attributes, float* values);

class wgl_system_t {
public:
    virtual ~wgl_system_t() = default;

    // Null when it cannot be loaded; loaded once, it stays for the process.
    virtual module_handle_t load_library(const char* name) = 0;
    virtual void* library_export(module_handle_t library, const char* name) = 0;
    virtual device_context_t* get_dc(native_window_t* window) = 0;
    // Whether the window's class keeps one device context per window.
    virtual bool class_owns_dc(native_window_t* window) = 0;
    // The format nearest to the descriptor, 0 for none.
    virtual int32_t choose_pixel_format(device_context_t* dc, const pixel_format_descriptor_t& wanted) = 0;
    // Fills the descriptor of the 1-based format index; answers the highest
    // index, 0 when the index is not one.
    virtual int32_t describe_pixel_format(device_context_t* dc, int32_t index, pixel_format_descriptor_t* out) = 0;
    virtual bool set_pixel_format(device_context_t* dc, int32_t index, const pixel_format_descriptor_t& descriptor) = 0;
    virtual bool swap_buffers(device_context_t* dc) = 0;
    virtual uint32_t last_error() = 0;
    // Null settings go back to the desktop's mode.
    virtual int32_t change_display_settings(const display_settings_t* settings, uint32_t flags) = 0;
    // The primary display's modes by index; false past the last.
    virtual bool enum_display_settings(uint32_t index, display_settings_t& out) = 0;
    virtual bool get_device_gamma_ramp(device_context_t* dc, uint16_t ramp[3][256]) = 0;
    virtual bool set_device_gamma_ramp(device_context_t* dc, const uint16_t ramp[3][256]) = 0;
};

wgl_system_t& platform_wgl_system();

}  // namespace zarel
