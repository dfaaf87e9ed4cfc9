// A driver the probe can be pointed at instead of Mesa: a window system whose
// "opengl32.dll" answers every entry point by name from a table of our own,
// with the version, extension strings, limits, pixel formats and missing
// entry points a test sets. Every name the back end asks for is recorded.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "gl/gl_context.h"
#include "platform/wgl.h"

namespace zarel::test {

struct fake_gl_driver_t {
    fake_gl_driver_t();
    ~fake_gl_driver_t();
    fake_gl_driver_t(const fake_gl_driver_t&) = delete;
    fake_gl_driver_t& operator=(const fake_gl_driver_t&) = delete;

    std::string vendor = "Fake Vendor";
    std::string renderer = "fake renderer";
    std::string version = "2.1";
    std::string extensions;
    std::string wgl_extensions;
    // Entry points the library and wglGetProcAddress answer null for.
    std::set<std::string> missing;
    std::map<GLenum, GLint> integers;
    GLint fragment_alu = 0;
    GLint fragment_tex = 0;
    GLint fragment_indirections = 0;
    std::vector<GLint> compressed_formats;
    uint32_t descriptor_flags = pixel_format_draw_to_window | pixel_format_support_opengl | pixel_format_double_buffer;
    // Samples of each format wglChoosePixelFormatARB lists, numbered from 1.
    std::vector<int32_t> format_samples;
    bool choose_extension_fails = false;
    bool make_current_fails = false;

    // What the back end did.
    std::vector<std::string> requested;
    int program_queries = 0;
    int contexts_deleted = 0;

    // A driver with everything the ARB3 path needs.
    void offer_arb3();
    bool was_requested(const std::string& name) const;
};

// The window system over the active fake driver.
class fake_wgl_system_t : public wgl_system_t {
public:
    explicit fake_wgl_system_t(fake_gl_driver_t& driver) : driver_(driver) {}
    module_handle_t load_library(const char* name) override;
    void* library_export(module_handle_t library, const char* name) override;
    device_context_t* get_dc(native_window_t* window) override;
    bool class_owns_dc(native_window_t*) override { return true; }
    int32_t choose_pixel_format(device_context_t*, const pixel_format_descriptor_t&) override { return 1; }
    int32_t describe_pixel_format(device_context_t*, int32_t index, pixel_format_descriptor_t* out) override;
    bool set_pixel_format(device_context_t*, int32_t, const pixel_format_descriptor_t&) override { return true; }
    bool swap_buffers(device_context_t*) override { return true; }
    uint32_t last_error() override { return 0x57; }
    int32_t change_display_settings(const display_settings_t*, uint32_t) override { return 0; }
    bool enum_display_settings(uint32_t, display_settings_t&) override { return false; }
    bool get_device_gamma_ramp(device_context_t*, uint16_t[3][256]) override { return false; }
    bool set_device_gamma_ramp(device_context_t*, const uint16_t[3][256]) override { return false; }

private:
    fake_gl_driver_t& driver_;
};

}  // namespace zarel::test
