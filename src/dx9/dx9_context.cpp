// The Direct3D 9 context: the API, the probe of the adapters and their
// features, display modes, the device on the render window and the
// resources of a mode, device loss, and the hardware of resource items.
#include "dx9/dx9_context.h"

#include "dx9/dx9_buffer.h"
#include "dx9/dx9_setups.h"
#include "render/render_device.h"
#include "platform/native_window.h"
#include "system/dl_library.h"
#include "system/log.h"
#include "system/memory_manager.h"
#include "system/memory_server.h"
#include "system/oswindow.h"
#include "system/resource_item.h"

namespace zarel::dx9 {

namespace {

// Within one shader kind the major version sits above the minor one, so versions compare as plain
// integers.
constexpr uint32_t shader_model_2_vertex = d3d9::vertex_shader_version(2, 0);
constexpr uint32_t shader_model_2_pixel = d3d9::pixel_shader_version(2, 0);
constexpr uint32_t shader_model_3_vertex = d3d9::vertex_shader_version(3, 0);
constexpr uint32_t shader_model_3_pixel = d3d9::pixel_shader_version(3, 0);
constexpr uint32_t vendor_id_ati = 0x1002;

// One set of behaviour flags to try, with the line logged when the device is created with it.
struct creation_attempt_t {
    uint32_t behaviour;
    const char* line;
};

// Hardware vertex processing first, software last.
constexpr creation_attempt_t creation_attempts[] = {
    {d3d9::behaviour_hardware_vertex_processing | d3d9::behaviour_pure_device,
     "[dx9] D3D9 device sucessfully created [HWVP]"},
    {d3d9::behaviour_mixed_vertex_processing | d3d9::behaviour_pure_device,
     "[dx9] D3D9 device sucessfully created [MXVP]"},
    {d3d9::behaviour_software_vertex_processing | d3d9::behaviour_pure_device,
     "[dx9] D3D9 device sucessfully created [SWVP]"},
};

}  // namespace

context_t::~context_t()
{
    // The device goes before the API interfaces it was created from.
    if (device_)
        mode_shutdown();
    api_release();
}

void context_t::report(const char* message, d3d9::result_t code)
{
    log_error("[dx9] %s [%#x]", message, uint32_t(code));
}

// The extended runtime first, unless it is forbidden or missing.
bool context_t::api_init()
{
    // Lets api_init() run again: interfaces from an earlier call are released rather than
    // overwritten.
    api_release();
    if (!forbid_extended && dl_Direct3DCreate9Ex) {
        void* made = nullptr;
        if (d3d9::succeeded(dl_Direct3DCreate9Ex(d3d9::sdk_version, &made)) && made) {
            direct3d_ex_ = static_cast<d3d9::direct3d_ex_t*>(made);
            direct3d_ = direct3d_ex_;
            // direct3d_ and direct3d_ex_ point at the same object, and api_release() releases each
            // of them, so the second pointer needs a reference of its own.
            direct3d_->add_ref();
            return true;
        }
    }
    // Without the runtime's entry points the module has already warned at
    // start-up.
    if (!dl_Direct3DCreate9)
        return false;
    // Also reached when the extended entry point exists but its creation failed; direct3d_ex_ then
    // stays null, which later selects the plain paths.
    direct3d_ = static_cast<d3d9::direct3d_t*>(dl_Direct3DCreate9(d3d9::sdk_version));
    if (!direct3d_) {
        log_error("[dx9] Failed to detect Direct3D9.");
        return false;
    }
    return true;
}

void context_t::api_release()
{
    release_interface(direct3d_);
    release_interface(direct3d_ex_);
}

bool context_t::probe()
{
    // -1 stands for no usable adapter. The function returns true even then, so callers have to
    // look at this field and not at the result.
    adapter = -1;
    if (!direct3d_)
        return true;
    log_info("[dx9] Direct3D9%s detected.", direct3d_ex_ ? "Ex" : "");
    const uint32_t count = direct3d_->get_adapter_count();
    log_info("[dx9] Number of adapters found: %u", count);
    for (uint32_t i = 0; i < count; ++i) {
        d3d9::adapter_identifier_t found;
        if (!d3d9::succeeded(direct3d_->get_adapter_identifier(i, 0, &found)))
            continue;
        // The version packs four 16-bit parts, highest first: 0x0009000E000A0001 is logged as
        // 9.14.10.1.
        const uint64_t version = found.driver_version;
        log_info("[dx9] Adapter #%u: %s (%s) [driver version: %u.%u.%u.%u]", i, found.description, found.driver,
                 uint32_t(version >> 48 & 0xFFFF), uint32_t(version >> 32 & 0xFFFF), uint32_t(version >> 16 & 0xFFFF),
                 uint32_t(version & 0xFFFF));
    }
    // The first adapter whose capabilities read decides: it is kept only
    // with shader model 2.0 at least.
    for (uint32_t i = 0; i < count; ++i) {
        // Written to the member because detect_features() reads the vendor from it. If the
        // capabilities of this adapter cannot be read, the next round overwrites it.
        direct3d_->get_adapter_identifier(i, 0, &identifier);
        if (!d3d9::succeeded(direct3d_->get_device_caps(i, d3d9::device_hal, &caps))) {
            log_warning("[dx9] Adapter #%u: failed to query capabilities.", i);
            continue;
        }
        if (caps.vertex_shader_version >= shader_model_2_vertex && caps.pixel_shader_version >= shader_model_2_pixel)
            adapter = int32_t(i);
        break;
    }
    // Runs without a chosen adapter too, since the pools still have to be set.
    detect_features();
    return true;
}

void context_t::detect_features()
{
    const bool extended = direct3d_ex_ != nullptr;
    // The extended runtime does not support the managed pool, so textures and static buffers go to
    // the default pool there. Dynamic buffers use the default pool under both runtimes, because
    // Direct3D does not allow dynamic usage in the managed one.
    texture_pool = extended ? d3d9::pool_default : d3d9::pool_managed;
    static_buffer_pool = texture_pool;
    dynamic_buffer_pool = d3d9::pool_default;
    // The pools above depend only on the runtime; everything below queries a particular adapter.
    if (adapter < 0)
        return;
    const auto chosen = uint32_t(adapter);
    // Asks whether the format can be used in the given way while the display runs in X8R8G8B8, the
    // format whose modes get_mode_count() and get_mode() list.
    auto format_usable = [&](uint32_t usage, uint32_t type, uint32_t format) {
        return d3d9::succeeded(
            direct3d_->check_device_format(chosen, d3d9::device_hal, d3d9::format_x8r8g8b8, usage, type, format));
    };
    // Bit n - 1 stands for n samples, and bit 0, no multisampling, is set without asking. An
    // adapter that accepts 2 and 4 samples ends with 1 + 2 + 8 = 11.
    multisample_mask = 1;
    for (uint32_t samples = 2; samples <= 16; ++samples) {
        bool accepted = true;
        // Colour and depth buffers must have the same sample count, so a count is kept only when
        // both formats accept it.
        for (uint32_t format : {d3d9::format_x8r8g8b8, d3d9::format_d24x8})
            accepted = accepted && d3d9::succeeded(direct3d_->check_device_multisample_type(
                                       chosen, d3d9::device_hal, format, false, samples, nullptr));
        if (accepted)
            multisample_mask |= 1u << (samples - 1);
    }
    // Drivers announce such vendor extensions by accepting a special format code, so the feature
    // is probed like an ordinary format.
    alpha_to_coverage = format_usable(0, d3d9::resource_surface, d3d9::format_atoc);
    vendor_ati = identifier.vendor_id == vendor_id_ati;
    simultaneous_targets = caps.simultaneous_render_targets;
    null_target = format_usable(d3d9::usage_render_target, d3d9::resource_surface, d3d9::format_null);
    const uint32_t depth = d3d9::usage_depth_stencil;
    // The depth formats are tested as textures, not as surfaces: the answers tell whether a shader
    // can sample the depth, not merely whether the format works as a depth buffer.
    depth_df16 = format_usable(depth, d3d9::resource_texture, d3d9::format_df16);
    depth_df24 = format_usable(depth, d3d9::resource_texture, d3d9::format_df24);
    depth_intz = format_usable(depth, d3d9::resource_texture, d3d9::format_intz);
    depth_rawz = format_usable(depth, d3d9::resource_texture, d3d9::format_rawz);
    depth_d16 = format_usable(depth, d3d9::resource_texture, d3d9::format_d16);
    depth_d24x8 = format_usable(depth, d3d9::resource_texture, d3d9::format_d24x8);
    df24_on_ati = depth_df24 && vendor_ati;
    // Set first so that a device without the capability bit keeps a maximum of 1, whatever its
    // max_anisotropy field holds.
    anisotropy = false;
    max_anisotropy = 1;
    if (caps.raster_caps & d3d9::raster_caps_anisotropy) {
        anisotropy = true;
        max_anisotropy = caps.max_anisotropy;
    }
    // Both shader kinds must reach 3.0. An adapter with vertex shaders 3.0 and pixel shaders 2.0
    // fails here and takes the SM20 path.
    if (caps.vertex_shader_version >= shader_model_3_vertex && caps.pixel_shader_version >= shader_model_3_pixel) {
        log_info("[dx9] Detected SM3X rendering path");
        set_path(gfx_path_sm3x);
    } else if (caps.vertex_shader_version >= shader_model_2_vertex &&
               caps.pixel_shader_version >= shader_model_2_pixel) {
        log_info("[dx9] Detected SM20 rendering path");
        set_path(gfx_path_sm20);
    }
}

// The frame statistics (kinds 3 to 13) are not answered here.
bool context_t::query_attribute(uint32_t kind, uint32_t& out)
{
    // Kinds 1 and 2 are satisfied by either of their two depth formats. For a kind not listed the
    // result is false and out is left untouched.
    switch (kind) {
    case r_attribute_multisample_mask: out = multisample_mask; return true;
    case 1: out = depth_df16 || depth_df24; return true;
    case 2: out = depth_d16 || depth_d24x8; return true;
    default: return false;
    }
}

uint32_t context_t::get_mode_count()
{
    // Counts modes of the same format that get_mode() enumerates, so that mode indices run from 0
    // to this count less one.
    return direct3d_ ? direct3d_->get_adapter_mode_count(uint32_t(adapter), d3d9::format_x8r8g8b8) : 0;
}

bool context_t::get_mode(uint32_t index, r_display_mode_t& mode)
{
    d3d9::display_mode_t found;
    if (!direct3d_ || !d3d9::succeeded(direct3d_->enum_adapter_modes(uint32_t(adapter), d3d9::format_x8r8g8b8,
                                                                     index, &found))) {
        log_info("[dx9] Direct3D9 failed to get information of video mode #%u.", index);
        return false;
    }
    // The depth of 32 bits is fixed, because only X8R8G8B8 modes are enumerated.
    mode = {found.width, found.height, 32, found.refresh_rate};
    return true;
}

namespace {

// What both kinds of mode share; r_vsync 2 waits for the display with two
// back buffers, anything else presents at once (the limiter paces mode 1).
d3d9::present_parameters_t base_parameters(const context_t& context, uint32_t vsync)
{
    d3d9::present_parameters_t parameters;
    parameters.back_buffer_format = d3d9::format_a8r8g8b8;
    parameters.back_buffer_count = vsync == 2 ? 2 : 1;
    const int32_t samples = context.multisample_count;
    // Counts of 1 and -1 both mean no multisampling and become type 0; other counts pass through,
    // so 4 becomes type 4. Without the test, -1 would turn into a huge unsigned value.
    parameters.multisample_type = samples == 1 || samples == -1 ? 0 : uint32_t(samples);
    parameters.swap_effect = d3d9::swap_effect_discard;
    oswindow_t* window = render_window();
    parameters.device_window = window ? window->handle : nullptr;
    parameters.enable_auto_depth_stencil = true;
    // The same depth format detect_features() checked each sample count against.
    parameters.auto_depth_stencil_format = d3d9::format_d24x8;
    parameters.presentation_interval = vsync == 2 ? d3d9::present_interval_one : d3d9::present_interval_immediate;
    return parameters;
}

}  // namespace

bool context_t::mode_init(uint32_t index)
{
    // The mode is read before the running device is shut down, so a bad index leaves the current
    // mode working.
    r_display_mode_t mode;
    if (!get_mode(index, mode)) {
        log_info("[dx9] failed to query vmode #%u in #mode_init.", index);
        return false;
    }
    // A mode change does not reset the device: the old one is torn down in full and
    // create_device() makes another.
    if (device_)
        mode_shutdown();
    vsync_mode = vsync_mode_from_cvar();
    d3d9::present_parameters_t parameters = base_parameters(*this, vsync_mode);
    parameters.back_buffer_width = mode.width;
    parameters.back_buffer_height = mode.height;
    parameters.windowed = false;
    parameters.full_screen_refresh_rate = mode.refresh_rate;
    fullscreen = 1;
    frame_rate_cap = mode.refresh_rate;
    // Only the extended creation call takes this description; the plain one works from the present
    // parameters alone.
    d3d9::display_mode_ex_t full_screen_mode;
    full_screen_mode.width = mode.width;
    full_screen_mode.height = mode.height;
    full_screen_mode.refresh_rate = mode.refresh_rate;
    full_screen_mode.format = parameters.back_buffer_format;
    full_screen_mode.scanline_ordering = d3d9::scanline_progressive;
    return create_device(parameters, &full_screen_mode);
}

bool context_t::mode_init_windowed()
{
    if (device_)
        mode_shutdown();
    vsync_mode = vsync_mode_from_cvar();
    // No back buffer size is set for a window. The size used afterwards is the one create_device()
    // finds in the parameters once the device is made.
    d3d9::present_parameters_t parameters = base_parameters(*this, vsync_mode);
    parameters.windowed = true;
    fullscreen = 0;
    const uint32_t desktop_rate = desktop_mode().refresh_rate;
    // The desktop can report a rate of 0, which would be no usable cap, so 60 stands in for it.
    frame_rate_cap = desktop_rate > 0 ? desktop_rate : 60;
    return create_device(parameters, nullptr);
}

bool context_t::create_device(d3d9::present_parameters_t& parameters, const d3d9::display_mode_ex_t* full_screen_mode)
{
    if (!direct3d_)
        return false;
    native_window_t* window = parameters.device_window;
    const auto chosen = uint32_t(adapter);
    bool made = false;
    // Tries the behaviours in table order and stops at the first the device accepts, so software
    // vertex processing is used only after the other two were refused.
    for (const creation_attempt_t& attempt : creation_attempts) {
        // Each attempt gets a fresh copy, because Direct3D may write to the parameters it is
        // given, and changes from a refused attempt must not leak into the next.
        d3d9::present_parameters_t tried = parameters;
        if (direct3d_ex_) {
            // The extended call requires a null mode description for a windowed device.
            made = d3d9::succeeded(direct3d_ex_->create_device_ex(chosen, d3d9::device_hal, window, attempt.behaviour,
                                                                  &tried, tried.windowed ? nullptr : full_screen_mode,
                                                                  &device_ex_));
            if (made) {
                // As with the API, two pointers share one object; the added reference pays for the
                // second release in mode_shutdown().
                device_ = device_ex_;
                device_->add_ref();
            }
        } else {
            made = d3d9::succeeded(
                direct3d_->create_device(chosen, d3d9::device_hal, window, attempt.behaviour, &tried, &device_));
        }
        if (made) {
            log_info("%s", attempt.line);
            // Takes over the values Direct3D filled in, from which the screen size is set below.
            parameters = tried;
            break;
        }
    }
    if (!made) {
        log_error("[dx9] Failed to create D3D9 device!");
        return false;
    }
    init_mode_resources(parameters.back_buffer_width, parameters.back_buffer_height);
    if (window)
        platform_window_show(window, platform_window_minimised(window) ? WINDOW_SHOW_MINIMISED_NO_ACTIVATE
                                                                       : WINDOW_SHOW_NORMAL);
    // Both surfaces are held with a reference until mode_shutdown(). Failing to get one is logged,
    // but the mode still counts as created.
    d3d9::result_t result = device_->get_back_buffer(0, 0, d3d9::back_buffer_mono, &back_buffer_);
    if (!d3d9::succeeded(result))
        report("Failed to get the back buffer.", result);
    result = device_->get_depth_stencil_surface(&depth_surface_);
    if (!d3d9::succeeded(result))
        report("Failed to get the depth stencil surface.", result);
    return true;
}

bool context_t::init_mode_resources(uint32_t width, uint32_t height)
{
    if (device_) {
        device_->set_render_state(d3d9::render_state_cull_mode, d3d9::cull_counter_clockwise);
        // Antialiasing is on only above one sample, so -1 and 1 turn it off, in step with the
        // multisample type in base_parameters().
        device_->set_render_state(d3d9::render_state_multisample_antialias, multisample_count > 1 ? 1 : 0);
    }
    set_screen_size(width, height);
    create_streaming_buffers();
    return true;
}

// The cached setups go with the mode; nothing may count as bound after
// them, since a new setup can take a freed one's address.
void context_t::release_mode_resources()
{
    release_streaming_buffers();
    if (device_) {
        device_->set_vertex_shader(nullptr);
        device_->set_pixel_shader(nullptr);
        // These four stages match the low four bits cleared from sampler_mask below; a change to
        // one has to be made to the other.
        for (uint32_t stage = 0; stage < 4; ++stage)
            device_->set_texture(stage, nullptr);
        // Starts at 1 because Direct3D 9 does not allow render target 0 to be set to null.
        for (uint32_t target = 1; target < simultaneous_targets; ++target)
            device_->set_render_target(target, nullptr);
    }
    sampler_mask &= ~0xFu;
    current_vertex_shader = nullptr;
    drop_setup_caches();
}

// Every object made on the device goes with it: the items get theirs again
// from the next device, at their next bind, and the framebuffers are
// prepared again for it.
void context_t::mode_shutdown()
{
    // The item manager and the framebuffer list are reached through globals, not through this
    // object, so they are swept only while this context is the current one.
    if (current_render_context() == this) {
        if (memory_manager_t* manager = current_memory_manager())
            manager->free_all_hw_data();
        for (r_framebuffer_t* framebuffer = r_framebuffer_first(); framebuffer; framebuffer = framebuffer->next)
            free_hw_framebuffer(framebuffer);
    }
    current_framebuffer_ = nullptr;
    // The surfaces are released before the device that made them. The device comes last, since
    // release_mode_resources() still calls it to unbind shaders, textures and targets.
    release_interface(back_buffer_);
    release_interface(depth_surface_);
    release_mode_resources();
    release_interface(device_);
    // Under the extended runtime this drops the second reference to the same device; otherwise the
    // pointer is null.
    release_interface(device_ex_);
}

void context_t::set_screen_size(uint32_t width, uint32_t height)
{
    r_context_t::set_screen_size(width, height);
    // Also reached for every new device, through init_mode_resources(), so the correction is
    // marked dirty after a mode change as well as after a resize.
    correction_dirty_ = true;
}

bool context_t::is_device_lost()
{
    // Any answer but ok counts as lost, including a device that is ready to be reset. Without a
    // device the answer is false.
    return device_ && device_->test_cooperative_level() != d3d9::result_ok;
}

void context_t::hw_load(c_item_t* item)
{
    if (!item)
        return;
    switch (item->hw_kind) {
    case item_hw_texture_object:
        // Only textures are checked here. Loading and freeing must alternate for them: hw_load()
        // insists that the valid flag is clear, hw_free() that it is set.
        if (item->has_flag(item_hw_valid))
            ZL_FATAL("The resource hardware context is already valid, yet requested to be allocated again!");
        // Pixels are uploaded only into a texture that was created. A failure reaches the log but
        // not the caller, since hw_load() returns nothing.
        if (create_texture_hw(item))
            upload_texture(item);
        else
            log_error("[dx9] Failed to create texture in hw_load().");
        break;
    // Vertex and pixel shaders share one path, so load_shader_hw() receives items of either kind.
    case item_hw_vertex_shader:
    case item_hw_pixel_shader: load_shader_hw(item); break;
    default: ZL_FATAL("[dx9] Unknown item hardware type!");
    }
}

void context_t::hw_free(c_item_t* item)
{
    if (!item)
        return;
    switch (item->hw_kind) {
    case item_hw_texture_object:
        // Stops a second free of the same texture, and a free of one whose creation never
        // succeeded.
        if (!item->has_flag(item_hw_valid))
            ZL_FATAL("The resource hardware context is not valid, yet requested to be freed!");
        free_texture_hw(item);
        break;
    case item_hw_vertex_shader:
    case item_hw_pixel_shader: free_shader_hw(item); break;
    default: ZL_FATAL("[dx9] Unknown item hardware type!");
    }
}

}  // namespace zarel::dx9
