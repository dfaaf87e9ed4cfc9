/*
 * Checks the uniform values computed from render packets after the game's own uniforms have been
 * registered over the generic ones. A fixture places a scene light, a truck light and a paint
 * packet into slots and sets the material; a test then changes packets, material colours or effect
 * flags in place and asks for a uniform by name. The expected numbers therefore pin both the
 * arithmetic and the packet each uniform reads. Registration order matters, because the game's
 * providers replace some generic ones of the same name.
 */
#include <gtest/gtest.h>

#include "packet_test_support.h"

namespace zarel::test {
namespace {

// The pointers refer to packets sitting in the slots, so writing through them changes what the
// next evaluation of a uniform sees. Later tests rely on the exact inputs from SetUp: their
// expected values are products of these lights and this material.
class game_uniforms : public packet_fixture {
public:
    void SetUp() override
    {
        packet_fixture::SetUp();
        // The generic uniforms go in first and the game's second. In the other order the generic
        // providers would take back names such as fog_color, as the first test shows by running
        // the generic registration again.
        generic_effects_init();
        game_effects_init();

        // The ambient channels all differ, so a swapped channel shows up in the result: 0.1 x 1,
        // 0.2 x 2, 0.3 x 3 and 0.4 x 4 give the expected 0.1, 0.4, 0.9 and 1.6.
        material.ambient = {1.0f, 2.0f, 3.0f, 4.0f};
        material.diffuse = {2.0f, 2.0f, 2.0f, 2.0f};
        material.specular = {1.0f, 2.0f, 1.0f, 0.0f};
        material.shininess = 50.0f;
        light = put<rynpp_scene_light_u>(packet_slot_light);
        light->ambient = {0.1f, 0.2f, 0.3f, 0.4f};
        light->diffuse = {0.5f, 0.5f, 0.5f, 0.5f};
        light->specular = {0.3f, 0.3f, 0.3f, 0.0f};
        truck = put<rynpp_truck_light_u>(packet_slot_truck_light);
        truck->diffuse = {0.5f, 0.5f, 0.5f, 0.5f};
        paint = put<rynpp_paint_u>(packet_slot_paint);
        paint->color = {1.0f, 0.0f, 0.0f, 1.0f};
    }

    rynpp_scene_light_u* light = nullptr;
    rynpp_truck_light_u* truck = nullptr;
    rynpp_paint_u* paint = nullptr;
};

TEST_F(game_uniforms, init_registers_the_packet_types_the_folder_and_overrides_generic_uniforms)
{
    EXPECT_EQ(test::last_effect_directory(), "/effect/ryn");
    for (const char* type : {"rynpp_model", "rynpp_scene_light", "rynpp_truck_light", "rynpp_paint",
                             "rynpp_texcoordinate", "rynpp_texprojection", "rynpp_time"})
        EXPECT_NE(bank.find(type), nullptr) << type;

    // Names the game takes over, against names it leaves to the generic set. The providers are
    // noted while the game's registration is in force and compared after the generic one has run
    // again.
    const char* replaced[] = {"fog_color", "texmatrix_0", "texgen_0.gen_x", "texgen_0.gen_y"};
    const char* kept[] = {"transform.mv_matrix", "opacity", "texgen_0.gen_matrix"};
    uniform_provider_t game[4];
    uniform_provider_t game_kept[3];
    for (int i = 0; i < 4; ++i)
        game[i] = uniform_resolve(replaced[i]);
    for (int i = 0; i < 3; ++i)
        game_kept[i] = uniform_resolve(kept[i]);
    // Registering the generic set again undoes the overrides. A replaced name must now resolve to
    // another provider, while a kept name must resolve to the same one, which shows the game had
    // not touched it.
    generic_effects_init();
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(uniform_resolve(replaced[i]), game[i]) << replaced[i];
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(uniform_resolve(kept[i]), game_kept[i]) << kept[i];
}

TEST_F(game_uniforms, lighting_follows_the_effect_flags_and_the_paint)
{
    // Flag 0x1 adds 0.4 to the sun's ambient, blacks out its diffuse and specular, and scales the
    // truck's diffuse from 1.0 to 0.4. Flag 0x2 multiplies by the paint colour, but only if the
    // packet sets use_color. With 0x3 the paint comes after the addition: green is (0.4 + 0.4) x 0
    // = 0, where the other order would leave 0.4. The specular w carries the shininess, 50.
    struct light_case {
        uint32_t flags;
        bool use_color;
        const char* name;
        std::vector<float> expected;
    } const cases[] = {
        {0x0, false, "sun.ambient", {0.1f, 0.4f, 0.9f, 1.6f}},
        {0x0, false, "sun.diffuse", {1.0f, 1.0f, 1.0f, 1.0f}},
        {0x0, false, "sun.specular", {0.3f, 0.6f, 0.3f, 50.0f}},
        {0x0, false, "truck.diffuse", {1.0f, 1.0f, 1.0f, 1.0f}},
        {0x0, false, "truck.specular", {0.1f, 0.2f, 0.1f, 50.0f}},
        {0x1, false, "sun.ambient", {0.5f, 0.8f, 1.3f, 2.0f}},
        {0x1, false, "sun.diffuse", {0.0f, 0.0f, 0.0f, 0.0f}},
        {0x1, false, "sun.specular", {0.0f, 0.0f, 0.0f, 0.0f}},
        {0x1, false, "truck.diffuse", {0.4f, 0.4f, 0.4f, 0.4f}},
        {0x1, false, "truck.specular", {0.0f, 0.0f, 0.0f, 0.0f}},
        {0x2, false, "sun.ambient", {0.1f, 0.4f, 0.9f, 1.6f}},
        {0x2, false, "sun.diffuse", {1.0f, 1.0f, 1.0f, 1.0f}},
        {0x2, true, "sun.ambient", {0.1f, 0.0f, 0.0f, 1.6f}},
        {0x2, true, "sun.diffuse", {1.0f, 0.0f, 0.0f, 1.0f}},
        {0x2, true, "truck.diffuse", {1.0f, 0.0f, 0.0f, 1.0f}},
        {0x2, true, "sun.specular", {0.3f, 0.6f, 0.3f, 50.0f}},
        {0x3, true, "sun.ambient", {0.5f, 0.0f, 0.0f, 2.0f}},
        {0x0, true, "sun.diffuse", {1.0f, 1.0f, 1.0f, 1.0f}},
    };
    for (const light_case& c : cases) {
        access.effect->flags = c.flags;
        paint->use_color = c.use_color;
        expect_floats(values(c.name), c.expected,
                      std::string(c.name) + " flags " + std::to_string(c.flags) + (c.use_color ? " painted" : ""));
    }
}

TEST_F(game_uniforms, apply_paint_needs_the_flag_and_a_paint_packet_that_asks)
{
    // Paint takes effect only when flag 0x2, use_color and a packet in the slot come together; the
    // first row has all three and the others lack one each. The colour (1, 0, 0, 1) then turns
    // four times 0.5 into (0.5, 0, 0, 0.5).
    struct paint_case {
        uint32_t flags;
        bool use_color;
        bool paint_present;
        vec4_t expected;
    } const cases[] = {
        {0x2, true, true, {0.5f, 0.0f, 0.0f, 0.5f}},
        {0x2, false, true, {0.5f, 0.5f, 0.5f, 0.5f}},
        {0x0, true, true, {0.5f, 0.5f, 0.5f, 0.5f}},
        {0x2, true, false, {0.5f, 0.5f, 0.5f, 0.5f}},
    };
    for (const paint_case& c : cases) {
        access.effect->flags = c.flags;
        paint->use_color = c.use_color;
        // The slot is assigned anew on every pass, so a row without a packet does not affect the
        // row after it. The fixture's pointer still serves to set use_color while the slot is
        // empty.
        slots[packet_slot_paint].assign(c.paint_present ? paint : nullptr);
        vec4_t v{0.5f, 0.5f, 0.5f, 0.5f};
        apply_paint(&proto, v);
        EXPECT_EQ(v, c.expected) << c.flags << " " << c.use_color << " " << c.paint_present;
    }
}

TEST_F(game_uniforms, fog_colour_by_effect_flags)
{
    pp_fog_u* fog = put<pp_fog_u>(packet_slot_fog);
    fog->fog_color = {0.1f, 0.2f, 0.3f};
    fog->fog_density = 0.05f;
    // The flags change only the colour; the density stays in w throughout. Flag 0x20000 alone
    // gives mid grey, and black wins when 0x8 is set with it.
    struct fog_case {
        uint32_t flags;
        std::vector<float> expected;
    } const cases[] = {
        {0x0, {0.1f, 0.2f, 0.3f, 0.05f}},
        {0x4, {0.0f, 0.0f, 0.0f, 0.05f}},
        {0x8, {0.0f, 0.0f, 0.0f, 0.05f}},
        {0x8 | 0x20000, {0.0f, 0.0f, 0.0f, 0.05f}},
        {0x20000, {0.5f, 0.5f, 0.5f, 0.05f}},
    };
    for (const fog_case& c : cases) {
        access.effect->flags = c.flags;
        expect_floats(values("fog_color"), c.expected, "flags " + std::to_string(c.flags));
    }
}

TEST_F(game_uniforms, rotated_planar_coordinates_follow_the_model_origin)
{
    pp_model_u* model = put<rynpp_model_u>(packet_slot_model);
    material.colours[material_colour_aux0] = {10.0f, 10.0f, 0.0f, 0.0f};
    material.colours[material_colour_aux0 + 1] = {4.0f, 8.0f, 90.0f, 0.0f};
    material.colours[material_colour_aux0 + 2] = {0.0f, 0.0f, 0.0f, 0.0f};

    // The origin is divided by 256 and then by the period, and w keeps the signed fraction: 6400 /
    // 256 / 10 = 2.5 gives 0.5, and -768 / 256 / 4 gives -0.75. The third colour component is an
    // angle in degrees: at 90, gen_x runs along negative z and gen_y along x. The origin's y of 99
    // has no influence.
    struct texgen_case {
        int32_t origin[3];
        const char* name;
        std::vector<float> expected;
    } const cases[] = {
        {{6400, 0, 0}, "texgen_0.gen_x", {0.1f, 0.0f, 0.0f, 0.5f}},
        {{6400, 0, 0}, "texgen_0.gen_y", {0.0f, 0.0f, 0.1f, 0.0f}},
        {{1280, 99, 768}, "texgen_1.gen_x", {0.0f, 0.0f, -0.25f, -0.75f}},
        {{1280, 99, 768}, "texgen_1.gen_y", {0.125f, 0.0f, 0.0f, 0.625f}},
        {{1280, 99, 768}, "texgen_2.gen_x", {0.0f, 0.0f, 0.0f, 0.0f}},  // no period
    };
    for (const texgen_case& c : cases) {
        std::copy(c.origin, c.origin + 3, model->origin);
        expect_floats(values(c.name), c.expected, c.name);
    }
}

TEST_F(game_uniforms, material_packet_and_constant_values)
{
    material.colours[material_colour_tint] = {0.1f, 0.2f, 0.3f, 0.9f};
    material.colours[material_colour_tint_opacity] = {0.6f, 0.0f, 0.0f, 0.0f};
    material.colours[material_colour_env_factor] = {2.0f, 2.0f, 2.0f, 2.0f};
    material.colours[material_colour_aux0] = {1.0f, 2.0f, 3.0f, 4.0f};
    material.colours[material_colour_aux0 + 1] = {5.0f, 6.0f, 7.0f, 8.0f};
    material.colours[material_colour_aux0 + 2] = {9.0f, 8.0f, 7.0f, 6.0f};
    material.colours[material_colour_aux0 + 3] = {90.0f, 5.0f, 6.0f, 7.0f};
    material.colours[material_colour_aux0 + 4] = {0.0f, 1.0f, 2.0f, 3.0f};
    // The w of 9 here and in the truck position is a marker: the uniforms must put 0 in its place
    // instead of passing it through.
    light->es_direction = {0.0f, -1.0f, 0.5f, 9.0f};
    light->environment = {1.0f, 0.5f, 0.25f, 1.0f};
    truck->position = {1.0f, 2.0f, 3.0f, 9.0f};
    truck->spot_direction = {0.0f, 1.0f, 0.0f};
    truck->projection_left = numbered_matrix(10.0f);
    truck->projection_right = numbered_matrix(30.0f);
    put<rynpp_time_u>(packet_slot_time)->time = 2.5f;
    auto* coords = put<rynpp_texcoordinate_u>(packet_slot_coordinates);
    coords->matrix_0 = numbered_matrix(50.0f);
    coords->matrix_1 = numbered_matrix(60.0f);
    coords->matrix_2 = numbered_matrix(70.0f);
    put<pp_camera_u>(packet_slot_camera)->matrix_inv = numbered_matrix(1.0f);
    // The environment matrix is the camera's inverse with the last element of its first three rows
    // cleared, so the camera's position does not shift the lookup.
    mat4_t env = numbered_matrix(1.0f);
    env[3] = env[7] = env[11] = 0.0f;

    // Several values are assembled from more than one source. The w of water.setup is the time,
    // 2.5, not the material's 4, and the w of tint is the separate opacity 0.6, not 0.9. The layer
    // parameters take y, z and w of their colour, since x is the layer's angle: 90 and 0 degrees
    // give the two rotations in water.tb0tb1.
    struct value_case {
        const char* name;
        std::vector<float> expected;
    } const cases[] = {
        {"sun.es_direction", {0.0f, -1.0f, 0.5f, 0.0f}},
        {"truck.es_position", {1.0f, 2.0f, 3.0f, 0.0f}},
        {"truck.es_direction", {0.0f, 1.0f, 0.0f, 0.0f}},
        {"truck.vls_matrix_l", rows_of(numbered_matrix(10.0f))},
        {"truck.vls_matrix_r", rows_of(numbered_matrix(30.0f))},
        {"texmatrix_0", rows_of(numbered_matrix(50.0f))},
        {"texmatrix_1", rows_of(numbered_matrix(60.0f))},
        {"texmatrix_2", rows_of(numbered_matrix(70.0f))},
        {"texgen_1.env_matrix", rows_of(env)},
        {"texgen_2.env_matrix", rows_of(env)},
        {"water.setup", {1.0f, 2.0f, 3.0f, 2.5f}},
        {"water.near_color", {5.0f, 6.0f, 7.0f, 0.0f}},
        {"water.horizon_color", {9.0f, 8.0f, 7.0f, 0.0f}},
        {"water.layer0_params", {5.0f, 6.0f, 7.0f, 0.0f}},
        {"water.layer1_params", {1.0f, 2.0f, 3.0f, 0.0f}},
        {"water.tb0tb1", {0.0f, 1.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f,  //
                          1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}},
        {"anim_params", {2.5f, 1.0f, 0.0f, 0.0f}},
        {"blend", {1.0f, 0.0f, 0.0f, 1.0f}},
        {"paint", {1.0f, 0.0f, 0.0f, 1.0f}},
        {"environment", {2.0f, 2.0f, 0.5f, 0.0f}},
        {"fresnel", {0.0f, 0.0f, 0.2f, 0.9f}},
        {"tint", {0.1f, 0.2f, 0.3f, 0.6f}},
        // Slot 3 holds a scene light, not a projection.
        {"es_projection_direction", {0.0f, 0.0f, 0.0f, 0.0f}},
        {"texgen_projection", std::vector<float>(16, 0.0f)},
    };
    for (const value_case& c : cases)
        expect_floats(values(c.name), c.expected, c.name);

    // This puts a projection where the scene light was, so the same two uniforms that gave zeros
    // above now give the packet's data. The result depends on the type of packet found in the
    // slot, not merely on the slot being filled.
    auto* projection = put<rynpp_texprojection_u>(packet_slot_light);
    projection->projection = numbered_matrix(80.0f);
    projection->projection_direction = {0.0f, -0.5f, 0.5f};
    expect_floats(values("es_projection_direction"), {0.0f, -0.5f, 0.5f, 0.0f}, "projection direction");
    expect_floats(values("texgen_projection"), rows_of(numbered_matrix(80.0f)), "texgen_projection");
    expect_floats(values("texgen_0.gen_matrix"), rows_of(numbered_matrix(80.0f)), "texgen_0.gen_matrix");
    // The plain projection type carries no direction, so the uniform must return to zeros rather
    // than read past what that packet holds.
    put<drypp_texprojection_u>(packet_slot_light);
    expect_floats(values("es_projection_direction"), {0.0f, 0.0f, 0.0f, 0.0f}, "plain projection has no direction");
}

}  // namespace
}  // namespace zarel::test
