#include "gamesup/management/item/tr_light_item.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <string>
#include <vector>

#include "gamesup/hookup/flares.h"
#include "gamesup/management/item/traffic_light_timer.h"
#include "gamesup/physics/physics_actor.h"
#include "gamesup/physics/physics_scene.h"
#include "gamesup/physics/physics_shape.h"
#include "gamesup/world/sign_defs.h"
#include "model/model_object.h"
#include "roadside_fixture.h"
#include "zlcore/math/quat.h"
#include "zlcore/units/unit_system.h"

namespace zarel::test {
namespace {

// In front of the camera at the origin, turned round so that its lamps (on
// its -z side) face the camera.
placement_t facing_camera(float distance)
{
    placement_t placement;
    placement.position = {0.0f, 0.0f, -distance};
    placement.orientation = quat_from_euler_degrees({180.0f, 0.0f, 0.0f});
    return placement;
}

class traffic_lights : public roadside_fixture {
protected:
    void SetUp() override
    {
        roadside_fixture::SetUp();
        put_roadside_model("test_light/major_only", {"default"}, {"major"}, 1, {{"red", "hookup.flare.red_light"}});
        put_box_collision("/model/test_light/pole.zmc", 4.5f);
        // Model 1 is the sample light of one lane, model 2 one without a
        // "minor" variant; only the first has a glow.
        load_units("/def/world/tr_lights.kul",
                   "tr_lights_model : tr_lights.test {\n"
                   " model_desc[]: \"/model/tr_lights/light_1.zmd\"\n"
                   " model_desc[]: \"/model/test_light/major_only.zmd\"\n"
                   " model_coll[]: \"/model/test_light/pole.zmc\"\n"
                   " decal_size[]: (4, 2, 6)\n"
                   " decal_offset[]: (1, 0, -3)\n"
                   " decal_material[]: \"/model/test/cube.mat\"\n"
                   "}\n"
                   "tr_lights_model : tr_lights.dynamic {\n"
                   " model_desc[]: \"/model/tr_lights/light_1.zmd\"\n"
                   " model_coll[]: \"/model/test_light/pole.zmc\"\n"
                   " dynamic: true\n"
                   "}\n",
                   controller->resource_server->tr_lights_models);
        ASSERT_EQ(controller->resource_server->tr_lights_models.count(), 2u);
    }

    owner_ptr_ret_t<tr_light_item_u> new_light() const { return controller->create_tr_light_item(); }
    // Built for a prefab's node, its glow projected and attached.
    void build_with_glow(tr_light_item_u& light, const placement_t& placement, uint32_t node = 0,
                         uint32_t nodes = 4) const
    {
        light.build(0, placement, node, nodes, 1);
        light.build_decal(segment);
        light.attach_decal();
    }
    // The lamps a light shows now, by their active state.
    uint32_t lit_lamps(tr_light_item_u& light)
    {
        uint32_t lit = 0;
        for (uint32_t i = 0; i < light.model->hookups.count(); ++i) {
            auto* lamp = static_cast<flare_traffic_light_u*>(light.model->hookups[i].get());
            controller->light_sprites.clear();
            lamp->draw(view);
            if (!controller->light_sprites.queued().empty())
                lit |= lamp->active_state;
        }
        controller->light_sprites.clear();
        return lit;
    }
};

// Three nodes: node 0 against the two others; any other count alternates.
// Group 1 shows "major", group 0 "minor" (node 0 of three shows "minor").
TEST_F(traffic_lights, prefab_nodes_take_their_signal_groups_and_variants)
{
    const struct {
        uint32_t node, nodes, group;
        const char* variant;
    } cases[] = {
        {0, 3, 1, "minor"}, {1, 3, 0, "major"}, {2, 3, 0, "major"}, {0, 4, 0, "minor"},
        {1, 4, 1, "major"}, {2, 4, 0, "minor"}, {3, 4, 1, "major"}, {1, 2, 1, "major"},
    };
    traffic_light_timer_u& timer = *controller->traffic_light_timer.get();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "node " << c.node << " of " << c.nodes);
        EXPECT_EQ(tr_light_item_u::signal_group(c.node, c.nodes), c.group);
        EXPECT_STREQ(tr_light_item_u::variant_name(c.node, c.nodes), c.variant);
        owner_ptr_t<tr_light_item_u> light(new_light());
        light->build(0, facing_camera(20.0f), c.node, c.nodes, 1);
        EXPECT_EQ(light->state_word, &timer.states[c.group]);
        ASSERT_NE(light->model.get(), nullptr);
        EXPECT_EQ(light->model->variant, model_token(c.variant));
        // The sample model's arm over the lanes belongs to "major".
        EXPECT_EQ(light->model->is_part_visible(1), std::string(c.variant) == "major");
    }
}

// The lamps follow the controller's clock through a cycle: a lamp is lit
// while its state's bit is in its group's word (red in 2 and 3, amber in 1
// and 3, green in 4).
TEST_F(traffic_lights, lamps_follow_the_controllers_clock_through_a_cycle)
{
    owner_ptr_t<tr_light_item_u> first(new_light());
    owner_ptr_t<tr_light_item_u> second(new_light());
    first->build(0, facing_camera(20.0f), 0, 4, 1);
    second->build(0, facing_camera(30.0f), 1, 4, 1);
    ASSERT_EQ(first->model->hookups.count(), 3u);
    const struct {
        float step;
        uint32_t group0, group1;
    } phases[] = {
        {0.0f, 2, 4}, {11.5f, 3, 1}, {2.0f, 4, 2}, {11.0f, 1, 3}, {2.0f, 2, 4},
    };
    for (const auto& p : phases) {
        controller->update(p.step);
        SCOPED_TRACE(testing::Message() << "phase " << controller->traffic_light_timer->phase);
        EXPECT_EQ(first->state(), p.group0);
        EXPECT_EQ(second->state(), p.group1);
        EXPECT_EQ(lit_lamps(*first.get()), p.group0);
        EXPECT_EQ(lit_lamps(*second.get()), p.group1);
        // Drawn whole, the light queues one sprite a lit lamp.
        first->draw(view);
        EXPECT_EQ(controller->light_sprites.queued().size(), size_t(std::popcount(p.group0)));
        controller->light_sprites.clear();
    }
}

// The glow's colour: full up to 100 m, lit channels falling to nothing at
// 200 m, alpha kept.
TEST_F(traffic_lights, the_glow_colour_follows_the_state_and_the_distance)
{
    const struct {
        uint32_t state;
        float distance;
        uint8_t colour[4];
    } cases[] = {
        {2, 150.0f, {83, 0, 0, 255}},    {3, 150.0f, {83, 83, 0, 255}},   {4, 50.0f, {0, 143, 0, 255}},
        {1, 100.0f, {143, 143, 0, 255}}, {0, 50.0f, {0, 0, 0, 0}},        {4, 199.0f, {0, 1, 0, 255}},
        {7, 50.0f, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " at " << c.distance);
        uint8_t colour[4];
        tr_light_item_u::glow_colour(c.state, c.distance * c.distance, colour);
        EXPECT_EQ(std::vector<uint8_t>(colour, colour + 4), std::vector<uint8_t>(c.colour, c.colour + 4));
    }
}

// The glow is drawn by the light itself at night, within 200 m, while the
// light is seen and not knocked over, in the colour of its group's state.
TEST_F(traffic_lights, a_light_glows_at_night_in_its_groups_colour)
{
    view.view_origin[0] = 2 * 256;
    const struct {
        float distance;
        bool night;
        bool glow;
        uint8_t red;
    } cases[] = {{150.0f, true, true, 83}, {150.0f, false, false, 0}, {200.0f, true, false, 0},
                 {60.0f, true, true, 143}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.distance << " night " << c.night);
        set_night(c.night);
        owner_ptr_t<tr_light_item_u> light(new_light());
        build_with_glow(*light.get(), facing_camera(c.distance));
        ASSERT_NE(light->glow, nullptr);
        view.recorded.added.clear();
        light->draw(view);
        draw_decals();
        const decal_batch_t* glow = drawn(light->glow.get());
        EXPECT_EQ(glow != nullptr, c.glow);
        if (glow) {
            // Group 0 starts red.
            ASSERT_EQ(glow->vertices.count(), light->glow->mesh.vertices.size());
            const uint32_t colour = glow->vertices[0].colour;
            EXPECT_EQ(colour & 0xFF, c.red);
            EXPECT_EQ(colour >> 8 & 0xFF, 0u);
            EXPECT_EQ(colour >> 24, 255u);
            // Moved from the decal's origin to the view's, 2 m off in x.
            EXPECT_FLOAT_EQ(glow->vertices[0].position.x, light->glow->mesh.vertices[0].position[0] - 2.0f);
        }
    }
}

// Knocked over, a light goes dark and loses its glow; reset and built again,
// its lamps light up but the glow stays away.
TEST_F(traffic_lights, a_knocked_over_light_goes_dark_and_stays_without_its_glow)
{
    set_night(true);
    owner_ptr_t<tr_light_item_u> light(new_light());
    light->build(1, facing_camera(40.0f), 0, 4, 1);
    ASSERT_FALSE(light->actor->is_static());
    EXPECT_EQ(lit_lamps(*light.get()), 2u);
    static_cast<physics_actor_dynamic_t*>(light->actor.get())->set_sleeping(false);
    light->draw(view);
    EXPECT_TRUE(light->knocked_over);
    EXPECT_EQ(lit_lamps(*light.get()), 0u);

    light->reset();
    EXPECT_EQ(light->actor, nullptr);
    EXPECT_EQ(light->model.get(), nullptr);
    EXPECT_TRUE(light->knocked_over);
    // The dynamic definition has no glow: the first one's is borrowed here.
    light->build(0, facing_camera(40.0f), 0, 4, 1);
    light->build_decal(segment);
    light->attach_decal();
    ASSERT_NE(light->glow, nullptr);
    view.recorded.added.clear();
    light->draw(view);
    draw_decals();
    EXPECT_EQ(lit_lamps(*light.get()), 2u);
    EXPECT_EQ(drawn(light->glow.get()), nullptr);
}

// A model without the variant its group needs shows its first variant after
// the model's line.
TEST_F(traffic_lights, a_model_without_the_minor_variant_shows_its_first)
{
    owner_ptr_t<tr_light_item_u> light(new_light());
    light->build(0, facing_camera(20.0f), 0, 4, 2);
    EXPECT_TRUE(log.has("[model] Unknown variant name 'minor' on model '/model/test_light/major_only.zmd'", 3))
        << testing::PrintToString(log.messages);
    ASSERT_NE(light->model.get(), nullptr);
    EXPECT_EQ(light->model->variant, model_token("major"));
    EXPECT_NE(light->actor, nullptr);
    // Its definition has no glow for its second model.
    EXPECT_EQ(light->glow, nullptr);
}

// A dynamic light: centre of mass 3 m up, the mass of a 5 x h x 5 box (its
// spread is the back end's, tested with it); the shapes in group 8 with
// setting 3. A static one has no mass.
TEST_F(traffic_lights, lights_stand_on_their_collision_pole)
{
    for (uint32_t definition : {0u, 1u}) {
        SCOPED_TRACE(definition);
        owner_ptr_t<tr_light_item_u> light(new_light());
        light->build(definition, facing_camera(20.0f), 1, 4, 1);
        ASSERT_EQ(light->shapes.size(), 1u);
        EXPECT_EQ(light->shapes[0]->group, 8u);
        EXPECT_EQ(light->shapes[0]->material, 3u);
        const placement_t placement = physics_actor_world_placement(light->actor.get());
        EXPECT_EQ(placement.position.z, -20.0f);
        if (definition == 1) {
            EXPECT_EQ(light->actor->mass_offset, (vec3_t{0.0f, 3.0f, 0.0f}));
            EXPECT_FLOAT_EQ(light->actor->mass(), 200.0f);
        } else {
            EXPECT_TRUE(light->actor->is_static());
            EXPECT_EQ(light->actor->mass(), 0.0f);
        }
    }
}

// The glow's box lies ahead of the light by its offset, cast from there; a
// projection without triangles drops it. Attaching forgets the pair.
TEST_F(traffic_lights, the_glow_is_cast_ahead_of_the_light)
{
    segment.origin[2] = -10 * 256;
    owner_ptr_t<tr_light_item_u> light(new_light());
    light->build(0, facing_camera(20.0f), 0, 4, 1);
    EXPECT_EQ(light->definition_index, 0);
    EXPECT_EQ(light->model_index, 0);
    light->build_decal(segment);
    ASSERT_EQ(decals.projections.size(), 1u);
    const decal_projection_t& cast = decals.projections[0];
    // Turned round, the offset (1, 0, -3) points to -x and +z.
    EXPECT_NEAR(cast.centre.x, -1.0f, 1e-4f);
    EXPECT_NEAR(cast.centre.z, -7.0f, 1e-4f);
    EXPECT_EQ(cast.half_size, (vec3_t{2.0f, 1.0f, 3.0f}));
    EXPECT_EQ(cast.mode, DECAL_cast);
    EXPECT_NEAR(light->glow->position.z, -17.0f, 1e-4f);
    EXPECT_FLOAT_EQ(light->glow->radius, 1.4f * 6.0f);
    light->attach_decal();
    ASSERT_NE(light->glow, nullptr);
    EXPECT_TRUE(light->glow->attached);
    EXPECT_EQ(light->definition_index, -1);
    EXPECT_EQ(light->model_index, -1);

    decals.empty = true;
    build_with_glow(*light.get(), facing_camera(20.0f));
    EXPECT_EQ(light->glow, nullptr);
}

// More entry lanes than the definition has models: reported, nothing built.
TEST_F(traffic_lights, entry_lanes_without_a_model_build_nothing)
{
    for (uint32_t lanes : {0u, 3u}) {
        SCOPED_TRACE(lanes);
        log.messages.clear();
        owner_ptr_t<tr_light_item_u> light(new_light());
        light->build(0, facing_camera(20.0f), 0, 4, lanes);
        EXPECT_TRUE(log.has("[tr_light] The traffic light 'tr_lights.test' has no model for " +
                                std::to_string(lanes) + " entry lanes (it has 2).",
                            3))
            << testing::PrintToString(log.messages);
        EXPECT_EQ(light->model.get(), nullptr);
        EXPECT_EQ(light->actor, nullptr);
        view.recorded.added.clear();
        light->draw(view);
        EXPECT_TRUE(view.added().empty());
    }
}

using traffic_lights_death = traffic_lights;

// The prefab checks the definition's index before: past the list it is a
// broken contract.
TEST_F(traffic_lights_death, a_definition_past_the_list_ends_the_program)
{
    owner_ptr_t<tr_light_item_u> light(new_light());
    EXPECT_DEATH(light->build(2, facing_camera(20.0f), 0, 4, 1), "Index outside array boundaries\\.");
}

}  // namespace
}  // namespace zarel::test
