// A real llvmpipe context of the offscreen video driver on a window of its
// own, with the services of the shared render world, the OpenGL library's
// guard (which registers the program loaders) and the render front end's
// records. Helpers make the test programs and read the frame back.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gl/gl_context.h"
#include "gl/gl_library.h"
#include "gl/gl_setups.h"
#include "render/render_state_file.h"
#include "gl_state_queries.h"
#include "gl_world_scene.h"
#include "support/render_world.h"

namespace zarel::test {

class gl_world_test : public render_world_test<gl::context_t, gl::item_record_t> {
public:
    static constexpr uint32_t width = 64;
    static constexpr uint32_t height = 64;

    void SetUp() override
    {
        start_services();
        gl_guard_ = new gl::gl_library_guard_t;
        spawn_process(gl_guard_);
        register_uniform("test.mvp", &world_mvp_provider);
        // Loaded as the fixed model-view matrix on the ARB paths.
        register_uniform("transform.mv_matrix", &world_mvp_provider);
        ASSERT_TRUE(register_window_class(nullptr));
        ASSERT_TRUE(context_.probe());
        window_ = create_window_of_kind(nullptr, OSWINDOW_RENDER, window_width_, window_height_, false);
        ASSERT_NE(window_, nullptr);
        ASSERT_TRUE(context_.mode_init_windowed());
        set_current_render_context(&context_);
        view(window_width_, window_height_);
    }

    // The context's setup caches hold the passes until the mode ends; the
    // passes hold their programs, which hold the OpenGL guard.
    void TearDown() override
    {
        release_made();
        context_.mode_shutdown();
        stop_services();
    }

    c_item_t* vertex_program()
    {
        return shader_object("/p/world.arb3.vso", world_vertex_program, world_vertex_symbols());
    }
    c_item_t* colour_program() { return shader_object("/p/colour.arb3.fso", world_colour_program, {}); }
    c_item_t* texture_program()
    {
        return shader_object("/p/texture.arb3.fso", world_texture_program, {{shader_symbol_sampler, "texture", {0}}});
    }

    std::vector<uint8_t> pixels()
    {
        std::vector<uint8_t> out(size_t(window_width_) * window_height_ * 3);
        context_.read_pixels(out.data(), r_rect_t{0, int32_t(window_width_), int32_t(window_height_), 0});
        return out;
    }
    // Red, green, blue of the pixel at x, y (y upward).
    std::vector<uint8_t> pixel(uint32_t x, uint32_t y)
    {
        std::vector<uint8_t> out(3);
        context_.read_pixels(out.data(), r_rect_t{int32_t(x), int32_t(x) + 1, int32_t(y) + 1, int32_t(y)});
        return out;
    }
    GLint integer(GLenum name) { return gl_integer(context_, name); }
    bool enabled(GLenum name) { return gl_enabled(context_, name); }
    // An entry point the back end's table does not hold.
    template <typename F>
    F extra(const char* name)
    {
        return reinterpret_cast<F>(context_.gl.wglGetProcAddress(name));
    }
    // The decoded pixels of a sample image, largest level first; null when
    // it does not load.
    const image_record_t* image_of(const char* name)
    {
        c_item_t* loaded = load(name);
        return loaded ? static_cast<const image_record_t*>(loaded->data) : nullptr;
    }
    // The sample texture objects filter anisotropically by r_anisotropy_factor.
    float sample_anisotropy()
    {
        const float c = get_anisotropy_factor();
        return c * context_.limits.max_anisotropy + (1.0f - c);
    }

    gl::gl_library_guard_t* gl_guard_ = nullptr;

protected:
    // The window's size: a fixture that needs a larger frame sets it in its
    // constructor.
    uint32_t window_width_ = width;
    uint32_t window_height_ = height;
};

}  // namespace zarel::test
