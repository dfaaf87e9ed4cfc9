// The ODE back end's actors, shapes and joints: what they hand to ODE, how
// bodies sleep and come back into the world, the forces about a centre of
// mass, the arguments ODE would end the program on, and the engine heap.
#include <ode/ode.h>

#include <gtest/gtest.h>

#include <cmath>

#include "ode_fixture.h"
#include "system/system_memory.h"

namespace zarel {
namespace {

using ode_objects = test::ode_scene_fixture;

dGeomID geom_of(const physics_shape_t& shape) { return static_cast<dGeomID>(shape.solver_handle()); }
dBodyID body_of(const physics_actor_t& actor) { return static_cast<dBodyID>(actor.solver_body()); }
vec3_t ode_to_vec3(const dReal* v) { return {float(v[0]), float(v[1]), float(v[2])}; }

void expect_near(const vec3_t& a, const vec3_t& b, float tolerance = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// A primitive at its actor's origin without a turn sits directly in its
// space; one 0.01 off (0.0001 is not below 0.25 x 0.0001) or turned sits in
// a geom transform. A static actor's shapes (in the actor space, as every
// shape with an actor) stand where it stands.
TEST_F(ode_objects, shapes_off_their_actors_origin_sit_in_a_transform)
{
    physics_actor_dynamic_t& body = actor();
    const placement_t off{{0.0f, 0.0f, 0.01f}, {}};
    const placement_t turned{{}, quat_from_axis_angle({0.0f, 1.0f, 0.0f}, 0.5f)};
    const placement_t tiny{{0.0f, 0.0f, 0.004f}, {}};
    const struct {
        const placement_t* local;
        int geom_class;
    } cases[] = {{nullptr, dSphereClass}, {&off, dGeomTransformClass}, {&turned, dGeomTransformClass},
                 {&tiny, dSphereClass}};
    for (const auto& c : cases) {
        physics_shape_t& sphere = shape();
        ASSERT_TRUE(sphere.init_sphere(&body, 0.5f, c.local));
        EXPECT_EQ(dGeomGetClass(geom_of(sphere)), c.geom_class);
        EXPECT_EQ(dGeomGetBody(geom_of(sphere)), body_of(body));
        EXPECT_EQ(dGeomGetData(geom_of(sphere)), &sphere);
        EXPECT_EQ(sphere.kind, PHYSICS_SHAPE_sphere);
        EXPECT_EQ(sphere.parameters[0], 0.5f);
    }
    // The geom sits at the centre of mass: the local place less the offset.
    body.set_mass_offset({0.0f, 0.0f, 0.01f});
    physics_shape_t& centred = shape();
    centred.init_sphere(&body, 0.5f, &off);
    EXPECT_EQ(dGeomGetClass(geom_of(centred)), dSphereClass);

    auto fixed = scene->create_static_actor();
    fixed->set_placement({{5.0f, 1.0f, 0.0f}, {}});
    physics_shape_t& post = shape();
    const placement_t up{{0.0f, 2.0f, 0.0f}, {}};
    post.init_box(fixed.get(), {0.5f, 4.0f, 0.5f}, &up);
    EXPECT_EQ(dGeomGetSpace(geom_of(post)), static_cast<dSpaceID>(scene->solver_actor_space()));
    physics_ray_collision_t hit;
    ASSERT_TRUE(scene->query_ray_closest(0, {0.0f, 2.5f, 0.0f}, {1.0f, 0.0f, 0.0f}, 10.0f, hit));
    EXPECT_EQ(hit.shape, &post);
    EXPECT_NEAR(hit.distance, 4.75f, 1e-4f);
    fixed->set_position({0.0f, -10.0f, 0.0f});
    EXPECT_FALSE(scene->query_ray_closest(0, {0.0f, 2.5f, 0.0f}, {1.0f, 0.0f, 0.0f}, 10.0f, hit));
    shapes.pop_back();
}

// A new body is asleep with auto-sleep on; woken and resting on the
// ground, it goes back to sleep after five still steps (ODE leaves bodies
// touching nothing awake).
TEST_F(ode_objects, new_bodies_sleep_and_fall_asleep_again_when_still)
{
    physics_actor_dynamic_t& fresh = actor();
    EXPECT_TRUE(fresh.is_sleeping());
    EXPECT_TRUE(fresh.auto_sleep());
    EXPECT_TRUE(fresh.gravity_enabled());
    EXPECT_FLOAT_EQ(fresh.mass(), 1.0f);

    ground();
    physics_actor_dynamic_t& body = box_body({0.0f, 0.5f, 0.0f});
    int steps = 0;
    while (!body.is_sleeping() && steps < 20) {
        run(1.0f / 60.0f);
        ++steps;
    }
    EXPECT_EQ(steps, 5);
    body.set_auto_sleep(false);
    body.set_sleeping(false);
    run(0.5f);
    EXPECT_FALSE(body.is_sleeping());
}

// A body beyond 50,000 m up or down goes back to where its step began,
// with its centre of mass where it belongs.
TEST_F(ode_objects, a_body_out_of_the_height_band_comes_back)
{
    for (const vec3_t offset : {vec3_t{0.0f, 0.0f, 0.0f}, vec3_t{0.0f, 1.0f, 0.5f}}) {
        physics_actor_dynamic_t& body = actor();
        body.set_mass_offset(offset);
        body.set_position({1.0f, 2.0f, 3.0f});
        body.set_gravity_enabled(false);
        run(1.0f / 60.0f);
        dBodySetPosition(body_of(body), 1.0, 60000.0, 3.0);
        run(1.0f / 60.0f);
        expect_near(body.placement().position, {1.0f, 2.0f, 3.0f});
        expect_near(ode_to_vec3(dBodyGetPosition(body_of(body))), vec3_t{1.0f, 2.0f, 3.0f} + offset);
        dBodySetPosition(body_of(body), 1.0, -60000.0, 3.0);
        run(1.0f / 60.0f);
        expect_near(body.placement().position, {1.0f, 2.0f, 3.0f});
    }
}

// Positions, turns and the mass offset: the body sits at the actor's
// origin plus its rotation times the offset; turning turns about the
// origin.
TEST_F(ode_objects, the_body_sits_at_the_centre_of_mass)
{
    physics_actor_dynamic_t& body = actor();
    body.set_mass_offset({0.0f, 2.0f, 0.0f});
    body.set_position({1.0f, 0.0f, 0.0f});
    expect_near(ode_to_vec3(dBodyGetPosition(body_of(body))), {1.0f, 2.0f, 0.0f});
    const quat_t quarter = quat_from_axis_angle({0.0f, 0.0f, 1.0f}, 1.5707964f);
    body.set_rotation(quarter);
    expect_near(ode_to_vec3(dBodyGetPosition(body_of(body))), {-1.0f, 0.0f, 0.0f});
    expect_near(body.placement().position, {1.0f, 0.0f, 0.0f});
    body.set_placement({{0.0f, 0.0f, 5.0f}, {}});
    expect_near(ode_to_vec3(dBodyGetPosition(body_of(body))), {0.0f, 2.0f, 5.0f});
    run(1.0f / 60.0f);
    expect_near(body.previous_placement.position, {0.0f, 0.0f, 5.0f});
    EXPECT_EQ(body.render_placement.position, body.current_placement.position);
}

// A force at a point of the actor's frame gives the same torque whichever
// frame the force is given in, with a centre of mass off the origin.
TEST_F(ode_objects, forces_at_actor_points_turn_about_the_centre_of_mass)
{
    const vec3_t force{0.0f, 0.0f, 10.0f};
    const vec3_t point{1.0f, 2.0f, 0.0f};
    physics_actor_dynamic_t& world_frame = actor();
    physics_actor_dynamic_t& actor_frame = actor();
    for (physics_actor_dynamic_t* body : {&world_frame, &actor_frame}) {
        body->set_mass_offset({0.0f, 1.0f, 0.0f});
        body->set_position({3.0f, 0.0f, 0.0f});
    }
    world_frame.add_force_at_relative_position(force, point);
    actor_frame.add_relative_force_at_relative_position(force, point);
    // The lever from the centre of mass (0, 1, 0) to the point is (1, 1, 0).
    expect_near(world_frame.torque(), {10.0f, -10.0f, 0.0f});
    expect_near(actor_frame.torque(), world_frame.torque());
    expect_near(actor_frame.force(), force);
    actor_frame.set_torque({});
    actor_frame.add_relative_torque({0.0f, 1.0f, 0.0f});
    expect_near(actor_frame.torque(), {0.0f, 1.0f, 0.0f});
}

// The masses: totals, the inertia of their shapes, the total replaced
// with the inertia kept, and damping.
TEST_F(ode_objects, masses_spread_as_their_shapes)
{
    physics_actor_dynamic_t& body = actor();
    body.set_mass_box(200.0f, {4.0f, 2.5f, 4.0f});
    dMass mass;
    dBodyGetMass(body_of(body), &mass);
    EXPECT_FLOAT_EQ(float(mass.mass), 200.0f);
    EXPECT_NEAR(mass.I[0], 200.0 / 12.0 * (2.5 * 2.5 + 16.0), 1e-3);
    EXPECT_NEAR(mass.I[5], 200.0 / 12.0 * 32.0, 1e-3);
    body.set_mass(50.0f);
    dBodyGetMass(body_of(body), &mass);
    EXPECT_FLOAT_EQ(body.mass(), 50.0f);
    EXPECT_NEAR(mass.I[5], 200.0 / 12.0 * 32.0, 1e-3);
    body.set_mass_capsule(10.0f, 2.0f, 0.5f);
    dBodyGetMass(body_of(body), &mass);
    EXPECT_FLOAT_EQ(body.mass(), 10.0f);
    EXPECT_LT(mass.I[10], mass.I[0]) << "the capsule lies along z";
    body.set_mass_sphere(3.0f, 1.0f);
    EXPECT_FLOAT_EQ(body.mass(), 3.0f);

    body.set_linear_velocity({1.0f, 0.0f, 0.0f});
    body.set_angular_velocity({0.0f, 1.0f, 0.0f});
    body.apply_damping();
    expect_near(body.linear_velocity(), {0.99f, 0.0f, 0.0f});
    expect_near(body.angular_velocity(), {0.0f, 0.95f, 0.0f});
}

// What ODE would end the program on is refused with a line: masses
// without inertia keep the body's mass, sizes below zero, sizes and
// vertices beyond the world and meshes without a triangle leave the shape
// without kind and geom, rays without a
// direction hit nothing, positions out of the world and rotations without
// a direction are not taken. The scene steps on.
TEST_F(ode_objects, arguments_ode_would_end_the_program_on_are_refused)
{
    physics_actor_dynamic_t& body = actor();
    body.set_mass_box(5.0f, {1.0f, 1.0f, 1.0f});
    body.set_position({0.0f, 3.0f, 0.0f});
    const struct {
        const char* name;
        std::function<bool()> call;
        const char* line;
    } cases[] = {
        {"mass 0", [&] { body.set_mass(0.0f); return true; }, "[phys] A total mass of 0 gives"},
        {"box mass 0", [&] { body.set_mass_box(0.0f, {1, 1, 1}); return true; }, "[phys] A box mass of 0 gives"},
        {"flat box mass", [&] { body.set_mass_box(1.0f, {0, 0, 1}); return true; }, "[phys] A box mass of 1 gives"},
        {"sphere radius 0", [&] { body.set_mass_sphere(1.0f, 0.0f); return true; }, "[phys] A sphere mass of 1"},
        {"capsule radius 0", [&] { body.set_mass_capsule(1.0f, 1.0f, 0.0f); return true; }, "[phys] A capsule mass"},
        {"negative box", [&] { return !shape().init_box(&body, {1, -1, 1}, nullptr); }, "[phys] A box of size"},
        {"negative sphere", [&] { return !shape().init_sphere(nullptr, -1.0f, nullptr); }, "[phys] A sphere of size"},
        {"negative capsule", [&] { return !shape().init_capsule(nullptr, 1.0f, -0.5f, nullptr); },
         "[phys] A capsule of size"},
        {"local turn without direction",
         [&] {
             const placement_t local{{0, 1, 0}, {NAN, 0, 0, 0}};
             return !shape().init_box(&body, {1, 1, 1}, &local);
         },
         "[phys] The shape's local rotation"},
        {"box beyond the world", [&] { return !shape().init_box(&body, {1, INFINITY, 1}, nullptr); },
         "[phys] A box of size (1, inf, 1)"},
        {"plane not a number", [&] { return !shape().init_plane(nullptr, 0, NAN, 0, 0, nullptr); },
         "[phys] A plane (0, nan, 0, 0) is refused"},
        {"plane of a tiny normal", [&] { return !shape().init_plane(nullptr, 0, 1e-40f, 0, 1, nullptr); },
         "[phys] A plane (0, 9.99995e-41, 0, 1) is refused"},
        {"mesh beyond the world",
         [&] {
             const vec3_t points[3] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 7e28f}};
             const uint32_t triangle[3] = {0, 1, 2};
             return !shape().init_trimesh_copy(&body, points, 3, triangle, 3);
         },
         "[phys] A triangle mesh with a vertex out of the world"},
        {"mesh without triangles",
         [&] {
             const vec3_t points[2] = {};
             const uint32_t pair[2] = {0, 1};
             return !shape().init_trimesh_copy(nullptr, points, 2, pair, 2);
         },
         "[phys] A triangle mesh of 2 vertices and 2 indices has no triangle"},
        {"closest ray without direction",
         [&] {
             physics_ray_collision_t hit;
             return !scene->query_ray_closest(0, {}, {0, 0, 0}, 5.0f, hit);
         },
         "[phys] A ray without a direction"},
        {"all rays without direction",
         [&] {
             array_dyn_t<physics_ray_collision_t> hits;
             return scene->query_ray_all(0, {}, {0, 0, 0}, 5.0f, hits) == 0;
         },
         "[phys] A ray without a direction"},
        {"negative sphere query",
         [&] {
             physics_sphere_hit_t found;
             return !scene->query_sphere(0, {}, -1.0f, found);
         },
         "[phys] A sphere query of radius -1"},
        {"position not a number", [&] { body.set_position({NAN, 0, 0}); return true; }, "[phys] The actor position"},
        {"position out of the world", [&] { body.set_placement({{0, 1e30f, 0}, {}}); return true; },
         "[phys] The actor position"},
        {"rotation without direction", [&] { body.set_rotation({0, 0, 0, 0}); return true; },
         "[phys] The actor rotation"},
        {"shape out of the world", [&] { shapes[0]->set_position({3e9f, 0, 0}); return true; },
         "[phys] The shape position"},
    };
    shape().init_box(nullptr, {1, 1, 1}, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.messages.clear();
        EXPECT_TRUE(c.call());
        EXPECT_TRUE(log.has_prefix(c.line)) << testing::PrintToString(log.messages);
    }
    EXPECT_FLOAT_EQ(body.mass(), 5.0f);
    expect_near(body.placement().position, {0.0f, 3.0f, 0.0f});
    EXPECT_EQ(body.rotation(), quat_t{});
    for (size_t i = 1; i < shapes.size(); ++i) {
        EXPECT_EQ(shapes[i]->kind, PHYSICS_SHAPE_none);
        EXPECT_EQ(shapes[i]->solver_handle(), nullptr);
        EXPECT_FALSE(shapes[i]->is_enabled());
    }

    // A sweeping body at rest casts no ray and says nothing; planes on
    // actors are never placed or carried.
    physics_actor_dynamic_t& resting = actor();
    resting.sweep = true;
    resting.set_gravity_enabled(false);
    resting.set_sleeping(false);
    auto fixed = scene->create_static_actor();
    shape().init_plane(fixed.get(), 0.0f, 1.0f, 0.0f, -20.0f, nullptr);
    fixed->set_position({1.0f, 1.0f, 1.0f});
    shape().init_plane(&resting, 0.0f, 1.0f, 0.0f, -30.0f, nullptr);
    body.set_sleeping(false);
    log.messages.clear();
    run(0.1f);
    EXPECT_TRUE(log.messages.empty()) << testing::PrintToString(log.messages);
    shapes.clear();
}

// Each kind joined between two bodies with settings its users give it runs
// a second without ODE ending the program; the anchor reads back.
TEST_F(ode_objects, every_joint_kind_runs_between_two_bodies)
{
    ground(4.0f, 10);
    const vec3_t up{0.0f, 1.0f, 0.0f}, x{1.0f, 0.0f, 0.0f}, z{0.0f, 0.0f, 1.0f};
    for (int kind = PHYSICS_JOINT_ball; kind <= PHYSICS_JOINT_angular_motor; ++kind) {
        SCOPED_TRACE(kind);
        const float across = float(kind) * 3.0f - 12.0f;
        physics_actor_dynamic_t& a = box_body({across, 1.0f, 0.0f}, {1.0f, 0.5f, 2.0f}, 100.0f);
        physics_actor_dynamic_t& b = sphere_body({across + 1.0f, 0.6f, 0.0f}, 0.5f, 20.0f);
        physics_joint_t& j = joint();
        const vec3_t at{across + 1.0f, 0.6f, 0.0f};
        switch (kind) {
        case PHYSICS_JOINT_ball: j.create_ball(&a, &b, at); break;
        case PHYSICS_JOINT_slider: j.create_slider(&a, &b, at, x); j.set_limits(false, 0.2f, -0.2f); break;
        case PHYSICS_JOINT_hinge: j.create_hinge(&a, &b, at, z); j.set_limits(false, 0.5f, -0.5f); break;
        case PHYSICS_JOINT_hinge2:
            // A wheel: steering about the vertical, rolling about its axle,
            // a spring between.
            j.create_hinge2(&a, &b, at, up, z);
            j.set_spring(200000.0f, 5000.0f);
            j.set_limits(false, 0.0f, 0.0f);
            j.set_stop_erp(0.8f);
            j.set_stop_cfm(0.0f);
            break;
        case PHYSICS_JOINT_universal: j.create_universal(&a, &b, at, x, z); break;
        case PHYSICS_JOINT_linear_motor:
            j.create_linear_motor(&a, &b, x, up, z);
            j.set_motor_velocity({0.5f, 0.0f, 0.0f});
            break;
        case PHYSICS_JOINT_angular_motor: j.create_angular_motor(&a, &b, up); break;
        }
        EXPECT_EQ(j.kind(), kind);
        if (kind == PHYSICS_JOINT_ball || kind == PHYSICS_JOINT_hinge || kind == PHYSICS_JOINT_hinge2 ||
            kind == PHYSICS_JOINT_universal)
            expect_near(j.anchor(), at);
        else
            EXPECT_EQ(j.anchor(), (vec3_t{0.0f, 0.0f, 0.0f}));
        b.add_force({0.0f, 0.0f, 300.0f});
    }
    run(1.0f);
    for (const auto& body : actors) {
        const vec3_t at = body->placement().position;
        EXPECT_TRUE(std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.z));
        EXPECT_GT(at.y, -1.0f);
    }
}

// The stops reach the axis the kind has: slider and hinge only their
// first, hinge-2 and universal either; a hinge's second axis and a ball
// take nothing.
TEST_F(ode_objects, limits_reach_the_axes_each_kind_has)
{
    physics_actor_dynamic_t& a = box_body({0.0f, 5.0f, 0.0f});
    physics_actor_dynamic_t& b = box_body({2.0f, 5.0f, 0.0f});
    const vec3_t at{1.0f, 5.0f, 0.0f}, x{1.0f, 0.0f, 0.0f}, up{0.0f, 1.0f, 0.0f};
    using getter_t = dReal (*)(dJointID, int);
    const struct {
        int kind;
        bool second;
        getter_t get;
        int high, low;
        bool taken;
    } cases[] = {
        {PHYSICS_JOINT_slider, false, dJointGetSliderParam, dParamHiStop, dParamLoStop, true},
        {PHYSICS_JOINT_slider, true, dJointGetSliderParam, dParamHiStop, dParamLoStop, false},
        {PHYSICS_JOINT_hinge, false, dJointGetHingeParam, dParamHiStop, dParamLoStop, true},
        {PHYSICS_JOINT_hinge, true, dJointGetHingeParam, dParamHiStop, dParamLoStop, false},
        {PHYSICS_JOINT_hinge2, false, dJointGetHinge2Param, dParamHiStop, dParamLoStop, true},
        {PHYSICS_JOINT_hinge2, true, dJointGetHinge2Param, dParamHiStop2, dParamLoStop2, true},
        {PHYSICS_JOINT_universal, false, dJointGetUniversalParam, dParamHiStop, dParamLoStop, true},
        {PHYSICS_JOINT_universal, true, dJointGetUniversalParam, dParamHiStop2, dParamLoStop2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << (c.second ? " second" : " first"));
        physics_joint_t& j = joint();
        switch (c.kind) {
        case PHYSICS_JOINT_slider: j.create_slider(&a, &b, at, x); break;
        case PHYSICS_JOINT_hinge: j.create_hinge(&a, &b, at, up); break;
        case PHYSICS_JOINT_hinge2: j.create_hinge2(&a, &b, at, up, x); break;
        case PHYSICS_JOINT_universal: j.create_universal(&a, &b, at, up, x); break;
        }
        j.set_limits(c.second, 0.25f, -0.75f);
        auto* id = static_cast<dJointID>(dBodyGetJoint(body_of(a), 0));
        ASSERT_NE(id, nullptr);
        EXPECT_EQ(c.get(id, c.high), c.taken ? 0.25f : dInfinity);
        EXPECT_EQ(c.get(id, c.low), c.taken ? -0.75f : -dInfinity);
        joints.clear();
    }
}

// What the hinged items call: a hinge to the world, its suspension
// setters and the stops of its axis 0.
TEST_F(ode_objects, the_hinge_setters_items_call)
{
    physics_actor_dynamic_t& door = box_body({0.0f, 1.0f, 0.0f});
    physics_joint_t& hinge = joint();
    ASSERT_TRUE(hinge.set_hinge(&door, nullptr, {0.5f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}));
    EXPECT_EQ(hinge.kind(), PHYSICS_JOINT_hinge);
    hinge.set_suspension_erp(1.0f);
    hinge.set_suspension_cfm(0.0f);
    hinge.set_stops(0, 1.2f, -0.3f);
    hinge.set_stops(1, 9.0f, -9.0f);
    auto* id = static_cast<dJointID>(dBodyGetJoint(body_of(door), 0));
    EXPECT_FLOAT_EQ(float(dJointGetHingeParam(id, dParamHiStop)), 1.2f);
    EXPECT_FLOAT_EQ(float(dJointGetHingeParam(id, dParamLoStop)), -0.3f);
    expect_near(hinge.anchor(), {0.5f, 1.0f, 0.0f});
    // Pushed round, the door stops at its high stop.
    door.set_gravity_enabled(false);
    door.add_torque({0.0f, 50.0f, 0.0f});
    for (int i = 0; i < 60; ++i) {
        door.add_torque({0.0f, 50.0f, 0.0f});
        run(1.0f / 60.0f);
    }
    EXPECT_NEAR(float(dJointGetHingeAngle(id)), 1.2f, 0.05f);

    physics_actor_dynamic_t& wheel = sphere_body({3.0f, 1.0f, 0.0f});
    physics_joint_t& axle = joint();
    axle.create_hinge2(&door, &wheel, {3.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f});
    axle.set_suspension_erp(0.4f);
    axle.set_suspension_cfm(0.001f);
    auto* id2 = static_cast<dJointID>(dBodyGetJoint(body_of(wheel), 0));
    EXPECT_FLOAT_EQ(float(dJointGetHinge2Param(id2, dParamSuspensionERP)), 0.4f);
    EXPECT_FLOAT_EQ(float(dJointGetHinge2Param(id2, dParamSuspensionCFM)), 0.001f);
}

// The heap's byte count holds ODE's allocations and comes back to where it
// was once the scene and its server are gone.
TEST(ode_server, the_engine_heap_holds_the_solver)
{
    test::recording_handler_t log;
    const int32_t before = system_memory_count();
    {
        std::unique_ptr<physics_server_t> server = create_ode_physics_server();
        EXPECT_TRUE(log.has("[Ode] Starting physics server: Open Dynamics Engine (svn revision 1119)", LOG_INFO));
        EXPECT_EQ(physics_server_t::current(), server.get());
        std::unique_ptr<physics_scene_t> scene = server->create_scene(1.0f);
        EXPECT_GT(system_memory_count(), before);
        scene->set_gravity({0.0f, -9.81f, 0.0f});
        std::unique_ptr<physics_shape_t> floor = scene->create_shape();
        floor->init_plane(nullptr, 0.0f, 1.0f, 0.0f, 0.0f, nullptr);
        std::unique_ptr<physics_actor_dynamic_t> body = scene->create_dynamic_actor();
        std::unique_ptr<physics_shape_t> box = scene->create_shape();
        box->init_box(body.get(), {1.0f, 1.0f, 1.0f}, nullptr);
        body->set_position({0.0f, 0.6f, 0.0f});
        body->set_sleeping(false);
        for (int i = 0; i < 30; ++i)
            scene->frame_step(1.0f / 50.0f);
        box.reset();
        body.reset();
        floor.reset();
    }
    EXPECT_EQ(system_memory_count(), before);
    EXPECT_EQ(physics_server_t::current(), nullptr);
}

// A scene left holding objects lets ODE's bodies, geoms and joints go with
// its world; the objects destroyed later touch nothing.
TEST(ode_server, objects_outliving_their_scene_let_go_with_it)
{
    test::recording_handler_t log;
    std::unique_ptr<physics_server_t> server = create_ode_physics_server();
    std::unique_ptr<physics_scene_t> scene = server->create_scene(1.0f);
    std::unique_ptr<physics_actor_dynamic_t> body = scene->create_dynamic_actor();
    std::unique_ptr<physics_shape_t> box = scene->create_shape();
    box->init_box(body.get(), {1.0f, 1.0f, 1.0f}, nullptr);
    std::unique_ptr<physics_joint_t> joint = scene->create_joint();
    joint->create_ball(body.get(), nullptr, {});
    scene.reset();
    for (const char* line : {"[phys] There are 1 unremoved shapes!", "[phys] There are 1 unremoved actors!",
                             "[phys] There are 1 unremoved joints!"})
        EXPECT_TRUE(log.has(line, LOG_ERROR)) << line;
    EXPECT_EQ(box->solver_handle(), nullptr);
    EXPECT_EQ(body->solver_body(), nullptr);
    joint.reset();
    box.reset();
    body.reset();
}

}  // namespace
}  // namespace zarel
