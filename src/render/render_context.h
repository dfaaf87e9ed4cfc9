// The abstract render device. Each back end derives one context from it; the
// front end keeps exactly one current, and every drawing client reaches the
// hardware only through its operations. The base holds what needs no
// hardware: the frame limiter of present, the screen rectangle, the
// statistics counters and the pool of pipeline setups.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "render/gfx_path.h"
#include "zlcore/math/mat_sq.h"
#include "zlcore/units/token.h"

namespace zarel {

class c_item_t;
class effect_u;
class effect_pass_u;
class r_framebuffer_t;
struct r_buffer_t;
struct r_proto_t;
struct pixel_format_t;

// Kinds of query_attribute answered the same way by every back end.
constexpr uint32_t r_attribute_multisample_mask = 0;
constexpr uint32_t r_attribute_first_statistic = 3;
constexpr uint32_t r_statistic_count = 11;

// The back end's record of one drawable; the back end's compiled state
// follows these two members in its own derived record.
struct render_item_t {
    r_proto_t* proto = nullptr;
    effect_pass_u* pass = nullptr;  // counted
};

// The render items of one prototype for one pipeline pass and one effect.
struct pipeline_setup_t {
    std::vector<render_item_t*> items;
    pipeline_setup_t* next_free = nullptr;
};

struct r_rect_t {
    int32_t left = 0;
    int32_t right = 0;
    int32_t top = 0;
    int32_t bottom = 0;
    bool empty() const { return left >= right || bottom >= top; }
};

// Pixels, y upward.
struct r_view_t {
    float left = 0.0f;
    float right = 0.0f;
    float top = 0.0f;
    float bottom = 0.0f;
    float min_depth = 0.0f;
    float max_depth = 1.0f;
    uint8_t mirrored = 0;  // front faces wind counter-clockwise
    uint8_t scissor = 0;
    r_rect_t scissor_rect;
};

struct r_display_mode_t {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bits_per_pixel = 0;
    uint32_t refresh_rate = 0;
};

// Where present's frame limiter reads the time and sleeps; tests put a clock
// of their own in.
class limiter_clock_t {
public:
    virtual ~limiter_clock_t() = default;
    virtual uint64_t now_us();
    virtual void sleep_1ms();
};

class r_context_t {
public:
    r_context_t();
    // Frees the pipeline-setup pool's chunks.
    virtual ~r_context_t();
    r_context_t(const r_context_t&) = delete;
    r_context_t& operator=(const r_context_t&) = delete;

    virtual bool choose_pixel_format(pixel_format_t&) { return true; }
    virtual void free_texture_hw(c_item_t* texture) = 0;
    // Makes the hardware object of the item by its hardware kind and sets the
    // item's hardware-valid flag and handle.
    virtual void hw_load(c_item_t* item) = 0;
    // Releases it and clears the flag and the handle.
    virtual void hw_free(c_item_t* item) = 0;
    // False when the prototype and pass cannot be drawn together.
    virtual bool setup_render_item(render_item_t* item) = 0;
    virtual void release_render_item(render_item_t* item) = 0;
    virtual bool bind_render_item(render_item_t* item) = 0;
    // A zeroed item from the back end's pool.
    virtual render_item_t* alloc_render_item() = 0;
    // Releases the pass reference and gives the item back.
    virtual void free_render_item(render_item_t* item) = 0;
    virtual void forget_bindings() = 0;
    // Reorders the range so that items sharing back-end state are adjacent.
    virtual void sort_render_items(render_item_t** items, uint32_t first, uint32_t count) = 0;
    virtual void set_gamma(float gamma) = 0;
    virtual bool init_mode_resources(uint32_t width, uint32_t height) = 0;
    virtual void release_mode_resources() = 0;
    virtual void set_screen_size(uint32_t width, uint32_t height);
    virtual bool api_init() = 0;
    virtual void api_release() = 0;
    virtual bool is_device_lost() = 0;
    virtual void set_path(gfx_path_t path) { path_ = path; }
    // False for a kind the back end does not answer, the output unchanged.
    virtual bool query_attribute(uint32_t kind, uint32_t& out) = 0;
    virtual void set_clear_color(const float color[4]) = 0;
    virtual void set_clear_depth(float depth) = 0;
    virtual void set_clear_stencil(uint32_t stencil) = 0;
    virtual void enable_stencil(bool enable) = 0;
    virtual void set_stencil_write_mask(uint32_t mask) = 0;
    virtual void set_stencil_func(uint32_t function, uint32_t reference, uint32_t mask) = 0;
    virtual void set_stencil_ops(uint32_t fail, uint32_t depth_fail, uint32_t pass) = 0;
    virtual void clear(bool color, bool depth, bool stencil) = 0;
    virtual void set_view(const r_view_t& view) = 0;
    virtual void set_clip_plane(uint32_t index, const float plane[4]) = 0;
    virtual void disable_clip_plane(uint32_t index) = 0;
    virtual void set_projection(const mat4_t& projection) = 0;
    virtual mat4_t get_projection() = 0;
    virtual mat4_t get_corrected_projection() = 0;
    virtual mat4_t get_correction_matrix() = 0;
    // The size of the render window, 0 x 0 without one.
    virtual void update_screen_size();
    // Copies the texture-sized block at the position, cut to the screen.
    virtual void copy_screen_to_texture(c_item_t* texture, uint32_t target_kind, const int32_t position[2]);
    virtual void copy_rect_to_texture(c_item_t* texture, uint32_t target_kind, const int32_t offset[2],
                                      const r_rect_t& rect) = 0;
    // A failed bind marks the prototype as failed and draws nothing.
    virtual void draw_render_item(render_item_t& item) = 0;
    // The frame limiter; the back ends run it in mode 1 and then present.
    virtual void present();
    // Three bytes a pixel, red first, rows from the rectangle's top downwards.
    virtual void read_pixels(uint8_t* buffer, const r_rect_t& rect) = 0;
    // The device buffer goes into the buffer's data pointer; free clears it.
    virtual void create_hw_buffer(r_buffer_t* buffer) = 0;
    virtual void free_hw_buffer(r_buffer_t* buffer) = 0;
    virtual void begin_scene() = 0;
    virtual void end_scene() = 0;
    virtual uint32_t get_mode_count() = 0;
    virtual bool get_mode(uint32_t index, r_display_mode_t& mode) = 0;
    // Reads r_vsync; sets the fullscreen flag and the frame-rate cap.
    virtual bool mode_init(uint32_t index) = 0;
    virtual bool mode_init_windowed() = 0;
    virtual void mode_shutdown() = 0;
    virtual void create_hw_framebuffer(r_framebuffer_t* framebuffer) = 0;
    virtual void free_hw_framebuffer(r_framebuffer_t* framebuffer) = 0;
    virtual bool validate_framebuffer(r_framebuffer_t* framebuffer) = 0;
    // Null binds the back buffer; attachment 0 binds every colour binding,
    // 3 to 8 only that cube face's.
    virtual bool bind_framebuffer(r_framebuffer_t* framebuffer, uint32_t attachment) = 0;
    // Kept for the slot order; nothing calls them.
    virtual void reserved_56(uint32_t) {}
    virtual void reserved_57() {}
    virtual void reserved_58(uint32_t) {}

    // Takes a setup from the pool, growing it by a chunk when empty; null
    // when it cannot grow. The setup comes back empty.
    pipeline_setup_t* take_pipeline_setup();
    void give_back_pipeline_setup(pipeline_setup_t* setup);
    uint32_t pipeline_setup_chunk_count() const { return uint32_t(setup_chunks_.size()); }
    uint32_t next_setup_chunk_size() const { return next_chunk_size_; }

    // Runs the frame limiter against the given cap; answers how many times it
    // slept.
    uint32_t run_frame_limiter();
    void set_limiter_clock(limiter_clock_t* clock) { clock_ = clock; }
    uint64_t limiter_accumulator() const { return accumulator_us_; }

    uint32_t statistics[r_statistic_count] = {};
    gfx_path_t path_ = gfx_path_none;
    int32_t multisample_count = 1;
    uint32_t multisample_mask = 1;
    // Of the pixel format the device draws into; 0 until a mode is set.
    uint32_t color_bits = 0;
    r_rect_t screen;
    uint8_t fullscreen = 0;
    uint32_t frame_rate_cap = 60;
    uint32_t vsync_mode = 1;  // 0 off, 1 frame limiter, 2 hardware

private:
    pipeline_setup_t* free_setups_ = nullptr;
    std::vector<std::unique_ptr<pipeline_setup_t[]>> setup_chunks_;
    uint32_t next_chunk_size_ = 12;
    limiter_clock_t* clock_ = nullptr;
    uint64_t accumulator_us_ = 0;
    uint64_t last_reading_us_ = 0;
    bool has_reading_ = false;
};

// Null while no back end is current.
r_context_t* current_render_context();
void set_current_render_context(r_context_t* context);

// The vsync mode r_vsync asks for: 1 or 2 as given, 0 for anything else, 1
// when the variable does not exist.
uint32_t vsync_mode_from_cvar();

// The ramp set_gamma hands to the platform (same for red, green and blue);
// a gamma that is not a positive finite number gives the identity ramp.
void compute_gamma_ramp(float gamma, uint16_t ramp[256]);

pipeline_setup_t* create_pipeline_setup(r_context_t* context, r_proto_t* proto, effect_u* effect, token_t pass);
// The cached setup of the prototype's effect for the pass, made on first use.
pipeline_setup_t* get_pipeline_setup(r_proto_t* proto, token_t pass);
// The same with the prototype's effect already looked up (null: no setup).
pipeline_setup_t* get_pipeline_setup(r_proto_t* proto, effect_u* effect, token_t pass);
// The effect of the prototype's material, null when it has none.
effect_u* proto_effect(const r_proto_t* proto);
// Stops at the end of the array.
void draw_item_range(uint32_t count, uint32_t first, const std::vector<render_item_t*>& items);

void framebuffer_set_binding(c_item_t* texture, r_framebuffer_t* framebuffer);
void framebuffer_set_cube_bindings(c_item_t* texture, r_framebuffer_t* framebuffer);
void framebuffer_add_depth(r_framebuffer_t* framebuffer);
// Outputs unchanged when no texture is attached.
void framebuffer_get_size(const r_framebuffer_t* framebuffer, uint32_t& width, uint32_t& height);
// A counted texture item, or null.
c_item_t* find_sampler_texture(c_item_t* material, const char* sampler);

}  // namespace zarel
