// The truck's physics step on a flat triangle ground: a chassis, a cabin on
// its hinge-2 joint and six wheels on their sliders, driven in a circle at
// about 20 km/h through the layer's frame step with every vehicle force,
// against bare ODE stepping the same bodies, geoms and joints (same masses,
// joint settings, collision pairs and contact settings) without any vehicle
// code. The truck's own step (every vehicle force) is timed apart inside
// its side. Every iteration runs 60 steps (one second) on each side, one
// after the other; the counters give steps per second of each, their ratio
// and the vehicle code's share. Bare ODE's truck rests on its slider and
// cabin stops (nothing holds it up between them), the driven truck runs on
// its springs between them: the solver's work differs with that.
#include <benchmark/benchmark.h>

#include <ode/ode.h>

#include <chrono>
#include <memory>
#include <vector>

#include "gamesup/gamesup_unit_types.h"
#include "gamesup/physics/ode/ode_physics.h"
#include "gamesup/physics/physics_server.h"
#include "gamesup/vehicle/physics_vehicle.h"
#include "vehicle_bench_world.h"

namespace zarel {
namespace {

constexpr int steps_per_run = 60;
constexpr float step = 1.0f / 60.0f;

using file_t = bench::model_bench_world_t::file_t;
using bench::seconds_since;
using ground_mesh_t = bench::vehicle_ground_mesh_t;

// The chassis box of the collision, bottom 1 m up.
const vec3_t chassis_box_size{2.4f, 1.0f, 7.0f};
const vec3_t chassis_box_at{0.0f, 1.5f, 0.0f};

std::vector<file_t> truck_files()
{
    std::vector<file_t> files;
    bench::add_locator_model(files, "truck",
                             {{"wheel_f_0", {-1.0f, 0.5f, -3.0f}}, {"wheel_f_1", {1.0f, 0.5f, -3.0f}},
                             {"wheel_r_0", {-1.0f, 0.5f, 2.0f}},  {"wheel_r_1", {1.0f, 0.5f, 2.0f}},
                             {"wheel_r_2", {-1.0f, 0.5f, 3.5f}},  {"wheel_r_3", {1.0f, 0.5f, 3.5f}},
                             {"cabin", {0.0f, 2.0f, -2.5f}}});
    bench::add_locator_model(files, "wheel", {{"bb", {0.2f, 0.5f, 0.1f}}});
    bench::add_box_collision(files, "truck", chassis_box_at.y, chassis_box_size);
    return files;
}

// The truck in a layer scene of its own, driven in a circle.
struct truck_world_t {
    std::unique_ptr<physics_scene_t> scene;
    std::unique_ptr<physics_shape_t> ground;
    bench::bench_truck_t driven;
    // Time spent in the truck's own step.
    double vehicle_seconds = 0.0;

    truck_world_t(physics_server_t& server, const ground_mesh_t& mesh)
    {
        scene = server.create_scene(1.0f);
        ground = bench::prepare_truck_scene(*scene, mesh);
        driven.build(*scene);
        driven.start_circle();
        // Into the circle before anything is measured.
        run(10.0f);
        // From here the truck's own step is timed apart.
        bench::time_own_step(driven.truck.get(), vehicle_seconds);
    }
    ~truck_world_t()
    {
        driven.reset();
        ground.reset();
        scene.reset();
    }
    void run(float seconds = float(steps_per_run) * step) { driven.drive(*scene, seconds, step); }
};

// The same bodies, geoms and joints in bare ODE: no vehicle forces.
struct bare_truck_t : bench::bare_ode_world_t {
    dBodyID chassis, cabin;
    dGeomID chassis_box, cabin_box;
    dJointID cabin_joint;
    std::vector<bench::bare_wheel_t> wheels;

    bare_truck_t(const ground_mesh_t& mesh, const physics_vehicle_u& truck) : bare_ode_world_t(mesh, false)
    {
        dMass mass;
        const vec3_t com = truck.centre_of_mass_offset;
        chassis = bench::bare_vehicle_body(world, com);
        dMassSetBoxTotal(&mass, 1506.0, 4.0, 2.0, 8.0);
        dBodySetMass(chassis, &mass);
        chassis_box = dCreateBox(nullptr, chassis_box_size.x, chassis_box_size.y, chassis_box_size.z);
        dGeomID chassis_holder = dCreateGeomTransform(actor_space);
        dGeomTransformSetGeom(chassis_holder, chassis_box);
        dGeomSetPosition(chassis_box, 0.0, chassis_box_at.y - com.y, 0.0);
        dGeomSetBody(chassis_holder, chassis);
        chassis_box = chassis_holder;
        const vec3_t cabin_at = truck.cabin_offset;
        cabin = bench::bare_vehicle_body(world, cabin_at);
        dMassSetBoxTotal(&mass, 200.0, 2.8, 2.0, 2.2);
        dBodySetMass(cabin, &mass);
        dGeomID inner = dCreateBox(nullptr, chassis_box_size.x, chassis_box_size.y, chassis_box_size.z);
        cabin_box = dCreateGeomTransform(actor_space);
        dGeomTransformSetGeom(cabin_box, inner);
        dGeomSetPosition(inner, 0.0, chassis_box_at.y - cabin_at.y, -cabin_at.z);
        dGeomSetBody(cabin_box, cabin);
        cabin_joint = bench::bare_cabin_joint(world, cabin, chassis, cabin_at);
        for (uint32_t i = 0; i < truck.get_wheel_count(); ++i)
            wheels.push_back(bench::bare_wheel_on(world, actor_space, chassis, truck.wheel_position(i), 0.08));
    }
    ~bare_truck_t()
    {
        for (const bench::bare_wheel_t& wheel : wheels)
            dJointDestroy(wheel.slider);
        dJointDestroy(cabin_joint);
        for (const bench::bare_wheel_t& wheel : wheels)
            dGeomDestroy(wheel.sphere);
        dGeomDestroy(chassis_box);
        dGeomDestroy(cabin_box);
    }
    // The truck's pairs: wheels, chassis and cabin keep apart, everything
    // meets the ground; the materials' friction products (wheels 0).
    static void near(void* data, dGeomID o1, dGeomID o2)
    {
        auto& self = *static_cast<bench::bare_ode_world_t*>(data);
        dBodyID b1 = dGeomGetBody(o1), b2 = dGeomGetBody(o2);
        if (!b1 && !b2)
            return;
        if (b1 && b2)
            return;
        const dGeomID mine = b1 ? o1 : o2;
        const bool wheel = dGeomGetClass(mine) == dSphereClass;
        self.add_contacts(o1, o2, (wheel ? 0.0 : 80.0) * 80.0);
    }
    void run() { bare_ode_world_t::run(steps_per_run, step, near); }
};

void BM_truck_step_against_bare_ode(benchmark::State& state)
{
    bench::quiet_t quiet;
    bench::model_bench_world_t files(truck_files());
    register_gamesup_unit_types(1);
    const ground_mesh_t mesh;
    std::unique_ptr<physics_server_t> server = create_ode_physics_server();
    {
        truck_world_t truck(*server, mesh);
        bare_truck_t bare(mesh, *truck.driven.truck.get());
        bare.run();
        double truck_seconds = 0.0, bare_seconds = 0.0;
        for (auto _ : state) {
            auto start = std::chrono::steady_clock::now();
            truck.run();
            truck_seconds += seconds_since(start);
            start = std::chrono::steady_clock::now();
            bare.run();
            bare_seconds += seconds_since(start);
        }
        const double steps = double(steps_per_run) * double(state.iterations());
        state.counters["truck_steps_per_s"] = steps / truck_seconds;
        state.counters["bare_steps_per_s"] = steps / bare_seconds;
        state.counters["truck_over_bare"] = truck_seconds / bare_seconds;
        // The vehicle code's share of the truck's time, and the rest (the
        // layer and ODE) against bare ODE.
        state.counters["vehicle_code_share"] = truck.vehicle_seconds / truck_seconds;
        state.counters["without_vehicle_code_over_bare"] = (truck_seconds - truck.vehicle_seconds) / bare_seconds;
        state.counters["speed_kmh"] = truck.driven.truck->speed * 3.6f;
    }
    server.reset();
}
BENCHMARK(BM_truck_step_against_bare_ode)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zarel
