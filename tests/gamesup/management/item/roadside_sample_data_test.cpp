/*
 * Checks that the sample roadside data can really be built into items, not just parsed. SetUp puts
 * the files in place and loads both definition lists into the controller's resource server. The
 * tests then build a sign or a traffic light, make its decals, project them onto the segment and
 * attach them, in that order. What they check is the result: models, hookups, collision shapes and
 * attached decals.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "gamesup/hookup/flares.h"
#include "gamesup/management/item/sign_item.h"
#include "gamesup/management/item/tr_light_item.h"
#include "gamesup/physics/physics_shape.h"
#include "gamesup/world/sign_defs.h"
#include "model/model_object.h"
#include "roadside_fixture.h"

namespace zarel::test {
namespace {

// The sample world's sign and traffic light: their definitions, the models
// and collisions our model tool makes of data/models, the flare units and
// the decal materials of data/base.
class roadside_sample_data : public roadside_fixture {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the steps below go through its controller.
        roadside_fixture::SetUp();
        put_base_files({"def/world/sign.kul", "def/world/tr_lights.kul", "material/sign/light_pool.mat",
                        "material/sign/shadow.mat", "material/tr_lights/glow.mat"});
        core_resource_server_u& server = *controller->resource_server.get();
        // A fatal failure here makes gtest skip the test body, so no test runs on a list that
        // failed to load.
        ASSERT_TRUE(load_filtered_unit_array("/def/world/sign.kul", server.sign_models));
        ASSERT_TRUE(load_filtered_unit_array("/def/world/tr_lights.kul", server.tr_lights_models));
    }
};

TEST_F(roadside_sample_data, the_lamp_post_sign_stands_lit_with_its_decals)
{
    ASSERT_EQ(controller->resource_server->sign_models.count(), 3u) << "the lamp post, the city board and the spare board";
    sign_model_u* definition = controller->resource_server->sign_models.at(0);
    ASSERT_NE(definition->model_desc.get(), nullptr);
    ASSERT_NE(definition->model_coll.get(), nullptr);
    ASSERT_NE(definition->decal_mat.get(), nullptr);
    ASSERT_NE(definition->shadow_mat.get(), nullptr);

    set_night(true);
    owner_ptr_t<sign_item_u> sign(controller->create_sign_item());
    sign->definition.assign(definition);
    sign->side_offset = 3.0f;
    sign->position_coefficient = 0.5f;
    sign_curve_t curve;
    // Curve ends count in 1/256 m, handles in metres: the road runs 100 m along -z. Handles of a
    // third of that length keep it straight and evenly paced, so coefficient 0.5 falls at z = -50
    // and the offset of 3 puts the sign at x = 3, on the right.
    curve.end[2] = -100 * 256;
    curve.start_handle = curve.end_handle = {0.0f, 0.0f, -100.0f / 3.0f};
    // Placing must precede the decal steps, which need the sign's actor.
    sign->place(curve);
    sign->create_decals();
    sign->build_decals(segment);
    sign->attach_decals();
    ASSERT_NE(sign->model.get(), nullptr);
    ASSERT_EQ(sign->model->hookups.count(), 1u);
    EXPECT_TRUE(unit_class_is_kind_of(sign->model->hookups[0].get(), &flare_lamp_u::descriptor));
    ASSERT_EQ(sign->shapes.size(), 1u);
    EXPECT_FLOAT_EQ(sign->shapes[0]->user_value, 3.2f);
    ASSERT_NE(sign->light_pool, nullptr);
    ASSERT_NE(sign->shadow, nullptr);
    EXPECT_TRUE(sign->light_pool->attached);
    EXPECT_TRUE(sign->shadow->attached);
    EXPECT_EQ(sign->light_pool->mesh.proto->material, definition->decal_mat->get_item());
    sign->draw(view);
    EXPECT_EQ(controller->light_sprites.queued().size(), 1u);
    controller->light_sprites.clear();
}

TEST_F(roadside_sample_data, the_standard_traffic_light_has_a_model_for_each_lane_count)
{
    ASSERT_EQ(controller->resource_server->tr_lights_models.count(), 1u);
    const tr_lights_model_u& definition = *controller->resource_server->tr_lights_models.at(0);
    EXPECT_EQ(definition.model_desc.count(), 3u);
    for (uint32_t lanes = 1; lanes <= 3; ++lanes) {
        for (uint32_t node = 0; node < 3; ++node) {
            SCOPED_TRACE(testing::Message() << lanes << " lanes, node " << node);
            owner_ptr_t<tr_light_item_u> light(controller->create_tr_light_item());
            light->build(0, placement_t{}, node, 3, lanes);
            light->build_decal(segment);
            light->attach_decal();
            ASSERT_NE(light->model.get(), nullptr);
            // Node 0 takes the "minor" variant, nodes 1 and 2 "major", whatever the lane count;
            // part 1 is hidden only at node 0.
            EXPECT_EQ(light->model->variant, model_token(node == 0 ? "minor" : "major"));
            EXPECT_EQ(light->model->is_part_visible(1), node != 0);
            // A set merges repeated states, so several lamps may share one, but a missing or
            // additional state fails. The cast is unchecked: every hookup of this model has to be
            // a flare_traffic_light_u.
            std::set<uint32_t> states;
            for (uint32_t i = 0; i < light->model->hookups.count(); ++i)
                states.insert(static_cast<flare_traffic_light_u*>(light->model->hookups[i].get())->active_state);
            EXPECT_EQ(states, (std::set<uint32_t>{1, 2, 4}));
            ASSERT_EQ(light->shapes.size(), 1u);
            EXPECT_FLOAT_EQ(light->shapes[0]->user_value, 4.0f);
            ASSERT_NE(light->glow, nullptr);
            EXPECT_TRUE(light->glow->attached);
        }
    }
    // Checked once after all nine builds, so a message from any of them fails the test.
    EXPECT_TRUE(log.messages.empty()) << testing::PrintToString(log.messages);
}

}  // namespace
}  // namespace zarel::test
