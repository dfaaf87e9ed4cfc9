// The truck built in a small ODE scene: what init and create_physics make,
// what they refuse, placing it and putting it on the ground.
#include <gtest/gtest.h>

#include <cmath>

#include "gamesup/hookup/flares.h"
#include "gamesup/physics/physics_joint.h"
#include "gamesup/vehicle/truck_scene.h"
#include "support/open_draw_context.h"
#include "support/recording_physics.h"
#include "gamesup/vehicle/cargo_item.h"
#include "model/model_coll.h"
#include "model/model_desc.h"
#include "model/model_object.h"
#include "zlcore/units/unit_reader.h"

namespace zarel {
namespace {

using truck_build = test::truck_scene;

TEST_F(truck_build, a_complete_truck_gets_its_bodies_shapes_and_joints)
{
    ASSERT_TRUE(build_truck());
    physics_vehicle_u& t = *truck_.get();
    ASSERT_NE(t.chassis_body, nullptr);
    ASSERT_NE(t.cabin_body, nullptr);
    ASSERT_NE(t.cabin_joint, nullptr);
    EXPECT_EQ(t.cabin_joint->kind(), PHYSICS_JOINT_hinge2);
    EXPECT_EQ(t.cabin_offset, (vec3_t{0.0f, 2.0f, -2.5f}));
    EXPECT_FLOAT_EQ(t.chassis_body->mass(), 1506.0f);
    EXPECT_FLOAT_EQ(t.cabin_body->mass(), 200.0f);
    ASSERT_EQ(t.get_wheel_count(), 6u);
    ASSERT_EQ(t.wheel_bodies.size(), 6u);
    ASSERT_EQ(t.wheel_joints.size(), 6u);
    ASSERT_EQ(t.wheel_friction.count(), 6u);
    EXPECT_EQ(t.steering_angles.size(), 2u);
    // 0.5 x 100 kg x (0.5 m)^2; the tyre's is ten times that.
    EXPECT_FLOAT_EQ(t.wheel_inertia, 12.5f);
    EXPECT_FLOAT_EQ(t.wheel_friction.at(0)->inertia, 125.0f);
    EXPECT_FLOAT_EQ(t.wheel_friction.at(0)->radius, 0.5f);
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(t.wheel_shapes[i]->group, truck_wheel_group) << i;
        EXPECT_EQ(t.wheel_shapes[i]->material, 0u) << i;
        EXPECT_EQ(t.wheel_joints[i]->kind(), PHYSICS_JOINT_slider) << i;
        EXPECT_EQ(t.wheel_driven[i], i >= 2 ? 1 : 0) << i;
        EXPECT_FLOAT_EQ(t.wheel_bodies[i]->mass(), 100.0f) << i;
    }
    EXPECT_EQ(t.driven_wheel_count, 4u);
    ASSERT_EQ(t.chassis_shapes.size(), 1u);
    EXPECT_EQ(t.chassis_shapes[0]->group, truck_chassis_group);
    EXPECT_EQ(t.chassis_shapes[0]->material, 1u);
    ASSERT_EQ(t.cabin_shapes.size(), 1u);
    EXPECT_EQ(t.cabin_shapes[0]->group, truck_cabin_group);
    // Two or more ratios: gear 1 at the speed matched from neutral.
    EXPECT_EQ(t.gear, 1);
    EXPECT_EQ(t.engine_rpm, engine_idle_rpm);
    // The loads carry the chassis and the cabin hung on it: 2 front + 4 rear
    // wheels; about the chassis' centre (z = 0) they balance the cabin's
    // weight at its locator's z = -2.5 (front axle at -3, rear pairs at 2
    // and 3.5).
    const float cabin_weight = t.chassis_data().cabin_mass * 9.81f;
    EXPECT_NEAR(2.0f * t.static_loads.front + 4.0f * t.static_loads.rear, 1506.0f * 9.81f + cabin_weight, 0.5f);
    EXPECT_NEAR(-3.0f * 2.0f * t.static_loads.front + (2.0f + 3.5f) * 2.0f * t.static_loads.rear,
                -2.5f * cabin_weight, 2.0f);
    for (uint32_t i = 0; i < 6; ++i) {
        const physics_suspension_t& s = t.suspensions[i];
        const float load = i < 2 ? t.static_loads.front : t.static_loads.rear;
        EXPECT_NEAR(s.spring(s.rest_compression) * s.spring_scale, load, 0.01f * load) << i;
        EXPECT_FLOAT_EQ(s.length_offset, 0.6f - 0.5f + s.rest_compression) << i;
    }
    // The front point: the chassis box reaches 3.5 m along +z.
    EXPECT_NEAR(t.front_point.z, 3.5f, 1e-4f);
    EXPECT_EQ(t.get_cabin_camera_offset(), (vec3_t{0.0f, 0.0f, 0.0f}));
    ASSERT_NE(t.chassis_model.get(), nullptr);
    EXPECT_TRUE(log_.has("Test", LOG_ERROR) == false);
}

TEST_F(truck_build, placing_moves_chassis_cabin_and_wheels_together)
{
    ASSERT_TRUE(build_truck());
    placement_t at;
    at.position = {10.0f, 2.0f, -5.0f};
    at.orientation = quat_from_axis_angle({0.0f, 1.0f, 0.0f}, 1.5707964f);
    truck_->set_placement(at);
    const placement_t back = truck_->get_placement();
    EXPECT_NEAR(back.position.x, 10.0f, 1e-4f);
    EXPECT_NEAR(back.position.y, 2.0f, 1e-4f);
    const vec3_t cabin = truck_->get_cabin_placement().position;
    const vec3_t expected_cabin = at.position + quat_rotate_vector(at.orientation, truck_->cabin_offset);
    EXPECT_NEAR(cabin.x, expected_cabin.x, 1e-4f);
    EXPECT_NEAR(cabin.z, expected_cabin.z, 1e-4f);
    for (uint32_t i = 0; i < 6; ++i) {
        const vec3_t wheel = truck_->wheel_bodies[i]->get_world_placement().position;
        const vec3_t expected = at.position + quat_rotate_vector(at.orientation, truck_->wheel_position(i));
        EXPECT_NEAR(wheel.x, expected.x, 1e-4f) << i;
        EXPECT_NEAR(wheel.z, expected.z, 1e-4f) << i;
    }
}

TEST_F(truck_build, place_on_ground_stands_the_truck_on_the_mesh_below)
{
    flat_ground(3.0f);
    ASSERT_TRUE(build_truck());
    placement_t at;
    at.position = {1.0f, 10.0f, 2.0f};
    truck_->set_placement(at);
    truck_->place_on_ground();
    EXPECT_NEAR(truck_->get_placement().position.y, 3.0f, 1e-4f);
    EXPECT_NEAR(truck_->get_placement().position.x, 1.0f, 1e-4f);
    // Nothing within 20 m below: the truck stays where it is.
    at.position = {1.0f, 30.0f, 2.0f};
    truck_->set_placement(at);
    truck_->place_on_ground();
    EXPECT_NEAR(truck_->get_placement().position.y, 30.0f, 1e-4f);
}

TEST_F(truck_build, a_model_without_a_cabin_locator_gives_no_cabin)
{
    put_truck_models(test::truck_locators(false), "nocab");
    driveable_vehicle_data_u* data = load_definition("", "nocab");
    ASSERT_NE(data, nullptr);
    make_vehicle(data);
    truck_.move_assign(create_default_unit<physics_vehicle_u>());
    ASSERT_TRUE(truck_->init(physics_.get(), vehicle_.get(), nullptr));
    EXPECT_EQ(truck_->cabin_body, nullptr);
    EXPECT_EQ(truck_->cabin_joint, nullptr);
    EXPECT_TRUE(truck_->cabin_shapes.empty());
    placement_t at;
    at.position = {0.0f, 1.0f, 0.0f};
    truck_->set_placement(at);
    EXPECT_EQ(truck_->get_cabin_placement().position, truck_->get_placement().position);
    // The step runs without a cabin.
    run(0.1f);
}

// What a truck cannot be built without: each case logs a line naming the
// definition and what it lacks, and nothing is built.
TEST_F(truck_build, missing_parts_and_masses_build_nothing)
{
    const struct {
        const char* name;
        const unit_descriptor_t* removed;
        const char* keys;
        const char* message;
    } cases[] = {
        {"no engine", &vehicle_engine_accessory_u::descriptor, "", " has no engine accessory"},
        {"no transmission", &vehicle_transmission_accessory_u::descriptor, "", " has no transmission accessory"},
        {"no brakes", &vehicle_brakes_accessory_u::descriptor, "", " has no brakes accessory"},
        {"truck mass 0", nullptr, " truck_mass: 0\n", ": truck_mass 0 is not above 0"},
        {"wheel mass -1", nullptr, " wheel_mass: -1\n", ": wheel_mass -1 is not above 0"},
    };
    for (const auto& c : cases) {
        log_.messages.clear();
        driveable_vehicle_data_u* data = load_definition(c.keys);
        ASSERT_NE(data, nullptr) << c.name;
        make_vehicle(data);
        for (uint32_t i = 0; c.removed && i < vehicle_->accessories.count(); ++i)
            if (vehicle_->accessories[i].get()->get_descriptor() == c.removed)
                vehicle_->accessories[i].reset();
        truck_.move_assign(create_default_unit<physics_vehicle_u>());
        EXPECT_FALSE(truck_->init(physics_.get(), vehicle_.get(), nullptr)) << c.name;
        EXPECT_EQ(truck_->chassis_body, nullptr) << c.name;
        EXPECT_TRUE(truck_->wheel_bodies.empty()) << c.name;
        EXPECT_TRUE(log_.has(std::string("[physics_vehicle_u] Truck truck.test") + c.message + "; no truck is built.",
                             LOG_ERROR))
            << c.name;
        // The operations that need bodies do nothing.
        truck_->physics_step();
        truck_->place_on_ground();
        truck_->set_placement({});
        truck_->add_wear(0.5f);
    }
    // Without chasis_data the truck drives on the class defaults.
    log_.messages.clear();
    driveable_vehicle_data_u* data = load_definition();
    ASSERT_NE(data, nullptr);
    data->chasis_data.reset();
    make_vehicle(data);
    truck_.move_assign(create_default_unit<physics_vehicle_u>());
    EXPECT_TRUE(truck_->init(physics_.get(), vehicle_.get(), nullptr));
    EXPECT_TRUE(log_.has("[physics_vehicle_u] Truck truck.test has no chasis_data; it drives on the defaults.", LOG_ERROR));
    EXPECT_FLOAT_EQ(truck_->cabin_body->mass(), 200.0f);
    EXPECT_EQ(truck_->chassis_data().cdrag, 0.0f);
    run(0.1f);
}

TEST_F(truck_build, a_model_without_an_instance_builds_nothing)
{
    driveable_vehicle_data_u* data = load_definition();
    ASSERT_NE(data, nullptr);
    // The storage keeps no model for a definition it could not check.
    data->model.reset();
    make_vehicle(data);
    truck_.move_assign(create_default_unit<physics_vehicle_u>());
    EXPECT_FALSE(truck_->init(physics_.get(), vehicle_.get(), nullptr));
    EXPECT_EQ(truck_->chassis_body, nullptr);
    EXPECT_TRUE(log_.has("[physics_vehicle_u] Truck truck.test: its model gives no instance; no truck is built.", LOG_ERROR));
}

// A scene that refuses the chassis body: the scene's message and the
// truck's, no bodies, no step; what needs a body does nothing.
TEST_F(truck_build, a_refused_chassis_body_leaves_a_truck_without_bodies)
{
    test::recording_server_t refusing;
    refusing.refuse.actor = true;
    std::unique_ptr<test::recording_scene_t> scene = refusing.create_recording_scene(1.0f);
    driveable_vehicle_data_u* data = load_definition();
    ASSERT_NE(data, nullptr);
    make_vehicle(data);
    truck_.move_assign(create_default_unit<physics_vehicle_u>());
    EXPECT_FALSE(truck_->init(scene.get(), vehicle_.get(), nullptr));
    EXPECT_TRUE(log_.has("[phys] Unable to create dynamic actor!", LOG_ERROR));
    EXPECT_TRUE(log_.has("[physics_vehicle_u] Truck truck.test: the scene refused the chassis body; the truck has no "
                         "physics.",
                         LOG_ERROR));
    EXPECT_EQ(truck_->chassis_body, nullptr);
    EXPECT_TRUE(truck_->wheel_bodies.empty());
    truck_->physics_step();
    truck_->set_placement({});
    truck_->place_on_ground();
    truck_->probe_ground();
    truck_->apply_cabin_torques();
    EXPECT_EQ(truck_->get_placement().position, (vec3_t{0.0f, 0.0f, 0.0f}));
    truck_.reset();
}

// Accessories by class: a later one of a kind replaces an earlier one.
TEST_F(truck_build, accessories_are_picked_by_class_the_later_one_kept)
{
    driveable_vehicle_data_u* data = load_definition();
    ASSERT_NE(data, nullptr);
    make_vehicle(data);
    auto* second = add_accessory<vehicle_engine_accessory_u>();
    second->front_wheel_engine = true;
    truck_.move_assign(create_default_unit<physics_vehicle_u>());
    ASSERT_TRUE(truck_->init(physics_.get(), vehicle_.get(), nullptr));
    EXPECT_EQ(truck_->engine_part(), second);
    // The front-wheel engine drives the front pair.
    EXPECT_EQ(truck_->driven_wheel_count, 2u);
    EXPECT_EQ(truck_->wheel_driven[0], 1);
    EXPECT_EQ(truck_->wheel_driven[5], 0);
}

}  // namespace
}  // namespace zarel

namespace zarel {
namespace {

using truck_models = test::truck_scene;

// Add-ons hang on the chassis model's locators and take hookup models on
// their slots; a missing locator or hookup is logged and skipped, and a
// slot without its hookup name at the same index takes none.
TEST_F(truck_models, add_ons_and_their_hookups)
{
    test::locators_t locators = test::truck_locators();
    locators.push_back({"addon_a", {0.0f, 3.0f, -3.0f}});
    put_truck_models(locators);
    put_locator_model("addon", {{"slot_a", {0.5f, 0.0f, 0.0f}}, {"slot_b", {-0.5f, 0.0f, 0.0f}}});
    put_units("/def/hookups.kul", "vehicle_hookup_accessory : hook.lamp {\n model: \"/model/wheel.zmd\"\n}\n");
    owner_ptr_ret_t<unit_base_t> hookups = load_unit_tree<unit_base_t>("/def/hookups.kul");
    owner_ptr_t<unit_base_t> hookups_kept;
    hookups_kept.adopt(hookups);
    ASSERT_NE(hookups_kept.get(), nullptr);
    driveable_vehicle_data_u* data = load_definition();
    ASSERT_NE(data, nullptr);
    make_vehicle(data);
    auto* roof = add_accessory<vehicle_addon_accessory_u>();
    token_t::from_string("addon_a", roof->locator_name);
    roof->exterior_model.assign(load_model_desc("/model/addon.zmd"));
    for (const char* slot : {"slot_a", "slot_b", "slot_c"}) {
        token_t token;
        token_t::from_string(slot, token);
        roof->slot_name.append_copy(roof->slot_name.count() - 1, token);
    }
    roof->slot_hookup.append_copy(roof->slot_hookup.count() - 1, string_dyn_t("hook.lamp"));
    auto* lost = add_accessory<vehicle_addon_accessory_u>();
    token_t::from_string("nowhere", lost->locator_name);
    lost->exterior_model.assign(load_model_desc("/model/addon.zmd"));
    truck_.move_assign(create_default_unit<physics_vehicle_u>());
    ASSERT_TRUE(truck_->init(physics_.get(), vehicle_.get(), nullptr));
    EXPECT_EQ(truck_->addon_models.count(), 1u);
    EXPECT_EQ(truck_->hookup_models.count(), 1u);
    EXPECT_TRUE(log_.has("[physics_vehicle_u] Cannot find addon locator (nowhere)", LOG_ERROR));
    EXPECT_TRUE(log_.has("Unable to find addon hookup (slot_b)", LOG_ERROR));
    EXPECT_TRUE(log_.has("Unable to find addon locator (slot_c)", LOG_ERROR));
    // Built again, the arrays start over.
    truck_->create_addons(vehicle_.get());
    EXPECT_EQ(truck_->addon_models.count(), 1u);

    // The light parts: bits and the part's switch; a second call changes
    // nothing and says so.
    token_t body;
    token_t::from_string("body", body);
    EXPECT_TRUE(truck_->set_part_light(0x4, body));
    EXPECT_FALSE(truck_->set_part_light(0x4, body));
    EXPECT_EQ(truck_->part_light_mask, 0x4u);
    EXPECT_TRUE(truck_->clear_part_light(0x4, body));
    EXPECT_FALSE(truck_->chassis_model->is_part_visible(0));
    EXPECT_EQ(truck_->part_light_mask, 0u);
    // A part the model does not have is left alone, quietly.
    token_t none;
    token_t::from_string("none", none);
    log_.messages.clear();
    physics_vehicle_u::switch_model_part(truck_->chassis_model.get(), true, none);
    EXPECT_TRUE(log_.messages.empty());
}

// A cargo with a model and a collision: its model sits at the chassis
// model's "cargo" locator and its shapes join the chassis; a cargo model
// that gives no instance is logged and left out.
TEST_F(truck_models, the_cargo_sits_at_its_locator)
{
    put_locator_model("crate", {});
    driveable_vehicle_data_u* data = load_definition();
    ASSERT_NE(data, nullptr);
    make_vehicle(data);
    owner_ptr_t<cargo_item_u> cargo;
    cargo.move_assign(create_default_unit<cargo_item_u>());
    cargo->cargo_model.assign(load_model_desc("/model/crate.zmd"));
    cargo->cargo_collision.assign(load_model_coll("/model/truck.zmc"));
    vehicle_->cargo.assign(cargo.get());
    truck_.move_assign(create_default_unit<physics_vehicle_u>());
    ASSERT_TRUE(truck_->init(physics_.get(), vehicle_.get(), nullptr));
    ASSERT_NE(truck_->cargo_model.get(), nullptr);
    EXPECT_EQ(truck_->cargo_offset, (vec3_t{0.0f, 1.5f, 2.0f}));
    EXPECT_EQ(truck_->chassis_shapes.size(), 2u);

    // No animations, no animator.
    EXPECT_EQ(truck_->cargo_animator.get(), nullptr);

    token_t::from_string("night", cargo->cargo_model_look);
    truck_.move_assign(create_default_unit<physics_vehicle_u>());
    ASSERT_TRUE(truck_->init(physics_.get(), vehicle_.get(), nullptr));
    EXPECT_EQ(truck_->cargo_model.get(), nullptr);
    EXPECT_TRUE(log_.has("Can't load cargo model: '/model/crate.zmd' [variant=''; look='night']!", LOG_ERROR));
}

// A cargo with animations gets an animator bound to its model, which the
// truck's per-frame update drives: the crate has no animation of the idle
// parameter's name, so the first update reports it cannot start it.
TEST_F(truck_models, the_cargo_animator_is_bound_and_driven_each_frame)
{
    put_locator_model("crate", {});
    driveable_vehicle_data_u* data = load_definition();
    ASSERT_NE(data, nullptr);
    make_vehicle(data);
    owner_ptr_t<cargo_item_u> cargo;
    cargo.move_assign(create_default_unit<cargo_item_u>());
    cargo->cargo_model.assign(load_model_desc("/model/crate.zmd"));
    owner_ptr_ret_t<anim_idle_u> idle = create_default_unit<anim_idle_u>();
    owner_ptr_t<unit_base_t> made;
    made.adopt(idle);
    ASSERT_TRUE(cargo->cargo_animations.set_count(1));
    cargo->cargo_animations[0] = std::move(made);
    vehicle_->cargo.assign(cargo.get());
    truck_.move_assign(create_default_unit<physics_vehicle_u>());
    ASSERT_TRUE(truck_->init(physics_.get(), vehicle_.get(), nullptr));
    ASSERT_NE(truck_->cargo_animator.get(), nullptr);
    EXPECT_EQ(truck_->cargo_animator->model.get(), truck_->cargo_model.get());
    EXPECT_EQ(truck_->cargo_animator->params.count(), 1u);

    log_.messages.clear();
    truck_->update_effects(nullptr, 1.0f / 60.0f);
    EXPECT_TRUE(log_.has_prefix("Idle animation '"));
}

}  // namespace
}  // namespace zarel

namespace zarel {
namespace {

// Models are placed relative to the view's origin; an unseen truck draws
// nothing, so its wheels are not placed either.
TEST_F(truck_models, models_are_placed_for_the_view_and_culled)
{
    ASSERT_TRUE(build_truck());
    model_desc_u* wheel = load_model_desc("/model/wheel.zmd");
    ASSERT_NE(wheel, nullptr);
    owner_ptr_t<unit_base_t> made(wheel->create_object(0, 0, model_packet_map_t{}, false));
    model_object_u* rear = static_cast<model_object_u*>(made.get());
    truck_->rear_wheel_models.append_move(truck_->rear_wheel_models.count() - 1, std::move(made));
    placement_t at;
    at.position = {12.0f, 3.0f, -4.0f};
    truck_->set_placement(at);
    test::switch_view_t view;
    // The origin is in 1/256 m: 10 m along x.
    view.view_origin[0] = 10 * 256;
    view.sees = false;
    truck_->update_models(view);
    const placement_t chassis = truck_->chassis_model->node.update_world()->world_placement;
    EXPECT_NEAR(chassis.position.x, 2.0f, 1e-4f);
    EXPECT_NEAR(chassis.position.y, 3.0f, 1e-4f);
    EXPECT_NEAR(rear->node.local_placement.position.x, 0.0f, 1e-6f);
    view.sees = true;
    truck_->update_models(view);
    // The rear-wheel array's first model is wheel 2 (after the two front ones).
    const vec3_t expected = truck_->get_wheel_placement(2).position;
    EXPECT_NEAR(rear->node.update_world()->world_placement.position.x, expected.x - 10.0f, 1e-4f);
    EXPECT_NEAR(rear->node.world_placement.position.z, expected.z, 1e-4f);
}

// The chassis model's hookups read the truck: the part-light mask under
// flare_vehicle_u, nothing (blinking off) under flare_blink_u until the
// chassis bindings are handed over with blinking on.
TEST_F(truck_models, hookups_read_the_light_mask_and_the_blink)
{
    owner_array_t<unit_t> flares;
    ASSERT_TRUE(load_list("/def/flares.kul",
                          "flare_vehicle : hook.head {\n active_flag: 4\n}\nflare_blink : hook.blink {\n}\n", flares));
    test::locators_t locators = test::truck_locators();
    std::vector<std::string> hookups(locators.size());
    locators.push_back({"light_l", {-1.0f, 1.0f, -3.5f}});
    hookups.push_back("hook.head");
    locators.push_back({"blink_l", {-1.2f, 1.0f, -3.5f}});
    hookups.push_back("hook.blink");
    test::put_model_with_locators(scene_, "lit", locators, hookups);
    driveable_vehicle_data_u* data = load_definition("", "lit");
    ASSERT_NE(data, nullptr);
    make_vehicle(data);
    truck_.move_assign(create_default_unit<physics_vehicle_u>());
    ASSERT_TRUE(truck_->init(physics_.get(), vehicle_.get(), nullptr));
    model_object_u& chassis = *truck_->chassis_model.get();
    ASSERT_EQ(chassis.hookups.count(), 2u);
    auto* head = static_cast<flare_vehicle_u*>(chassis.hookups[0].get());
    auto* blink = static_cast<flare_blink_u*>(chassis.hookups[1].get());
    EXPECT_EQ(head->light_bits, &truck_->part_light_mask);
    EXPECT_TRUE(blink->disabled);
    truck_->bind_model_variables_chassis(true);
    EXPECT_FALSE(blink->disabled);
    EXPECT_EQ(head->light_bits, &truck_->part_light_mask);
    truck_->bind_model_variables_chassis(false);
    EXPECT_TRUE(blink->disabled);
}

}  // namespace
}  // namespace zarel
