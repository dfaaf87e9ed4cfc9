/*
 * Owns the table of device drivers and turns video settings into a running device, a window and a
 * display mode. render_init empties the table, so drivers join it afterwards; render_start then
 * initialises those in it and makes the render process. select_render_device walks the ordered
 * drivers, makes one context current through select_driver, and tries modes with pick_video_mode
 * and set_video_mode until one holds. Teardown goes the other way: hardware data and the mode
 * first, then the window, then the context. Code that asks for a reload or a screen capture only
 * leaves a request here, and the capture queue is served by run_capture_requests.
 */
#include "render/render_device.h"

#include <algorithm>
#include <cstdlib>
#include <cctype>

#include "platform/native_window.h"
#include "render/render_proto.h"
#include "render/render_state_file.h"
#include "system/cvar.h"
#include "system/log.h"
#include "system/memory_manager.h"
#include "system/memory_server.h"
#include "system/oswindow.h"
#include "system/process.h"
#include "system/resource_loader.h"
#include "system/system_memory.h"

namespace zarel {

namespace {

// Constant-initialised, so the vector is usable before any dynamic initialiser runs. Its order is
// the order in which drivers are tried.
constinit std::vector<r_device_t*> device_table;
// A refresh_rate of 0 here means the rate is unknown; pick_video_mode then counts it as 60.
constinit r_display_mode_t desktop;
bool reload_requested = false;
// Slots 0 to capture_count - 1 hold the pending requests, none of them null.
constinit capture_request_t capture_table[capture_table_size] = {};
uint32_t capture_count = 0;

// Without a current context the flag stays down, so changes made before a device is selected ask
// for no reload.
bool request_reload(cvar_t*, const char*)
{
    if (current_render_context())
        reload_requested = true;
    return true;
}

constinit cvar_t r_texture_detail = make_cvar("r_texture_detail", "0", CVAR_INT, 1, 0, request_reload);
constinit cvar_t r_anisotropy_factor = make_cvar("r_anisotropy_factor", "0.25", CVAR_FLOAT, 1, 0, request_reload);
// Has no change callback, unlike the two above, so a new value raises no reload request.
constinit cvar_t r_vsync = make_cvar("r_vsync", "2", CVAR_INT, 1, 0);

// The render library's process: keeps the memory server alive while render
// states may still be cached, owns their loader, and lets go of both once it
// has ended.
class rend_proc_t : public vprocess {
public:
    rend_proc_t() : memory_server_(find_process("mm"))
    {
        set_name("anonymous");
        set_name("__rend_proc");
        // The server may not be running; the pointer then stays null and the destructor skips its
        // half of the pair.
        if (memory_server_)
            add_dependant_chain(memory_server_);
        if (memory_manager_t* manager = current_memory_manager())
            manager->register_loader(&state_loader_);
    }
    // The loader is a member, so it must leave the manager's list before it is destroyed. Its own
    // registered flag is tested because the constructor may have found no manager.
    ~rend_proc_t() override
    {
        if (state_loader_.registered)
            if (memory_manager_t* manager = current_memory_manager())
                manager->unregister_loader(&state_loader_);
        if (memory_server_)
            release_dependant_chain(memory_server_);
        if (instance == this)
            instance = nullptr;
    }
    void system() override
    {
        // Cached render states are flushed while the process is stopping, when the loader and the
        // hold on the memory server are both still in place.
        if (state == PROCESS_STOPPING)
            if (memory_manager_t* manager = current_memory_manager())
                manager->flush(&r_state_u::descriptor);
        // Clearing the pointer lets a later render_start spawn a fresh process. The comparison
        // keeps a dying process from wiping out a successor's entry.
        if (state == PROCESS_DEAD && instance == this)
            instance = nullptr;
    }

    static rend_proc_t* instance;

private:
    vprocess* memory_server_;
    extension_loader_t state_loader_{".rs", &r_state_u::descriptor};
};

rend_proc_t* rend_proc_t::instance = nullptr;

// Compares without regard to case. The loop stops at the shorter string's end, so the last test is
// true only when both ended together: "abc" against "ABCD" compares the terminator with 'D' and
// fails.
bool same_name(const char* a, const char* b)
{
    // tolower is undefined for negative values other than EOF, hence the casts to unsigned char.
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

void destroy_render_window()
{
    if (oswindow_t* window = render_window()) {
        destroy_os_window(window);
        release_oswindow(window);
    }
}

void release_item_hw_data(bool keep_render_targets)
{
    if (memory_manager_t* manager = current_memory_manager())
        manager->free_all_hw_data(keep_render_targets);
}

}  // namespace

void render_init()
{
    proto_pool_create();
    cvar_register(&r_texture_detail, false);
    cvar_register(&r_anisotropy_factor, false);
    cvar_register(&r_vsync, false);
    device_table.clear();
    // Together with the size check in device_table_add this means push_back never reallocates.
    device_table.reserve(device_table_size);
    render_buffers_create();
    desktop = r_display_mode_t{};
    uint32_t refresh = 0;
    if (platform_desktop_mode(desktop.width, desktop.height, desktop.bits_per_pixel, refresh)) {
        // Rates of 0 and 1 stand for the hardware's default rather than a real frequency, so both
        // are stored as unknown.
        desktop.refresh_rate = refresh < 2 ? 0 : refresh;
    } else {
        desktop = r_display_mode_t{1600, 1200, 32, 75};
    }
    reload_requested = false;
    capture_count = 0;
}

// Undoes render_init in exactly the reverse order, with the prototype pool going last as it came
// first.
void render_shutdown()
{
    render_buffers_destroy();
    cvar_unregister(&r_vsync);
    cvar_unregister(&r_anisotropy_factor);
    cvar_unregister(&r_texture_detail);
    proto_pool_destroy();
}

void render_start()
{
    if (!rend_proc_t::instance) {
        rend_proc_t::instance = new rend_proc_t;
        spawn_process(rend_proc_t::instance);
    }
    // Walks a copy, so a driver whose init adds to or removes from the table cannot invalidate the
    // iteration. The emptiness test below reads the real table, after those changes.
    for (r_device_t* driver : std::vector<r_device_t*>(device_table))
        driver->init();
    if (device_table.empty())
        log_info("[gfx] No rendering device is registered; running without one.");
}

void render_stop()
{
    // A copy again, since a shutdown may call device_table_remove.
    for (r_device_t* driver : std::vector<r_device_t*>(device_table))
        driver->shutdown();
}

// A full table drops the driver with only a log line; the caller is not told.
void device_table_add(r_device_t* driver)
{
    if (device_table.size() >= device_table_size) {
        log_error("[gfx] Driver table overflow.");
        return;
    }
    device_table.push_back(driver);
}

void device_table_remove(r_device_t* driver)
{
    auto found = std::find(device_table.begin(), device_table.end(), driver);
    if (found == device_table.end()) {
        log_error("[gfx] Driver not in device table.");
        return;
    }
    // Erasing keeps the order of the remaining drivers, and with it their preference.
    device_table.erase(found);
}

uint32_t device_table_count() { return uint32_t(device_table.size()); }
r_device_t* device_table_at(uint32_t index) { return index < device_table.size() ? device_table[index] : nullptr; }

// Makes the driver's context the current one, or with null leaves none current. The new context is
// fetched before the old is released, so a driver without one returns false and leaves the
// previous device running. After a failed api_init, however, the previous one is already gone.
bool select_driver(r_device_t* driver)
{
    r_context_t* previous = current_render_context();
    if (!driver) {
        if (previous)
            previous->api_release();
        set_current_render_context(nullptr);
        return true;
    }
    r_context_t* context = driver->get_context();
    if (!context)
        return false;
    if (previous)
        previous->api_release();
    // Set before api_init, so code reached from there already finds this context as the current
    // one.
    set_current_render_context(context);
    if (context->api_init())
        return true;
    // A context that failed to start must not answer as the current one:
    // callers that move on to the next driver would draw through it.
    set_current_render_context(nullptr);
    return false;
}

uint32_t get_texture_detail()
{
    if (!current_render_context())
        return 0;
    // Values outside the range are pulled in rather than refused: -1 reads as 0 and 5 as 2.
    return uint32_t(std::clamp(cvar_get_int(&r_texture_detail), 0, 2));
}

float get_anisotropy_factor()
{
    if (!current_render_context())
        return 0.0f;
    return std::clamp(cvar_get_float(&r_anisotropy_factor), 0.0f, 1.0f);
}

// Bit n of the mask stands for n + 1 samples, listed from the highest down: mask 0x8B has bits 7,
// 3, 1 and 0 and gives 8, 4, 2, 1. With no context, or one that does not answer, the list is just
// 1. False means memory ran out and the list may be incomplete.
bool list_multisample_levels(std::vector<uint32_t>& levels)
{
    levels.clear();
    r_context_t* context = current_render_context();
    uint32_t mask = 1;
    if (!context || !context->query_attribute(r_attribute_multisample_mask, mask))
        mask = 1;
    for (int bit = 31; bit >= 0; --bit) {
        if (!(mask & (1u << bit)))
            continue;
        try {
            levels.push_back(uint32_t(bit) + 1);
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    return true;
}

const r_display_mode_t& desktop_mode() { return desktop; }
bool resource_reload_requested() { return reload_requested; }
void clear_resource_reload() { reload_requested = false; }

bool add_capture_request(capture_request_t request)
{
    if (!request || capture_count >= capture_table_size)
        return false;
    capture_table[capture_count++] = request;
    return true;
}

// Reads the screen once and hands the same image to every pending request, newest first. With no
// context, no window or no memory the requests stay queued for a later call.
void run_capture_requests()
{
    r_context_t* context = current_render_context();
    oswindow_t* window = render_window();
    if (capture_count == 0 || !context || !window)
        return;
    uint32_t width = window->client_width;
    uint32_t height = window->client_height;
    size_t size = size_t(width) * height * 3;
    // Three bytes a pixel, so 640 x 480 needs 921600. A window with no client area still gets a
    // one-byte block, so null can only mean a failed allocation.
    auto* pixels = static_cast<uint8_t*>(mem_alloc(size ? size : 1));
    if (!pixels)
        return;
    // The rectangle's y runs upward, so top is the height and bottom is 0.
    context->read_pixels(pixels, r_rect_t{0, int32_t(width), int32_t(height), 0});
    capture_image_t image{uint16_t(width), uint16_t(height), 1, pixels};
    while (capture_count > 0) {
        // The slot is freed before the call, so a request may queue another; that one is served
        // next, from the same image.
        capture_request_t request = capture_table[--capture_count];
        request(image);
    }
    // The pixels live only until here, so a request that wants them later has to copy them.
    mem_free(pixels);
}

// Everything made on the device goes before mode_shutdown ends the mode it was made for. The
// context itself stays current.
void render_release_all()
{
    proto_release_all_setups();
    free_device_buffers();
    free_hw_framebuffers();
    if (r_context_t* context = current_render_context())
        context->mode_shutdown();
}

// Puts the driver named in the settings first by swapping: with A, B, C and the name C the order
// becomes C, B, A. A name that matches nothing leaves the table's order.
void order_render_devices(const video_settings_t& settings, std::vector<r_device_t*>& list)
{
    list = device_table;
    int32_t match = -1;
    for (size_t i = 0; i < list.size(); ++i)
        if (same_name(list[i]->name, settings.device_name))
            match = int32_t(i);
    if (match > 0)
        std::swap(list[0], list[size_t(match)]);
}

// Finds the mode with exactly the wanted size and depth, at or below the cap, whose rate is
// nearest the wanted one; on a tie the first listed wins. Asking for 70 with 60 and 75 on offer
// gives distances 10 and 5, so 75. The rate in the settings is overwritten with the one found, or
// 0xFFFFFFFF along with a result of -1.
int32_t pick_video_mode(video_settings_t& settings, uint32_t refresh_cap)
{
    r_context_t* context = current_render_context();
    uint32_t desktop_rate = desktop.refresh_rate ? desktop.refresh_rate : 60;
    if (settings.refresh_rate == 0)
        settings.refresh_rate = desktop_rate;
    uint32_t count = context ? context->get_mode_count() : 0;
    int32_t best = -1;
    uint32_t best_distance = 0;
    uint32_t best_rate = 0;
    for (uint32_t i = 0; i < count; ++i) {
        r_display_mode_t mode;
        if (!context->get_mode(i, mode))
            continue;
        if (mode.width != settings.width || mode.height != settings.height ||
            mode.bits_per_pixel != settings.bits_per_pixel || mode.refresh_rate > refresh_cap)
            continue;
        // Subtracts the smaller from the larger because the rates are unsigned and would wrap.
        uint32_t distance = mode.refresh_rate > settings.refresh_rate ? mode.refresh_rate - settings.refresh_rate
                                                                      : settings.refresh_rate - mode.refresh_rate;
        if (best == -1 || distance < best_distance) {
            best = int32_t(i);
            best_distance = distance;
            best_rate = mode.refresh_rate;
        }
    }
    if (best != -1 && best_rate > desktop_rate)
        log_warning("[gfx] We are using a refresh rate %uHz, which is bigger than the desktop uses - %uHz", best_rate,
                    desktop_rate);
    settings.refresh_rate = best != -1 ? best_rate : 0xFFFFFFFFu;
    return best;
}

// Needs a current context. The index counts only in fullscreen, where a negative one fails;
// windowed callers pass -1. On failure mode_index and mode_set keep their old values.
bool set_video_mode(video_settings_t& settings, int32_t index)
{
    r_context_t* context = current_render_context();
    if (!context)
        return false;
    if (settings.fullscreen) {
        log_info("[gfx] Trying to set %ux%u %ubpp %uHz (fullscreen)", settings.width, settings.height,
                 settings.bits_per_pixel, settings.refresh_rate);
        if (index < 0 || !context->mode_init(uint32_t(index))) {
            log_error("[gfx] Could not set requested video mode.");
            return false;
        }
    } else {
        log_info("[gfx] Trying to set %ux%u %ubpp (windowed)", settings.width, settings.height,
                 settings.bits_per_pixel);
        if (!context->mode_init_windowed()) {
            log_error("[gfx] Could not set requested windowed mode.");
            return false;
        }
    }
    settings.mode_index = index;
    // Device framebuffers and buffers can be made only once the mode is up. mode_set is raised
    // after them and tells release_render_device that there is something to release.
    create_hw_framebuffers();
    create_device_buffers();
    settings.mode_set = 1;
    return true;
}

// Each driver gets up to three attempts: the wanted fullscreen mode at falling rates, 1024x768
// fullscreen, then a window. On success the settings describe what was really set, which may
// differ from the request; on failure no context is current.
bool select_render_device(video_settings_t& settings)
{
    std::vector<r_device_t*> list;
    order_render_devices(settings, list);
    if (list.empty()) {
        log_error("[gfx] There are no rendering devices");
        return false;
    }
    const oswindow_type_t kind = settings.window_kind ? OSWINDOW_RENDER : OSWINDOW_RENDER_ALT;
    for (r_device_t* driver : list) {
        if (!select_driver(driver)) {
            log_warning("[gfx] Ignoring uninitialized rendering device: %s", driver->name);
            continue;
        }
        log_info("[gfx] Selected rendering device: %s", driver->name);
        settings.selected = driver;
        r_context_t* context = current_render_context();
        context->multisample_count = settings.multisample;
        // Taken after selected is filled in, so restoring it below must be followed by clearing
        // selected again.
        const video_settings_t kept = settings;

        if (settings.fullscreen) {
            if (create_window_of_kind(nullptr, kind, settings.width, settings.height, true)) {
                uint32_t cap = 0xFFFFFFFFu;
                // Each failed rate lowers the cap to just under it. With 60, 75 and 85 on offer
                // and 75 wanted, 75 is tried, then 60 under a cap of 74; 85 is never tried.
                for (;;) {
                    int32_t index = pick_video_mode(settings, cap);
                    if (index == -1)
                        break;
                    if (set_video_mode(settings, index))
                        return true;
                    uint32_t tried = settings.refresh_rate;
                    // A cap of 0 - 1 would wrap to 0xFFFFFFFF and start the search over without
                    // end.
                    if (tried == 0)
                        break;
                    cap = tried - 1;
                }
            }
            log_warning("[gfx] Trying to fall back to 1024x768 32bpp (fullscreen)");
            settings.width = 1024;
            settings.height = 768;
            settings.bits_per_pixel = 32;
            // Resets the rate too, because a search that ran dry left 0xFFFFFFFF in it.
            settings.refresh_rate = 60;
            int32_t index = pick_video_mode(settings, 0xFFFFFFFFu);
            if (index != -1 && set_video_mode(settings, index))
                return true;
            destroy_render_window();
        }

        // After a failed fullscreen attempt the window takes the 1024x768 size left by the
        // fallback, not the size first asked for.
        settings.fullscreen = 0;
        settings.mode_index = -1;
        if (create_window_of_kind(nullptr, kind, settings.width, settings.height, false) &&
            set_video_mode(settings, -1))
            return true;

        destroy_render_window();
        // The next driver must start from the caller's wishes, not from this one's fallbacks.
        settings = kept;
        settings.selected = nullptr;
        // Nothing stays current for a driver that was given up.
        select_driver(nullptr);
    }
    return false;
}

void release_render_device(video_settings_t& settings)
{
    if (settings.selected && settings.mode_set) {
        // Item data is freed while the context is still current and its mode still up, since
        // hardware objects are released through it.
        release_item_hw_data(true);
        render_release_all();
        settings.mode_set = 0;
    }
    destroy_render_window();
    if (r_context_t* context = current_render_context())
        context->api_release();
    set_current_render_context(nullptr);
    settings.selected = nullptr;
}

// Drops the mode and what was made for it but keeps the window, the context and the selected
// driver, so set_video_mode can be called again without choosing a device anew.
void release_device_resources(video_settings_t& settings)
{
    if (!settings.selected)
        return;
    release_item_hw_data(true);
    proto_release_all_setups();
    render_release_all();
    settings.mode_set = 0;
}

}  // namespace zarel
