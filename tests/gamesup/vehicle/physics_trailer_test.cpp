// The trailers on their own: what the build makes and what it refuses, the
// wheels' stand-in bodies, the ground probe, coupling and uncoupling, the
// drawn spin; the player's trailer's forces and contacts; the traffic
// trailer's tow point, upright check and side corrections.
#include <gtest/gtest.h>

#include <cmath>

#include "gamesup/physics/physics_joint.h"
#include "gamesup/vehicle/cargo_item.h"
#include "model/model_coll.h"
#include "gamesup/vehicle/trailer_scene.h"
#include "model/model_desc.h"
#include "model/model_geom.h"
#include "model/model_object.h"
#include "support/open_draw_context.h"
#include "support/recording_physics.h"

namespace zarel {
namespace {

class trailer_build : public test::trailer_scene {};
class trailer_actor : public test::trailer_scene {};
class trailer_traffic : public test::trailer_scene {};

bool part_visible(const model_object_u& model, const char* name)
{
    token_t part;
    token_t::from_string(name, part);
    const int32_t index = model.get_geom()->find_part(part);
    return index >= 0 && model.is_part_visible(uint32_t(index));
}

TEST_F(trailer_build, the_build_makes_its_bodies_shapes_and_joints)
{
    physics_trailer_u* trailer = build_trailer<physics_trailer_u>({0.0f, 0.0f, 0.0f});
    ASSERT_NE(trailer, nullptr);
    EXPECT_EQ(trailer->centre_of_mass_offset, (vec3_t{0.0f, 0.6f, 0.0f}));
    EXPECT_EQ(trailer->chassis_body->mass_offset, (vec3_t{0.0f, 0.0f, 0.0f}));
    EXPECT_NEAR(trailer->chassis_body->mass(), 800.8f, 1e-3f);
    EXPECT_FALSE(trailer->chassis_body->auto_sleep());
    ASSERT_EQ(trailer->chassis_shapes.size(), 1u);
    EXPECT_EQ(trailer->chassis_shapes[0]->group, trailer_chassis_group);
    EXPECT_EQ(trailer->chassis_shapes[0]->material, 1u);
    ASSERT_EQ(trailer->wheel_bodies.size(), 4u);
    EXPECT_EQ(trailer->get_wheel_count(), 4u);
    EXPECT_EQ(trailer->wheel_models.count(), 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(trailer->wheel_bodies[i]->mass(), 100.0f, 1e-3f);
        EXPECT_EQ(trailer->wheel_shapes[i]->group, trailer_wheel_group);
        EXPECT_EQ(trailer->wheel_joints[i]->kind(), PHYSICS_JOINT_hinge2);
        // Each wheel body stands at its locator.
        const vec3_t at = trailer->wheel_bodies[i]->get_world_placement().position;
        const vec3_t expected = trailer->wheel_position(i);
        EXPECT_NEAR(vec3_t::length(at - expected), 0.0f, 1e-5f) << i;
    }
    EXPECT_EQ(trailer->hook_offset, test::trailer_hook);
    EXPECT_NEAR(vec3_t::length(physics_trailer_hook_position(*trailer) - test::trailer_hook), 0.0f, 1e-5f);
    ASSERT_NE(trailer->support_shape, nullptr);
    EXPECT_EQ(trailer->support_shape->group, trailer_support_group);
    EXPECT_EQ(trailer->support_shape->material, 2u);
    EXPECT_TRUE(trailer->support_shape->is_enabled());
    // The support sphere stands under the hook, its bottom at the origin.
    const vec3_t support = physics_shape_world_position(*trailer->support_shape).position;
    EXPECT_NEAR(vec3_t::length(support - vec3_t{0.0f, 0.5f, -5.0f}), 0.0f, 1e-4f);
    const placement_t axle = physics_trailer_axle_centre(*trailer);
    EXPECT_NEAR(vec3_t::length(axle.position - vec3_t{0.0f, 0.5f, 5.5f}), 0.0f, 1e-5f);
    EXPECT_FALSE(trailer->is_attached());
}

std::string token_text(token_t token)
{
    char text[token_t::text_capacity] = {};
    token_t::to_string(token, text);
    return text;
}

// The cargo sits at the chassis model's "cargo" locator, its shapes join
// the chassis; wheels alternate "left" and "right"; an unseen trailer draws
// nothing, and without wheels the alternative body stands in. A cargo
// without its locator, or whose model gives no instance, is logged.
TEST_F(trailer_build, models_cargo_and_wheel_sides)
{
    put_locator_model("crate", {});
    put_box_collision("/model/crate.zmc", 0.5f, {2.0f, 1.0f, 4.0f});
    ASSERT_NE(load_trailer(), nullptr);
    owner_ptr_t<cargo_item_u> cargo;
    cargo.move_assign(create_default_unit<cargo_item_u>());
    cargo->cargo_model.assign(load_model_desc("/model/crate.zmd"));
    cargo->cargo_collision.assign(load_model_coll("/model/crate.zmc"));
    trailer_vehicle_->cargo.assign(cargo.get());
    physics_trailer_u* trailer = build_trailer<physics_trailer_u>({0.0f, 0.0f, 0.0f});
    ASSERT_NE(trailer, nullptr);
    ASSERT_NE(trailer->cargo_model.get(), nullptr);
    EXPECT_EQ(trailer->cargo_offset.position, (vec3_t{0.0f, 3.2f, 0.0f}));
    ASSERT_EQ(trailer->chassis_shapes.size(), 2u);
    EXPECT_EQ(trailer->chassis_shapes[1]->group, trailer_chassis_group);
    const vec3_t crate = physics_shape_world_position(*trailer->chassis_shapes[1]).position;
    EXPECT_NEAR(vec3_t::length(crate - vec3_t{0.0f, 3.7f, 0.0f}), 0.0f, 1e-4f);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(token_text(trailer->wheel_models.at(i)->variant), i % 2 ? "right" : "left") << i;

    // A wheel model without the side variants draws its first.
    ASSERT_NE(load_trailer("", "wheel"), nullptr);
    physics_trailer_u* plain = build_trailer<physics_trailer_u>();
    ASSERT_NE(plain, nullptr);
    ASSERT_EQ(plain->wheel_models.count(), 4u);
    EXPECT_EQ(token_text(plain->wheel_models.at(1)->variant), "default");
    ASSERT_NE(load_trailer(), nullptr);
    trailer_vehicle_->cargo.assign(cargo.get());
    trailer = build_trailer<physics_trailer_u>({0.0f, 0.0f, 0.0f});
    ASSERT_NE(trailer, nullptr);

    test::switch_view_t view;
    view.sees = false;
    trailer->update_models(view, true);
    EXPECT_FALSE(trailer->drawn);
    EXPECT_EQ(trailer->wheel_models.at(0)->node.local_placement.position, (vec3_t{0.0f, 0.0f, 0.0f}));
    view.sees = true;
    trailer->update_models(view, true);
    EXPECT_TRUE(trailer->drawn);
    EXPECT_NEAR(trailer->cargo_model->node.update_world()->world_placement.position.y, 3.2f, 1e-4f);
    EXPECT_NEAR(trailer->wheel_models.at(3)->node.update_world()->world_placement.position.z, 5.5f, 1e-4f);
    model_desc_u* crate_desc = load_model_desc("/model/crate.zmd");
    trailer->alternative_body.assign(crate_desc->create_object(0, 0, model_packet_map_t{}, false));
    placement_t moved;
    moved.position = {3.0f, 0.0f, 0.0f};
    trailer->set_placement(moved);
    trailer->update_models(view, false);
    EXPECT_NEAR(trailer->alternative_body->node.update_world()->world_placement.position.x, 3.0f, 1e-4f);
    EXPECT_NEAR(trailer->chassis_model->node.update_world()->world_placement.position.x, 0.0f, 1e-4f);

    put_trailer_model(
        {{"hook", test::trailer_hook}, {"wheel_r_0", {-1.0f, 0.5f, 4.0f}}, {"wheel_r_1", {1.0f, 0.5f, 4.0f}}},
        "bare");
    ASSERT_NE(load_trailer("", "twheel", "bare"), nullptr);
    trailer_vehicle_->cargo.assign(cargo.get());
    ASSERT_NE(build_trailer<physics_trailer_u>(), nullptr);
    // The cargo here is nameless: its name is the unit system's.
    const std::string tail = "') defined for trailer ('trailer.test') but no cargo locator found in the trailer model!";
    bool warned = false;
    for (const auto& [text, level] : log_.messages)
        warned |= level == LOG_WARNING && text.starts_with("Cargo item ('") && text.ends_with(tail);
    EXPECT_TRUE(warned);
    token_t::from_string("night", cargo->cargo_model_look);
    ASSERT_NE(build_trailer<physics_trailer_u>(), nullptr);
    EXPECT_EQ(trailer_->cargo_model.get(), nullptr);
    EXPECT_TRUE(log_.has("Can't load cargo model: '/model/crate.zmd' [variant=''; look='night']!", LOG_ERROR));
}

// A cargo with animations gets an animator bound to its model, which the
// trailer's per-frame update drives: the crate has no animation of the idle
// parameter's name, so the first update reports it cannot start it.
TEST_F(trailer_build, the_cargo_animator_is_bound_and_driven_each_frame)
{
    put_locator_model("crate", {});
    ASSERT_NE(load_trailer(), nullptr);
    owner_ptr_t<cargo_item_u> cargo;
    cargo.move_assign(create_default_unit<cargo_item_u>());
    cargo->cargo_model.assign(load_model_desc("/model/crate.zmd"));
    trailer_vehicle_->cargo.assign(cargo.get());
    physics_trailer_u* trailer = build_trailer<physics_trailer_u>();
    ASSERT_NE(trailer, nullptr);
    EXPECT_EQ(trailer->cargo_animator.get(), nullptr);

    owner_ptr_ret_t<anim_idle_u> idle = create_default_unit<anim_idle_u>();
    owner_ptr_t<unit_base_t> made;
    made.adopt(idle);
    ASSERT_TRUE(cargo->cargo_animations.set_count(1));
    cargo->cargo_animations[0] = std::move(made);
    trailer = build_trailer<physics_trailer_u>();
    ASSERT_NE(trailer, nullptr);
    ASSERT_NE(trailer->cargo_animator.get(), nullptr);
    EXPECT_EQ(trailer->cargo_animator->model.get(), trailer->cargo_model.get());
    log_.messages.clear();
    trailer->update_effects(nullptr, 1.0f / 60.0f);
    EXPECT_TRUE(log_.has_prefix("Idle animation '"));
}

// The wheel joints' spring (50080, 2504) at 60 Hz is ERP 0.25 and CFM
// 0.00029952.
TEST_F(trailer_build, wheel_joints_spring_along_y_and_hold_the_axle)
{
    test::recording_server_t recording;
    std::unique_ptr<test::recording_scene_t> scene = recording.create_recording_scene(1.0f);
    scene->set_steps_per_second(60);
    ASSERT_NE(load_trailer(), nullptr);
    trailer_.move_assign(create_default_unit<physics_trailer_u>());
    ASSERT_TRUE(trailer_->init(scene.get(), trailer_vehicle_.get(), nullptr));
    ASSERT_EQ(trailer_->wheel_joints.size(), 4u);
    for (const auto& joint : trailer_->wheel_joints) {
        const auto* recorded = static_cast<const test::recording_joint_t*>(joint.get());
        EXPECT_NEAR(recorded->suspension_erp, 0.25f, 1e-6f);
        EXPECT_NEAR(recorded->suspension_cfm, 0.00029952f, 1e-8f);
    }
    trailer_.reset();
}

// Two stand-in bodies at the last rear pair serve every wheel: wheels 0 to
// 3 of six take bodies 0, 1, 0, 1 and wheels 4 and 5 bodies 0 and 1, drawn
// offset from rear wheels 4 and 5.
TEST_F(trailer_build, two_bodies_stand_in_for_six_rear_wheels)
{
    put_trailer_model(test::trailer_locators(6));
    auto* trailer = build_trailer<physics_trailer_traffic_u>({0.0f, 0.0f, 0.0f});
    ASSERT_NE(trailer, nullptr);
    ASSERT_EQ(trailer->wheel_bodies.size(), 2u);
    const uint32_t expected[] = {0, 1, 0, 1, 0, 1};
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(trailer->wheel_actor_index(i), expected[i]) << i;
    for (uint32_t a = 0; a < 2; ++a) {
        const vec3_t at = trailer->wheel_bodies[a]->get_world_placement().position;
        EXPECT_NEAR(vec3_t::length(at - trailer->wheel_position(4 + a)), 0.0f, 1e-5f) << a;
    }
    for (uint32_t i = 0; i < 6; ++i) {
        const vec3_t drawn = trailer->get_history_wheel_placement(i).position;
        EXPECT_NEAR(vec3_t::length(drawn - trailer->wheel_position(i)), 0.0f, 1e-4f) << i;
    }
}

// With front wheels, the stand-in bodies' index of the last rear wheels
// passes the two bodies: those wheels are not drawn (one line per trailer)
// instead of reading past the bodies.
TEST_F(trailer_build, front_wheels_on_two_bodies_draw_what_they_can)
{
    put_trailer_model(test::trailer_locators(4, 2));
    auto* trailer = build_trailer<physics_trailer_traffic_u>();
    ASSERT_NE(trailer, nullptr);
    ASSERT_EQ(trailer->wheel_models.count(), 6u);
    const uint32_t expected[] = {0, 1, 0, 1, 2, 3};
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(trailer->wheel_actor_index(i), expected[i]) << i;
    test::open_draw_context_t view;
    trailer->update_models(view, true);
    trailer->update_models(view, true);
    size_t lines = 0;
    for (const auto& m : log_.messages)
        lines += m.first == "[physics_trailer_u] Trailer trailer.test: wheel 4 has no wheel body to follow; it is not "
                            "drawn.";
    EXPECT_EQ(lines, 1u);
    // Wheels without a body are not placed; the others are.
    EXPECT_EQ(trailer->wheel_models.at(4)->node.local_placement.position, (vec3_t{0.0f, 0.0f, 0.0f}));
    EXPECT_GT(trailer->wheel_models.at(2)->node.local_placement.position.z, 3.0f);
}

// What the build refuses: a wheel radius not above 0, a chassis model that
// gives no instance, a player trailer's wheel mass not above 0. Nothing is
// built, and the operations that need bodies do nothing.
TEST_F(trailer_build, definitions_it_cannot_build_leave_no_bodies)
{
    struct case_t {
        const char* name;
        const char* wheel;
        const char* extra_keys;
        const char* look;
        bool player;
        const char* message;
    };
    const case_t cases[] = {
        {"flat wheel", "flatwheel", "", "default", false,
         "[physics_trailer_u] Trailer trailer.test: wheel_radius 0 is not above 0; no trailer is built."},
        {"unknown look", "twheel", "", "night", false,
         "Unable to load physics_trailer visual model with look: night, variant:  ...!"},
        {"no wheel mass", "twheel", " wheel_mass: 0\n", "default", true,
         "[physics_trailer_u] Trailer trailer.test: wheel_mass 0 is not above 0; no trailer is built."},
    };
    put_wheel_model("flatwheel", 0.0f);
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        log_.messages.clear();
        ASSERT_NE(load_trailer(c.extra_keys, c.wheel), nullptr);
        token_t::from_string(c.look, trailer_vehicle_->look);
        if (c.player)
            trailer_.move_assign(create_default_unit<physics_trailer_actor_u>());
        else
            trailer_.move_assign(create_default_unit<physics_trailer_u>());
        EXPECT_FALSE(trailer_->init(physics_.get(), trailer_vehicle_.get(), nullptr));
        EXPECT_TRUE(log_.has(c.message, LOG_ERROR));
        EXPECT_EQ(trailer_->chassis_body, nullptr);
        EXPECT_TRUE(trailer_->wheel_bodies.empty());
        std::unique_ptr<physics_actor_dynamic_t> towing = physics_->create_dynamic_actor();
        trailer_->connect(towing.get(), {0.0f, 1.0f, 0.0f});
        EXPECT_FALSE(trailer_->is_attached());
        trailer_->update_effects(nullptr, 0.5f);
        trailer_->physics_step();
        trailer_->set_actors_enabled(true);
        trailer_->disconnect();
        run(0.1f);
    }
}

// A scene that refuses joints: every wheel is left out with a line, and the
// trailers step and draw without them.
TEST_F(trailer_build, wheels_the_scene_refuses_are_left_out)
{
    test::recording_server_t refusing;
    refusing.refuse.joint = true;
    std::unique_ptr<test::recording_scene_t> scene = refusing.create_recording_scene(1.0f);
    scene->set_steps_per_second(60);
    ASSERT_NE(load_trailer(), nullptr);
    for (int player = 0; player < 2; ++player) {
        log_.messages.clear();
        if (player)
            trailer_.move_assign(create_default_unit<physics_trailer_actor_u>());
        else
            trailer_.move_assign(create_default_unit<physics_trailer_u>());
        ASSERT_TRUE(trailer_->init(scene.get(), trailer_vehicle_.get(), nullptr));
        EXPECT_TRUE(log_.has("[physics_trailer_u] Trailer trailer.test: the scene refused wheel 3; the trailer goes "
                             "without it.",
                             LOG_ERROR));
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_EQ(trailer_->wheel_bodies[i], nullptr) << i;
        trailer_->set_placement({});
        trailer_->physics_step();
        trailer_->update_effects(nullptr, 0.1f);
        test::open_draw_context_t view;
        trailer_->update_models(view, true);
        (void)trailer_->get_history_wheel_placement(1);
        (void)physics_trailer_axle_centre(*trailer_.get());
        trailer_.reset();
    }
}

// The probe runs at most every 0.3 s; a group-9 hit sets the surface but no
// ground item. Group 0 meets everything but the trailers' chassis groups.
TEST_F(trailer_build, the_ground_probe_every_three_tenths)
{
    flat_ground();
    set_pair(24, 9, true);
    physics_trailer_u* trailer = build_trailer<physics_trailer_u>();
    ASSERT_NE(trailer, nullptr);
    ground_->group = 9;
    trailer->update_effects(nullptr, 0.1f);
    EXPECT_EQ(trailer->surface_code, 9);
    EXPECT_EQ(trailer->get_ground_item(), nullptr);
    EXPECT_FLOAT_EQ(trailer->probe_timer, 0.3f);
    ground_->group = 14;
    trailer->update_effects(nullptr, 0.1f);
    trailer->update_effects(nullptr, 0.1f);
    EXPECT_EQ(trailer->surface_code, 9);
    trailer->update_effects(nullptr, 0.1001f);
    EXPECT_EQ(trailer->surface_code, 14);
    const uint8_t* table = physics_->collision_table;
    EXPECT_EQ(table[0 * 32 + 4], 0);
    EXPECT_EQ(table[4 * 32 + 0], 0);
    EXPECT_EQ(table[0 * 32 + 11], 0);
    EXPECT_EQ(table[11 * 32 + 0], 0);
    EXPECT_EQ(table[0 * 32 + 14], 1);
    EXPECT_EQ(table[3 * 32 + 0], 1);
}

// Coupling moves the trailer's hook onto the given point, takes the
// support away and swaps the braces; uncoupling puts everything back and
// clears the lights, effects and last placement.
TEST_F(trailer_build, connect_then_disconnect)
{
    physics_trailer_u* trailer = build_trailer<physics_trailer_u>();
    ASSERT_NE(trailer, nullptr);
    model_object_u& chassis = *trailer->chassis_model.get();
    token_t off;
    token_t::from_string("brace_off", off);
    chassis.set_part_visible(off, false);
    std::unique_ptr<physics_actor_dynamic_t> towing = physics_->create_dynamic_actor();
    const vec3_t hook{1.0f, 2.5f, -3.0f};
    trailer->connect(towing.get(), hook);
    EXPECT_TRUE(trailer->is_attached());
    EXPECT_FALSE(trailer->support_shape->is_enabled());
    EXPECT_NEAR(vec3_t::length(physics_trailer_hook_position(*trailer) - hook), 0.0f, 1e-4f);
    EXPECT_EQ(trailer->coupling_joint->kind(), PHYSICS_JOINT_ball);
    EXPECT_FALSE(part_visible(chassis, "brace_on"));
    EXPECT_TRUE(part_visible(chassis, "brace_off"));
    trailer->part_light_mask = 0x5;
    trailer->effect_flags = 0x8;
    trailer->update_effects(nullptr, 0.1f);
    trailer->disconnect();
    EXPECT_FALSE(trailer->is_attached());
    EXPECT_TRUE(trailer->support_shape->is_enabled());
    EXPECT_TRUE(part_visible(chassis, "brace_on"));
    EXPECT_FALSE(part_visible(chassis, "brace_off"));
    EXPECT_EQ(trailer->part_light_mask, 0u);
    EXPECT_EQ(trailer->effect_flags, 0u);
    EXPECT_EQ(trailer->last_placement.position, (vec3_t{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(trailer->last_placement.orientation, (quat_t{1.0f, 0.0f, 0.0f, 0.0f}));
}

// Rolling backwards turns the drawn spin negative, kept above -360.
TEST_F(trailer_build, reversing_spins_the_wheels_back)
{
    physics_trailer_u* trailer = build_trailer<physics_trailer_u>();
    ASSERT_NE(trailer, nullptr);
    // Forward is -z: 2 m/s along +z is reversing.
    trailer->chassis_body->set_linear_velocity({0.0f, 0.0f, 2.0f});
    const float per_second = -2.0f / 0.5f * 57.29577791868205f;
    trailer->advance_wheels(1.0f);
    EXPECT_NEAR(trailer->wheel_spin, per_second, 1e-3f);
    trailer->advance_wheels(1.0f);
    EXPECT_NEAR(trailer->wheel_spin, std::fmod(2.0f * per_second, 360.0f), 1e-3f);
    for (int i = 0; i < 20; ++i) {
        trailer->advance_wheels(0.7f);
        EXPECT_LT(trailer->wheel_spin, 0.0f);
        EXPECT_GT(trailer->wheel_spin, -360.0f);
    }
}

// Ten seconds on a flat mesh: the trailer comes to rest on its wheels and
// support sphere, level, without the solver ending the program.
TEST_F(trailer_build, it_settles_on_its_wheels_and_support)
{
    flat_ground();
    physics_trailer_u* trailer = build_trailer<physics_trailer_u>();
    ASSERT_NE(trailer, nullptr);
    run(10.0f);
    const placement_t at = trailer->get_placement();
    EXPECT_NEAR(at.position.y, 0.0f, 0.15f);
    EXPECT_GT(quat_rotate_vector(at.orientation, {0.0f, 1.0f, 0.0f}).y, 0.99f);
    EXPECT_LT(trailer->speed, 0.05f);
    EXPECT_NEAR(at.position.z, 0.0f, 0.1f);
}

// Forces on a parked player trailer after one step: the braking force
// -1.1 x 2504 x v on x and z while uncoupled, rolling resistance above
// 0.05 m/s, neither braking force while coupled.
TEST_F(trailer_actor, parked_braking_and_rolling_resistance)
{
    struct case_t {
        float v;
        bool coupled;
        float expected_x;
    };
    const float rolling = 0.02f * 2504.0f;
    const case_t cases[] = {{1.0f, false, -2754.4f - rolling}, {0.04f, false, -1.1f * 2504.0f * 0.04f},
                            {1.0f, true, -rolling}, {0.04f, true, 0.0f}};
    for (const case_t& c : cases) {
        auto* trailer = build_trailer<physics_trailer_actor_u>({0.0f, 10.0f, 0.0f});
        ASSERT_NE(trailer, nullptr);
        std::unique_ptr<physics_actor_dynamic_t> towing = physics_->create_dynamic_actor();
        if (c.coupled)
            trailer->connect(towing.get(), physics_trailer_hook_position(*trailer));
        trailer->chassis_body->set_linear_velocity({c.v, 0.0f, 0.0f});
        trailer->chassis_body->set_force({0.0f, 0.0f, 0.0f});
        trailer->physics_step();
        const vec3_t force = trailer->chassis_body->force();
        EXPECT_NEAR(force.x, c.expected_x, 0.05f) << c.v << " " << c.coupled;
        EXPECT_NEAR(force.z, 0.0f, 1e-3f);
        trailer_.reset();
    }
}

// The player trailer's build: its mass, tyres and sliders, and suspension
// scales that carry the static loads at rest compression; on the flat mesh
// its springs stay near rest.
TEST_F(trailer_actor, suspensions_carry_the_static_loads)
{
    flat_ground();
    auto* trailer = build_trailer<physics_trailer_actor_u>();
    ASSERT_NE(trailer, nullptr);
    EXPECT_NEAR(trailer->chassis_body->mass(), 2504.0f, 1e-2f);
    EXPECT_NEAR(trailer->wheel_inertia, 0.5f * 100.0f * 0.25f, 1e-5f);
    ASSERT_EQ(trailer->wheel_friction.count(), 4u);
    EXPECT_NEAR(trailer->wheel_friction.at(0)->inertia, 125.0f, 1e-4f);
    EXPECT_NEAR(trailer->wheel_friction.at(0)->radius, 0.5f, 1e-6f);
    ASSERT_EQ(trailer->wheel_joints.size(), 4u);
    ASSERT_EQ(trailer->suspensions.size(), 4u);
    // No front wheels: the hook (|z| 5) stands in for a front pair; the
    // rear levers are 4 and 5.5.
    const float weight = 2504.0f * 9.81f;
    const float front = weight * 9.5f / ((9.5f + 2.0f * 5.0f) * 2.0f);
    const float rear = (weight - 2.0f * front) / 4.0f;
    EXPECT_NEAR(trailer->static_loads.rear, rear, 0.5f);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(trailer->wheel_joints[i]->kind(), PHYSICS_JOINT_slider);
        const physics_suspension_t& s = trailer->suspensions[i];
        EXPECT_NEAR(s.spring(s.rest_compression) * s.spring_scale, rear, 0.5f) << i;
    }
    run(3.0f);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_NEAR(trailer->suspensions[i].compression, trailer->suspensions[i].rest_compression, 0.05f) << i;
    EXPECT_LT(trailer->speed, 0.05f);
}

// The brake works against the wheel's spin, whichever way it turns.
TEST_F(trailer_actor, the_brake_works_against_the_spin)
{
    for (const float spin : {5.0f, -5.0f}) {
        float after[2] = {};
        for (int braked = 0; braked < 2; ++braked) {
            auto* trailer = build_trailer<physics_trailer_actor_u>();
            ASSERT_NE(trailer, nullptr);
            trailer->brake = float(braked);
            trailer->rolling[0] = spin;
            trailer->wheel_contacts[0] = 1;
            trailer->physics_step();
            after[braked] = trailer->rolling[0];
            trailer_.reset();
        }
        if (spin > 0.0f)
            EXPECT_LT(after[1], after[0]);
        else
            EXPECT_GT(after[1], after[0]);
    }
}

// A chassis contact starts the 0.5 s timer unless the other shape is of
// group 9; a wheel contact sets its flag and the surface code.
TEST_F(trailer_actor, contacts_start_the_timer_and_mark_the_wheels)
{
    auto* trailer = build_trailer<physics_trailer_actor_u>();
    ASSERT_NE(trailer, nullptr);
    physics_shape_t& chassis = *trailer->chassis_shapes[0];
    std::unique_ptr<physics_shape_t> other = physics_->create_shape();
    other->group = 9;
    trailer->on_chassis_contact_timer(chassis, *other);
    EXPECT_FLOAT_EQ(trailer->contact_timer, -1.0f);
    other->group = 14;
    trailer->on_chassis_contact_timer(*other, chassis);
    EXPECT_FLOAT_EQ(trailer->contact_timer, 0.5f);
    trailer->update_effects(nullptr, 0.2f);
    EXPECT_FLOAT_EQ(trailer->contact_timer, 0.3f);
    other->group = 17;
    trailer->on_wheel_contact(*trailer->wheel_shapes[2], *other);
    EXPECT_EQ(trailer->surface_code, 17);
    EXPECT_EQ(trailer->wheel_contacts[2], 1);
    EXPECT_EQ(trailer->wheel_contacts[1], 0);
}

// The tow point moving 1 m in 1/60 s gets 60 m/s; a dt of 0 does nothing.
TEST_F(trailer_traffic, the_tow_point_follows_the_hook)
{
    auto* trailer = build_trailer<physics_trailer_traffic_u>();
    ASSERT_NE(trailer, nullptr);
    EXPECT_EQ(trailer->wheel_bodies.size(), 2u);
    EXPECT_EQ(trailer->chassis_group, 11u);
    EXPECT_FLOAT_EQ(trailer->side_correction_speed, 8.0f);
    EXPECT_NEAR(trailer->tow_actor->mass(), 100.1f, 1e-3f);
    EXPECT_FALSE(trailer->tow_actor->gravity_enabled());
    EXPECT_EQ(trailer->tow_joint->kind(), PHYSICS_JOINT_linear_motor);
    const vec3_t hook = physics_trailer_hook_position(*trailer);
    trailer->connect(nullptr, hook);
    EXPECT_TRUE(trailer->is_attached());
    EXPECT_EQ(trailer->chassis_shapes[0]->group, 11u);
    trailer->move_tow_point(hook + vec3_t{1.0f, 0.0f, 0.0f}, 1.0f / 60.0f);
    EXPECT_NEAR(trailer->tow_actor->linear_velocity().x, 60.0f, 1e-3f);
    EXPECT_NEAR(trailer->tow_actor->linear_velocity().z, 0.0f, 1e-4f);
    trailer->move_tow_point(hook + vec3_t{5.0f, 0.0f, 0.0f}, 0.0f);
    EXPECT_NEAR(trailer->previous_hook.x, hook.x + 1.0f, 1e-5f);
    EXPECT_NEAR(trailer->tow_actor->linear_velocity().x, 60.0f, 1e-3f);
    trailer->disconnect();
    EXPECT_EQ(trailer->chassis_shapes[0]->group, 4u);
}

// A trailer leaning 60° uncouples at its upright check; at 45° it stays.
TEST_F(trailer_traffic, a_tipped_trailer_uncouples)
{
    for (const float degrees : {45.0f, 60.0f}) {
        auto* trailer = build_trailer<physics_trailer_traffic_u>();
        ASSERT_NE(trailer, nullptr);
        trailer->connect(nullptr, physics_trailer_hook_position(*trailer));
        placement_t tilted = trailer->get_placement();
        tilted.orientation = quat_from_axis_angle({0.0f, 0.0f, 1.0f}, degrees * 0.017453293f);
        trailer->set_placement(tilted);
        const bool upright = degrees < 50.0f;
        EXPECT_EQ(trailer->check_upright(), upright) << degrees;
        EXPECT_EQ(trailer->is_attached(), upright) << degrees;
        trailer_.reset();
    }
}

// The side corrections of c = 8: coupled, sideways and upward slip; parked,
// sideways and along; each times the chassis mass x 0.1 x 60.
TEST_F(trailer_traffic, side_corrections_coupled_and_parked)
{
    struct case_t {
        vec3_t velocity;
        bool coupled;
        vec3_t correction;
    };
    const case_t cases[] = {{{3.0f, 10.0f, -12.0f}, true, {-3.0f, -8.0f, 0.0f}},
                            {{-20.0f, -1.0f, 5.0f}, true, {8.0f, 0.0f, 0.0f}},
                            {{3.0f, 10.0f, -12.0f}, false, {-3.0f, 0.0f, 8.0f}},
                            {{-2.0f, 0.0f, 5.0f}, false, {2.0f, 0.0f, -5.0f}}};
    for (const case_t& c : cases) {
        auto* trailer = build_trailer<physics_trailer_traffic_u>({0.0f, 10.0f, 0.0f});
        ASSERT_NE(trailer, nullptr);
        if (c.coupled)
            trailer->connect(nullptr, physics_trailer_hook_position(*trailer));
        // New bodies sleep until their island wakes them; a sleeping
        // wheel ends the step.
        for (auto& body : trailer->wheel_bodies)
            body->set_sleeping(false);
        physics_actor_dynamic_t& wheel = *trailer->wheel_bodies[1];
        wheel.set_linear_velocity(c.velocity);
        wheel.set_force({0.0f, 0.0f, 0.0f});
        trailer->physics_step();
        const vec3_t expected = c.correction * (800.8f * 6.0f);
        EXPECT_NEAR(vec3_t::length(wheel.force() - expected), 0.0f, 0.05f)
            << c.velocity.x << " " << c.coupled << " got " << wheel.force().x << " " << wheel.force().y << " "
            << wheel.force().z;
        trailer_.reset();
    }
}

// The traffic trailer's hit timer: a contact with a group-1 shape sets 15 s,
// which the frames count down to 0; the base trailer's hit flag is set once.
TEST_F(trailer_traffic, the_hit_timer_and_flag)
{
    auto* trailer = build_trailer<physics_trailer_traffic_u>();
    ASSERT_NE(trailer, nullptr);
    std::unique_ptr<physics_shape_t> truck = physics_->create_shape();
    truck->group = 14;
    trailer->on_contact(*trailer->chassis_shapes[0], *truck);
    EXPECT_FLOAT_EQ(trailer->hit_timer, 0.0f);
    truck->group = 1;
    trailer->on_contact(*trailer->chassis_shapes[0], *truck);
    EXPECT_FLOAT_EQ(trailer->hit_timer, 15.0f);
    trailer->update_effects(nullptr, 14.0f);
    EXPECT_FLOAT_EQ(trailer->hit_timer, 1.0f);
    trailer->update_effects(nullptr, 2.0f);
    EXPECT_FLOAT_EQ(trailer->hit_timer, 0.0f);

    physics_trailer_u* base = build_trailer<physics_trailer_u>();
    ASSERT_NE(base, nullptr);
    physics_shape_t& chassis = *base->chassis_shapes[0];
    ASSERT_TRUE(chassis.contact_listener);
    truck->group = 14;
    chassis.contact_listener(chassis, *truck, {}, {});
    EXPECT_EQ(base->hit, 0);
    truck->group = 1;
    chassis.contact_listener(chassis, *truck, {}, {});
    EXPECT_EQ(base->hit, 1);
}

}  // namespace
}  // namespace zarel
