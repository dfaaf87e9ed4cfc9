// The world wrappers and the shape boxes on real ODE scenes.
#include "gamesup/physics/physics_queries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "gamesup/physics/ode/ode_physics.h"
#include "gamesup/physics/physics_actor.h"
#include "gamesup/physics/physics_scene.h"
#include "gamesup/physics/physics_server.h"
#include "gamesup/physics/physics_shape.h"
#include "gamesup/physics/physics_shape_box.h"
#include "support/temp_folder.h"
#include "zlcore/math/quat.h"

namespace zarel {
namespace {

constexpr float half_pi = 1.5707964f;

// A scene of scale 2 whose origin is at (100, 0, 0).
class physics_world_queries : public testing::Test {
protected:
    physics_world_queries() { scene->set_origin({100.0f, 0.0f, 0.0f}); }

    physics_shape_t& shape()
    {
        shapes.push_back(scene->create_shape());
        return *shapes.back();
    }

    std::unique_ptr<physics_server_t> server = create_ode_physics_server();
    std::unique_ptr<physics_scene_t> scene = server->create_scene(2.0f);
    std::vector<std::unique_ptr<physics_shape_t>> shapes;
};

// The closest hit comes back in world units with the normal out of the hit
// shape; a miss leaves the scene origin and the no-hit distance x scale.
TEST_F(physics_world_queries, the_closest_ray_answers_in_world_units)
{
    physics_shape_t& wall = shape();
    ASSERT_TRUE(physics_shape_init_box_scaled(nullptr, wall, {1.0f, 20.0f, 20.0f}, nullptr));
    wall.set_placement({{110.0f, 0.0f, 0.0f}, {}});
    physics_ray_collision_t hit;
    EXPECT_TRUE(physics_scene_ray_test(*scene, 5, {100.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 30.0f, hit));
    EXPECT_EQ(scene->query_group, 5);
    EXPECT_NEAR(hit.position.x, 109.5f, 1e-4f);
    EXPECT_NEAR(hit.distance, 9.5f, 1e-4f);
    EXPECT_NEAR(hit.normal.x, -1.0f, 1e-5f);
    EXPECT_EQ(hit.shape, &wall);

    EXPECT_FALSE(physics_scene_ray_test(*scene, 6, {100.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}, 30.0f, hit));
    EXPECT_EQ(scene->query_group, 6);
    EXPECT_EQ(hit.position, (vec3_t{100.0f, 0.0f, 0.0f}));
    EXPECT_EQ(hit.shape, nullptr);
    std::unique_ptr<physics_scene_t> small = server->create_scene(0.5f);
    small->set_origin({0.0f, 7.0f, 0.0f});
    EXPECT_FALSE(physics_scene_ray_test(*small, 0, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 1.0f, hit));
    EXPECT_EQ(hit.distance, physics_no_hit_distance * 0.5f);
    EXPECT_EQ(hit.position, (vec3_t{0.0f, 7.0f, 0.0f}));
}

// Walls at equal distances both come back, in either order; the farther
// one after them.
TEST_F(physics_world_queries, hits_at_equal_distances_come_back_together)
{
    for (const float z : {-1.0f, 1.0f}) {
        physics_shape_t& wall = shape();
        ASSERT_TRUE(physics_shape_init_box_scaled(nullptr, wall, {1.0f, 20.0f, 2.0f}, nullptr));
        wall.set_placement({{110.0f, 0.0f, z}, {}});
    }
    physics_shape_t& far_wall = shape();
    ASSERT_TRUE(physics_shape_init_box_scaled(nullptr, far_wall, {1.0f, 20.0f, 20.0f}, nullptr));
    far_wall.set_placement({{120.0f, 0.0f, 0.0f}, {}});
    array_dyn_t<physics_ray_collision_t> hits;
    ASSERT_EQ(physics_scene_ray_test_all(*scene, 0, {100.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 40.0f, hits), 3u);
    EXPECT_NEAR(hits[0].distance, 9.5f, 1e-4f);
    EXPECT_NEAR(hits[1].distance, 9.5f, 1e-4f);
    EXPECT_NE(hits[0].shape, hits[1].shape);
    EXPECT_EQ(hits[2].shape, &far_wall);

    // The sort alone: equal distances stay together, the rest ascends, and
    // records past the count keep their places.
    array_dyn_t<physics_ray_collision_t> records;
    ASSERT_TRUE(records.set_count(5));
    const float distances[5] = {4.0f, 1.0f, 4.0f, 2.0f, 0.5f};
    for (uint32_t i = 0; i < 5; ++i)
        records[i].distance = records[i].position.x = distances[i];
    physics_sort_hits_by_distance(records, 4);
    const float expected[5] = {1.0f, 2.0f, 4.0f, 4.0f, 0.5f};
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(records[i].distance, expected[i]) << i;
        EXPECT_EQ(records[i].position.x, expected[i]) << i;
    }
}

// Sizes x inverse scale; a placement on an actor is relative to it, one
// standing alone goes through the scene's origin too.
TEST_F(physics_world_queries, the_scaled_initialisers_take_world_units)
{
    std::unique_ptr<physics_actor_dynamic_t> actor = scene->create_dynamic_actor();
    const placement_t on_actor{{2.0f, 0.0f, 0.0f}, quat_from_axis_angle({0.0f, 1.0f, 0.0f}, half_pi)};
    physics_shape_t& box = shape();
    ASSERT_TRUE(physics_shape_init_box_scaled(&on_actor, box, {2.0f, 4.0f, 6.0f}, actor.get()));
    EXPECT_EQ(box.local_placement.position, (vec3_t{1.0f, 0.0f, 0.0f}));
    EXPECT_EQ(box.local_placement.orientation.y, on_actor.orientation.y);
    EXPECT_EQ(box.parameters[0], 1.0f);
    EXPECT_EQ(box.parameters[2], 3.0f);
    physics_shape_t& sphere = shape();
    ASSERT_TRUE(physics_shape_init_sphere_scaled(nullptr, sphere, 3.0f, actor.get()));
    EXPECT_EQ(sphere.parameters[0], 1.5f);
    EXPECT_EQ(sphere.local_placement.position, (vec3_t{0.0f, 0.0f, 0.0f}));
    physics_shape_t& capsule = shape();
    const placement_t in_world{{104.0f, 2.0f, 0.0f}, {}};
    ASSERT_TRUE(physics_shape_init_capsule_scaled(&in_world, capsule, 4.0f, 1.0f, nullptr));
    EXPECT_EQ(capsule.parameters[0], 0.5f);
    EXPECT_EQ(capsule.parameters[1], 2.0f);
    EXPECT_EQ(capsule.local_placement.position, (vec3_t{2.0f, 1.0f, 0.0f}));
}

// The velocity in the actor's frame: a body turned 90 degrees about y that
// moves along the world's x moves along its own z.
TEST_F(physics_world_queries, the_local_velocity_turns_into_the_actor)
{
    std::unique_ptr<physics_actor_dynamic_t> body = scene->create_dynamic_actor();
    body->set_mass_sphere(1.0f, 0.5f);
    quat_t turn = quat_from_axis_angle({0.0f, 1.0f, 0.0f}, half_pi);
    // Not of unit length: the turn is normalised first.
    turn.w *= 2.0f, turn.y *= 2.0f;
    body->set_rotation(turn);
    body->render_placement.orientation = turn;
    body->set_linear_velocity({3.0f, 0.0f, 0.0f});
    const vec3_t local = physics_actor_local_velocity(*body);
    EXPECT_NEAR(local.x, 0.0f, 1e-5f);
    EXPECT_NEAR(local.y, 0.0f, 1e-5f);
    EXPECT_NEAR(local.z, 3.0f, 1e-5f);

    // A force in the actor's frame, in world units, wakes the body first.
    body->set_rotation({});
    body->set_sleeping(true);
    body->add_world_relative_force({4.0f, 0.0f, 0.0f});
    EXPECT_FALSE(body->is_sleeping());
    EXPECT_EQ(body->force(), (vec3_t{2.0f, 0.0f, 0.0f}));
}

bool box_is(const aabox_t& box, vec3_t minimum, vec3_t maximum)
{
    const float e = 1e-5f;
    return std::fabs(box.minimum.x - minimum.x) < e && std::fabs(box.minimum.y - minimum.y) < e &&
           std::fabs(box.minimum.z - minimum.z) < e && std::fabs(box.maximum.x - maximum.x) < e &&
           std::fabs(box.maximum.y - maximum.y) < e && std::fabs(box.maximum.z - maximum.z) < e;
}

constexpr float big = aabox_t::empty_extent;

TEST(physics_shape_box, boxes_of_turned_shapes_in_the_actors_frame)
{
    std::unique_ptr<physics_server_t> server = create_ode_physics_server();
    std::unique_ptr<physics_scene_t> scene = server->create_scene(1.0f);
    std::unique_ptr<physics_actor_dynamic_t> actor = scene->create_dynamic_actor();
    std::vector<std::unique_ptr<physics_shape_t>> shapes;
    EXPECT_TRUE(box_is(compute_shapes_box(shapes), {big, big, big}, {-big, -big, -big}));

    shapes.push_back(scene->create_shape());
    const placement_t turned{{1.0f, 0.0f, 0.0f}, quat_from_axis_angle({0.0f, 1.0f, 0.0f}, half_pi)};
    ASSERT_TRUE(shapes[0]->init_box(actor.get(), {2.0f, 4.0f, 6.0f}, &turned));
    EXPECT_TRUE(box_is(compute_shape_box_origin(*shapes[0]), {-1.0f, -2.0f, -3.0f}, {1.0f, 2.0f, 3.0f}));
    EXPECT_TRUE(box_is(compute_shapes_box(shapes), {-2.0f, -2.0f, -1.0f}, {4.0f, 2.0f, 1.0f}));

    // A sphere and a capsule join the box; a shape never initialised is
    // skipped with a warning.
    shapes.push_back(scene->create_shape());
    const placement_t above{{0.0f, 5.0f, 0.0f}, {}};
    ASSERT_TRUE(shapes[1]->init_sphere(actor.get(), 0.5f, &above));
    shapes.push_back(scene->create_shape());
    const placement_t ahead{{0.0f, 0.0f, 3.0f}, {}};
    ASSERT_TRUE(shapes[2]->init_capsule(actor.get(), 4.0f, 0.25f, &ahead));
    EXPECT_TRUE(box_is(compute_shape_box_origin(*shapes[2]), {-0.25f, -0.25f, -2.0f}, {0.25f, 0.25f, 2.0f}));
    shapes.push_back(scene->create_shape());
    test::recording_handler_t log;
    EXPECT_TRUE(box_is(compute_shapes_box(shapes), {-2.0f, -2.0f, -1.0f}, {4.0f, 5.5f, 5.0f}));
    EXPECT_TRUE(log.has("compute_shapes_box(): Uninitialized physics shape found.", LOG_WARNING));
}

// A plane or a mesh among a vehicle's shapes has no box: a logged line and
// the empty box, which the set's box skips, where the program used to end.
TEST(physics_shape_box, planes_and_meshes_have_no_box_and_end_nothing)
{
    std::unique_ptr<physics_server_t> server = create_ode_physics_server();
    std::unique_ptr<physics_scene_t> scene = server->create_scene(1.0f);
    std::vector<std::unique_ptr<physics_shape_t>> shapes;
    shapes.push_back(scene->create_shape());
    ASSERT_TRUE(shapes[0]->init_plane(nullptr, 0.0f, 1.0f, 0.0f, 0.0f, nullptr));
    shapes.push_back(scene->create_shape());
    const vec3_t corners[3] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    const uint32_t indices[3] = {0, 1, 2};
    ASSERT_TRUE(shapes[1]->init_trimesh_copy(nullptr, corners, 3, indices, 3));
    test::recording_handler_t log;
    EXPECT_TRUE(box_is(compute_shape_box_origin(*shapes[0]), {big, big, big}, {-big, -big, -big}));
    EXPECT_TRUE(log.has("compute_shapes_box(): Unsupported physics shape type (plane).", LOG_ERROR));
    EXPECT_TRUE(box_is(compute_shapes_box(shapes), {big, big, big}, {-big, -big, -big}));
    EXPECT_TRUE(log.has("compute_shapes_box(): Unsupported physics shape type (trimesh).", LOG_ERROR));
    shapes.push_back(scene->create_shape());
    ASSERT_TRUE(shapes[2]->init_sphere(nullptr, 1.0f, nullptr));
    EXPECT_TRUE(box_is(compute_shapes_box(shapes), {-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f}));
}

}  // namespace
}  // namespace zarel
