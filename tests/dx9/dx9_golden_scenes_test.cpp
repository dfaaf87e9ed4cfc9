// The golden scenes of the OpenGL back end (tests/gl/gl_golden_frames_test.cpp)
// drawn through the Direct3D 9 back end: the software device draws no pixels,
// so each scene's journal (every state, constant, texture, sampler state,
// target and draw the device was given) is compared with a recording that
// was read and checked by hand (dx9_golden_recordings.h). A difference
// prints the whole new journal, to be read again before it replaces the
// recording.
#include <filesystem>
#include <numeric>

#include "dx9_golden_recordings.h"
#include "dx9_world.h"
#include "gl/gl_world_scene.h"
#include "gamesup/hookup/particle_gen.h"
#include "gamesup/management/light_sprites.h"
#include "render/resource_unit_tie.h"
#include "render/uniform_registry.h"
#include "support/recording_draw_context.h"
#include "support/sprite_piece.h"
#include "zlcore/math/quat.h"

namespace zarel::test {
namespace {

std::string staged_data() { return (std::filesystem::path(TROVIK_EXE).parent_path() / "../../data/base").string(); }

mat4_t identity_mvp = [] {
    mat4_t m{};
    for (int i = 0; i < 4; ++i)
        m.at(i, i) = 1.0f;
    return m;
}();
void mvp_provider(array_t<vec4_t>& out, const r_proto_t*) { uniform_append(out, identity_mvp); }

class dx9_golden_scenes;

struct scene_t {
    const char* name;
    void (*draw)(dx9_golden_scenes& test);
};

void PrintTo(const scene_t& scene, std::ostream* out) { *out << scene.name; }

class dx9_golden_scenes : public dx9_world_test, public testing::WithParamInterface<scene_t> {
public:
    void SetUp() override
    {
        dx9_world_test::SetUp();
        for (const char* name : {"texture/samples/checker.tga", "texture/samples/checker_tga.tobj",
                                 "texture/samples/checker.dds", "texture/samples/checker_dds.tobj",
                                 "texture/samples/stripes.png"})
            folder_.put(name, read_text_file(staged_data() + "/" + name));
        register_uniform("test.mvp", &mvp_provider);
    }
    void TearDown() override
    {
        sprites.clear();
        generator.reset();
        sprite_models.clear();
        run_deferred_unit_destruction();
        ties_.reset();
        dx9_world_test::TearDown();
    }

    // The shaders of the OpenGL scenes' programs: clip position from
    // "test.mvp", the vertex colour, or the texture "texture" times it.
    c_item_t* world_shader()
    {
        std::vector<shader_symbol_spec_t> symbols = dx9_vertex_inputs();
        symbols.push_back({shader_symbol_uniform, "test.mvp", {0}, 15});
        return vertex_shader(symbols, "/p/world.sm3x.vso");
    }
    effect_pass_u* colour_pass(const std::string& state_text = "")
    {
        return pass(world_shader(), pixel_shader({}, "/p/colour.sm3x.fso"), state_of(state_text));
    }
    effect_pass_u* texture_pass(const std::string& state_text = "")
    {
        return pass(world_shader(), pixel_shader({{shader_symbol_sampler, "texture", {0}}}, "/p/texture.sm3x.fso"),
                    state_of(state_text));
    }
    // The OpenGL scenes' vertices, in their layout.
    r_proto_t* proto(const std::vector<world_vertex_t>& vertices, uint32_t primitive = r_triangle_list,
                     c_item_t* with_material = nullptr)
    {
        return dx9_world_test::proto(vertices.data(), uint32_t(vertices.size() * sizeof(world_vertex_t)), primitive,
                                     &world_stream, with_material);
    }
    void draw(r_proto_t* with_proto, effect_pass_u* with_pass)
    {
        dx9::item_record_t* made = item(with_proto, with_pass);
        ASSERT_NE(made, nullptr);
        context_.draw_render_item(*made);
        EXPECT_FALSE(with_proto->flags & r_proto_bind_failed);
    }
    void view(uint32_t w, uint32_t h)
    {
        r_view_t whole;
        whole.right = float(w);
        whole.top = float(h);
        context_.set_view(whole);
    }
    void clear_to(float r, float g, float b)
    {
        const float colour[4] = {r, g, b, 1.0f};
        context_.set_clear_color(colour);
        context_.clear(true, true, true);
    }
    unit_system_t* units() { return services_.server->unit_system(); }
    model_template_u* sprite_model()
    {
        if (!ties_)
            ties_ = std::make_unique<resource_tie_installer_t>();
        auto* made =
            static_cast<model_template_u*>(unit_system_t::create_unit(units(), &model_template_u::descriptor));
        sprite_models.emplace_back();
        sprite_models.back().assign(made);
        set_sprite_piece(*made, sprite_positions, sprite_texcoords, sprite_colours, sprite_indices, 4, 6);
        return made;
    }

    const float sprite_positions[12] = {-0.25f, -0.25f, 0, 0.25f, -0.25f, 0, 0.25f, 0.25f, 0, -0.25f, 0.25f, 0};
    const float sprite_texcoords[8] = {0, 1, 1, 1, 1, 0, 0, 0};
    const uint32_t sprite_colours[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    const uint16_t sprite_indices[6] = {0, 1, 2, 0, 2, 3};
    std::vector<owner_ptr_t<unit_base_t>> sprite_models;
    light_sprite_queue_t sprites;
    owner_ptr_t<particle_gen_u> generator;
    std::unique_ptr<resource_tie_installer_t> ties_;

private:
    c_item_t* state_of(const std::string& text)
    {
        return text.empty() ? nullptr : state("/p/" + std::to_string(states_++) + ".rs", text);
    }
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
     [](dx9_golden_scenes& t) {
         c_item_t* material = t.material({{"texture", t.load("/texture/samples/checker_tga.tobj")}});
         t.draw(t.proto(square, r_triangle_list, material), t.texture_pass());
     }},
    {"dxt1_quad_with_its_mip_levels",
     [](dx9_golden_scenes& t) {
         c_item_t* material = t.material({{"texture", t.load("/texture/samples/checker_dds.tobj")}});
         t.draw(t.proto(quad(-0.5f, -0.5f, 0.0f, 0.0f, rgba(255, 255, 255)), r_triangle_list, material),
                t.texture_pass());
     }},
    {"blending_and_alpha_test",
     [](dx9_golden_scenes& t) {
         t.draw(t.proto(square, r_triangle_list), t.colour_pass());
         tobj_header_t header = dx9_golden_scenes::sampled_header();
         header.min_filter = header.mag_filter = tobj_filter_linear;
         c_item_t* stripes = t.texture(header, {t.load("/texture/samples/stripes.png")});
         c_item_t* material = t.material({{"texture", stripes}});
         t.draw(t.proto(quad(-1.0f, -0.5f, 0.5f, 1.0f, rgba(40, 200, 90, 160)), r_triangle_list, material),
                t.texture_pass("blend { src : src_alpha dst : one_minus_src_alpha }\n"
                               "alpha { func : greater ref : 0.25 }\n"));
     }},
    {"depth_with_bias",
     [](dx9_golden_scenes& t) {
         t.draw(t.proto(quad(-0.75f, -0.75f, 0.5f, 0.5f, rgba(255, 0, 0), 0.25f)),
                t.colour_pass("depth { func : lequal write : true }\n"));
         t.draw(t.proto(quad(-0.5f, -0.5f, 0.75f, 0.75f, rgba(0, 255, 0), 0.25f)),
                t.colour_pass("depth { func : less write : true offset : true }\n"));
     }},
    {"line_loop", [](dx9_golden_scenes& t) { t.draw(t.proto(loop_corners, r_line_loop), t.colour_pass()); }},
    {"indexed_with_32_bit_indices",
     [](dx9_golden_scenes& t) {
         r_proto_t* shape = t.proto(indexed_corners, r_triangle_list);
         t.add_indices<uint32_t>(shape, {0, 1, 2, 0, 2, 3});
         t.draw(shape, t.colour_pass());
     }},
    {"rendered_into_a_texture",
     [](dx9_golden_scenes& t) {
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
         t.view(dx9_golden_scenes::width, dx9_golden_scenes::height);
         t.draw(t.proto(square, r_triangle_list, t.material({{"texture", target}})), t.texture_pass());
         r_framebuffer_destroy(framebuffer);
     }},
    {"light_sprites_and_particles",
     [](dx9_golden_scenes& t) {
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

         auto* gen = static_cast<particle_gen_u*>(unit_system_t::create_unit(t.units(), &particle_gen_u::descriptor));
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
     }},
};

std::string joined(const std::vector<std::string>& lines)
{
    return std::accumulate(lines.begin(), lines.end(), std::string(),
                           [](std::string text, const std::string& line) { return std::move(text) + line + "\n"; });
}

TEST_P(dx9_golden_scenes, the_device_is_given_what_the_reviewed_recording_holds)
{
    const scene_t& scene = GetParam();
    start();
    recording_handler_t log;
    view(width, height);
    runtime_.script().journal = true;
    context_.begin_scene();
    clear_to(0.1f, 0.2f, 0.3f);
    scene.draw(*this);
    context_.end_scene();
    runtime_.script().journal = false;
    const std::string journal = joined(device_state().journal);
    const char* recorded = golden_recording(scene.name);
    ASSERT_NE(recorded, nullptr) << "no recording of " << scene.name << "; the journal:\n" << journal;
    EXPECT_EQ(journal, recorded) << "the journal:\n" << journal;
    ASSERT_FALSE(device_state().draws.empty());
    for (const d3d9::software_draw_t& draw : device_state().draws)
        EXPECT_TRUE(draw.vertex_shader && draw.pixel_shader) << "every draw runs the pass's shaders";
    for (const auto& message : log.messages)
        EXPECT_NE(message.second, 3) << message.first;
}

INSTANTIATE_TEST_SUITE_P(scenes, dx9_golden_scenes, testing::ValuesIn(scenes),
                         [](const testing::TestParamInfo<scene_t>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zarel::test
