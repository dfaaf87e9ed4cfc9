// The Direct3D 9 back end on the software device of src/platform/, with the
// services of the shared render world, the Direct3D 9 guard (which registers
// the shader loaders) and a render window of the offscreen video driver. The
// runtime's entry points are the software device's while a test runs; its
// script starts as the default one. Helpers make vertex and pixel shaders
// (shader model 3.0 token streams with the symbols asked for) and read the
// device's state and surfaces back.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dx9/dx9_context.h"
#include "dx9/dx9_library.h"
#include "dx9/dx9_setups.h"
#include "platform/d3d9_software.h"
#include "support/render_world.h"
#include "system/cvar.h"
#include "system/dl_library.h"

namespace zarel::test {

// Makes the software device's entry points the runtime's for its lifetime.
class software_runtime_t {
public:
    software_runtime_t()
        : create_(dl_Direct3DCreate9), create_ex_(dl_Direct3DCreate9Ex)
    {
        d3d9::software_reset_script();
        dl_Direct3DCreate9 = d3d9::platform_d3d9_create;
        dl_Direct3DCreate9Ex = d3d9::platform_d3d9_create_ex;
    }
    ~software_runtime_t()
    {
        dl_Direct3DCreate9 = create_;
        dl_Direct3DCreate9Ex = create_ex_;
        d3d9::software_reset_script();
    }
    software_runtime_t(const software_runtime_t&) = delete;
    software_runtime_t& operator=(const software_runtime_t&) = delete;

    d3d9::software_script_t& script() { return d3d9::software_script(); }

private:
    Direct3DCreate9_t create_;
    Direct3DCreate9Ex_t create_ex_;
};

// Sets a console variable for the scope and puts its old value back.
class scoped_cvar_t {
public:
    scoped_cvar_t(const char* name, const char* value) : variable_(find_cvar(name))
    {
        EXPECT_NE(variable_, nullptr) << name;
        if (variable_) {
            old_ = variable_->value ? variable_->value : "";
            cvar_set_value(variable_, value);
        }
    }
    ~scoped_cvar_t()
    {
        if (variable_)
            cvar_set_value(variable_, old_.c_str());
    }
    scoped_cvar_t(const scoped_cvar_t&) = delete;
    scoped_cvar_t& operator=(const scoped_cvar_t&) = delete;

private:
    cvar_t* variable_;
    std::string old_;
};

class dx9_world_test : public render_world_test<dx9::context_t, dx9::item_record_t> {
public:
    static constexpr uint32_t width = 64;
    static constexpr uint32_t height = 32;

    void SetUp() override
    {
        start_services();
        guard_ = new dx9::dx9_library_guard_t;
        spawn_process(guard_);
        ASSERT_TRUE(register_window_class(nullptr));
        window_ = create_window_of_kind(nullptr, OSWINDOW_RENDER, width, height, false);
        ASSERT_NE(window_, nullptr);
    }

    void TearDown() override
    {
        release_made();
        context_.mode_shutdown();
        context_.api_release();
        stop_services();
    }

    // The API, the probe and a windowed mode, made current.
    void start()
    {
        ASSERT_TRUE(context_.api_init());
        ASSERT_TRUE(context_.probe());
        ASSERT_TRUE(context_.mode_init_windowed());
        set_current_render_context(&context_);
    }

    const d3d9::software_device_state_t& device_state() const
    {
        return *d3d9::software_device_state(context_.device());
    }
    // The pixels of a render-target surface, read back through system memory.
    std::vector<uint32_t> surface_pixels(d3d9::surface_t* surface)
    {
        d3d9::surface_desc_t desc;
        surface->get_desc(&desc);
        d3d9::device_t* device = context_.device();
        d3d9::surface_t* readable = nullptr;
        std::vector<uint32_t> pixels(size_t(desc.width) * desc.height);
        d3d9::locked_rect_t locked;
        if (d3d9::succeeded(device->create_offscreen_plain_surface(desc.width, desc.height, desc.format,
                                                                   d3d9::pool_system_memory, &readable)) &&
            d3d9::succeeded(device->get_render_target_data(surface, readable)) &&
            d3d9::succeeded(readable->lock_rect(&locked, nullptr, d3d9::lock_read_only))) {
            for (uint32_t y = 0; y < desc.height; ++y)
                std::memcpy(&pixels[size_t(y) * desc.width], static_cast<uint8_t*>(locked.bits) + y * locked.pitch,
                            desc.width * 4);
            readable->unlock_rect();
        } else {
            ADD_FAILURE() << "the surface cannot be read back";
        }
        if (readable)
            readable->release();
        return pixels;
    }

    c_item_t* vertex_shader(const std::vector<shader_symbol_spec_t>& symbols = world_vertex_inputs(),
                            const std::string& name = "/s/world.sm3x.vso")
    {
        return shader_object(name, d3d9_minimal_tokens(true, 3, 0), symbols);
    }
    c_item_t* pixel_shader(const std::vector<shader_symbol_spec_t>& symbols = {},
                           const std::string& name = "/s/plain.sm3x.fso")
    {
        return shader_object(name, d3d9_minimal_tokens(false, 3, 0), symbols);
    }
    // Without a pixel shader the pass gets the plain one, which declares
    // nothing.
    effect_pass_u* pass(c_item_t* vertex, c_item_t* pixel = nullptr, c_item_t* render_state = nullptr)
    {
        return render_world_test::pass(vertex, pixel ? pixel : pixel_shader(), render_state);
    }
    // Draws inside a scene.
    void draw(render_item_t* drawn)
    {
        context_.begin_scene();
        context_.draw_render_item(*drawn);
        context_.end_scene();
    }

    // The context is let go in TearDown, before the runtime's entry points
    // are put back.
    software_runtime_t runtime_;
    dx9::dx9_library_guard_t* guard_ = nullptr;
};

// Count white vertices along the x axis.
inline std::vector<world_vertex_t> vertices(uint32_t count)
{
    std::vector<world_vertex_t> made(count);
    for (uint32_t i = 0; i < count; ++i)
        made[i] = {float(i), 0.0f, 0.0f, 0xFFFFFFFFu, 0.0f, 0.0f};
    return made;
}

}  // namespace zarel::test
