#include <gtest/gtest.h>

#include <cstring>

#include "packet_test_support.h"
#include "support/matrix_product.h"
#include "support/temp_folder.h"

namespace zarel::test {
namespace {

void first_provider(array_t<vec4_t>& out, const r_proto_t*) { uniform_append(out, vec4_t{1.0f, 0.0f, 0.0f, 0.0f}); }
void second_provider(array_t<vec4_t>& out, const r_proto_t*) { uniform_append(out, vec4_t{2.0f, 0.0f, 0.0f, 0.0f}); }

TEST(uniform_registry, a_second_registration_replaces_the_provider_of_the_same_name)
{
    register_uniform("test.twice", &first_provider);
    register_uniform("test.twice", &second_provider);
    register_uniform("test.Twice", &first_provider);

    uint32_t entries = 0;
    for (uint32_t i = 0; i < uniform_entries().count(); ++i)
        entries += std::strcmp(uniform_entries()[i].name, "test.twice") == 0;
    EXPECT_EQ(entries, 1u);
    EXPECT_EQ(uniform_resolve("test.twice"), &second_provider);
    EXPECT_EQ(uniform_resolve("test.Twice"), &first_provider);
}

TEST(uniform_registry, an_unknown_name_logs_once_and_supplies_sixteen_zeros)
{
    recording_handler_t log;
    uniform_provider_t provider = uniform_resolve("test.nobody_registered");
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_NE(log.messages[0].first.find("[gfx] failed to resolve uniform (test.nobody_registered)"),
              std::string::npos)
        << log.messages[0].first;

    array_dyn_t<vec4_t> out;
    provider(out, nullptr);
    ASSERT_EQ(out.count(), 4u);
    for (uint32_t i = 0; i < out.count(); ++i)
        EXPECT_EQ(out[i], (vec4_t{0.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(log.messages.size(), 1u);
}

class generic_uniforms : public packet_fixture {
public:
    void SetUp() override
    {
        packet_fixture::SetUp();
        generic_effects_init();
    }
};

TEST_F(generic_uniforms, init_adds_the_folder_and_the_texture_packet_types)
{
    EXPECT_EQ(test::last_effect_directory(), "/effect/generic");
    EXPECT_EQ(bank.find("drypp_texprojection"), &drypp_texprojection_u::descriptor);
    EXPECT_EQ(bank.find("drypp_texmatrix"), &drypp_texmatrix_u::descriptor);
}

TEST_F(generic_uniforms, planar_coordinates_are_offset_by_whole_periods_to_the_camera)
{
    pp_camera_u* camera = put<pp_camera_u>(packet_slot_camera);
    camera->matrix_inv[3] = 10.0f;
    camera->matrix_inv[11] = -3.0f;
    material.colours[material_colour_aux0] = {4.0f, 2.0f, 0.0f, 0.0f};
    expect_floats(values("texgen_0.gen_x"), {0.25f, 0.0f, 0.0f, -2.0f}, "gen_x");
    // fmod keeps the sign of the camera's position: -3 = -2 + (-1).
    expect_floats(values("texgen_0.gen_y"), {0.0f, 0.0f, 0.5f, 1.0f}, "gen_y");

    material.colours[material_colour_aux0] = {0.0f, 0.0f, 0.0f, 0.0f};
    expect_floats(values("texgen_0.gen_x"), {0.0f, 0.0f, 0.0f, 0.0f}, "zero period");
}

TEST_F(generic_uniforms, transforms_use_the_projection_each_asks_for)
{
    pp_camera_u* camera = put<pp_camera_u>(packet_slot_camera);
    camera->matrix = numbered_matrix(1.0f);
    rynpp_model_u* model = put<rynpp_model_u>(packet_slot_model);
    model->matrix = numbered_matrix(-7.0f);
    const mat4_t mv = times(camera->matrix, model->matrix);

    struct transform_case {
        const char* name;
        mat4_t expected;
    } const cases[] = {
        {"transform.mv_matrix", mv},
        {"transform.mvp_matrix", times(context.corrected, mv)},
        {"transform.p_matrix", context.corrected},
        {"transform.mvp_matrix_uncorrected", times(context.projection, mv)},
        {"transform.correction_matrix", context.correction},
    };
    for (const transform_case& c : cases)
        expect_floats(values(c.name), rows_of(c.expected), c.name);
}

TEST_F(generic_uniforms, packet_and_material_values)
{
    pp_fog_u* fog = put<pp_fog_u>(packet_slot_fog);
    fog->fog_color = {0.1f, 0.2f, 0.3f};
    fog->fog_density = 0.04f;
    put<drypp_texprojection_u>(packet_slot_light)->projection = numbered_matrix(20.0f);
    put<drypp_texmatrix_u>(packet_slot_truck_light)->matrix = numbered_matrix(40.0f);
    material.colours[material_colour_aux0] = {0.7f, 5.0f, 6.0f, 7.0f};

    expect_floats(values("fog_color"), {0.1f, 0.2f, 0.3f, 0.04f}, "fog_color");
    expect_floats(values("texgen_0.gen_matrix"), rows_of(numbered_matrix(20.0f)), "gen_matrix");
    expect_floats(values("texmatrix_0"), rows_of(numbered_matrix(40.0f)), "texmatrix_0");
    expect_floats(values("opacity"), {0.7f, 0.0f, 0.0f, 0.0f}, "opacity");
}

// A slot the array does not reach, an empty slot, a dead packet or one of
// another class gives zeros of the uniform's size, as does a missing
// context or material.
TEST_F(generic_uniforms, missing_inputs_give_zeros_of_the_uniform_size)
{
    put<pp_camera_u>(packet_slot_camera)->matrix_inv[3] = 10.0f;
    put<pp_fog_u>(packet_slot_model);  // not a model
    put<pp_fog_u>(packet_slot_fog)->destroy_attributes();
    put<pp_camera_u>(packet_slot_light);  // not a projection
    material.colours[material_colour_aux0] = {4.0f, 4.0f, 0.0f, 0.0f};

    array_dyn_t<link_ptr_t<parameter_packet_u>> one_slot;
    one_slot.set_count(1);
    one_slot[0] = slots[0];

    struct zero_case {
        const char* name;
        size_t floats;
        bool short_array;
        bool no_context;
        bool no_material;
    } const cases[] = {
        {"transform.mv_matrix", 16, false, false, false},
        {"transform.mvp_matrix", 16, false, false, false},
        {"transform.p_matrix", 16, false, true, false},
        {"transform.correction_matrix", 16, false, true, false},
        {"fog_color", 4, false, false, false},
        {"fog_color", 4, true, false, false},
        {"texgen_0.gen_matrix", 16, false, false, false},
        {"texmatrix_0", 16, true, false, false},
        {"texgen_0.gen_x", 4, false, false, true},
        {"opacity", 4, false, false, true},
    };
    for (const zero_case& c : cases) {
        proto.packets = c.short_array ? &one_slot : &slots;
        set_current_render_context(c.no_context ? nullptr : &context);
        proto.material = c.no_material ? nullptr : &material_item;
        expect_floats(values(c.name), std::vector<float>(c.floats, 0.0f), c.name);
    }
    proto.packets = nullptr;
    expect_floats(values("transform.mv_matrix"), std::vector<float>(16, 0.0f), "no packet array");
}

}  // namespace
}  // namespace zarel::test
