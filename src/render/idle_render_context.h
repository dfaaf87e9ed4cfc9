// A render device that drives nothing: every operation does nothing and
// answers false, zero or empty. The base of a back end whose device cannot
// start, and of test doubles that care about a few operations only.
#pragma once

#include "render/render_context.h"

namespace zarel {

// Accepts calls and drops them: loads, binds and draws leave no trace, and startup calls such as
// api_init, mode_init and init_mode_resources answer false, so a caller that tests them sees a
// device that did not start. Render items are the exception, as alloc_render_item hands out a real
// heap object that has to come back through free_render_item. The class holds no state, so a
// getter does not return what a setter was given, and the order of calls makes no difference.
class idle_render_context_t : public r_context_t {
public:
    void free_texture_hw(c_item_t*) override {}
    void hw_load(c_item_t*) override {}
    void hw_free(c_item_t*) override {}
    bool setup_render_item(render_item_t*) override { return false; }
    void release_render_item(render_item_t*) override {}
    bool bind_render_item(render_item_t*) override { return false; }
    render_item_t* alloc_render_item() override { return new render_item_t; }
    // Pairs with the new in alloc_render_item, and a null item is harmless to delete. A derived
    // class that allocates items in another way must override both.
    void free_render_item(render_item_t* item) override { delete item; }
    void forget_bindings() override {}
    void sort_render_items(render_item_t**, uint32_t, uint32_t) override {}
    void set_gamma(float) override {}
    bool init_mode_resources(uint32_t, uint32_t) override { return false; }
    void release_mode_resources() override {}
    bool api_init() override { return false; }
    void api_release() override {}
    // Here false is the good answer: no loss is reported, so a caller has no reason to start a
    // device recovery.
    bool is_device_lost() override { return false; }
    // The output argument is left unwritten, so a caller must test the answer before reading it;
    // get_mode behaves the same way.
    bool query_attribute(uint32_t, uint32_t&) override { return false; }
    void set_clear_color(const float*) override {}
    void set_clear_depth(float) override {}
    void set_clear_stencil(uint32_t) override {}
    void enable_stencil(bool) override {}
    void set_stencil_write_mask(uint32_t) override {}
    void set_stencil_func(uint32_t, uint32_t, uint32_t) override {}
    void set_stencil_ops(uint32_t, uint32_t, uint32_t) override {}
    void clear(bool, bool, bool) override {}
    void set_view(const r_view_t&) override {}
    void set_clip_plane(uint32_t, const float*) override {}
    void disable_clip_plane(uint32_t) override {}
    void set_projection(const mat4_t&) override {}
    mat4_t get_projection() override { return {}; }
    mat4_t get_corrected_projection() override { return {}; }
    mat4_t get_correction_matrix() override { return {}; }
    void copy_rect_to_texture(c_item_t*, uint32_t, const int32_t*, const r_rect_t&) override {}
    void draw_render_item(render_item_t&) override {}
    void read_pixels(uint8_t*, const r_rect_t&) override {}
    void create_hw_buffer(r_buffer_t*) override {}
    void free_hw_buffer(r_buffer_t*) override {}
    void begin_scene() override {}
    void end_scene() override {}
    uint32_t get_mode_count() override { return 0; }
    bool get_mode(uint32_t, r_display_mode_t&) override { return false; }
    bool mode_init(uint32_t) override { return false; }
    bool mode_init_windowed() override { return false; }
    void mode_shutdown() override {}
    void create_hw_framebuffer(r_framebuffer_t*) override {}
    void free_hw_framebuffer(r_framebuffer_t*) override {}
    bool validate_framebuffer(r_framebuffer_t*) override { return false; }
    bool bind_framebuffer(r_framebuffer_t*, uint32_t) override { return false; }
};

}  // namespace zarel
