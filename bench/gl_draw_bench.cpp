// OpenGL draw throughput on llvmpipe (offscreen video driver): 20,000 render
// items of textured, lit triangles drawn per frame through the back end, their
// setups prepared once and sorted, beside a minimal raw OpenGL loop that draws
// the same triangles with the same programs, buffer and texture and sends the
// same uniforms per triangle. A frame is a clear, the draws and glFinish, so
// the driver's rasterizer work counts on both sides; the ratio of the two
// frame times is the back end's cost.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "gl/gl_buffers.h"
#include "gl/gl_context.h"
#include "gl/gl_library.h"
#include "gl/gl_setups.h"
#include "render/effect.h"
#include "render/image_units.h"
#include "render/material.h"
#include "render/pnct_vertex.h"
#include "render/render_device.h"
#include "render/render_library_guard.h"
#include "render/render_proto.h"
#include "render/shader_object_file.h"
#include "render/texture_object.h"
#include "render/uniform_registry.h"
#include "system/frame_clock.h"
#include "system/memory_server.h"
#include "system/oswindow.h"
#include "system/process.h"
#include "ufs/fs.h"
#include "ufs/native_device.h"
#include "zlcore/units/unit_system.h"

namespace {

using namespace zarel;

// An item is one triangle, so a frame draws 60,000 vertices. The vertex grid, the render items and
// the raw loop's draws are all sized by this number and must stay in step.
constexpr uint32_t item_count = 20000;
constexpr uint32_t side = 256;

// The uniforms sit in program locals: rows of the matrix in 0 to 3, the light in 4. The light's x,
// y and z are its direction and its w is the lower bound of the diffuse term, so a triangle facing
// away still gets its ambient brightness. These positions are repeated in the symbols build()
// writes and in the raw loop's uniform calls, and the three must agree.
const char* const lit_vertex_program = "!!ARBvp1.0\n"
                                       "PARAM mvp[4] = { program.local[0..3] };\n"
                                       "PARAM light = program.local[4];\n"
                                       "ATTRIB p = vertex.position;\n"
                                       "TEMP d;\n"
                                       "DP4 result.position.x, mvp[0], p;\n"
                                       "DP4 result.position.y, mvp[1], p;\n"
                                       "DP4 result.position.z, mvp[2], p;\n"
                                       "DP4 result.position.w, mvp[3], p;\n"
                                       "DP3 d.x, vertex.normal, light;\n"
                                       "MAX d.x, d.x, light.w;\n"
                                       "MOV result.color, d.x;\n"
                                       "MOV result.texcoord[0], vertex.texcoord[0];\n"
                                       "END\n";
const char* const textured_fragment_program = "!!ARBfp1.0\nTEMP t;\n"
                                              "TEX t, fragment.texcoord[0], texture[0], 2D;\n"
                                              "MUL result.color, t, fragment.color;\nEND\n";

// Stored row by row, since the program takes the dot product of each row with the position. It
// scales x and y by 0.9, so the grid, which starts at -1, ends up starting at -0.9, inside the
// viewport.
const float bench_mvp[16] = {0.9f, 0.0f, 0.0f, 0.0f, 0.0f, 0.9f, 0.0f, 0.0f,
                             0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
const float bench_light[3] = {0.3f, 0.4f, 0.866f};

// The same matrix for any proto, which is why the argument is unnamed.
void mvp_provider(array_t<vec4_t>& out, const r_proto_t*)
{
    mat4_t rows;
    std::memcpy(rows.m, bench_mvp, sizeof rows.m);
    uniform_append(out, rows);
}
// The light is the scene's; its ambient floor is each triangle's own.
float ambient_of(uint32_t item) { return 0.05f + float(item % 16) * 0.01f; }
// The triangle's index is recovered from the proto's first vertex, as build() gives item i the
// vertices from 3 * i. Item 17 starts at vertex 51; 51 / 3 is 17, 17 % 16 is 1, and its ambient
// floor is 0.06. The raw loop passes its own index to ambient_of, so both sides send equal values,
// and sorting the items does not disturb this.
void light_provider(array_t<vec4_t>& out, const r_proto_t* proto)
{
    uniform_append(out, vec4_t{bench_light[0], bench_light[1], bench_light[2], ambient_of(proto->first_element / 3)});
}

// A grid of small triangles over the viewport, each with its own normal.
std::vector<pnct_vertex_t> triangles()
{
    std::vector<pnct_vertex_t> out;
    // 20,000 triangles in rows of 142 take 141 rows, so the square grid of 142 cells a side has
    // room for them.
    const uint32_t columns = 142;
    const float cell = 2.0f / float(columns);
    for (uint32_t i = 0; i < item_count; ++i) {
        // Item 143 is in column 1 of row 1: its corner lies one cell, about 0.014, in from -1 both
        // ways.
        const float x = -1.0f + float(i % columns) * cell;
        const float y = -1.0f + float(i / columns) * cell;
        const float n[3] = {float(i % 7) / 7.0f, float(i % 5) / 5.0f, 1.0f};
        const pnct_vertex_t corners[3] = {
            {{x, y, 0.0f}, {n[0], n[1], n[2]}, 0xFFFFFFFFu, 0.0f, 0.0f},
            {{x + cell, y, 0.0f}, {n[0], n[1], n[2]}, 0xFFFFFFFFu, 1.0f, 0.0f},
            {{x, y + cell, 0.0f}, {n[0], n[1], n[2]}, 0xFFFFFFFFu, 0.0f, 1.0f},
        };
        out.insert(out.end(), corners, corners + 3);
    }
    return out;
}

// The protos are given this object's address, so it has to outlive them; at namespace scope it
// does.
const stream_descriptor_t pnct_stream = {&pnct_vertex_layout, nullptr};

// The services, the context on its window, the resources and the items.
struct gl_scene_t {
    std::filesystem::path folder;
    std::unique_ptr<native_device_t> root;
    memory_server_t* server = nullptr;
    gl::context_t context;
    // References given back in the destructor. The order matters, because the raw loop picks
    // objects by index: 0 is the vertex program, 1 the fragment program, 2 the depth state, 3 the
    // image and 4 the texture.
    std::vector<c_item_t*> held;
    resource_tie_t<material_u> material;
    link_ptr_t<effect_pass_u> pass;
    r_buffer_t* vertices = nullptr;
    // Keeps the protos alive while the render items point at them, so the items have to be
    // released first.
    std::vector<smart_proto_t> protos;
    std::vector<render_item_t*> items;
    bool ready = false;

    gl_scene_t()
    {
        // The last argument 0 leaves a driver already chosen in the environment alone. It has to
        // be set before the window is created.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        // The process id keeps two runs at the same time out of each other's files.
        folder = std::filesystem::temp_directory_path() / ("trovik_gl_bench_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        render_init();
        fs_startup();
        frame_clock_init();
        reset_process_list();
        server = new memory_server_t(16u << 20);
        spawn_process(server);
        spawn_process(new render_library_guard_t);
        spawn_process(new gl::gl_library_guard_t);
        root = std::make_unique<native_device_t>(fs_io_system(), folder.string());
        fs_set_root_device(root.get());
        // Providers are found by name, so these strings must match the uniform symbols that
        // build() writes into the vertex program's object.
        register_uniform("bench.mvp", &mvp_provider);
        register_uniform("bench.light", &light_provider);
        register_uniform("transform.mv_matrix", &mvp_provider);
        // The steps depend on one another and stop at the first that fails. The scene then stays
        // without items and with ready false, which both benchmarks check before drawing.
        if (!register_window_class(nullptr) || !context.probe() ||
            !create_window_of_kind(nullptr, OSWINDOW_RENDER, side, side, false) || !context.mode_init_windowed())
            return;
        set_current_render_context(&context);
        r_view_t view;
        view.right = float(side);
        view.top = float(side);
        context.set_view(view);
        build();
        ready = true;
    }

    // Writes the bytes below the temporary folder, then loads them back through the memory server
    // under the same name, so the programs and the state arrive as ordinary resources. The leading
    // slash is cut for the path on disk, because joining an absolute path would replace the
    // folder: "/p/depth.rs" becomes "p/depth.rs" inside it.
    c_item_t* file_item(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        std::filesystem::create_directories((folder / name.substr(1)).parent_path());
        FILE* out = std::fopen((folder / name.substr(1)).c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
        resource_request_t request;
        request.mode = 7;
        request.name = name.c_str();
        c_item_t* item = server->manager().get_resource(request);
        held.push_back(item);
        return item;
    }

    void build()
    {
        c_item_t* vertex = file_item("/p/lit.arb3.vso",
                                     write_shader_object(lit_vertex_program,
                                                         {{shader_symbol_vertex_input, "in.position", {0}},
                                                          {shader_symbol_vertex_input, "in.normal", {2}},
                                                          {shader_symbol_vertex_input, "in.tex_coord_0", {7}},
                                                          {shader_symbol_uniform, "bench.mvp", {0}, 15},
                                                          {shader_symbol_uniform, "bench.light", {4}, 4}}));
        c_item_t* fragment = file_item("/p/tex.arb3.fso", write_shader_object(textured_fragment_program,
                                                                              {{shader_symbol_sampler, "texture", {0}}}));
        const std::string depth = "depth { func : lequal write : true }";
        c_item_t* state = file_item("/p/depth.rs", std::vector<uint8_t>(depth.begin(), depth.end()));
        pass.assign(static_cast<effect_pass_u*>(
            unit_system_t::create_unit(server->unit_system(), &effect_pass_u::descriptor)));
        pass->vertex_program.assign(vertex);
        pass->fragment_program.assign(fragment);
        pass->state.assign(state);

        resource_request_t request;
        request.mode = 4;
        request.expected_class = &png_u::descriptor;
        request.flags = item_lru_disallowed;
        c_item_t* image = server->manager().get_resource(request);
        const uint32_t texels = 64 * 64;
        // One block holds the record and, right behind it, the 64 * 64 * 4 = 16,384 bytes of
        // pixels that the record points to.
        auto* block = static_cast<uint8_t*>(image->alloc_data(uint32_t(sizeof(image_record_t) + texels * 4)));
        auto* record = reinterpret_cast<image_record_t*>(block);
        *record = image_record_t{64, 64, 1, 1, hbmp_rgba8, block + sizeof(image_record_t)};
        // A varied pattern instead of a flat colour: byte 64 is 64 * 37 = 2368 xor 1, which is
        // 2369, or 65 in eight bits.
        for (uint32_t i = 0; i < texels * 4; ++i)
            record->pixels[i] = uint8_t((i * 37) ^ (i >> 6));
        image->unlock_data();
        held.push_back(image);
        texobj_data_t texture_record;
        texture_record.header.map_type = tobj_map_2d;
        texture_record.header.min_filter = texture_record.header.mag_filter = tobj_filter_linear;
        texture_record.header.mip_filter = tobj_filter_none;
        texture_record.header.usage = tobj_usage_sampled;
        texture_record.header.no_anisotropy = 1;
        texture_record.images[0] = image;
        c_item_t* texture = texobj_create("", texture_record);
        held.push_back(texture);
        material = create_material();
        auto* data = static_cast<material_t*>(material.get()->get_item()->lock_data());
        data->textures[0].assign(texture);
        // The name ties this texture to the sampler symbol "texture" in the fragment program's
        // object, so the two strings must be the same.
        data->texture_names[0].assign_at(mstring_t::all_chars, "texture", 0, 0);
        material.get()->get_item()->unlock_data();

        const std::vector<pnct_vertex_t> grid = triangles();
        vertices = r_buffer_create(uint32_t(grid.size() * sizeof(pnct_vertex_t)), r_buffer_vertex);
        vertices->hw()->fill(grid.data());
        for (uint32_t i = 0; i < item_count; ++i) {
            r_proto_t* proto = proto_alloc();
            protos.push_back(smart_proto_t::adopt(proto));
            proto->set_material(material.get()->get_item());
            proto->vertex_refs.emplace_back(&pnct_stream, vertices, nullptr, nullptr, -1);
            proto->first_element = 3 * i;
            proto->element_count_override = 3;
            render_item_t* item = context.alloc_render_item();
            // The item stores a plain pointer to the pass, so a reference is taken for it by hand.
            pass->add_reference();
            item->pass = pass.get();
            item->proto = proto;
            // An item whose setup fails is left out, which makes the list shorter than item_count;
            // the back end benchmark then skips instead of timing fewer draws.
            if (context.setup_render_item(item))
                items.push_back(item);
        }
        context.sort_render_items(items.data(), 0, uint32_t(items.size()));
    }

    // Takes things down in the reverse sense of their use: items before the protos, pass and
    // material they point to, and device buffers while the context still exists. It also runs
    // after a constructor that returned early, when the lists are empty and the loops do nothing.
    ~gl_scene_t()
    {
        for (render_item_t* item : items) {
            context.release_render_item(item);
            context.free_render_item(item);
        }
        items.clear();
        protos.clear();
        pass.reset();
        material = resource_tie_t<material_u>();
        for (c_item_t* item : held)
            item->release_reference();
        free_device_buffers();
        context.mode_shutdown();
        run_deferred_unit_destruction();
        set_current_render_context(nullptr);
        destroy_all_windows();
        signal_all_processes();
        // Gives the signalled processes up to 20 ticks to finish and stops sooner once a tick
        // returns 0, so a process that will not end cannot hang the benchmark.
        for (int frame = 0; frame < 20 && scheduler_tick() != 0; ++frame) {
        }
        reset_process_list();
        frame_clock_release();
        // The file system lets go of the device before the device is destroyed.
        fs_set_root_device(nullptr);
        root.reset();
        fs_shutdown();
        render_shutdown();
        std::error_code error;
        // The overload with an error code reports a failed removal without throwing, and an
        // exception leaving a destructor would end the program.
        std::filesystem::remove_all(folder, error);
    }

    void clear()
    {
        const float colour[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        context.set_clear_color(colour);
        context.clear(true, true, false);
    }
};

void BM_gl_back_end_frame_20000_items(benchmark::State& state)
{
    // Built before the timed loop, so loading, setup and sorting are not part of a frame's time.
    gl_scene_t scene;
    if (!scene.ready || scene.items.size() != item_count) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    for (auto _ : state) {
        scene.clear();
        for (render_item_t* item : scene.items)
            scene.context.draw_render_item(*item);
        scene.context.gl.glFinish();
    }
    state.counters["items_per_frame"] = double(scene.items.size());
}

// The floor: the programs, texture, state, arrays and the scene's uniforms
// set once a frame, then per triangle its own uniform and its draw.
void BM_gl_raw_loop_frame_20000_items(benchmark::State& state)
{
    gl_scene_t scene;
    if (!scene.ready) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    // The back end made the objects: draw one item so that every one exists.
    scene.context.draw_render_item(*scene.items.front());
    const gl::entry_points_t& gl = scene.context.gl;
    // The item's hw_handle carries the OpenGL object name as a pointer-sized integer; the cast
    // turns it back into a name.
    auto name_of = [](c_item_t* item) { return GLuint(reinterpret_cast<uintptr_t>(item->hw_handle)); };
    const GLuint vertex_program = name_of(scene.held[0]);
    const GLuint fragment_program = name_of(scene.held[1]);
    const GLuint texture = name_of(scene.held[4]);
    const GLuint buffer = static_cast<gl::hw_buffer_t*>(scene.vertices->hw())->name();
    const auto stride = GLsizei(sizeof(pnct_vertex_t));
    for (auto _ : state) {
        scene.clear();
        // The loop binds the programs but does not enable the two program targets, so it relies on
        // the state the back end left.
        gl.glBindProgram(GL_VERTEX_PROGRAM_ARB, vertex_program);
        gl.glBindProgram(GL_FRAGMENT_PROGRAM_ARB, fragment_program);
        gl.glActiveTexture(GL_TEXTURE0);
        gl.glBindTexture(GL_TEXTURE_2D, texture);
        gl.glEnable(GL_DEPTH_TEST);
        gl.glDepthFunc(GL_LEQUAL);
        gl.glDepthMask(GL_TRUE);
        // Must come before the pointer calls, which record the buffer bound at that moment and
        // read their last argument as a byte offset into it.
        gl.glBindBuffer(GL_ARRAY_BUFFER, buffer);
        gl.glEnableClientState(GL_VERTEX_ARRAY);
        gl.glVertexPointer(3, GL_FLOAT, stride, reinterpret_cast<const void*>(0));
        gl.glEnableClientState(GL_NORMAL_ARRAY);
        gl.glNormalPointer(GL_FLOAT, stride, reinterpret_cast<const void*>(12));
        gl.glClientActiveTexture(GL_TEXTURE0);
        gl.glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        // Offset 28 skips the position and the normal, 12 bytes each, and the 4-byte colour, which
        // the vertex program does not read.
        gl.glTexCoordPointer(2, GL_FLOAT, stride, reinterpret_cast<const void*>(28));
        for (GLuint r = 0; r < 4; ++r)
            gl.glProgramLocalParameter4fv(GL_VERTEX_PROGRAM_ARB, r, &bench_mvp[r * 4]);
        for (uint32_t i = 0; i < item_count; ++i) {
            const float light[4] = {bench_light[0], bench_light[1], bench_light[2], ambient_of(i)};
            gl.glProgramLocalParameter4fv(GL_VERTEX_PROGRAM_ARB, 4, light);
            gl.glDrawArrays(GL_TRIANGLES, GLint(3 * i), 3);
        }
        gl.glFinish();
    }
    state.counters["items_per_frame"] = double(item_count);
    // What the back end's records believe bound is no longer so.
    scene.context.init_mode_resources(side, side);
}

// Real time, because the rasterizer's work on the driver's own threads would be missing from this
// thread's processor time.
BENCHMARK(BM_gl_back_end_frame_20000_items)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_gl_raw_loop_frame_20000_items)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
