// Reads arbitrary bytes as a shader object file and, when the file passes the
// load step's check, walks its symbol table the way both back ends do: every
// name, the sampler units and attribute slots by their counts, the uniform
// registers, the Direct3D 9 semantics and the lookups by name suffix. The
// check caps the records and the names, so the work of one input is bounded.
//
// Then the file is drawn as a mod's shader would be: loaded through the
// OpenGL back end (a real llvmpipe context on SDL's offscreen driver) once as
// the vertex program and once as the fragment program of an effect pass,
// beside a fixed program of ours, with the game's own uniform providers, a
// material that binds a texture under every sampler name the file gives, and
// one quad drawn. Whatever the symbols declare (a uniform wider than its
// provider's value, registers past the driver's, slots and units out of
// range), the draw must neither end the program nor touch memory it does not
// own.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../tests/gl/gl_world_scene.h"
#include "../tests/support/resource_services.h"
#include "fuzz_support.h"
#include "gl/gl_context.h"
#include "gl/gl_library.h"
#include "render/effect.h"
#include "render/game_effect_packets.h"
#include "render/generic_effects.h"
#include "render/image_units.h"
#include "render/material.h"
#include "render/render_device.h"
#include "render/render_proto.h"
#include "render/shader_object_file.h"
#include "render/texture_object.h"
#include "system/oswindow.h"
#include "zlcore/units/unit_system.h"

// Mesa's ARB program parser keeps the text of an unknown identifier when it
// rejects a program: a driver leak that fuzzed programs provoke all the time.
extern "C" const char* __lsan_default_suppressions() { return "leak:swrast_dri.so\n"; }

namespace zarel::fuzz {
namespace {

class gl_fuzz_world_t {
public:
    static gl_fuzz_world_t& get()
    {
        // Never destroyed: the engine's globals it set up outlive every input.
        static gl_fuzz_world_t* the_world = new gl_fuzz_world_t;
        return *the_world;
    }

    bool ready() const { return ready_; }

    // Draws one quad through a pass whose vertex (or fragment) program is
    // the file, then lets everything the draw made go, the file's item with
    // it, so that the next input is read anew.
    void draw_with(const uint8_t* data, size_t size, bool as_vertex, const shader_object_view_t& view)
    {
        const std::string name = as_vertex ? "/fuzz/object.arb3.vso" : "/fuzz/object.arb3.fso";
        put(name, data, size);
        c_item_t* object = load(name);
        if (object) {
            draw_pass(as_vertex ? object : fixed_vertex_, as_vertex ? fixed_fragment_ : object,
                      as_vertex ? nullptr : &view);
            object->release_reference();
        }
        // The setup caches hold the pass and, through it, the programs.
        context_.release_mode_resources();
        run_deferred_unit_destruction();
        services_.server->manager().flush(nullptr);
    }

private:
    gl_fuzz_world_t()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        char pattern[] = "/tmp/trovik_shader_fuzz.XXXXXX";
        folder_ = mkdtemp(pattern) ? pattern : "";
        render_init();
        services_.start(16u << 20);
        services_.mount(folder_);
        spawn_process(new gl::gl_library_guard_t);
        if (!acquire_default_unit_system())
            return;
        generic_effects_init();
        game_effects_init();
        if (!register_window_class(nullptr) || !context_.probe())
            return;
        window_ = create_window_of_kind(nullptr, OSWINDOW_RENDER, 64, 64, false);
        if (!window_ || !context_.mode_init_windowed())
            return;
        set_current_render_context(&context_);
        r_view_t view;
        view.right = 64.0f;
        view.top = 64.0f;
        context_.set_view(view);

        // The fixed halves of the passes: the test scenes' programs, with the
        // game's own model-view-projection matrix.
        put_program("/fixed/vertex.arb3.vso", test::world_vertex_program,
                    {{shader_symbol_vertex_input, "in.position", {0}},
                     {shader_symbol_vertex_input, "in.color", {5}},
                     {shader_symbol_vertex_input, "in.tex_coord_0", {7}},
                     {shader_symbol_uniform, "transform.mvp_matrix", {0}, 15}});
        put_program("/fixed/colour.arb3.fso", test::world_colour_program, {});
        fixed_vertex_ = load("/fixed/vertex.arb3.vso");
        fixed_fragment_ = load("/fixed/colour.arb3.fso");
        texture_ = make_texture();
        const std::vector<test::world_vertex_t> quad = test::quad(-1, -1, 1, 1, test::rgba(255, 255, 255));
        const auto bytes = uint32_t(quad.size() * sizeof(test::world_vertex_t));
        r_buffer_t* buffer = r_buffer_create(bytes, r_buffer_sysmem | r_buffer_vertex);
        std::memcpy(buffer->data, quad.data(), bytes);
        quad_ = buffer_ref_t(&test::world_stream, buffer, nullptr, nullptr, -1);
        ready_ = fixed_vertex_ && fixed_fragment_ && texture_;
    }

    void put(const std::string& name, const void* data, size_t size) const
    {
        const std::filesystem::path path = folder_ + name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary).write(static_cast<const char*>(data), std::streamsize(size));
    }
    void put_program(const std::string& name, const char* code, const std::vector<shader_symbol_spec_t>& symbols)
    {
        const std::vector<uint8_t> bytes = write_shader_object(code, symbols);
        put(name, bytes.data(), bytes.size());
    }
    // Counted; null when it cannot be had.
    c_item_t* load(const std::string& name)
    {
        resource_request_t request;
        request.mode = 7;
        request.name = name.c_str();
        return services_.server->manager().get_resource(request);
    }
    // A 2 x 2 white texture, held for good.
    c_item_t* make_texture()
    {
        resource_request_t request;
        request.mode = 4;
        request.expected_class = &png_u::descriptor;
        request.flags = item_lru_disallowed;
        c_item_t* image = services_.server->manager().get_resource(request);
        if (!image)
            return nullptr;
        auto* block = static_cast<uint8_t*>(image->alloc_data(uint32_t(sizeof(image_record_t) + 16)));
        auto* record = reinterpret_cast<image_record_t*>(block);
        *record = image_record_t{2, 2, 1, 1, hbmp_rgba8, block + sizeof(image_record_t)};
        std::memset(record->pixels, 0xFF, 16);
        image->unlock_data();
        texobj_data_t texture;
        texture.header.map_type = tobj_map_2d;
        texture.header.min_filter = tobj_filter_nearest;
        texture.header.mag_filter = tobj_filter_nearest;
        texture.header.mip_filter = tobj_filter_none;
        texture.header.usage = tobj_usage_sampled;
        texture.header.no_anisotropy = 1;
        texture.images[0] = image;
        return texobj_create("", texture);
    }

    // A material binding the texture under the first names the fragment
    // file samples, as many as a material has slots for.
    resource_tie_t<material_u> material_for(const shader_object_view_t* fragment)
    {
        resource_tie_t<material_u> tie = create_material();
        c_item_t* item = tie ? tie.get()->get_item() : nullptr;
        auto* record = item ? static_cast<material_t*>(item->lock_data()) : nullptr;
        if (!record)
            return tie;
        uint32_t slot = 0;
        for (uint32_t s = 0; fragment && s < fragment->symbol_count() && slot < material_texture_count; ++s) {
            const shader_symbol_t symbol = fragment->symbol(s);
            if (symbol.kind != shader_symbol_sampler)
                continue;
            record->textures[slot].assign(texture_);
            record->texture_names[slot].assign_at(mstring_t::all_chars, symbol.name, 0, 0);
            ++slot;
        }
        item->unlock_data();
        return tie;
    }

    void draw_pass(c_item_t* vertex, c_item_t* fragment, const shader_object_view_t* fragment_view)
    {
        owner_ptr_t<effect_pass_u> pass(static_cast<effect_pass_u*>(
            unit_system_t::create_unit(services_.server->unit_system(), &effect_pass_u::descriptor)));
        if (!pass)
            return;
        pass->vertex_program.assign(vertex);
        pass->fragment_program.assign(fragment);
        resource_tie_t<material_u> material = material_for(fragment_view);
        smart_proto_t proto = smart_proto_t::adopt(proto_alloc());
        proto->primitive_type = r_triangle_list;
        proto->set_material(material ? material.get()->get_item() : nullptr);
        proto->vertex_refs.push_back(quad_);
        render_item_t* item = context_.alloc_render_item();
        pass->add_reference();
        item->pass = pass.get();
        item->proto = proto.get();
        if (context_.setup_render_item(item))
            context_.draw_render_item(*item);
        context_.release_render_item(item);
        context_.free_render_item(item);
    }

    std::string folder_;
    test::resource_services_t services_;
    gl::context_t context_;
    oswindow_t* window_ = nullptr;
    c_item_t* fixed_vertex_ = nullptr;
    c_item_t* fixed_fragment_ = nullptr;
    c_item_t* texture_ = nullptr;
    buffer_ref_t quad_;
    bool ready_ = false;
};

}  // namespace
}  // namespace zarel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static zarel::fuzz::quiet_handler_t quiet;
    zarel::shader_object_view_t view;
    if (!zarel::shader_object_parse(data, size, view))
        return 0;
    size_t total = 0;
    if (view.code_size() > 0)
        total += view.code()[0] + view.code()[view.code_size() - 1];
    for (uint32_t i = 0; i < view.symbol_count(); ++i) {
        const zarel::shader_symbol_t symbol = view.symbol(i);
        total += std::strlen(symbol.name);
        switch (symbol.kind) {
        case zarel::shader_symbol_sampler:
            for (uint32_t v = 0; v < symbol.value_count(); ++v)
                total += symbol.values[v];
            break;
        case zarel::shader_symbol_uniform:
            total += symbol.values[0] + zarel::uniform_register_count(symbol.uniform_type);
            break;
        case zarel::shader_symbol_vertex_input:
            total += zarel::vertex_semantic_of(symbol.values[0]).index;
            for (uint32_t v = 0; v < symbol.value_count(); ++v)
                total += symbol.values[v];
            break;
        default:
            break;
        }
    }
    for (const char* element : {"position", "normal", "texcoord0", "color1", ""})
        total += size_t(view.find_vertex_input(element) + 1);
    volatile size_t sink = total;
    (void)sink;

    zarel::fuzz::gl_fuzz_world_t& world = zarel::fuzz::gl_fuzz_world_t::get();
    if (world.ready()) {
        world.draw_with(data, size, true, view);
        world.draw_with(data, size, false, view);
    }
    return 0;
}
