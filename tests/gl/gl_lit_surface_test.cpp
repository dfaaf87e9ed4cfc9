// The lit ground and model effects on llvmpipe: a white surface drawn with
// a scene light takes ambient plus diffuse by the cosine between its normal
// (turned by the model into eye space) and the way to the light, capped at
// full brightness, times the vertex colour on the ground and the road lines
// (the models' effect leaves the vertex colour out, as their unlit one did);
// the raindrop splashes are lit as the ground under them faces, up; the
// interface keeps its unlit program. The player's head lights add their
// beam to the ground, the road lines, the splashes, the models and the
// buildings.
#include <cmath>
#include <cstring>

#include "gl_shipped_world.h"
#include "render/pnct_vertex.h"
#include "render/render_pipeline.h"

namespace zarel::test {
namespace {

constexpr stream_descriptor_t pnct_stream = {&pnct_vertex_layout, nullptr};
// The blends' second coordinates (the transition mask's), a stream of their
// own as the road joints have.
constexpr vertex_attribute_t mask_coordinate[] = {{vertex_float2 * 256, ".tex_coord_1"}};
constexpr vertex_layout_t mask_coordinate_layout = {8, 1, mask_coordinate};
constexpr stream_descriptor_t mask_coordinate_stream = {&mask_coordinate_layout, nullptr};

class gl_lit_surface_threads : public gl_shipped_world_test {
public:
    void SetUp() override
    {
        gl_shipped_world_test::SetUp();
        unit_system_t* system = units();
        camera_.assign(static_cast<pp_camera_u*>(unit_system_t::create_unit(system, &pp_camera_u::descriptor)));
        model_.assign(static_cast<rynpp_model_u*>(unit_system_t::create_unit(system, &rynpp_model_u::descriptor)));
        light_.assign(
            static_cast<rynpp_scene_light_u*>(unit_system_t::create_unit(system, &rynpp_scene_light_u::descriptor)));
        packets_.set_count(8);
        packets_[packet_slot_camera].assign(camera_.get());
        packets_[packet_slot_model].assign(model_.get());
        packets_[packet_slot_light].assign(light_.get());
        lamps_.assign(
            static_cast<rynpp_truck_light_u*>(unit_system_t::create_unit(system, &rynpp_truck_light_u::descriptor)));
        packets_[packet_slot_truck_light].assign(lamps_.get());
        lamps_->diffuse = {};
        white_ = texture(sampled_header(), {image(1, 1, hbmp_rgba8, {255, 255, 255, 255})});
    }
    void TearDown() override
    {
        packets_.clear();
        camera_.reset();
        model_.reset();
        light_.reset();
        lamps_.reset();
        run_deferred_unit_destruction();
        gl_shipped_world_test::TearDown();
    }

    // The pixel in the middle of a full-view square of the effect, every
    // vertex with the normal and colour given, every sampler the white
    // texture.
    std::vector<uint8_t> draw_square(const char* effect, const float (&normal)[3], uint32_t colour)
    {
        resource_tie_t<material_u> tie = create_material();
        c_item_t* surface = tie.get()->get_item();
        auto* record = static_cast<material_t*>(surface->lock_data());
        record->effect.assign(effect_manager_get(effect));
        // The lamps' mask is the material's own white one when asked, else
        // the shipped one the back end binds by its name.
        const char* samplers[] = {"texture",      "texture_base",   "texture_mask",
                                  "texture_over", "texture_mirror", "trucklight_mask"};
        for (uint32_t i = 0; i < (white_lamp_mask_ ? 6u : 5u); ++i) {
            record->textures[i].assign(white_);
            record->texture_names[i].assign_at(mstring_t::all_chars, samplers[i], 0, 0);
        }
        surface->unlock_data();
        materials_.push_back(tie);

        const float corners[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
        std::vector<pnct_vertex_t> vertices;
        for (const auto& corner : corners)
            vertices.push_back(pnct_vertex_t{
                {corner[0], corner[1], 0.0f}, {normal[0], normal[1], normal[2]}, colour, 0.5f, 0.5f});
        r_proto_t* square = proto(vertices.data(), uint32_t(vertices.size() * sizeof(pnct_vertex_t)),
                                  r_triangle_list, &pnct_stream, surface);
        const std::vector<float> mask_coordinates(2 * vertices.size(), 0.5f);
        r_buffer_t* second = r_buffer_create(uint32_t(mask_coordinates.size() * sizeof(float)),
                                             r_buffer_sysmem | r_buffer_vertex);
        std::memcpy(second->data, mask_coordinates.data(), mask_coordinates.size() * sizeof(float));
        square->vertex_refs.emplace_back(&mask_coordinate_stream, second, nullptr, nullptr, -1);
        square->packets = &packets_;
        clear_to(0, 0, 0);
        render_batch_t batch;
        batch.add(square);
        batch.draw();
        batch.clear();
        EXPECT_FALSE(square->flags & r_proto_bind_failed) << effect;
        return pixel(width / 2, height / 2);
    }

    link_ptr_t<pp_camera_u> camera_;
    link_ptr_t<rynpp_model_u> model_;
    link_ptr_t<rynpp_scene_light_u> light_;
    link_ptr_t<rynpp_truck_light_u> lamps_;
    bool white_lamp_mask_ = false;
    array_dyn_t<link_ptr_t<parameter_packet_u>> packets_;
    c_item_t* white_ = nullptr;
};

// The model turns a quarter round z and doubles its size: a normal along
// model x points up in eye space, and the doubled length must not brighten.
mat4_t turned_and_doubled()
{
    mat4_t m = pp_camera_u::identity_matrix();
    m.at(0, 0) = 0.0f;
    m.at(0, 1) = -2.0f;
    m.at(1, 0) = 2.0f;
    m.at(1, 1) = 0.0f;
    m.at(2, 2) = 2.0f;
    return m;
}

TEST_F(gl_lit_surface_threads, a_surface_takes_ambient_plus_diffuse_by_its_facing_and_is_dark_in_the_night_light)
{
    const vec4_t day_ambient{0.2f, 0.3f, 0.4f, 0.0f}, day_diffuse{0.5f, 0.5f, 0.5f, 0.0f};
    // The sample flow's night: light_ambient (30, 35, 60), light_diffuse
    // (20, 25, 50) on 0-255.
    const vec4_t night_ambient{30 / 255.0f, 35 / 255.0f, 60 / 255.0f, 0.0f};
    const vec4_t night_diffuse{20 / 255.0f, 25 / 255.0f, 50 / 255.0f, 0.0f};
    const vec4_t noon_ambient{120 / 255.0f, 120 / 255.0f, 130 / 255.0f, 0.0f}, noon_diffuse{1.0f, 1.0f, 1.0f, 0.0f};
    const vec3_t into_view{0.0f, 0.0f, -1.0f}, down{0.0f, -1.0f, 0.0f};
    const uint32_t white = rgba(255, 255, 255), grey = rgba(128, 128, 128);
    const mat4_t identity = pp_camera_u::identity_matrix();
    struct lit_case {
        const char* what;
        const char* effect;
        vec4_t ambient, diffuse;
        vec3_t light_direction;
        float normal[3];
        uint32_t colour;
        mat4_t model;
        float expected[3];  // 0-255
    } const cases[] = {
        {"facing the light", "ryn.dif_spec.fx", day_ambient, day_diffuse, into_view, {0, 0, 1}, white, identity,
         {178.5f, 204.0f, 229.5f}},
        {"turned away: ambient alone", "ryn.dif_spec.fx", day_ambient, day_diffuse, into_view, {0, 0, -1}, white,
         identity, {51.0f, 76.5f, 102.0f}},
        {"at a slant (cosine 0.8)", "ryn.dif_spec.fx", day_ambient, day_diffuse, into_view, {0, 0.6f, 0.8f}, white,
         identity, {153.0f, 178.5f, 204.0f}},
        {"without a normal: ambient alone", "ryn.dif_spec.fx", day_ambient, day_diffuse, into_view, {0, 0, 0},
         white, identity, {51.0f, 76.5f, 102.0f}},
        {"the normal turned by the model, its length ignored", "ryn.lit.fx", day_ambient, day_diffuse, down,
         {1, 0, 0}, white, turned_and_doubled(), {178.5f, 204.0f, 229.5f}},
        {"a model leaves out the vertex colour", "ryn.lit.fx", day_ambient, day_diffuse, into_view, {0, 0, 1}, grey,
         identity, {178.5f, 204.0f, 229.5f}},
        {"a model by night, turned away", "ryn.lit.fx", night_ambient, night_diffuse, into_view, {0, 0, -1}, grey,
         identity, {30.0f, 35.0f, 60.0f}},
        {"noon sun capped at the texture's colour", "ryn.dif_spec.fx", noon_ambient, noon_diffuse, into_view,
         {0, 0, 1}, white, identity, {255.0f, 255.0f, 255.0f}},
        {"noon sun times a grey vertex", "ryn.dif_spec.fx", noon_ambient, noon_diffuse, into_view, {0, 0, 1}, grey,
         identity, {128.0f, 128.0f, 128.0f}},
        {"night, facing the moon", "ryn.dif_spec.fx", night_ambient, night_diffuse, into_view, {0, 0, 1}, white,
         identity, {50.0f, 60.0f, 110.0f}},
        {"night, turned away", "ryn.dif_spec.fx", night_ambient, night_diffuse, into_view, {0, 0, -1}, white,
         identity, {30.0f, 35.0f, 60.0f}},
        {"a weighted road surface", "ryn.dif_spec.weight.fx", night_ambient, night_diffuse, into_view, {0, 0, 1},
         white, identity, {50.0f, 60.0f, 110.0f}},
        {"a road joint's blend", "ryn.dif_spec.weight.mask.dif_spec.weight.fx", night_ambient, night_diffuse,
         into_view, {0, 0, -1}, white, identity, {30.0f, 35.0f, 60.0f}},
        {"water", "ryn.water.fx", night_ambient, night_diffuse, into_view, {0, 0, 1}, white, identity,
         {50.0f, 60.0f, 110.0f}},
        {"water with its level's mirror", "ryn.water.mirror.fx", night_ambient, night_diffuse, into_view, {0, 0, 1},
         white, identity, {50.0f, 60.0f, 110.0f}},
        {"road lines laid over", "ryn.lit.over.fx", night_ambient, night_diffuse, into_view, {0, 0, 1}, white,
         identity, {50.0f, 60.0f, 110.0f}},
        // The windscreen's drops take the sky's light whatever they face.
        {"windscreen drops at night", "ryn.lit.glass.fx", night_ambient, night_diffuse, into_view, {0, 0, -1},
         white, identity, {50.0f, 60.0f, 110.0f}},
        {"windscreen drops at noon, capped", "ryn.lit.glass.fx", noon_ambient, noon_diffuse, into_view, {0, 0, -1},
         white, identity, {255.0f, 255.0f, 255.0f}},
        {"the interface stays unlit", "dry.tex.over.fx", night_ambient, night_diffuse, into_view, {0, 0, -1}, white,
         identity, {255.0f, 255.0f, 255.0f}},
        // The splashes lie flat on the ground: lit as by an upward normal,
        // whatever normal and colour the covered piece's vertices carry.
        {"raindrop splashes, the sun overhead", "ryn.decal.rain.fx", day_ambient, day_diffuse, down, {0, 0, -1},
         grey, identity, {178.5f, 204.0f, 229.5f}},
        {"raindrop splashes at night, the moon overhead", "ryn.decal.rain.fx", night_ambient, night_diffuse, down,
         {0, 0, 1}, white, identity, {50.0f, 60.0f, 110.0f}},
        {"raindrop splashes at night, the moon on the horizon", "ryn.decal.rain.fx", night_ambient, night_diffuse,
         into_view, {0, 0, 1}, white, identity, {30.0f, 35.0f, 60.0f}},
        {"raindrop splashes, noon sun capped", "ryn.decal.rain.fx", noon_ambient, noon_diffuse, down, {0, 0, 1},
         white, identity, {255.0f, 255.0f, 255.0f}},
        // The world's up turned into eye space: the turn puts it along -x.
        {"raindrop splashes under a turned view", "ryn.decal.rain.fx", day_ambient, day_diffuse, {1.0f, 0.0f, 0.0f},
         {0, 1, 0}, white, turned_and_doubled(), {178.5f, 204.0f, 229.5f}},
    };
    for (const lit_case& c : cases) {
        light_->ambient = c.ambient;
        light_->diffuse = c.diffuse;
        light_->es_direction = {c.light_direction.x, c.light_direction.y, c.light_direction.z, 0.0f};
        model_->matrix = c.model;
        const std::vector<uint8_t> seen = draw_square(c.effect, c.normal, c.colour);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(seen[size_t(k)], c.expected[k], 2.0f) << c.what << ", channel " << k;
    }
}

// The left lamp's texture matrix for a view whose eye space is the lamp's
// frame moved by `at`: the square's middle, at the eye's origin, stands at
// `at` in the lamp's frame (s = x / 16 + 1, t = -y / 16 + 1, r = z / 200 + 1,
// q = 2).
mat4_t left_lamp_seeing_the_middle_at(const vec3_t& at)
{
    mat4_t m = pp_camera_u::identity_matrix();
    m.at(0, 0) = 0.0625f;
    m.at(0, 3) = 0.0625f * at.x + 1.0f;
    m.at(1, 1) = -0.0625f;
    m.at(1, 3) = -0.0625f * at.y + 1.0f;
    m.at(2, 2) = 0.005f;
    m.at(2, 3) = 0.005f * at.z + 1.0f;
    m.at(3, 3) = 2.0f;
    return m;
}

TEST_F(gl_lit_surface_threads, the_head_lights_add_their_beam_ahead_falling_with_distance_and_nothing_behind)
{
    // The sample flow's night, a surface turned away: the vertex light is
    // (30, 35, 60) on 0-255. The lamps' colour is the material's white
    // diffuse times theirs. The two lamps shine as one from the point
    // between them, 0.9 m right of the left lamp; the strength is
    // min(6 / d, 0.375) at d metres ahead.
    light_->ambient = {30 / 255.0f, 35 / 255.0f, 60 / 255.0f, 0.0f};
    light_->diffuse = {20 / 255.0f, 25 / 255.0f, 50 / 255.0f, 0.0f};
    light_->es_direction = {0.0f, 0.0f, -1.0f, 0.0f};
    const vec4_t dipped{0.4f, 0.4f, 0.4f, 0.0f};
    struct lamp_case {
        const char* what;
        const char* effect;
        bool white_mask;
        vec4_t diffuse;
        vec3_t at;  // the middle in the left lamp's frame
        float expected[3];
    } const cases[] = {
        {"off", "ryn.dif_spec.weight.fx", true, {}, {0.9f, -1.5f, -20.0f}, {30.0f, 35.0f, 60.0f}},
        // 6 / 40 of 0.4: 0.06 on 0-1, 15.3 on 0-255.
        {"40 m ahead on the road", "ryn.dif_spec.weight.fx", true, dipped, {0.9f, -1.5f, -40.0f},
         {45.3f, 50.3f, 75.3f}},
        // Capped at 0.375 of 0.4: 38.25.
        {"8 m ahead, at full strength", "ryn.dif_spec.weight.fx", true, dipped, {0.9f, -1.5f, -8.0f},
         {68.25f, 73.25f, 98.25f}},
        {"behind the lamps", "ryn.dif_spec.weight.fx", true, dipped, {0.9f, -1.5f, 8.0f}, {30.0f, 35.0f, 60.0f}},
        {"the sum capped at full", "ryn.dif_spec.weight.fx", true, {4.0f, 4.0f, 4.0f, 0.0f},
         {0.9f, -1.5f, -8.0f}, {255.0f, 255.0f, 255.0f}},
        {"a road joint's blend", "ryn.dif_spec.weight.mask.dif_spec.weight.fx", true, dipped,
         {0.9f, -1.5f, -40.0f}, {45.3f, 50.3f, 75.3f}},
        {"road lines laid over", "ryn.lit.over.fx", true, dipped, {0.9f, -1.5f, -40.0f}, {45.3f, 50.3f, 75.3f}},
        {"a model", "ryn.lit.fx", true, dipped, {0.9f, -1.5f, -40.0f}, {45.3f, 50.3f, 75.3f}},
        {"a building", "ryn.building.night.fx", true, dipped, {0.9f, -1.5f, -40.0f}, {45.3f, 50.3f, 75.3f}},
        {"raindrop splashes on the road", "ryn.decal.rain.fx", true, dipped, {0.9f, -1.5f, -40.0f},
         {45.3f, 50.3f, 75.3f}},
        // The shipped dipped beam: dark above the lamps and outside the cone.
        {"the shipped mask, above the beam's cut", "ryn.dif_spec.weight.fx", false, dipped,
         {0.9f, 2.0f, -20.0f}, {30.0f, 35.0f, 60.0f}},
        {"the shipped mask, beside the cone", "ryn.dif_spec.weight.fx", false, dipped, {15.0f, -1.5f, -20.0f},
         {30.0f, 35.0f, 60.0f}},
    };
    for (const lamp_case& c : cases) {
        white_lamp_mask_ = c.white_mask;
        lamps_->diffuse = c.diffuse;
        lamps_->projection_left = left_lamp_seeing_the_middle_at(c.at);
        const std::vector<uint8_t> seen = draw_square(c.effect, {0, 0, -1}, rgba(255, 255, 255));
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(seen[size_t(k)], c.expected[k], 2.0f) << c.what << ", channel " << k;
    }
    // The shipped dipped beam lights the road ahead below its cut.
    white_lamp_mask_ = false;
    lamps_->diffuse = dipped;
    lamps_->projection_left = left_lamp_seeing_the_middle_at({0.9f, -1.2f, -20.0f});
    const std::vector<uint8_t> lit = draw_square("ryn.dif_spec.weight.fx", {0, 0, -1}, rgba(255, 255, 255));
    EXPECT_GT(lit[0], 45) << "the dipped beam 20 m ahead";
}

}  // namespace
}  // namespace zarel::test
