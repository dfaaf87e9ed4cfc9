// The golden scenes every back end draws: small scenes of texture objects of
// the sample images, effect passes, render states, prototypes, light sprites
// and particles. Each back end's program checks what its back end made of
// them against a reference of its own (raw OpenGL drawing the same, or a
// device journal read by hand).
//
// golden_scene_test<World> adds to a back end's world what the scenes use
// beyond it (the sample images in the folder, sprite models, the light
// sprite queue and a particle generator); the scenes are templates on the
// back end's fixture, which gives colour_pass(state) and texture_pass(state)
// of its own shaders.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "gamesup/hookup/particle_gen.h"
#include "gamesup/management/light_sprites.h"
#include "render/resource_unit_tie.h"
#include "support/recording_draw_context.h"
#include "support/sprite_piece.h"
#include "support/world_vertex.h"
#include "zlcore/math/quat.h"

namespace zarel::test {

template <typename World>
class golden_scene_test : public World {
public:
    void SetUp() override
    {
        World::SetUp();
        const std::string staged =
            (std::filesystem::path(TROVIK_EXE).parent_path() / "../../data/base").string();
        for (const char* name : {"texture/samples/checker.tga", "texture/samples/checker_tga.tobj",
                                 "texture/samples/checker.dds", "texture/samples/checker_dds.tobj",
                                 "texture/samples/stripes.png"})
            this->folder_.put(name, read_text_file(staged + "/" + name));
    }
    void TearDown() override
    {
        sprites.clear();
        generator.reset();
        sprite_models.clear();
        run_deferred_unit_destruction();
        ties_.reset();
        World::TearDown();
    }

    // A sprite made by hand (a quad facing the camera): a template of the
    // server's unit system whose piece 0 is these arrays.
    model_template_u* sprite_model()
    {
        if (!ties_)
            ties_ = std::make_unique<resource_tie_installer_t>();
        auto* made =
            static_cast<model_template_u*>(unit_system_t::create_unit(this->units(), &model_template_u::descriptor));
        sprite_models.emplace_back();
        sprite_models.back().assign(made);
        set_sprite_piece(*made, sprite_positions, sprite_texcoords, sprite_colours, sprite_indices, 4, 6);
        return made;
    }
    void draw(r_proto_t* with_proto, effect_pass_u* with_pass)
    {
        auto* made = this->item(with_proto, with_pass);
        ASSERT_NE(made, nullptr);
        this->context_.draw_render_item(*made);
        EXPECT_FALSE(with_proto->flags & r_proto_bind_failed);
    }

    const float sprite_positions[12] = {-0.25f, -0.25f, 0, 0.25f, -0.25f, 0, 0.25f, 0.25f, 0, -0.25f, 0.25f, 0};
    const float sprite_texcoords[8] = {0, 1, 1, 1, 1, 0, 0, 0};
    const uint32_t sprite_colours[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    const uint16_t sprite_indices[6] = {0, 1, 2, 0, 2, 3};
    std::vector<owner_ptr_t<unit_base_t>> sprite_models;
    light_sprite_queue_t sprites;
    owner_ptr_t<particle_gen_u> generator;
    std::unique_ptr<resource_tie_installer_t> ties_;
};

template <typename Fixture>
struct golden_scene_t {
    const char* name;
    void (*draw)(Fixture& test);
};

template <typename Fixture>
void PrintTo(const golden_scene_t<Fixture>& scene, std::ostream* out)
{
    *out << scene.name;
}

inline const std::vector<world_vertex_t> golden_square = quad(-0.75f, -0.75f, 0.75f, 0.75f, rgba(255, 255, 255));
inline const std::vector<world_vertex_t> golden_loop_corners = {{-0.6f, -0.6f, 0, rgba(255, 255, 0), 0, 0},
                                                               {0.6f, -0.6f, 0, rgba(255, 255, 0), 0, 0},
                                                               {0.6f, 0.6f, 0, rgba(0, 255, 255), 0, 0},
                                                               {-0.6f, 0.6f, 0, rgba(0, 255, 255), 0, 0}};
inline const std::vector<world_vertex_t> golden_indexed_corners = {{-0.7f, -0.7f, 0, rgba(255, 0, 255), 0, 0},
                                                                  {0.7f, -0.7f, 0, rgba(0, 0, 255), 0, 0},
                                                                  {0.7f, 0.7f, 0, rgba(255, 255, 255), 0, 0},
                                                                  {-0.7f, 0.7f, 0, rgba(0, 255, 0), 0, 0}};

template <typename Fixture>
std::vector<golden_scene_t<Fixture>> golden_scenes()
{
    return {
        {"textured_quad",
         [](Fixture& t) {
             c_item_t* material = t.material({{"texture", t.load("/texture/samples/checker_tga.tobj")}});
             t.draw(t.proto(golden_square, r_triangle_list, material), t.texture_pass());
         }},
        {"dxt1_quad_with_its_mip_levels",
         [](Fixture& t) {
             c_item_t* material = t.material({{"texture", t.load("/texture/samples/checker_dds.tobj")}});
             t.draw(t.proto(quad(-0.5f, -0.5f, 0.0f, 0.0f, rgba(255, 255, 255)), r_triangle_list, material),
                    t.texture_pass());
         }},
        {"blending_and_alpha_test",
         [](Fixture& t) {
             t.draw(t.proto(golden_square, r_triangle_list), t.colour_pass());
             tobj_header_t header = Fixture::sampled_header();
             header.min_filter = header.mag_filter = tobj_filter_linear;
             c_item_t* stripes = t.texture(header, {t.load("/texture/samples/stripes.png")});
             c_item_t* material = t.material({{"texture", stripes}});
             t.draw(t.proto(quad(-1.0f, -0.5f, 0.5f, 1.0f, rgba(40, 200, 90, 160)), r_triangle_list, material),
                    t.texture_pass("blend { src : src_alpha dst : one_minus_src_alpha }\n"
                                   "alpha { func : greater ref : 0.25 }\n"));
         }},
        {"depth_with_bias",
         [](Fixture& t) {
             t.draw(t.proto(quad(-0.75f, -0.75f, 0.5f, 0.5f, rgba(255, 0, 0), 0.25f)),
                    t.colour_pass("depth { func : lequal write : true }\n"));
             // Coplanar and drawn with "less": only the bias lets it through.
             t.draw(t.proto(quad(-0.5f, -0.5f, 0.75f, 0.75f, rgba(0, 255, 0), 0.25f)),
                    t.colour_pass("depth { func : less write : true offset : true }\n"));
         }},
        {"line_loop", [](Fixture& t) { t.draw(t.proto(golden_loop_corners, r_line_loop), t.colour_pass()); }},
        {"indexed_with_32_bit_indices",
         [](Fixture& t) {
             r_proto_t* shape = t.proto(golden_indexed_corners, r_triangle_list);
             t.template add_indices<uint32_t>(shape, {0, 1, 2, 0, 2, 3});
             t.draw(shape, t.colour_pass());
         }},
        // The corners' gradient drawn into a 32 x 32 texture, which then
        // covers the square in the window, magnified and filtered.
        {"rendered_into_a_texture",
         [](Fixture& t) {
             c_item_t* target = texobj_create_named_target("/t/rendered", 32, 32);
             t.held_.push_back(target);
             r_framebuffer_t* framebuffer = r_framebuffer_create();
             framebuffer_set_binding(target, framebuffer);
             EXPECT_TRUE(t.context_.bind_framebuffer(framebuffer, 0));
             t.view(32, 32);
             t.clear_to(0.9f, 0.6f, 0.1f);
             r_proto_t* shape = t.proto(golden_indexed_corners, r_triangle_list);
             t.template add_indices<uint16_t>(shape, {0, 1, 2, 0, 2, 3});
             t.draw(shape, t.colour_pass());
             EXPECT_TRUE(t.context_.bind_framebuffer(nullptr, 0));
             t.view(Fixture::width, Fixture::height);
             t.draw(t.proto(golden_square, r_triangle_list, t.material({{"texture", target}})), t.texture_pass());
             r_framebuffer_destroy(framebuffer);
         }},
        // Two lamps queued as light sprites (one turned half away from the
        // camera) and a few particles of a generator, in view space.
        {"light_sprites_and_particles",
         [](Fixture& t) {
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

             auto* gen =
                 static_cast<particle_gen_u*>(unit_system_t::create_unit(t.units(), &particle_gen_u::descriptor));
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
}

}  // namespace zarel::test
