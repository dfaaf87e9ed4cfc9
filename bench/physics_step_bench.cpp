// The physics step of N boxes (100 and 500) falling onto a triangle ground,
// through the layer's frame step on its ODE back end, against bare ODE
// stepping the same bodies and geoms with the same contact settings: the
// same world settings and auto-disable, two hash spaces (the ground alone in
// its own), at most 10 contacts a pair with the materials' friction
// products, dWorldStep and the contact group emptied after it. The layer
// adds its bookkeeping on top: the tables and listeners in the near
// callback, each actor's post-step and the interpolated render poses.
// Every iteration puts both worlds' boxes back at their start, awake, and
// runs 60 steps (one second of the fall and the landing) on each, one side
// after the other; the counters give steps per second of each and the ratio
// of the layer's time to bare ODE's.
#include <benchmark/benchmark.h>

#include <ode/ode.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "gamesup/physics/ode/ode_physics.h"
#include "gamesup/physics/physics_actor.h"
#include "gamesup/physics/physics_scene.h"
#include "gamesup/physics/physics_server.h"
#include "gamesup/physics/physics_shape.h"
#include "physics_bench_world.h"

namespace zarel {
namespace {

constexpr int steps_per_run = 60;
constexpr float step = 1.0f / 60.0f;
constexpr float box_side = 0.5f;
constexpr float box_mass = 10.0f;
constexpr float ground_friction = 80.0f;
constexpr float box_friction = 30.0f;

using ground_mesh_t = bench::ground_grid_t;
using bench::seconds_since;

// Boxes in a lattice of 10 x 10 a layer, 1.5 m apart, layers 1.5 m up,
// off the grid's lines (a corner exactly on a triangle's edge gives ODE
// edge contacts of no depth that its solver cannot resolve).
vec3_t start_of(int i)
{
    return {float(i % 10) * 1.5f - 6.87f, 1.0f + float(i / 100) * 1.5f, float((i / 10) % 10) * 1.5f - 6.61f};
}

struct layer_world_t {
    std::unique_ptr<physics_server_t> server = create_ode_physics_server();
    std::unique_ptr<physics_scene_t> scene = server->create_scene(1.0f);
    std::unique_ptr<physics_shape_t> ground;
    std::vector<std::unique_ptr<physics_actor_dynamic_t>> bodies;
    std::vector<std::unique_ptr<physics_shape_t>> boxes;

    layer_world_t(const ground_mesh_t& mesh, int count)
    {
        scene->set_steps_per_second(60);
        scene->set_gravity({0.0f, -9.81f, 0.0f});
        scene->set_material(1, {0.0f, ground_friction, 0.0f});
        scene->set_material(2, {0.0f, box_friction, 0.0f});
        ground = scene->create_shape();
        ground->init_trimesh(nullptr, mesh.vertices.data(), uint32_t(mesh.vertices.size()), mesh.indices.data(),
                             uint32_t(mesh.indices.size()), 0, nullptr);
        ground->set_material(1);
        for (int i = 0; i < count; ++i) {
            bench::add_layer_box(*scene, bodies, boxes, box_mass, box_side);
        }
    }
    ~layer_world_t()
    {
        boxes.clear();
        bodies.clear();
        ground.reset();
        scene.reset();
    }
    void reset()
    {
        for (size_t i = 0; i < bodies.size(); ++i)
            bench::put_back(*bodies[i], start_of(int(i)));
        scene->accumulator = 0.0f;
    }
    void run()
    {
        // Each frame a hair over one step: one step a frame.
        for (int i = 0; i < steps_per_run; ++i)
            scene->frame_step(step * 1.0001f);
    }
};

struct bare_world_t : bench::bare_ode_world_t {
    std::vector<dBodyID> bodies;
    std::vector<dGeomID> boxes;

    bare_world_t(const ground_mesh_t& mesh, int count) : bare_ode_world_t(mesh, true)
    {
        for (int i = 0; i < count; ++i) {
            dBodyID body = dBodyCreate(world);
            dBodySetAutoDisableDefaults(body);
            dMass mass;
            dMassSetZero(&mass);
            dMassSetBoxTotal(&mass, box_mass, box_side, box_side, box_side);
            dBodySetMass(body, &mass);
            dGeomID box = dCreateBox(actor_space, box_side, box_side, box_side);
            dGeomSetBody(box, body);
            bodies.push_back(body);
            boxes.push_back(box);
        }
    }
    ~bare_world_t()
    {
        for (dGeomID box : boxes)
            dGeomDestroy(box);
    }
    void reset()
    {
        for (size_t i = 0; i < bodies.size(); ++i)
            bench::put_back(bodies[i], start_of(int(i)));
    }
    static void near(void* data, dGeomID o1, dGeomID o2)
    {
        auto& self = *static_cast<bench::bare_ode_world_t*>(data);
        dBodyID b1 = dGeomGetBody(o1), b2 = dGeomGetBody(o2);
        if (!b1 && !b2)
            return;
        if (b1 && b2 && dAreConnectedExcluding(b1, b2, dJointTypeContact))
            return;
        const float mu = (b1 ? box_friction : ground_friction) * (b2 ? box_friction : ground_friction);
        self.add_contacts(o1, o2, mu);
    }
    void run() { bare_ode_world_t::run(steps_per_run, step, near); }
};

void BM_physics_step_layer_against_bare_ode(benchmark::State& state)
{
    const ground_mesh_t mesh(1.0f);
    // The layer's server starts ODE (and its heap hooks) for both sides.
    layer_world_t layer(mesh, int(state.range(0)));
    bare_world_t bare(mesh, int(state.range(0)));
    double layer_seconds = 0.0;
    double bare_seconds = 0.0;
    // The two sides do the same work: after a run their boxes stand at the
    // same places.
    layer.reset();
    layer.run();
    bare.reset();
    bare.run();
    double difference = 0.0;
    for (size_t i = 0; i < bare.bodies.size(); ++i) {
        const dReal* at = dBodyGetPosition(bare.bodies[i]);
        const vec3_t mine = layer.bodies[i]->placement().position;
        difference = std::max({difference, std::fabs(at[0] - mine.x), std::fabs(at[1] - mine.y),
                               std::fabs(at[2] - mine.z)});
    }
    state.counters["largest_difference_m"] = difference;
    for (auto _ : state) {
        layer.reset();
        auto start = std::chrono::steady_clock::now();
        layer.run();
        layer_seconds += seconds_since(start);
        bare.reset();
        start = std::chrono::steady_clock::now();
        bare.run();
        bare_seconds += seconds_since(start);
    }
    const double steps = double(steps_per_run) * double(state.iterations());
    state.counters["layer_steps_per_s"] = steps / layer_seconds;
    state.counters["bare_steps_per_s"] = steps / bare_seconds;
    state.counters["layer_over_bare"] = layer_seconds / bare_seconds;
}
BENCHMARK(BM_physics_step_layer_against_bare_ode)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zarel
