// The root object of the software Direct3D 9, its script and the library
// "d3d9.dll": adapters as the script describes them, devices made by
// behaviour flags and present parameters checked as a driver checks them.
#include "platform/d3d9_software.h"

#include <cstdio>
#include <iterator>

#include "platform/d3d9_software_internal.h"
#include "platform/native_window.h"
#include "platform/shared_library.h"

namespace zarel::d3d9 {

namespace {

// The script is a function-local static, so it is built on the first call, default adapter
// included, and not in an uncertain order among other statics. software_script returns this same
// object by reference, so a change made through it is seen by each later reader.
software_script_t& live_script()
{
    static software_script_t script = [] {
        software_script_t made;
        made.adapters.push_back(software_default_adapter());
        return made;
    }();
    return script;
}

// An adapter as one root object sees it: a copy taken from the script at construction, with the
// mode list already settled. Editing the script's adapters afterwards does not reach a root object
// that exists.
struct adapter_t {
    software_adapter_t description;
    std::vector<display_mode_t> modes;  // X8R8G8B8
};

// The display's modes of four-byte pixels as X8R8G8B8 modes.
std::vector<display_mode_t> display_modes()
{
    std::vector<display_mode_t> modes;
    platform_display_mode_t mode;
    // Held across the list so that it is read from one start of the display.
    const bool video = platform_display_available() && platform_video_start();
    // Modes with another pixel size or a zero dimension are skipped without ending the walk; the
    // first index platform_display_mode refuses ends it. If the display could not be started the
    // list stays empty, and full-screen devices then fail in has_mode.
    for (uint32_t i = 0; video && platform_display_mode(i, mode); ++i)
        if (mode.bytes_per_pixel == 4 && mode.width && mode.height)
            modes.push_back({mode.width, mode.height, mode.refresh_rate, format_x8r8g8b8});
    // Stops only what was started above, so starts and stops stay in balance.
    if (video)
        platform_video_stop();
    return modes;
}

// One class serves both entry points, and extended_ is what tells them apart: create_device_ex
// refuses when it is false. Queries answer from the adapters copied in the constructor, while
// scripted failures and refused behaviours are read from the live script when a device is made.
class software_direct3d_t final : public counted_object_t<direct3d_ex_t> {
public:
    explicit software_direct3d_t(bool extended) : extended_(extended)
    {
        for (const software_adapter_t& adapter : software_script().adapters) {
            // The script's own mode list is only a starting value: with display_modes set, which
            // is the default, it is replaced by the display's. A script that lists modes must
            // clear that flag for them to count.
            adapter_t made{adapter, adapter.modes};
            if (adapter.display_modes)
                made.modes = display_modes();
            adapters_.push_back(std::move(made));
        }
    }

    uint32_t get_adapter_count() override { return uint32_t(adapters_.size()); }

    result_t get_adapter_identifier(uint32_t adapter, uint32_t, adapter_identifier_t* out) override
    {
        if (adapter >= adapters_.size() || !out)
            return error_invalid_call;
        *out = adapters_[adapter].description.identifier;
        return result_ok;
    }

    uint32_t get_adapter_mode_count(uint32_t adapter, uint32_t format) override
    {
        // Another format counts as having no modes, which is not an error. The test matches
        // enum_adapter_modes, so the indices 0 to count - 1 are the ones that method accepts.
        if (adapter >= adapters_.size() || format != format_x8r8g8b8)
            return 0;
        return uint32_t(adapters_[adapter].modes.size());
    }

    result_t enum_adapter_modes(uint32_t adapter, uint32_t format, uint32_t mode, display_mode_t* out) override
    {
        if (!out || adapter >= adapters_.size() || format != format_x8r8g8b8 ||
            mode >= adapters_[adapter].modes.size())
            return error_invalid_call;
        *out = adapters_[adapter].modes[mode];
        return result_ok;
    }

    result_t check_device_format(uint32_t adapter, uint32_t device_type, uint32_t adapter_format, uint32_t usage,
                                 uint32_t resource_type, uint32_t format) override
    {
        // A question that makes no sense (unknown adapter or device type) is an invalid call; a
        // proper question whose answer is no gives error_not_available. Callers can tell the two
        // apart.
        if (adapter >= adapters_.size() || device_type != device_hal)
            return error_invalid_call;
        if (adapter_format != format_x8r8g8b8)
            return error_not_available;
        return adapter_supports(device_adapter(adapter), format, usage, resource_type) ? result_ok
                                                                                       : error_not_available;
    }

    result_t check_device_multisample_type(uint32_t adapter, uint32_t device_type, uint32_t format, bool,
                                           uint32_t multisample_type, uint32_t* quality_levels) override
    {
        if (adapter >= adapters_.size() || device_type != device_hal)
            return error_invalid_call;
        // The mask holds for the adapter as a whole, so the format matters only in that
        // format_pixel_bytes must know a size for it. The windowed argument is unnamed and changes
        // nothing.
        if (format_pixel_bytes(format) == 0 ||
            !adapter_samples(adapters_[adapter].description.multisample_mask, multisample_type))
            return error_not_available;
        // The pointer is optional and is written only on success.
        if (quality_levels)
            *quality_levels = 1;
        return result_ok;
    }

    result_t get_device_caps(uint32_t adapter, uint32_t device_type, caps_t* out) override
    {
        if (adapter >= adapters_.size() || device_type != device_hal || !out)
            return error_invalid_call;
        // The same flag stops make_device, so an adapter that cannot report its capabilities gives
        // no device either.
        if (adapters_[adapter].description.caps_fail)
            return error_not_available;
        *out = adapters_[adapter].description.caps;
        // Whatever adapter number the script's capabilities carry is replaced by the one asked
        // for.
        out->adapter = adapter;
        return result_ok;
    }

    result_t create_device(uint32_t adapter, uint32_t device_type, native_window_t* focus_window, uint32_t behaviour,
                           present_parameters_t* parameters, device_t** out) override
    {
        if (!out)
            return error_invalid_call;
        // make_device leaves this null on failure, and it is copied out in either case, so a
        // failed creation clears the caller's pointer.
        software_device_t* made = nullptr;
        const result_t result = make_device(adapter, device_type, focus_window, behaviour, parameters, nullptr,
                                            false, made);
        *out = made;
        return result;
    }

    result_t create_device_ex(uint32_t adapter, uint32_t device_type, native_window_t* focus_window,
                              uint32_t behaviour, present_parameters_t* parameters,
                              const display_mode_ex_t* full_screen_mode, device_ex_t** out) override
    {
        // Refused here, before *out is touched, when the root object came from the plain entry
        // point.
        if (!out || !extended_)
            return error_invalid_call;
        software_device_t* made = nullptr;
        const result_t result =
            make_device(adapter, device_type, focus_window, behaviour, parameters, full_screen_mode, true, made);
        *out = made;
        return result;
    }

private:
    // The index must already have been checked; nothing here tests it.
    device_adapter_t device_adapter(uint32_t adapter) const
    {
        const software_adapter_t& description = adapters_[adapter].description;
        return {description.caps, description.formats, description.multisample_mask};
    }

    // All three numbers must match exactly. A refresh rate of 0 is no wildcard: it matches only a
    // mode listed with 0.
    bool has_mode(uint32_t adapter, uint32_t width, uint32_t height, uint32_t refresh) const
    {
        for (const display_mode_t& mode : adapters_[adapter].modes)
            if (mode.width == width && mode.height == height && mode.refresh_rate == refresh)
                return true;
        return false;
    }

    // The checks a driver makes before it gives a device; a window's back
    // buffer of 0 x 0 takes the window's client size, written back.
    result_t make_device(uint32_t adapter, uint32_t device_type, native_window_t* focus_window, uint32_t behaviour,
                         present_parameters_t* parameters, const display_mode_ex_t* full_screen_mode, bool extended,
                         software_device_t*& made)
    {
        made = nullptr;
        // A scripted failure comes before the argument checks, so it also hits calls that are
        // otherwise correct, from create_device and create_device_ex alike.
        if (const result_t failure = scripted_failure(call_create_device))
            return failure;
        if (adapter >= adapters_.size() || device_type != device_hal || !parameters)
            return error_invalid_call;
        // Exactly one kind of vertex processing must be chosen. Clearing the lowest set bit with x
        // & (x - 1) leaves something only if two or more were set: 110 & 101 is 100 and is
        // refused, 100 & 011 is 0 and passes. Other behaviour bits are masked out of this test
        // only.
        const uint32_t processing = behaviour & (behaviour_software_vertex_processing |
                                                 behaviour_hardware_vertex_processing |
                                                 behaviour_mixed_vertex_processing);
        if (processing == 0 || (processing & (processing - 1)) != 0)
            return error_invalid_call;
        // The whole word is compared, so refusing one combination leaves the same processing kind
        // available with other flags.
        for (uint32_t refused : software_script().refused_behaviours)
            if (refused == behaviour)
                return error_not_available;
        const software_adapter_t& description = adapters_[adapter].description;
        if (description.caps_fail)
            return error_not_available;
        present_parameters_t& p = *parameters;
        // The device window takes precedence; the focus window serves only when there is none, and
        // one of the two must exist.
        native_window_t* window = p.device_window ? p.device_window : focus_window;
        if (!window || (p.back_buffer_format != format_a8r8g8b8 && p.back_buffer_format != format_x8r8g8b8) ||
            p.back_buffer_count == 0 || p.back_buffer_count > 3 || p.swap_effect != swap_effect_discard ||
            !adapter_samples(description.multisample_mask, p.multisample_type))
            return error_invalid_call;
        // The format field is not looked at while the automatic depth buffer is off, so a caller
        // may leave it unset.
        if (p.enable_auto_depth_stencil && p.auto_depth_stencil_format != format_d24x8 &&
            p.auto_depth_stencil_format != format_d16)
            return error_invalid_call;
        if (p.windowed) {
            if (p.full_screen_refresh_rate != 0 || full_screen_mode)
                return error_invalid_call;
            // One zero dimension is enough to replace both: 640 x 0 in a window with an 800 x 600
            // client area becomes 800 x 600. A client dimension of 0 becomes 1, so the surface is
            // never empty. As p refers to the caller's structure, the caller sees the result.
            if (p.back_buffer_width == 0 || p.back_buffer_height == 0) {
                uint32_t width = 0;
                uint32_t height = 0;
                platform_window_client_size(window, width, height);
                p.back_buffer_width = width ? width : 1;
                p.back_buffer_height = height ? height : 1;
            }
        } else {
            if (!has_mode(adapter, p.back_buffer_width, p.back_buffer_height, p.full_screen_refresh_rate))
                return error_invalid_call;
            // An extended full-screen device needs a mode structure whose size field and
            // dimensions agree with the present parameters. create_device passes no such structure
            // and skips this test.
            if (extended && (!full_screen_mode || full_screen_mode->size != sizeof(display_mode_ex_t) ||
                             full_screen_mode->width != p.back_buffer_width ||
                             full_screen_mode->height != p.back_buffer_height))
                return error_invalid_call;
        }
        // The limit is 1 GiB at four bytes a pixel: 16384 x 16384 is exactly 2^30 bytes and
        // passes, one more row does not. The first factor is widened because 65536 x 65536 would
        // wrap to 0 in 32 bits.
        if (uint64_t(p.back_buffer_width) * p.back_buffer_height * 4 > (1ull << 30))
            return error_out_of_video_memory;
        made = new software_device_t(device_adapter(adapter), adapter, behaviour, extended, p, full_screen_mode);
        return result_ok;
    }

    bool extended_;
    std::vector<adapter_t> adapters_;
};

}  // namespace

// A call without an entry gives result_ok, which callers test as a condition, so the code relies
// on result_ok being zero. The script is read each time, so a test can switch a failure on or off
// while a device is in use.
result_t scripted_failure(software_call_t call)
{
    const auto& failing = software_script().failing;
    const auto found = failing.find(call);
    return found == failing.end() ? result_ok : found->second;
}

software_adapter_t software_default_adapter()
{
    software_adapter_t adapter;
    std::snprintf(adapter.identifier.description, sizeof adapter.identifier.description, "Trovik software device");
    std::snprintf(adapter.identifier.driver, sizeof adapter.identifier.driver, "trovik_d3d9");
    // Four 16-bit words, highest first: 9 in the top word and 1 in the third, which reads as
    // 9.0.1.0. The casts are needed because a shift by 48 does not fit a 32-bit integer.
    adapter.identifier.driver_version = uint64_t(9) << 48 | uint64_t(1) << 16;
    adapter.caps.dev_caps2 = dev_caps2_share_stream_offset;
    adapter.caps.raster_caps = raster_caps_anisotropy;
    adapter.caps.max_anisotropy = 16;
    adapter.caps.max_texture_width = 8192;
    adapter.caps.max_texture_height = 8192;
    adapter.caps.simultaneous_render_targets = 4;
    adapter.caps.vertex_shader_version = vertex_shader_version(3, 0);
    adapter.caps.pixel_shader_version = pixel_shader_version(3, 0);
    const uint32_t textures[] = {resource_texture, resource_cube_texture};
    // Eight formats with three entries each, 24 in all: a target surface, a texture and a cube
    // texture.
    for (uint32_t format : {format_x8r8g8b8, format_a8r8g8b8, format_r16f, format_g16r16f, format_a16b16g16r16f,
                            format_r32f, format_g32r32f, format_a32b32g32r32f}) {
        adapter.formats.push_back({format, usage_render_target, resource_surface});
        for (uint32_t type : textures)
            adapter.formats.push_back({format, usage_render_target, type});
    }
    for (uint32_t format : {format_dxt1, format_dxt3, format_dxt5, format_a8b8g8r8, format_r5g6b5, format_x1r5g5b5,
                            format_a1r5g5b5, format_a4r4g4b4, format_a8, format_l8, format_l16})
        for (uint32_t type : textures)
            adapter.formats.push_back({format, usage_none, type});
    for (uint32_t format : {format_d16, format_d24x8, format_d24s8})
        for (uint32_t type : {resource_surface, resource_texture})
            adapter.formats.push_back({format, usage_depth_stencil, type});
    // These three exist as one resource type only, unlike the depth formats above, which are
    // listed both as surface and as texture.
    adapter.formats.push_back({format_d32, usage_depth_stencil, resource_surface});
    adapter.formats.push_back({format_intz, usage_depth_stencil, resource_texture});
    adapter.formats.push_back({format_null, usage_render_target, resource_surface});
    // Bit 1 stands for 2 samples and bit 3 for 4, so the mask is 1010 in binary.
    adapter.multisample_mask = 1u << 1 | 1u << 3;
    return adapter;
}

software_script_t& software_script() { return live_script(); }

void software_reset_script()
{
    // Assigning into the existing object keeps references from software_script valid, though not
    // references to its old adapters. A fresh software_script_t has no adapters, so the default
    // one must be added again.
    software_script_t& script = live_script();
    script = software_script_t();
    script.adapters.push_back(software_default_adapter());
}

void* platform_d3d9_create(uint32_t version)
{
    if (version != sdk_version || !software_script().create9_available)
        return nullptr;
    // The cast names the interface before the type is lost in void*: whoever converts the pointer
    // back must use direct3d_t, just as the extended entry point's result must be taken as
    // direct3d_ex_t.
    return static_cast<direct3d_t*>(new software_direct3d_t(false));
}

int32_t platform_d3d9_create_ex(uint32_t version, void** out)
{
    // Past this test *out is cleared first, so each failure below leaves null behind. The code
    // returned tells a wrong version from an unavailable interface, which the plain entry point
    // reports alike as null.
    if (!out)
        return error_invalid_call;
    *out = nullptr;
    if (version != sdk_version)
        return error_invalid_call;
    if (!software_script().create9_ex_available)
        return error_not_available;
    *out = static_cast<direct3d_ex_t*>(new software_direct3d_t(true));
    return result_ok;
}

bool register_platform_d3d9_library()
{
    // Static, so the table outlives this call. Both names are exported whatever the script says;
    // availability is looked up when the functions run, so a script may change it after
    // registration.
    static const library_export_t exports[] = {
        {"Direct3DCreate9", reinterpret_cast<void*>(&platform_d3d9_create)},
        {"Direct3DCreate9Ex", reinterpret_cast<void*>(&platform_d3d9_create_ex)},
    };
    return register_builtin_library("d3d9.dll", exports, std::size(exports));
}

}  // namespace zarel::d3d9
