/*
 * Checks which objects a physics scene still lists or reports, and how it converts world
 * positions, using a server and a scene of scale 2 made afresh in each test. The first test drops
 * its owning pointers partly before and partly after the scene goes, reading the lists and the log
 * in between.
 */
#include "gamesup/vehicle/physics_scene.h"

#include <gtest/gtest.h>

#include "gamesup/vehicle/physics_objects.h"
#include "support/temp_folder.h"
#include "system/log.h"

namespace zarel {
namespace {

// The scene lists what it made until the owners destroy it; one destroyed
// with objects left reports each kind once, with its count.
TEST(physics_scene, lists_its_objects_until_their_owners_destroy_them)
{
    test::recording_handler_t log;
    physics_server_t server;
    std::unique_ptr<physics_scene_t> scene = server.create_scene(2.0f);
    EXPECT_EQ(physics_server_t::current(), &server);
    EXPECT_EQ(scene->inverse_scale, 0.5f);
    auto dynamic = scene->create_dynamic_actor();
    auto fixed = scene->create_static_actor();
    EXPECT_FALSE(dynamic->is_static());
    EXPECT_TRUE(dynamic->is_at_rest());
    EXPECT_TRUE(fixed->is_static());
    auto joint = scene->create_joint();
    std::unique_ptr<physics_shape_t> shapes[3] = {scene->create_shape(), scene->create_shape(), scene->create_shape()};
    EXPECT_EQ(scene->actors().size(), 2u);
    // Actors and joint go while the scene is alive, which leaves the three shapes for its
    // destruction to report.
    dynamic.reset();
    fixed.reset();
    joint.reset();
    EXPECT_TRUE(scene->actors().empty());
    EXPECT_TRUE(scene->joints().empty());

    scene.reset();
    EXPECT_TRUE(log.has("[phys] There are 3 unremoved shapes!", LOG_ERROR));
    // A kind with nothing left gets no line, not a count of 0.
    EXPECT_FALSE(log.has_prefix("[phys] There are 0"));
    EXPECT_TRUE(server.scenes().empty());
    // The shapes outlive their scene here, so their destruction must not depend on it.
    for (auto& shape : shapes)
        shape.reset();
    EXPECT_FALSE(log.has_prefix("[phys] Deleting"));
}

// Scene position = (world position - origin) x scale, and back.
TEST(physics_scene, world_placements_go_through_the_origin_and_scale)
{
    physics_server_t server;
    std::unique_ptr<physics_scene_t> scene = server.create_scene(2.0f);
    scene->set_origin({100.0f, 0.0f, -50.0f});
    auto actor = scene->create_static_actor();
    placement_t world;
    world.position = {110.0f, 4.0f, -40.0f};
    physics_set_world_placement(world, actor.get());
    // x is (110 - 100) x 2 = 20, y is 4 x 2 = 8, z is (-40 + 50) x 2 = 20.
    EXPECT_EQ(actor->placement.position, (vec3_t{20.0f, 8.0f, 20.0f}));
    EXPECT_EQ(physics_actor_world_placement(actor.get()).position, world.position);
}

}  // namespace
}  // namespace zarel
