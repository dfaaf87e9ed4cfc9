// An ODE server and scene for the back end's tests, set up as the map
// controller sets its world (60 steps, gravity, the map's friction
// factors), with makers of the small scenes the tests build: a ground of
// triangles, boxes, spheres, a slope.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gamesup/physics/ode/ode_physics.h"
#include "gamesup/physics/physics_actor.h"
#include "gamesup/physics/physics_joint.h"
#include "gamesup/physics/physics_scene.h"
#include "gamesup/physics/physics_server.h"
#include "gamesup/physics/physics_shape.h"
#include "support/temp_folder.h"

namespace zarel::test {

class ode_world_t {
public:
    ode_world_t()
    {
        scene->set_steps_per_second(60);
        scene->set_gravity({0.0f, -9.81f, 0.0f});
        const float friction[5] = {0.0f, 80.0f, 30.0f, 10.0f, 10.0f};
        for (uint32_t i = 0; i < 5; ++i)
            scene->set_material(i, {0.0f, friction[i], 0.0f});
    }

    // A flat grid of cells x cells quads, each of the side, centred on the
    // origin at the height, tilted by the rotation, in the static space.
    physics_shape_t& ground(float side = 2.0f, int cells = 10, float height = 0.0f, quat_t tilt = {})
    {
        std::vector<vec3_t> vertices;
        std::vector<uint32_t> indices;
        const float half = side * float(cells) * 0.5f;
        for (int z = 0; z <= cells; ++z)
            for (int x = 0; x <= cells; ++x)
                vertices.push_back(quat_rotate_vector(tilt, {float(x) * side - half, 0.0f, float(z) * side - half}) +
                                   vec3_t{0.0f, height, 0.0f});
        for (int z = 0; z < cells; ++z)
            for (int x = 0; x < cells; ++x) {
                const uint32_t a = uint32_t(z * (cells + 1) + x);
                const uint32_t b = a + 1, c = a + uint32_t(cells + 1), d = c + 1;
                for (uint32_t index : {a, c, b, b, c, d})
                    indices.push_back(index);
            }
        physics_shape_t& mesh = shape();
        EXPECT_TRUE(mesh.init_trimesh_copy(nullptr, vertices.data(), uint32_t(vertices.size()), indices.data(),
                                           uint32_t(indices.size())));
        mesh.set_material(1);
        return mesh;
    }

    physics_actor_dynamic_t& box_body(const vec3_t& at, const vec3_t& size = {1.0f, 1.0f, 1.0f}, float mass = 10.0f)
    {
        physics_actor_dynamic_t& body = actor();
        body.set_mass_box(mass, size);
        body.set_position(at);
        shape().init_box(&body, size, nullptr);
        body.set_sleeping(false);
        return body;
    }

    physics_actor_dynamic_t& sphere_body(const vec3_t& at, float radius = 0.5f, float mass = 1.0f)
    {
        physics_actor_dynamic_t& body = actor();
        body.set_mass_sphere(mass, radius);
        body.set_position(at);
        shape().init_sphere(&body, radius, nullptr);
        body.set_sleeping(false);
        return body;
    }

    physics_actor_dynamic_t& actor()
    {
        actors.push_back(scene->create_dynamic_actor());
        return *actors.back();
    }
    physics_shape_t& shape()
    {
        shapes.push_back(scene->create_shape());
        return *shapes.back();
    }
    physics_joint_t& joint()
    {
        joints.push_back(scene->create_joint());
        return *joints.back();
    }
    // Fixed steps for the seconds given.
    void run(float seconds)
    {
        const int steps = int(seconds * float(scene->steps_per_second) + 0.5f);
        for (int i = 0; i < steps; ++i)
            scene->frame_step(scene->step_length * 1.0001f);
    }

    recording_handler_t log;
    std::unique_ptr<physics_server_t> server = create_ode_physics_server();
    std::unique_ptr<physics_scene_t> scene = server->create_scene(1.0f);
    // Destroyed in this order: joints, shapes, then actors.
    std::vector<std::unique_ptr<physics_actor_dynamic_t>> actors;
    std::vector<std::unique_ptr<physics_shape_t>> shapes;
    std::vector<std::unique_ptr<physics_joint_t>> joints;
};

class ode_scene_fixture : public testing::Test, public ode_world_t {};

}  // namespace zarel::test
