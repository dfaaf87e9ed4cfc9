// What the back ends' test worlds share: the services resources load through
// (the file system over a temporary folder, the memory server, the render
// library's guard), a render window of the offscreen video driver, and
// helpers that make the shader objects, render states, images, texture
// objects, materials, passes, prototypes and render items a test draws with.
// Everything made is held here and let go in the right order by
// release_made(); each back end's world starts and ends its own context and
// library guard around these.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "render/effect.h"
#include "render/image_units.h"
#include "render/material.h"
#include "render/render_device.h"
#include "render/render_proto.h"
#include "render/shader_object_file.h"
#include "render/texture_object.h"
#include "render/uniform_registry.h"
#include "support/render_test_resources.h"
#include "support/resource_services.h"
#include "support/temp_folder.h"
#include "support/world_vertex.h"
#include "system/oswindow.h"
#include "zlcore/units/unit_system.h"

namespace zarel::test {

// The clip-space transform the test shaders read as "test.mvp": the identity
// unless a test says otherwise.
inline mat4_t world_mvp = [] {
    mat4_t m{};
    for (int i = 0; i < 4; ++i)
        m.at(i, i) = 1.0f;
    return m;
}();
inline void world_mvp_provider(array_t<vec4_t>& out, const r_proto_t*) { uniform_append(out, world_mvp); }

// The vertex inputs of the test vertex shaders: position, colour (code 5) and
// the first texture coordinate (code 7).
inline std::vector<shader_symbol_spec_t> world_vertex_inputs()
{
    return {
        {shader_symbol_vertex_input, "in.position", {0}},
        {shader_symbol_vertex_input, "in.color", {5}},
        {shader_symbol_vertex_input, "in.tex_coord_0", {7}},
    };
}
// The inputs and the transform, the symbols of the scenes' vertex shaders.
inline std::vector<shader_symbol_spec_t> world_vertex_symbols()
{
    std::vector<shader_symbol_spec_t> symbols = world_vertex_inputs();
    symbols.push_back({shader_symbol_uniform, "test.mvp", {0}, 15});
    return symbols;
}

// Its members are public: the scene tables of the tests call them.
template <typename Context, typename ItemRecord>
class render_world_test : public testing::Test {
public:
    memory_manager_t& manager() { return services_.server->manager(); }
    unit_system_t* units() { return services_.server->unit_system(); }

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
    // A shader object file of the code and symbols, put in the folder and
    // loaded.
    c_item_t* shader_object(const std::string& name, const std::string& code,
                            const std::vector<shader_symbol_spec_t>& symbols)
    {
        const std::vector<uint8_t> bytes = write_shader_object(code, symbols);
        folder_.put(name.substr(1), std::string(bytes.begin(), bytes.end()));
        return load(name);
    }
    c_item_t* state(const std::string& name, const std::string& text)
    {
        folder_.put(name.substr(1), text);
        return load(name);
    }
    effect_pass_u* pass(c_item_t* vertex, c_item_t* fragment, c_item_t* render_state = nullptr)
    {
        auto* made = static_cast<effect_pass_u*>(unit_system_t::create_unit(units(), &effect_pass_u::descriptor));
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
    // A prototype drawing the bytes from system memory in the layout.
    r_proto_t* proto(const void* bytes, uint32_t size, uint32_t primitive = r_triangle_list,
                     const stream_descriptor_t* stream = &world_stream, c_item_t* with_material = nullptr)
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
    r_proto_t* proto(const std::vector<world_vertex_t>& vertices, uint32_t primitive = r_triangle_list,
                     c_item_t* with_material = nullptr)
    {
        return proto(vertices.data(), uint32_t(vertices.size() * sizeof(world_vertex_t)), primitive, &world_stream,
                     with_material);
    }
    template <typename Index>
    void add_indices(r_proto_t* to, const std::vector<Index>& indices)
    {
        const auto bytes = uint32_t(indices.size() * sizeof(Index));
        r_buffer_t* buffer = r_buffer_create(bytes, r_buffer_sysmem | r_buffer_index);
        if (bytes)
            std::memcpy(buffer->data, indices.data(), bytes);
        to->index_refs.emplace_back(sizeof(Index) == 2 ? &index16_stream : &index32_stream, buffer, nullptr,
                                    nullptr, -1);
    }
    // A render item of the prototype and pass; null when its setup fails.
    ItemRecord* item(r_proto_t* for_proto, effect_pass_u* for_pass)
    {
        auto* made = static_cast<ItemRecord*>(context_.alloc_render_item());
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

    // Loads the shader object onto the device, as drawing with it would, and
    // resolves every uniform it names; a uniform without a provider logs.
    void hw_load_resolving_uniforms(c_item_t* shader, const std::string& name)
    {
        context_.hw_load(shader);
        EXPECT_TRUE(shader->has_flag(item_hw_valid)) << name;
        shader_object_view_t view;
        ASSERT_TRUE(shader_object_parse(shader->data, shader->data_size, view)) << name;
        for (uint32_t s = 0; s < view.symbol_count(); ++s)
            if (view.symbol(s).kind == shader_symbol_uniform)
                uniform_resolve(view.symbol(s).name);
    }

    // The whole of the target, w x h.
    void view(uint32_t w, uint32_t h)
    {
        r_view_t whole;
        whole.right = float(w);
        whole.top = float(h);
        context_.set_view(whole);
    }
    void clear_to(float r, float g, float b, float a = 1.0f)
    {
        const float colour[4] = {r, g, b, a};
        context_.set_clear_color(colour);
        context_.clear(true, true, true);
    }

protected:
    void start_services()
    {
        render_init();
        services_.start(8u << 20);
        services_.mount(folder_.path());
    }
    // The render items, prototypes and passes, then what they use.
    void release_made()
    {
        for (render_item_t* made : items_) {
            context_.release_render_item(made);
            context_.free_render_item(made);
        }
        items_.clear();
        protos_.clear();
        passes_.clear();
        for (c_item_t* made : held_)
            made->release_reference();
        held_.clear();
        materials_.clear();
        free_device_buffers();
    }
    // After the context's mode has ended.
    void stop_services()
    {
        run_deferred_unit_destruction();
        set_current_render_context(nullptr);
        destroy_all_windows();
        services_.stop_processes();
        services_.finish();
        render_shutdown();
    }

public:
    scoped_env_t video_{"SDL_VIDEODRIVER", "offscreen"};
    temp_folder_t folder_;
    resource_services_t services_;
    Context context_;
    oswindow_t* window_ = nullptr;
    std::vector<c_item_t*> held_;
    std::vector<resource_tie_t<material_u>> materials_;
    std::vector<link_ptr_t<effect_pass_u>> passes_;
    std::vector<smart_proto_t> protos_;
    std::vector<render_item_t*> items_;
};

}  // namespace zarel::test
