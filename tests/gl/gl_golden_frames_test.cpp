// Golden frames: the golden scenes (support/golden_scenes.h) drawn through
// the back end and read back, each compared with the same scene drawn by a
// few raw OpenGL calls in the same test. llvmpipe draws the same pixels run
// to run; the comparison still allows one step per channel.
#include <cstring>
#include <string>

#include "gl_world.h"
#include "raw_gl.h"
#include "support/golden_scenes.h"

namespace zarel::test {
namespace {

// Runs each golden scene twice in one GL context, first through the back end and then as raw
// OpenGL calls, and compares the two sets of pixels. The scenes come as test parameters, and the
// raw version is looked up in a table by the scene's name. The fixture is shared by both sides:
// the scene's passes are built with its helpers, and some raw versions read images or generated
// vertices back from it, so the back end's drawing has to come first. The class is declared ahead
// because its own base takes the scene type that names it.
class golden_frames_threads;
using scene_t = golden_scene_t<golden_frames_threads>;

class golden_frames_threads : public golden_scene_test<gl_world_test>, public testing::WithParamInterface<scene_t> {
public:
    // What a prototype of ours draws, as the raw side draws it.
    template <typename Vertex>
    static void draw_raw(raw_gl_t& raw, const std::vector<Vertex>& vertices, uint32_t vertex_count,
                         const std::vector<uint16_t>& indices, uint32_t index_count, size_t colour_at)
    {
        // Copied by byte offset so that one template serves vertex types whose colour member
        // differs in name and place. It relies on a layout: 12 bytes of position at the start, 4
        // bytes of colour at colour_at, and 8 bytes of texture coordinates right after the colour.
        std::vector<world_vertex_t> plain(vertex_count);
        for (uint32_t i = 0; i < vertex_count; ++i) {
            const auto* bytes = reinterpret_cast<const uint8_t*>(&vertices[i]);
            std::memcpy(&plain[i].x, bytes, 12);
            std::memcpy(&plain[i].colour, bytes + colour_at, 4);
            std::memcpy(&plain[i].s, bytes + colour_at + 4, 8);
        }
        // Only the first index_count entries are taken, widened from 16 to 32 bits; both counts
        // must stay within their vectors.
        const std::vector<uint32_t> wide(indices.begin(), indices.begin() + index_count);
        raw.draw(plain, GL_TRIANGLES, world_colour_program, 0, {}, &wide);
    }

    effect_pass_u* colour_pass(const std::string& state_text = "")
    {
        // An empty text passes a null state and leaves the counter alone. Otherwise each state
        // gets its own name, /s/0.rs, then /s/1.rs, so two passes of a scene never share one.
        return pass(vertex_program(), colour_program(),
                    state_text.empty() ? nullptr : state("/s/" + std::to_string(states_++) + ".rs", state_text));
    }
    effect_pass_u* texture_pass(const std::string& state_text = "")
    {
        return pass(vertex_program(), texture_program(),
                    state_text.empty() ? nullptr : state("/s/" + std::to_string(states_++) + ".rs", state_text));
    }

private:
    // Shared by both pass helpers; googletest builds a new fixture per test, so it restarts at 0.
    int states_ = 0;
};

// Each golden scene as a few raw OpenGL calls draw it.
struct raw_scene_t {
    // Must equal the golden scene's name exactly, as the lookup compares the text.
    const char* name;
    void (*draw)(golden_frames_threads& test, raw_gl_t& raw);
};

const raw_scene_t raw_scenes[] = {
    {"textured_quad",
     [](golden_frames_threads& t, raw_gl_t& raw) {
         const GLuint texture = raw.sample_checker(*t.image_of("/texture/samples/checker.tga"), t.sample_anisotropy());
         raw.draw(golden_square, GL_TRIANGLES, world_texture_program, texture, {});
     }},
    {"dxt1_quad_with_its_mip_levels",
     [](golden_frames_threads& t, raw_gl_t& raw) {
         const image_record_t* image = t.image_of("/texture/samples/checker.dds");
         // Five levels are the full chain of a 16 by 16 image: 16, 8, 4, 2, 1.
         const GLuint texture = raw.texture_2d(16, 16, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 0, 0, image->pixels, 5,
                                               GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_REPEAT, true,
                                               t.sample_anisotropy());
         raw.draw(quad(-0.5f, -0.5f, 0.0f, 0.0f, rgba(255, 255, 255)), GL_TRIANGLES, world_texture_program, texture,
                  {});
     }},
    {"blending_and_alpha_test",
     [](golden_frames_threads& t, raw_gl_t& raw) {
         raw.draw(golden_square, GL_TRIANGLES, world_colour_program, 0, {});
         const image_record_t* image = t.image_of("/texture/samples/stripes.png");
         const GLuint texture =
             raw.texture_2d(image->width, image->height, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, image->pixels, 1,
                            GL_LINEAR, GL_LINEAR, GL_REPEAT);
         raw_gl_t::state_t state;
         state.blend = true;
         state.alpha_test = true;
         state.alpha_function = GL_GREATER;
         // With GL_GREATER, a fragment whose alpha is 0.25 or less is dropped before blending.
         state.alpha_reference = 0.25f;
         raw.draw(quad(-1.0f, -0.5f, 0.5f, 1.0f, rgba(40, 200, 90, 160)), GL_TRIANGLES, world_texture_program,
                  texture, state);
     }},
    {"depth_with_bias",
     [](golden_frames_threads&, raw_gl_t& raw) {
         const raw_gl_t::state_t first = raw_gl_t::opaque();
         raw.draw(quad(-0.75f, -0.75f, 0.5f, 0.5f, rgba(255, 0, 0), 0.25f), GL_TRIANGLES, world_colour_program, 0,
                  first);
         raw_gl_t::state_t second = first;
         second.depth_function = GL_LESS;
         // Both quads are given the same 0.25, so where they overlap, from -0.5 to 0.5, GL_LESS
         // alone would reject the second; the offset is what separates them.
         second.offset = true;
         raw.draw(quad(-0.5f, -0.5f, 0.75f, 0.75f, rgba(0, 255, 0), 0.25f), GL_TRIANGLES, world_colour_program, 0,
                  second);
     }},
    {"line_loop",
     [](golden_frames_threads&, raw_gl_t& raw) {
         raw.draw(golden_loop_corners, GL_LINE_LOOP, world_colour_program, 0, {});
     }},
    {"indexed_with_32_bit_indices",
     [](golden_frames_threads&, raw_gl_t& raw) {
         const std::vector<uint32_t> indices = {0, 1, 2, 0, 2, 3};
         raw.draw(golden_indexed_corners, GL_TRIANGLES, world_colour_program, 0, {}, &indices);
     }},
    {"rendered_into_a_texture",
     [](golden_frames_threads& t, raw_gl_t& raw) {
         GLuint framebuffer = 0;
         const GLuint texture = raw.begin_target(32, t.sample_anisotropy(), framebuffer);
         raw.clear(0.9f, 0.6f, 0.1f);
         const std::vector<uint32_t> indices = {0, 1, 2, 0, 2, 3};
         raw.draw(golden_indexed_corners, GL_TRIANGLES, world_colour_program, 0, {}, &indices);
         // The target has to be ended before the square samples its texture, and the window's size
         // is handed back for the drawing that follows.
         raw.end_target(framebuffer, golden_frames_threads::width, golden_frames_threads::height);
         raw.draw(golden_square, GL_TRIANGLES, world_texture_program, texture, {});
     }},
    {"light_sprites_and_particles",
     [](golden_frames_threads& t, raw_gl_t& raw) {
         // The vertices are those the back end's run left in the fixture, so this scene checks how
         // they are drawn and not how they were generated.
         ASSERT_EQ(t.sprites.batches().size(), 1u);
         const light_sprite_batch_t& batch = *t.sprites.batches()[0];
         golden_frames_threads::draw_raw(raw, batch.vertices, batch.vertex_count, batch.indices, batch.index_count,
                                         offsetof(pnct_vertex_t, colour));
         const particle_gen_u& gen = *t.generator.get();
         golden_frames_threads::draw_raw(raw, gen.vertices, gen.vertex_count, gen.indices, gen.index_count,
                                         offsetof(sysmem_vertex_t, color));
     }},
};

const raw_scene_t* raw_scene(const std::string& name)
{
    for (const raw_scene_t& scene : raw_scenes)
        if (name == scene.name)
            return &scene;
    // The test turns null into a failure, so a golden scene added without a raw version is
    // reported.
    return nullptr;
}

TEST_P(golden_frames_threads, the_back_end_draws_what_raw_opengl_draws)
{
    recording_handler_t log;
    const scene_t& scene = GetParam();
    const raw_scene_t* raw_side = raw_scene(scene.name);
    ASSERT_NE(raw_side, nullptr) << "no raw side of " << scene.name;
    clear_to(0.1f, 0.2f, 0.3f);
    scene.draw(*this);
    // Read back before the second clear, which wipes the back end's frame.
    const std::vector<uint8_t> drawn = pixels();

    clear_to(0.1f, 0.2f, 0.3f);
    raw_gl_t raw(context_);
    raw_side->draw(*this, raw);
    expect_raw_frame_matches(*this, drawn, 0);
    for (const auto& message : log.messages)
        EXPECT_NE(message.second, 3) << message.first;
}

// googletest accepts only letters, digits and underscores in these names, and each must be unique,
// so scene names have to keep to that.
INSTANTIATE_TEST_SUITE_P(scenes, golden_frames_threads, testing::ValuesIn(golden_scenes<golden_frames_threads>()),
                         [](const testing::TestParamInfo<scene_t>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zarel::test
