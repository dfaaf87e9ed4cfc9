// The ODE back end's contacts and queries on small real scenes: which pairs
// collide, what the listeners hear, the contact surface, the rays, the
// sphere and the triangle collection.
#include <gtest/gtest.h>

#include <cmath>

#include "gamesup/physics/physics_queries.h"
#include "ode_fixture.h"
#include "render/debug_lines.h"
#include "support/open_draw_context.h"

namespace zarel {
namespace {

using ode_collision = test::ode_scene_fixture;

struct contact_count_t {
    int calls = 0;
    vec3_t last_normal{0.0f, 0.0f, 0.0f};
    physics_shape_t* last_other = nullptr;
    physics_contact_listener_t listener()
    {
        return [this](physics_shape_t&, physics_shape_t& other, const vec3_t&, const vec3_t& normal) {
            ++calls;
            last_normal = normal;
            last_other = &other;
        };
    }
};

// Static shapes never meet each other; a pair the collision table keeps
// apart, a disabled shape, or two bodies joined by a hinge, never meet.
// Bodies with nothing between them but last step's contacts do.
TEST_F(ode_collision, the_pairs_that_meet_and_those_that_never_do)
{
    const struct {
        const char* name;
        bool static_pair, table_apart, disabled, hinged, contact;
    } cases[] = {
        {"two static shapes", true, false, false, false, false},
        {"a static shape and a body", false, false, false, false, true},
        {"groups kept apart", false, true, false, false, false},
        {"one shape disabled", false, false, true, false, false},
        {"two bodies hinged", false, false, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        joints.clear();
        shapes.clear();
        actors.clear();
        contact_count_t heard;
        physics_shape_t& first = shape();
        physics_shape_t* second = nullptr;
        if (c.hinged) {
            physics_actor_dynamic_t& a = box_body({0.0f, 10.0f, 0.0f});
            physics_actor_dynamic_t& b = box_body({0.5f, 10.0f, 0.0f});
            first.init_sphere(&a, 0.6f, nullptr);
            joint().create_hinge(&a, &b, {0.25f, 10.0f, 0.0f}, {0.0f, 0.0f, 1.0f});
            second = shapes.back().get();
        } else if (c.static_pair) {
            first.init_box(nullptr, {1.0f, 1.0f, 1.0f}, nullptr);
            second = &shape();
            second->init_box(nullptr, {1.0f, 1.0f, 1.0f}, nullptr);
            second->set_position({0.5f, 0.0f, 0.0f});
        } else {
            first.init_box(nullptr, {4.0f, 1.0f, 4.0f}, nullptr);
            physics_actor_dynamic_t& body = sphere_body({0.0f, 0.7f, 0.0f});
            body.set_gravity_enabled(false);
            second = shapes.back().get();
        }
        first.group = 4;
        second->group = 5;
        if (c.table_apart) {
            scene->collision_table[4 * 32 + 5] = 0;
            scene->collision_table[5 * 32 + 4] = 0;
        }
        if (c.disabled)
            second->disable();
        first.set_contact_listener(heard.listener());
        run(0.05f);
        EXPECT_EQ(heard.calls > 0, c.contact) << heard.calls;
        scene->collision_table[4 * 32 + 5] = scene->collision_table[5 * 32 + 4] = 1;
    }
    // Hinged bodies whose joint went meet again.
    joints.clear();
    contact_count_t heard;
    shapes[0]->set_contact_listener(heard.listener());
    run(0.05f);
    EXPECT_GT(heard.calls, 0);
}

// Where the contact-joint table says so, the pair reports its contacts to
// both listeners (the normal pointing at each listener's own shape) but
// nothing holds the body up: it falls through.
TEST_F(ode_collision, a_pair_without_contact_joints_still_tells_both_listeners)
{
    physics_shape_t& floor = ground();
    floor.group = 2;
    physics_actor_dynamic_t& body = box_body({0.0f, 0.6f, 0.0f});
    body.set_auto_sleep(false);
    physics_shape_t& box = *shapes.back();
    box.group = 1;
    contact_count_t floor_heard, box_heard;
    floor.set_contact_listener(floor_heard.listener());
    box.set_contact_listener(box_heard.listener());
    run(0.5f);
    EXPECT_GT(body.placement().position.y, 0.3f);
    ASSERT_GT(box_heard.calls, 0);
    EXPECT_EQ(box_heard.calls, floor_heard.calls);
    EXPECT_NEAR(box_heard.last_normal.y, 1.0f, 1e-3f);
    EXPECT_NEAR(floor_heard.last_normal.y, -1.0f, 1e-3f);
    EXPECT_EQ(box_heard.last_other, &floor);

    scene->contact_joint_table[1 * 32 + 2] = scene->contact_joint_table[2 * 32 + 1] = 1;
    const int before = box_heard.calls;
    run(0.5f);
    EXPECT_GT(box_heard.calls, before);
    EXPECT_EQ(box_heard.calls, floor_heard.calls);
    EXPECT_LT(body.placement().position.y, -0.5f);
}

// Bounce and friction are the two materials' products; only a bounce above
// 0.0001 makes the pair bounce.
TEST(ode_contact_surface, the_products_of_the_two_materials)
{
    const struct {
        physics_material_t a, b;
        bool bounces;
        float bounce, friction;
    } cases[] = {
        {{0.0001f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, false, 0.0001f, 0.0f},
        {{0.5f, 30.0f, 0.0f}, {0.5f, 80.0f, 0.0f}, true, 0.25f, 2400.0f},
        {{0.0f, 10.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, false, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        const ode_contact_surface_t surface = ode_contact_surface(c.a, c.b);
        EXPECT_EQ(surface.bounces, c.bounces);
        EXPECT_EQ(surface.bounce, c.bounce);
        EXPECT_EQ(surface.friction, c.friction);
    }
}

// A flat box sliding on ice keeps going; on a surface of 30 x 80 it stops.
TEST_F(ode_collision, friction_comes_from_the_materials)
{
    physics_shape_t& floor = ground(4.0f, 10);
    scene->set_material(5, {0.0f, 0.0f, 0.0f});
    for (uint32_t surface : {5u, 2u}) {
        SCOPED_TRACE(surface);
        shapes.resize(1);
        actors.clear();
        floor.set_material(surface);
        physics_actor_dynamic_t& body = box_body({0.0f, 0.2f, 0.0f}, {2.0f, 0.4f, 2.0f});
        shapes.back()->set_material(surface == 5 ? 5 : 1);
        body.set_linear_velocity({3.0f, 0.0f, 0.0f});
        run(0.5f);
        const float travelled = body.placement().position.x;
        if (surface == 5)
            EXPECT_NEAR(travelled, 1.5f, 0.05f);
        else
            EXPECT_LT(travelled, 0.5f);
    }
}

// Two boxes on the ray's way, their near faces at 3 m and 7 m: the closest
// hit is the first, all hits come nearest first. A group the table keeps
// from the boxes, or a disabled box, is not hit.
TEST_F(ode_collision, rays_find_the_closest_hit_and_all_of_them_in_order)
{
    physics_shape_t& near_box = shape();
    near_box.init_box(nullptr, {1.0f, 1.0f, 1.0f}, nullptr);
    near_box.set_position({3.5f, 0.0f, 0.0f});
    physics_actor_dynamic_t& far_body = box_body({7.5f, 0.0f, 0.0f});
    far_body.set_gravity_enabled(false);
    physics_shape_t& far_box = *shapes.back();
    far_box.group = 3;

    physics_ray_collision_t hit;
    ASSERT_TRUE(scene->query_ray_closest(0, {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 20.0f, hit));
    EXPECT_FLOAT_EQ(hit.distance, 3.0f);
    EXPECT_EQ(hit.shape, &near_box);
    EXPECT_NEAR(hit.normal.x, -1.0f, 1e-5f);
    EXPECT_NEAR(hit.position.x, 3.0f, 1e-5f);

    array_dyn_t<physics_ray_collision_t> hits;
    ASSERT_EQ(scene->query_ray_all(0, {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 20.0f, hits), 2u);
    EXPECT_FLOAT_EQ(hits[0].distance, 3.0f);
    EXPECT_FLOAT_EQ(hits[1].distance, 7.0f);
    EXPECT_EQ(hits[1].shape, &far_box);

    scene->collision_table[6 * 32 + 0] = 0;
    hits.set_count(0);
    EXPECT_EQ(scene->query_ray_all(6, {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 20.0f, hits), 1u);
    EXPECT_EQ(scene->query_group, 6);
    EXPECT_EQ(hits[0].shape, &far_box);
    far_box.disable();
    EXPECT_FALSE(scene->query_ray_closest(6, {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 20.0f, hit));
    EXPECT_EQ(hit.distance, physics_no_hit_distance);
    EXPECT_EQ(hit.shape, nullptr);
    EXPECT_FALSE(scene->query_ray_closest(0, {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 2.0f, hit));
}

// The sphere finds what it touches, with the normal out of the found shape.
TEST_F(ode_collision, a_sphere_query_finds_what_it_touches)
{
    ground();
    physics_sphere_hit_t found;
    ASSERT_TRUE(scene->query_sphere(0, {0.0f, 0.3f, 0.0f}, 0.5f, found));
    EXPECT_EQ(found.shape, shapes[0].get());
    EXPECT_NEAR(found.normal.y, 1.0f, 1e-4f);
    EXPECT_FALSE(scene->query_sphere(0, {0.0f, 0.6f, 0.0f}, 0.5f, found));
    EXPECT_EQ(found.shape, nullptr);
    scene->collision_table[3 * 32 + 0] = 0;
    EXPECT_FALSE(scene->query_sphere(3, {0.0f, 0.3f, 0.0f}, 0.5f, found));
}

// The static triangles under a shape, in the scene's frame; the collision
// tables do not matter, a disabled mesh gives none.
TEST_F(ode_collision, the_triangles_under_a_shape_are_collected)
{
    physics_shape_t& floor = ground(2.0f, 10);
    physics_actor_dynamic_t& body = sphere_body({1.0f, 0.3f, 1.0f}, 0.5f);
    physics_shape_t& ball = *shapes.back();
    ball.group = 7;
    scene->collision_table[7 * 32 + 0] = scene->collision_table[0 * 32 + 7] = 0;
    array_dyn_t<physics_triangle_t> triangles;
    const uint32_t count = scene->collect_triangles(ball, triangles);
    EXPECT_GE(count, 1u);
    EXPECT_LE(count, 8u);
    ASSERT_EQ(triangles.count(), count);
    for (uint32_t i = 0; i < count; ++i)
        for (const vec3_t& corner : triangles[i].corners) {
            EXPECT_EQ(corner.y, 0.0f);
            EXPECT_LE(std::fabs(corner.x - 1.0f), 2.0f + 1e-4f);
        }
    floor.disable();
    triangles.set_count(0);
    EXPECT_EQ(scene->collect_triangles(ball, triangles), 0u);
    (void)body;
}

// A mesh of one triangle meets boxes, spheres and other meshes (ODE's
// collider reads a tree such a mesh does not have: it is given the triangle
// twice) and still counts as one triangle.
TEST_F(ode_collision, a_mesh_of_one_triangle_meets_everything)
{
    const vec3_t corners[3] = {{-3.0f, 0.0f, -3.0f}, {0.0f, 0.0f, 3.0f}, {3.0f, 0.0f, -3.0f}};
    const uint32_t triangle[3] = {0, 1, 2};
    physics_shape_t& floor = shape();
    ASSERT_TRUE(floor.init_trimesh_copy(nullptr, corners, 3, triangle, 3));
    floor.set_material(1);
    box_body({0.0f, 0.6f, -1.0f}, {0.5f, 0.5f, 0.5f});
    sphere_body({1.0f, 0.6f, -1.0f}, 0.5f);
    physics_actor_dynamic_t& plate = actor();
    plate.set_mass_box(5.0f, {1.0f, 0.1f, 1.0f});
    plate.set_position({-1.0f, 0.3f, -1.0f});
    plate.set_sleeping(false);
    const vec3_t small[3] = {{-0.5f, 0.0f, -0.5f}, {0.0f, 0.0f, 0.5f}, {0.5f, 0.0f, -0.5f}};
    ASSERT_TRUE(shape().init_trimesh_copy(&plate, small, 3, triangle, 3));
    run(1.0f);
    // The box and the sphere rest on it; the flat plate only has to meet
    // it without harm.
    EXPECT_NEAR(actors[0]->placement().position.y, 0.25f, 0.02f);
    EXPECT_NEAR(actors[1]->placement().position.y, 0.5f, 0.02f);
    array_dyn_t<physics_triangle_t> triangles;
    EXPECT_EQ(scene->collect_triangles(*shapes[1], triangles), 1u);
    test::open_draw_context_t view;
    lines_draw();
    floor.draw_debug(view, PHYSICS_DEBUG_always);
    EXPECT_EQ(lines_vertex_count(), 2u * (3 + 3));
    lines_draw();
}

// A sphere whose centre lies on a mesh's vertex gets a contact of no
// depth from ODE; it is dropped and the step goes on (where the ball goes
// from there, half sunk, is ODE's affair).
TEST_F(ode_collision, contacts_of_no_number_are_dropped)
{
    ground();
    physics_actor_dynamic_t& ball = sphere_body({0.0f, 0.0f, 0.0f}, 0.5f);
    physics_sphere_hit_t found;
    EXPECT_TRUE(scene->query_sphere(0, {0.0f, 0.0f, 0.0f}, 0.5f, found));
    run(0.5f);
    const vec3_t at = ball.placement().position;
    EXPECT_TRUE(std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.z));
}

// The wrapper's world values on a real scene of scale 2.
TEST(ode_queries, the_world_wrapper_casts_through_the_scene)
{
    std::unique_ptr<physics_server_t> server = create_ode_physics_server();
    std::unique_ptr<physics_scene_t> scene = server->create_scene(2.0f);
    scene->set_origin({100.0f, 0.0f, 0.0f});
    std::unique_ptr<physics_shape_t> wall = scene->create_shape();
    wall->init_box(nullptr, {0.5f, 10.0f, 10.0f}, nullptr);
    wall->set_placement({{110.0f, 0.0f, 0.0f}, {}});
    array_dyn_t<physics_ray_collision_t> hits;
    ASSERT_GE(physics_scene_ray_test_all(*scene, 0, {100.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 30.0f, hits), 1u);
    EXPECT_NEAR(hits[0].position.x, 109.5f, 1e-4f);
    EXPECT_NEAR(hits[0].distance, 9.5f, 1e-4f);
}

}  // namespace
}  // namespace zarel
