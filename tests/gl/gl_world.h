// A real llvmpipe context of the offscreen video driver on a window of its
// own, with the services resources load through: the file system over a
// temporary folder, the memory server, the render library's guard, the
// OpenGL library's guard (which registers the program loaders), and the
// render front end's records. Helpers make the programs, states, images,
// texture objects, materials, passes, prototypes and render items a test
// draws with; everything made is let go in the right order at the end.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gl/gl_context.h"
#include "gl/gl_library.h"
#include "gl/gl_setups.h"
#include "render/effect.h"
#include "render/image_units.h"
#include "render/material.h"
#include "render/render_device.h"
#include "render/render_proto.h"
#include "render/render_state_file.h"
#include "render/shader_object_file.h"
#include "render/texture_object.h"
#include "render/uniform_registry.h"
#include "gl_state_queries.h"
#include "gl_world_scene.h"
#include "support/render_test_resources.h"
#include "support/resource_services.h"
#include "support/temp_folder.h"
#include "system/oswindow.h"
#include "zlcore/units/unit_system.h"

namespace zarel::test {

// The clip-space transform every test program reads: the identity unless a
// test says otherwise.
inline mat4_t world_mvp = [] {
    mat4_t m{};
    for (int i = 0; i < 4; ++i)
        m.at(i, i) = 1.0f;
    return m;
}();
inline void world_mvp_provider(array_t<vec4_t>& out, const r_proto_t*) { uniform_append(out, world_mvp); }

inline std::vector<shader_symbol_spec_t> world_vertex_symbols()
{
    return {
        {shader_symbol_vertex_input, "in.position", {0}},
        {shader_symbol_vertex_input, "in.color", {5}},
        {shader_symbol_vertex_input, "in.tex_coord_0", {7}},
        {shader_symbol_uniform, "test.mvp", {0}, 15},
    };
}

// Its members are public: the scene tables of the tests call them.
class gl_world_test : public testing::Test {
public:
    static constexpr uint32_t width = 64;
    static constexpr uint32_t height = 64;

    void SetUp() override
    {
        render_init();
        services_.start(8u << 20);
        services_.mount(folder_.path());
        gl_guard_ = new gl::gl_library_guard_t;
        spawn_process(gl_guard_);
        register_uniform("test.mvp", &world_mvp_provider);
        // Loaded as the fixed model-view matrix on the ARB paths.
        register_uniform("transform.mv_matrix", &world_mvp_provider);
        ASSERT_TRUE(register_window_class(nullptr));
        ASSERT_TRUE(context_.probe());
        window_ = create_window_of_kind(nullptr, OSWINDOW_RENDER, width, height, false);
        ASSERT_NE(window_, nullptr);
        ASSERT_TRUE(context_.mode_init_windowed());
        set_current_render_context(&context_);
        r_view_t view;
        view.right = float(width);
        view.top = float(height);
        context_.set_view(view);
    }

    // The context's setup caches hold the passes until the mode ends; the
    // passes hold their programs, which hold the OpenGL guard.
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
        run_deferred_unit_destruction();
        set_current_render_context(nullptr);
        destroy_all_windows();
        services_.stop_processes();
        services_.finish();
        render_shutdown();
    }

    memory_manager_t& manager() { return services_.server->manager(); }

    // A named item loaded through the memory manager, held until the end.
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
    c_item_t* program(const std::string& name, const std::string& text, const std::vector<shader_symbol_spec_t>& symbols)
    {
        const std::vector<uint8_t> bytes = write_shader_object(text, symbols);
        folder_.put(name.substr(1), std::string(bytes.begin(), bytes.end()));
        return load(name);
    }
    c_item_t* vertex_program() { return program("/p/world.arb3.vso", world_vertex_program, world_vertex_symbols()); }
    c_item_t* colour_program() { return program("/p/colour.arb3.fso", world_colour_program, {}); }
    c_item_t* texture_program()
    {
        return program("/p/texture.arb3.fso", world_texture_program, {{shader_symbol_sampler, "texture", {0}}});
    }
    c_item_t* state(const std::string& name, const std::string& text)
    {
        folder_.put(name.substr(1), text);
        return load(name);
    }
    effect_pass_u* pass(c_item_t* vertex, c_item_t* fragment, c_item_t* render_state = nullptr)
    {
        auto* made = static_cast<effect_pass_u*>(
            unit_system_t::create_unit(services_.server->unit_system(), &effect_pass_u::descriptor));
        made->vertex_program.assign(vertex);
        made->fragment_program.assign(fragment);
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
    // A prototype drawing the vertices from system memory.
    r_proto_t* proto(const std::vector<world_vertex_t>& vertices, uint32_t primitive = r_triangle_list,
                     c_item_t* with_material = nullptr)
    {
        r_proto_t* made = proto_alloc();
        protos_.push_back(smart_proto_t::adopt(made));
        made->primitive_type = primitive;
        made->set_material(with_material);
        const auto bytes = uint32_t(vertices.size() * sizeof(world_vertex_t));
        r_buffer_t* buffer = r_buffer_create(bytes, r_buffer_sysmem | r_buffer_vertex);
        if (bytes)
            std::memcpy(buffer->data, vertices.data(), bytes);
        made->vertex_refs.emplace_back(&world_stream, buffer, nullptr, nullptr, -1);
        return made;
    }
    template <typename Index>
    void add_indices(r_proto_t* to, const std::vector<Index>& indices)
    {
        const auto bytes = uint32_t(indices.size() * sizeof(Index));
        r_buffer_t* buffer = r_buffer_create(bytes, r_buffer_sysmem | r_buffer_index);
        std::memcpy(buffer->data, indices.data(), bytes);
        to->index_refs.emplace_back(sizeof(Index) == 2 ? &index16_stream : &index32_stream, buffer, nullptr,
                                    nullptr, -1);
    }
    // A render item of the prototype and pass; null when its setup fails.
    gl::item_record_t* item(r_proto_t* for_proto, effect_pass_u* for_pass)
    {
        auto* made = static_cast<gl::item_record_t*>(context_.alloc_render_item());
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

    void clear_to(float r, float g, float b, float a = 1.0f)
    {
        const float colour[4] = {r, g, b, a};
        context_.set_clear_color(colour);
        context_.clear(true, true, true);
    }
    std::vector<uint8_t> pixels()
    {
        std::vector<uint8_t> out(size_t(width) * height * 3);
        context_.read_pixels(out.data(), r_rect_t{0, int32_t(width), int32_t(height), 0});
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

    scoped_env_t video_{"SDL_VIDEODRIVER", "offscreen"};
    temp_folder_t folder_;
    resource_services_t services_;
    gl::gl_library_guard_t* gl_guard_ = nullptr;
    gl::context_t context_;
    oswindow_t* window_ = nullptr;
    std::vector<c_item_t*> held_;
    std::vector<resource_tie_t<material_u>> materials_;
    std::vector<link_ptr_t<effect_pass_u>> passes_;
    std::vector<smart_proto_t> protos_;
    std::vector<render_item_t*> items_;
};

}  // namespace zarel::test
