// Render front end: the table of render drivers and the current context,
// the render variables, the desktop mode, the frame-capture requests, the
// process "__rend_proc", and the application's video operations (choosing a
// device and a mode with their fallbacks, releasing and restoring device
// resources).
#pragma once

#include <cstdint>
#include <vector>

#include "render/render_context.h"

namespace zarel {

class r_device_t {
public:
    explicit r_device_t(const char* short_name) : name(short_name) {}
    virtual ~r_device_t() = default;
    r_device_t(const r_device_t&) = delete;
    r_device_t& operator=(const r_device_t&) = delete;

    virtual const char* display_name() const = 0;
    // Makes the context, probes the device with it current and keeps it only
    // when the probe succeeded; leaves no context current.
    virtual void init() = 0;
    virtual void shutdown() = 0;
    virtual r_context_t* get_context() { return context; }

    const char* name;  // compared with the configured device name
    r_context_t* context = nullptr;
};

constexpr uint32_t device_table_size = 4;

// The application's video settings.
struct video_settings_t {
    char device_name[128] = {};
    uint8_t fullscreen = 0;
    uint32_t width = 800;
    uint32_t height = 600;
    uint32_t bits_per_pixel = 32;
    uint32_t refresh_rate = 0;  // 0: the desktop's; 0xFFFFFFFF: none found
    int32_t multisample = 1;
    int32_t mode_index = -1;
    uint8_t mode_set = 0;
    r_device_t* selected = nullptr;
    uint8_t window_kind = 1;  // set: render windows of kind 2, else kind 3
    uint8_t active = 1;
};

// Engine start and end.
void render_init();
void render_shutdown();
// Every driver initialises and probes; then the drivers shut down again.
void render_start();
void render_stop();

void device_table_add(r_device_t* driver);
void device_table_remove(r_device_t* driver);
uint32_t device_table_count();
r_device_t* device_table_at(uint32_t index);

// Null releases the current context and leaves none current.
bool select_driver(r_device_t* driver);

// 0 to 2, 0 without a current context.
uint32_t get_texture_detail();
// 0 to 1, 0 without a current context.
float get_anisotropy_factor();
// From the highest supported sample count down to 1.
bool list_multisample_levels(std::vector<uint32_t>& levels);

const r_display_mode_t& desktop_mode();
// Set by the texture variables while a context is current; the frame clears it.
bool resource_reload_requested();
void clear_resource_reload();

// Each request runs once, at the end of the next frame; at most four wait.
struct capture_image_t {
    uint16_t width;
    uint16_t height;
    uint32_t kind;  // 1: three bytes a pixel, red first
    uint8_t* pixels;
};
using capture_request_t = void (*)(const capture_image_t& image);
constexpr uint32_t capture_table_size = 4;
bool add_capture_request(capture_request_t request);
void run_capture_requests();

void render_release_all();

void order_render_devices(const video_settings_t& settings, std::vector<r_device_t*>& list);
int32_t pick_video_mode(video_settings_t& settings, uint32_t refresh_cap);
bool set_video_mode(video_settings_t& settings, int32_t index);
bool select_render_device(video_settings_t& settings);
void release_render_device(video_settings_t& settings);
void release_device_resources(video_settings_t& settings);

}  // namespace zarel
