// Golden frames: small scenes drawn through the back end (texture objects of
// the sample images, effect passes, render states, prototypes) and read back,
// each compared with the same scene drawn by a few raw OpenGL calls in the
// same test. llvmpipe draws the same pixels run to run; the comparison still
// allows one step per channel.
#include <filesystem>
#include <functional>

#include "gamesup/hookup/particle_gen.h"
#include "gamesup/management/light_sprites.h"
#include "gl_world.h"
#include "raw_gl.h"
#include "render/resource_unit_tie.h"
#include "support/recording_draw_context.h"
#include "support/sprite_piece.h"
#include "zlcore/math/quat.h"

namespace zarel::test {
namespace {

std::string staged_data() { return (std::filesystem::path(TROVIK_EXE).parent_path() / "../../data/base").string(); }

struct scene_t {
    const char* name;
    // Draws through the back end; the raw side is drawn by the second.
    void (*through_back_end)(class golden_frames_threads& test);
    void (*raw)(class golden_frames_threads& test, raw_gl_t& raw);
};

void PrintTo(const scene_t& scene, std::ostream* out) { *out << scene.name; }

class golden_frames_threads : public gl_world_test, public testing::WithParamInterface<scene_t> {
public:
    void SetUp() override
    {
        gl_world_test::SetUp();
        for (const char* name : {"texture/samples/checker.tga", "texture/samples/checker_tga.tobj",
                                 "texture/samples/checker.dds", "texture/samples/checker_dds.tobj",
                                 "texture/samples/stripes.png"})
            folder_.put(name, read_text_file(staged_data() + "/" + name));
    }

    void TearDown() override
    {
        sprites.clear();
        generator.reset();
        sprite_models.clear();
        run_deferred_unit_destruction();
        ties_.reset();
        gl_world_test::TearDown();
    }

    unit_system_t* units() { return services_.server->unit_system(); }
    // A sprite made by hand (a quad facing the camera): a template of the
    // server's unit system whose piece 0 is these arrays.
    model_template_u* sprite_model()
    {
        if (!ties_)
            ties_ = std::make_unique<resource_tie_installer_t>();
        auto* made = static_cast<model_template_u*>(
            unit_system_t::create_unit(units(), &model_template_u::descriptor));
        sprite_models.emplace_back();
        sprite_models.back().assign(made);
        set_sprite_piece(*made, sprite_positions, sprite_texcoords, sprite_colours, sprite_indices, 4, 6);
        return made;
    }
    // What a prototype of ours draws, as the raw side draws it.
    template <typename Vertex>
    static void draw_raw(raw_gl_t& raw, const std::vector<Vertex>& vertices, uint32_t vertex_count,
                         const std::vector<uint16_t>& indices, uint32_t index_count, size_t colour_at)
    {
        std::vector<world_vertex_t> plain(vertex_count);
        for (uint32_t i = 0; i < vertex_count; ++i) {
            const auto* bytes = reinterpret_cast<const uint8_t*>(&vertices[i]);
            std::memcpy(&plain[i].x, bytes, 12);
            std::memcpy(&plain[i].colour, bytes + colour_at, 4);
            std::memcpy(&plain[i].s, bytes + colour_at + 4, 8);
        }
        const std::vector<uint32_t> wide(indices.begin(), indices.begin() + index_count);
        raw.draw(plain, GL_TRIANGLES, world_colour_program, 0, {}, &wide);
    }

    const float sprite_positions[12] = {-0.25f, -0.25f, 0, 0.25f, -0.25f, 0, 0.25f, 0.25f, 0, -0.25f, 0.25f, 0};
    const float sprite_texcoords[8] = {0, 1, 1, 1, 1, 0, 0, 0};
    const uint32_t sprite_colours[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    const uint16_t sprite_indices[6] = {0, 1, 2, 0, 2, 3};
    std::vector<owner_ptr_t<unit_base_t>> sprite_models;
    light_sprite_queue_t sprites;
    owner_ptr_t<particle_gen_u> generator;
    std::unique_ptr<resource_tie_installer_t> ties_;

    void draw(r_proto_t* with_proto, effect_pass_u* with_pass)
    {
        gl::item_record_t* made = item(with_proto, with_pass);
        ASSERT_NE(made, nullptr);
        context_.draw_render_item(*made);
        EXPECT_FALSE(with_proto->flags & r_proto_bind_failed);
    }
    effect_pass_u* colour_pass(const std::string& state_text = "")
    {
        return pass(vertex_program(), colour_program(),
                    state_text.empty() ? nullptr : state("/s/" + std::to_string(states_++) + ".rs", state_text));
    }
    effect_pass_u* texture_pass(const std::string& state_text = "")
    {
        return pass(vertex_program(), texture_program(),
                    state_text.empty() ? nullptr : state("/s/" + std::to_string(states_++) + ".rs", state_text));
    }
    // The sample texture objects filter anisotropically by r_anisotropy_factor.
    float sample_anisotropy()
    {
        const float c = get_anisotropy_factor();
        return c * context_.limits.max_anisotropy + (1.0f - c);
    }
    void view(uint32_t w, uint32_t h)
    {
        r_view_t whole;
        whole.right = float(w);
        whole.top = float(h);
        context_.set_view(whole);
    }
    // The decoded pixels of a sample image, largest level first.
    const image_record_t* image_of(const char* name)
    {
        c_item_t* loaded = load(name);
        return loaded ? static_cast<const image_record_t*>(loaded->data) : nullptr;
    }

private:
    int states_ = 0;
};

const std::vector<world_vertex_t> square = quad(-0.75f, -0.75f, 0.75f, 0.75f, rgba(255, 255, 255));
const std::vector<world_vertex_t> loop_corners = {{-0.6f, -0.6f, 0, rgba(255, 255, 0), 0, 0},
                                                  {0.6f, -0.6f, 0, rgba(255, 255, 0), 0, 0},
                                                  {0.6f, 0.6f, 0, rgba(0, 255, 255), 0, 0},
                                                  {-0.6f, 0.6f, 0, rgba(0, 255, 255), 0, 0}};
const std::vector<world_vertex_t> indexed_corners = {{-0.7f, -0.7f, 0, rgba(255, 0, 255), 0, 0},
                                                     {0.7f, -0.7f, 0, rgba(0, 0, 255), 0, 0},
                                                     {0.7f, 0.7f, 0, rgba(255, 255, 255), 0, 0},
                                                     {-0.7f, 0.7f, 0, rgba(0, 255, 0), 0, 0}};

const scene_t scenes[] = {
    {"textured_quad",
     [](golden_frames_threads& t) {
         c_item_t* material = t.material({{"texture", t.load("/texture/samples/checker_tga.tobj")}});
         t.draw(t.proto(square, r_triangle_list, material), t.texture_pass());
     },
     [](golden_frames_threads& t, raw_gl_t& raw) {
         const image_record_t* image = t.image_of("/texture/samples/checker.tga");
         const GLuint texture = raw.texture_2d(8, 8, GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, image->pixels, 1,
                                               GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_REPEAT, false,
                                               t.sample_anisotropy());
         raw.draw(square, GL_TRIANGLES, world_texture_program, texture, {});
     }},
    {"dxt1_quad_with_its_mip_levels",
     [](golden_frames_threads& t) {
         c_item_t* material = t.material({{"texture", t.load("/texture/samples/checker_dds.tobj")}});
         t.draw(t.proto(quad(-0.5f, -0.5f, 0.0f, 0.0f, rgba(255, 255, 255)), r_triangle_list, material),
                t.texture_pass());
     },
     [](golden_frames_threads& t, raw_gl_t& raw) {
         const image_record_t* image = t.image_of("/texture/samples/checker.dds");
         const GLuint texture = raw.texture_2d(16, 16, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 0, 0, image->pixels, 5,
                                               GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_REPEAT, true,
                                               t.sample_anisotropy());
         raw.draw(quad(-0.5f, -0.5f, 0.0f, 0.0f, rgba(255, 255, 255)), GL_TRIANGLES, world_texture_program, texture,
                  {});
     }},
    {"blending_and_alpha_test",
     [](golden_frames_threads& t) {
         t.draw(t.proto(square, r_triangle_list), t.colour_pass());
         tobj_header_t header = golden_frames_threads::sampled_header();
         header.min_filter = header.mag_filter = tobj_filter_linear;
         c_item_t* stripes = t.texture(header, {t.load("/texture/samples/stripes.png")});
         c_item_t* material = t.material({{"texture", stripes}});
         t.draw(t.proto(quad(-1.0f, -0.5f, 0.5f, 1.0f, rgba(40, 200, 90, 160)), r_triangle_list, material),
                t.texture_pass("blend { src : src_alpha dst : one_minus_src_alpha }\n"
                               "alpha { func : greater ref : 0.25 }\n"));
     },
     [](golden_frames_threads& t, raw_gl_t& raw) {
         raw.draw(square, GL_TRIANGLES, world_colour_program, 0, {});
         const image_record_t* image = t.image_of("/texture/samples/stripes.png");
         const GLuint texture =
             raw.texture_2d(image->width, image->height, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, image->pixels, 1,
                            GL_LINEAR, GL_LINEAR, GL_REPEAT);
         raw_gl_t::state_t state;
         state.blend = true;
         state.alpha_test = true;
         state.alpha_function = GL_GREATER;
         state.alpha_reference = 0.25f;
         raw.draw(quad(-1.0f, -0.5f, 0.5f, 1.0f, rgba(40, 200, 90, 160)), GL_TRIANGLES, world_texture_program,
                  texture, state);
     }},
    {"depth_with_bias",
     [](golden_frames_threads& t) {
         t.draw(t.proto(quad(-0.75f, -0.75f, 0.5f, 0.5f, rgba(255, 0, 0), 0.25f)),
                t.colour_pass("depth { func : lequal write : true }\n"));
         // Coplanar and drawn with "less": only the bias lets it through.
         t.draw(t.proto(quad(-0.5f, -0.5f, 0.75f, 0.75f, rgba(0, 255, 0), 0.25f)),
                t.colour_pass("depth { func : less write : true offset : true }\n"));
     },
     [](golden_frames_threads&, raw_gl_t& raw) {
         raw_gl_t::state_t first;
         first.depth_test = true;
         first.depth_function = GL_LEQUAL;
         first.depth_write = true;
         raw.draw(quad(-0.75f, -0.75f, 0.5f, 0.5f, rgba(255, 0, 0), 0.25f), GL_TRIANGLES, world_colour_program, 0,
                  first);
         raw_gl_t::state_t second = first;
         second.depth_function = GL_LESS;
         second.offset = true;
         raw.draw(quad(-0.5f, -0.5f, 0.75f, 0.75f, rgba(0, 255, 0), 0.25f), GL_TRIANGLES, world_colour_program, 0,
                  second);
     }},
    {"line_loop",
     [](golden_frames_threads& t) {
         t.draw(t.proto(loop_corners, r_line_loop), t.colour_pass());
     },
     [](golden_frames_threads&, raw_gl_t& raw) {
         raw.draw(loop_corners, GL_LINE_LOOP, world_colour_program, 0, {});
     }},
    {"indexed_with_32_bit_indices",
     [](golden_frames_threads& t) {
         r_proto_t* shape = t.proto(indexed_corners, r_triangle_list);
         t.add_indices<uint32_t>(shape, {0, 1, 2, 0, 2, 3});
         t.draw(shape, t.colour_pass());
     },
     [](golden_frames_threads&, raw_gl_t& raw) {
         const std::vector<uint32_t> indices = {0, 1, 2, 0, 2, 3};
         raw.draw(indexed_corners, GL_TRIANGLES, world_colour_program, 0, {}, &indices);
     }},
    // The corners' gradient drawn into a 32 x 32 texture, which then covers
    // the square in the window, magnified and filtered.
    {"rendered_into_a_texture",
     [](golden_frames_threads& t) {
         c_item_t* target = texobj_create_named_target("/t/rendered", 32, 32);
         t.held_.push_back(target);
         r_framebuffer_t* framebuffer = r_framebuffer_create();
         framebuffer_set_binding(target, framebuffer);
         EXPECT_TRUE(t.context_.bind_framebuffer(framebuffer, 0));
         t.view(32, 32);
         t.clear_to(0.9f, 0.6f, 0.1f);
         r_proto_t* shape = t.proto(indexed_corners, r_triangle_list);
         t.add_indices<uint16_t>(shape, {0, 1, 2, 0, 2, 3});
         t.draw(shape, t.colour_pass());
         EXPECT_TRUE(t.context_.bind_framebuffer(nullptr, 0));
         t.view(golden_frames_threads::width, golden_frames_threads::height);
         t.draw(t.proto(square, r_triangle_list, t.material({{"texture", target}})), t.texture_pass());
         r_framebuffer_destroy(framebuffer);
     },
     [](golden_frames_threads& t, raw_gl_t& raw) {
         GLuint framebuffer = 0;
         const GLuint texture = raw.begin_target(32, t.sample_anisotropy(), framebuffer);
         raw.clear(0.9f, 0.6f, 0.1f);
         const std::vector<uint32_t> indices = {0, 1, 2, 0, 2, 3};
         raw.draw(indexed_corners, GL_TRIANGLES, world_colour_program, 0, {}, &indices);
         raw.end_target(framebuffer, golden_frames_threads::width, golden_frames_threads::height);
         raw.draw(square, GL_TRIANGLES, world_texture_program, texture, {});
     }},
    // Two lamps queued as light sprites (one turned half away from the
    // camera) and a few particles of a generator, in view space.
    {"light_sprites_and_particles",
     [](golden_frames_threads& t) {
         recording_draw_context_t view;
         placement_t lamp;
         lamp.position = {-0.4f, 0.4f, -0.8f};
         t.sprites.add(view, t.sprite_model(), lamp, LIGHT_SPRITE_omni, 1.0f, 0x00FFD040, nullptr);
         placement_t spot;
         spot.position = {0.4f, 0.4f, -0.8f};
         spot.orientation = quat_from_axis_angle({0.0f, 1.0f, 0.0f}, 3.14159265f * 0.6f);
         t.sprites.add(view, t.sprite_model(), spot, LIGHT_SPRITE_directional, 1.0f, 0x0040C0FF, nullptr);
         ASSERT_EQ(t.sprites.queued().size(), 2u);
         t.sprites.draw(view, false, 1.0f);

         auto* gen = static_cast<particle_gen_u*>(
             unit_system_t::create_unit(t.units(), &particle_gen_u::descriptor));
         t.generator.assign(gen);
         gen->model.assign(t.sprite_model());
         gen->flow_speed = gen->flow_speed_acc = vec3_t{0.0f, 0.0f, 0.0f};
         gen->particle_displacement = {0.6f, 0.3f, 0.0f};
         gen->particle_size = {0.4f, 0.4f};
         gen->scale_acc = 0.0f;
         gen->rotation_speed = 30.0f;
         gen->particles_max_count = 6;
         gen->time_to_live = 1.0f;
         gen->set_time_to_live(gen->time_to_live);
         gen->node.local_placement.position = {-0.3f, -0.6f, -0.5f};
         gen->node.invalidate();
         gen->build_buffers();
         gen->proto->set_material(t.material({}));
         gen->update(0.001f, true);
         gen->update(0.7f, true);
         gen->update(0.1f, false);
         ASSERT_GE(gen->particle_count(), 4u);
         gen->draw(view);
         ASSERT_EQ(view.recorded.added.size(), 2u);
         for (r_proto_t* drawn : view.recorded.added)
             t.draw(drawn, t.colour_pass());
     },
     [](golden_frames_threads& t, raw_gl_t& raw) {
         ASSERT_EQ(t.sprites.batches().size(), 1u);
         const light_sprite_batch_t& batch = *t.sprites.batches()[0];
         golden_frames_threads::draw_raw(raw, batch.vertices, batch.vertex_count, batch.indices, batch.index_count,
                                         offsetof(pnct_vertex_t, colour));
         const particle_gen_u& gen = *t.generator.get();
         golden_frames_threads::draw_raw(raw, gen.vertices, gen.vertex_count, gen.indices, gen.index_count,
                                         offsetof(sysmem_vertex_t, color));
     }},
};

TEST_P(golden_frames_threads, the_back_end_draws_what_raw_opengl_draws)
{
    recording_handler_t log;
    const scene_t& scene = GetParam();
    clear_to(0.1f, 0.2f, 0.3f);
    scene.through_back_end(*this);
    const std::vector<uint8_t> drawn = pixels();

    clear_to(0.1f, 0.2f, 0.3f);
    raw_gl_t raw(context_);
    scene.raw(*this, raw);
    const std::vector<uint8_t> reference = pixels();
    // Whatever the raw side changed, the back end's records no longer hold.
    context_.init_mode_resources(width, height);

    const frame_comparison_t compared = compare_frames(drawn, reference, {26, 51, 77});
    EXPECT_EQ(compared.differing, 0u) << "largest difference " << compared.worst;
    EXPECT_GT(compared.painted, 0u) << "the reference drew nothing";
    for (const auto& message : log.messages)
        EXPECT_NE(message.second, 3) << message.first;
}

INSTANTIATE_TEST_SUITE_P(scenes, golden_frames_threads, testing::ValuesIn(scenes),
                         [](const testing::TestParamInfo<scene_t>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zarel::test
