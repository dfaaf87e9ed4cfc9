// What the physics benchmarks share: a flat triangle grid for both sides to
// stand on, bare ODE's world around it (two hash spaces, the ground alone in
// its own, a contact group, at most 10 contacts a pair, and dWorldStep with
// the contact group emptied after it), and the falling boxes of both sides.
#pragma once

#include <ode/ode.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "bench_clock.h"
#include "gamesup/physics/physics_actor.h"
#include "gamesup/physics/physics_scene.h"
#include "gamesup/physics/physics_shape.h"
#include "zlcore/math/vec.h"

namespace zarel::bench {

// A grid of 40 x 40 square cells of the side, centred on the origin at
// height 0.
struct ground_grid_t {
    std::vector<vec3_t> vertices;
    std::vector<uint32_t> indices;
    explicit ground_grid_t(float cell_side)
    {
        constexpr int cells = 40;
        for (int z = 0; z <= cells; ++z)
            for (int x = 0; x <= cells; ++x)
                vertices.push_back({float(x - cells / 2) * cell_side, 0.0f, float(z - cells / 2) * cell_side});
        for (int z = 0; z < cells; ++z)
            for (int x = 0; x < cells; ++x) {
                const uint32_t a = uint32_t(z * (cells + 1) + x), b = a + 1, c = a + cells + 1, d = c + 1;
                for (uint32_t index : {a, c, b, b, c, d})
                    indices.push_back(index);
            }
    }
};

// The world, its spaces, the contact group and the ground; the bodies are
// the benchmark's own (made after this, destroyed before it).
struct bare_ode_world_t {
    dWorldID world;
    dSpaceID actor_space;
    dSpaceID static_space;
    dJointGroupID contacts;
    dTriMeshDataID mesh_data;
    dGeomID ground;

    // With auto_disable, resting bodies sleep as the layer's scene lets
    // them: after 5 steps under 0.1 m/s and 0.1 rad/s.
    bare_ode_world_t(const ground_grid_t& mesh, bool auto_disable)
    {
        world = dWorldCreate();
        if (auto_disable) {
            dWorldSetAutoDisableFlag(world, 1);
            dWorldSetAutoDisableLinearThreshold(world, 0.1);
            dWorldSetAutoDisableAngularThreshold(world, 0.1);
            dWorldSetAutoDisableSteps(world, 5);
            dWorldSetAutoDisableTime(world, 0);
        }
        dWorldSetGravity(world, 0.0, -9.81, 0.0);
        actor_space = dHashSpaceCreate(nullptr);
        static_space = dHashSpaceCreate(nullptr);
        contacts = dJointGroupCreate(0);
        mesh_data = dGeomTriMeshDataCreate();
        dGeomTriMeshDataBuildSingle(mesh_data, mesh.vertices.data(), sizeof(vec3_t), int(mesh.vertices.size()),
                                    mesh.indices.data(), int(mesh.indices.size()), 3 * sizeof(uint32_t));
        ground = dCreateTriMesh(static_space, mesh_data, nullptr, nullptr, nullptr);
    }
    ~bare_ode_world_t()
    {
        dGeomDestroy(ground);
        dGeomTriMeshDataDestroy(mesh_data);
        dJointGroupDestroy(contacts);
        dSpaceDestroy(static_space);
        dSpaceDestroy(actor_space);
        dWorldDestroy(world);
    }
    bare_ode_world_t(const bare_ode_world_t&) = delete;
    bare_ode_world_t& operator=(const bare_ode_world_t&) = delete;

    // Up to 10 contacts between the two geoms, each of the friction, joined
    // to their bodies until the step is over.
    void add_contacts(dGeomID o1, dGeomID o2, dReal mu)
    {
        dContact contact[10];
        std::memset(contact, 0, sizeof contact);
        for (dContact& c : contact)
            c.surface.mu = mu;
        const int n = dCollide(o1, o2, 10, &contact[0].geom, sizeof(dContact));
        for (int i = 0; i < n; ++i)
            dJointAttach(dJointCreateContact(world, contacts, &contact[i]), dGeomGetBody(o1), dGeomGetBody(o2));
    }

    // The steps of the length, each colliding the actors with each other
    // and with the ground; the near callback gets this world as its data.
    void run(int steps, float step, dNearCallback* near)
    {
        for (int i = 0; i < steps; ++i) {
            dSpaceCollide(actor_space, this, near);
            dSpaceCollide2(reinterpret_cast<dGeomID>(static_space), reinterpret_cast<dGeomID>(actor_space), this,
                           near);
            dWorldStep(world, step);
            dJointGroupEmpty(contacts);
        }
    }
};

// A box of the mass and side in the layer's scene, of material 2.
inline void add_layer_box(physics_scene_t& scene, std::vector<std::unique_ptr<physics_actor_dynamic_t>>& bodies,
                          std::vector<std::unique_ptr<physics_shape_t>>& boxes, float mass, float side)
{
    bodies.push_back(scene.create_dynamic_actor());
    bodies.back()->set_mass_box(mass, {side, side, side});
    boxes.push_back(scene.create_shape());
    boxes.back()->init_box(bodies.back().get(), {side, side, side}, nullptr);
    boxes.back()->set_material(2);
}

// A falling body back at its start, still and awake: the layer's, and bare
// ODE's.
inline void put_back(physics_actor_dynamic_t& body, const vec3_t& at)
{
    body.set_placement({at, {}});
    body.set_linear_velocity({0.0f, 0.0f, 0.0f});
    body.set_angular_velocity({0.0f, 0.0f, 0.0f});
    body.set_sleeping(false);
}
inline void put_back(dBodyID body, const vec3_t& at)
{
    const dQuaternion identity = {1.0, 0.0, 0.0, 0.0};
    dBodySetPosition(body, at.x, at.y, at.z);
    dBodySetQuaternion(body, identity);
    dBodySetLinearVel(body, 0.0, 0.0, 0.0);
    dBodySetAngularVel(body, 0.0, 0.0, 0.0);
    dBodyEnable(body);
}

}  // namespace zarel::bench
