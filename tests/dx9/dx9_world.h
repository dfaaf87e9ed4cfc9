// The Direct3D 9 back end on the software device of src/platform/, with the
// services its shader files load through: the file system over a temporary
// folder, the memory server, the render library's guard and the Direct3D 9
// guard (which registers the shader loaders), and a render window of the
// offscreen video driver. The runtime's entry points are the software
// device's while a test runs; its script starts as the default one.
// Helpers make vertex and pixel shaders (shader model 3.0 token streams with
// the symbols asked for), render states, images, texture objects, materials,
// passes, prototypes and render items; everything made is let go in the
// right order at the end.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "dx9/dx9_context.h"
#include "dx9/dx9_library.h"
#include "dx9/dx9_setups.h"
#include "platform/d3d9_software.h"
#include "render/effect.h"
#include "render/image_units.h"
#include "render/material.h"
#include "render/render_device.h"
#include "render/render_proto.h"
#include "render/shader_object_file.h"
#include "render/texture_object.h"
#include "support/render_test_resources.h"
#include "support/resource_services.h"
#include "support/temp_folder.h"
#include "system/cvar.h"
#include "system/dl_library.h"
#include "system/oswindow.h"
#include "zlcore/units/unit_system.h"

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

// Position, colour and one texture coordinate, 24 bytes.
struct dx9_vertex_t {
    float x, y, z;
    uint32_t colour;
    float s, t;
};
inline constexpr vertex_attribute_t dx9_vertex_attributes[] = {
    {vertex_float3 * 256 + 0, ".position"},
    {vertex_color * 256 + 12, ".color"},
    {vertex_float2 * 256 + 16, ".tex_coord_0"},
};
inline constexpr vertex_layout_t dx9_vertex_layout = {24, 3, dx9_vertex_attributes};
inline constexpr stream_descriptor_t dx9_vertex_stream = {&dx9_vertex_layout, nullptr};
inline constexpr stream_descriptor_t dx9_index16_stream = {&index16_layout, nullptr};
inline constexpr stream_descriptor_t dx9_index32_stream = {&index32_layout, nullptr};

// The vertex inputs of the tests' shader: position, colour (code 5) and the
// first texture coordinate (code 7).
inline std::vector<shader_symbol_spec_t> dx9_vertex_inputs()
{
    return {
        {shader_symbol_vertex_input, "in.position", {0}},
        {shader_symbol_vertex_input, "in.color", {5}},
        {shader_symbol_vertex_input, "in.tex_coord_0", {7}},
    };
}

class dx9_world_test : public testing::Test {
public:
    static constexpr uint32_t width = 64;
    static constexpr uint32_t height = 32;

    void SetUp() override
    {
        render_init();
        services_.start(8u << 20);
        services_.mount(folder_.path());
        guard_ = new dx9::dx9_library_guard_t;
        spawn_process(guard_);
        ASSERT_TRUE(register_window_class(nullptr));
        window_ = create_window_of_kind(nullptr, OSWINDOW_RENDER, width, height, false);
        ASSERT_NE(window_, nullptr);
    }

    void TearDown() override
    {
        for (render_item_t* item : items_) {
            context_.release_render_item(item);
            context_.free_render_item(item);
        }
        items_.clear();
        protos_.clear();
        passes_.clear();
        for (c_item_t* item : held_)
            item->release_reference();
        held_.clear();
        materials_.clear();
        free_device_buffers();
        context_.mode_shutdown();
        context_.api_release();
        run_deferred_unit_destruction();
        set_current_render_context(nullptr);
        destroy_all_windows();
        services_.stop_processes();
        services_.finish();
        render_shutdown();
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

    memory_manager_t& manager() { return services_.server->manager(); }

    c_item_t* load(const std::string& name)
    {
        resource_request_t request;
        request.mode = 7;
        request.name = name.c_str();
        c_item_t* item = manager().get_resource(request);
        if (item)
            held_.push_back(item);
        return item;
    }
    // A shader file of the symbols with the code given.
    c_item_t* shader_file(const std::string& name, const std::string& code,
                          const std::vector<shader_symbol_spec_t>& symbols)
    {
        const std::vector<uint8_t> bytes = write_shader_object(code, symbols);
        folder_.put(name.substr(1), std::string(bytes.begin(), bytes.end()));
        return load(name);
    }
    c_item_t* vertex_shader(const std::vector<shader_symbol_spec_t>& symbols = dx9_vertex_inputs(),
                            const std::string& name = "/s/world.sm3x.vso")
    {
        return shader_file(name, d3d9_minimal_tokens(true, 3, 0), symbols);
    }
    c_item_t* pixel_shader(const std::vector<shader_symbol_spec_t>& symbols = {},
                           const std::string& name = "/s/plain.sm3x.fso")
    {
        return shader_file(name, d3d9_minimal_tokens(false, 3, 0), symbols);
    }
    c_item_t* state(const std::string& name, const std::string& text)
    {
        folder_.put(name.substr(1), text);
        return load(name);
    }
    // Without a pixel shader the pass gets the plain one, which declares
    // nothing.
    effect_pass_u* pass(c_item_t* vertex, c_item_t* pixel = nullptr, c_item_t* render_state = nullptr)
    {
        auto* made = static_cast<effect_pass_u*>(
            unit_system_t::create_unit(services_.server->unit_system(), &effect_pass_u::descriptor));
        made->vertex_program.assign(vertex);
        made->fragment_program.assign(pixel ? pixel : pixel_shader());
        made->state.assign(render_state);
        passes_.emplace_back(made);
        return made;
    }
    // An image of one or more levels (largest first) in memory.
    c_item_t* image(uint16_t w, uint16_t h, int32_t format, const std::vector<uint8_t>& pixels, uint16_t levels = 1)
    {
        c_item_t* item = make_memory_image(manager(), w, h, format, pixels, levels);
        held_.push_back(item);
        return item;
    }
    static tobj_header_t sampled_header(int8_t map_type = tobj_map_2d) { return sampled_tobj_header(map_type); }
    c_item_t* texture(const tobj_header_t& header, std::vector<c_item_t*> images, uint32_t w = 0, uint32_t h = 0,
                      int32_t format = 0)
    {
        c_item_t* item = make_texture_object(header, images, w, h, format);
        held_.push_back(item);
        return item;
    }
    // A material binding textures under sampler names.
    c_item_t* material(const std::vector<std::pair<std::string, c_item_t*>>& textures)
    {
        materials_.push_back(make_material(textures));
        return materials_.back().get()->get_item();
    }
    // A prototype drawing the bytes from system memory in the layout.
    r_proto_t* proto(const void* bytes, uint32_t size, uint32_t primitive = r_triangle_list,
                     const stream_descriptor_t* stream = &dx9_vertex_stream, c_item_t* with_material = nullptr)
    {
        r_proto_t* made = proto_alloc();
        protos_.push_back(smart_proto_t::adopt(made));
        made->primitive_type = primitive;
        made->set_material(with_material);
        r_buffer_t* buffer = r_buffer_create(size, r_buffer_sysmem | r_buffer_vertex);
        if (size)
            std::memcpy(buffer->data, bytes, size);
        made->vertex_refs.emplace_back(stream, buffer, nullptr, nullptr, -1);
        return made;
    }
    r_proto_t* proto(const std::vector<dx9_vertex_t>& vertices, uint32_t primitive = r_triangle_list,
                     c_item_t* with_material = nullptr)
    {
        return proto(vertices.data(), uint32_t(vertices.size() * sizeof(dx9_vertex_t)), primitive,
                     &dx9_vertex_stream, with_material);
    }
    template <typename Index>
    void add_indices(r_proto_t* to, const std::vector<Index>& indices)
    {
        const auto bytes = uint32_t(indices.size() * sizeof(Index));
        r_buffer_t* buffer = r_buffer_create(bytes, r_buffer_sysmem | r_buffer_index);
        if (bytes)
            std::memcpy(buffer->data, indices.data(), bytes);
        to->index_refs.emplace_back(sizeof(Index) == 2 ? &dx9_index16_stream : &dx9_index32_stream, buffer, nullptr,
                                    nullptr, -1);
    }
    // A render item of the prototype and pass; null when its setup fails.
    dx9::item_record_t* item(r_proto_t* for_proto, effect_pass_u* for_pass)
    {
        auto* made = static_cast<dx9::item_record_t*>(context_.alloc_render_item());
        for_pass->add_reference();
        made->pass = for_pass;
        made->proto = for_proto;
        if (!context_.setup_render_item(made)) {
            context_.release_render_item(made);
            context_.free_render_item(made);
            return nullptr;
        }
        items_.push_back(made);
        return made;
    }
    // Draws inside a scene.
    void draw(render_item_t* drawn)
    {
        context_.begin_scene();
        context_.draw_render_item(*drawn);
        context_.end_scene();
    }

    scoped_env_t video_{"SDL_VIDEODRIVER", "offscreen"};
    software_runtime_t runtime_;
    temp_folder_t folder_;
    resource_services_t services_;
    dx9::dx9_library_guard_t* guard_ = nullptr;
    dx9::context_t context_;
    oswindow_t* window_ = nullptr;
    std::vector<c_item_t*> held_;
    std::vector<resource_tie_t<material_u>> materials_;
    std::vector<link_ptr_t<effect_pass_u>> passes_;
    std::vector<smart_proto_t> protos_;
    std::vector<render_item_t*> items_;
};

inline std::vector<dx9_vertex_t> vertices(uint32_t count)
{
    std::vector<dx9_vertex_t> made(count);
    for (uint32_t i = 0; i < count; ++i)
        made[i] = {float(i), 0.0f, 0.0f, 0xFFFFFFFFu, 0.0f, 0.0f};
    return made;
}

}  // namespace zarel::test
