// The truck with the player's trailer coupled behind it, driven in a circle
// at about 20 km/h on a flat triangle ground, with N boxes (100 and 500)
// falling onto the ground beside them, through the layer's frame step with
// the vehicles' step listeners and forces; against bare ODE stepping the
// same bodies, geoms and joints (the truck's chassis, cabin on its hinge-2
// and six wheels on sliders, the trailer's chassis and four wheels on
// sliders, the ball joint between them, the boxes) with the same world
// settings and contact counts, without any vehicle code. Every iteration
// puts both sides' boxes back at their start, awake, and runs 60 steps on
// each side, one after the other. The counters give steps per second of
// each side, their ratio, and the vehicle code's share of the layer's time.
// Bare ODE's vehicles rest on their slider and cabin stops (nothing holds
// them up between them), the driven ones run on their springs between them.
#include <benchmark/benchmark.h>

#include <ode/ode.h>

#include <chrono>
#include <memory>
#include <vector>

#include "gamesup/gamesup_unit_types.h"
#include "gamesup/physics/ode/ode_physics.h"
#include "gamesup/physics/physics_server.h"
#include "gamesup/physics/physics_shape.h"
#include "gamesup/vehicle/physics_trailer_actor.h"
#include "gamesup/vehicle/physics_vehicle.h"
#include "gamesup/vehicle/vehicle_data.h"
#include "model/model_coll.h"
#include "model/model_desc.h"
#include "vehicle_bench_world.h"
#include "zlcore/math/quat.h"

namespace zarel {
namespace {

constexpr int steps_per_run = 60;
constexpr float step = 1.0f / 60.0f;
constexpr float box_side = 0.5f;
constexpr float box_mass = 10.0f;

using file_t = bench::model_bench_world_t::file_t;
using bench::add_box_collision;
using bench::seconds_since;
using ground_mesh_t = bench::vehicle_ground_mesh_t;

// The truck's box 1 m to 2 m up, the trailer's 2.2 m to 3.2 m; the hooks
// meet 2.1 m up, 2.2 m behind the truck's origin.
const vec3_t truck_box{2.4f, 1.0f, 7.0f};
constexpr float truck_box_centre = 1.5f;
const vec3_t trailer_box{2.4f, 1.0f, 11.0f};
constexpr float trailer_box_centre = 2.7f;
const vec3_t truck_hook{0.0f, 2.1f, 2.2f};
const vec3_t trailer_hook{0.0f, 2.1f, -5.0f};

std::vector<file_t> vehicle_files()
{
    std::vector<file_t> files;
    bench::add_locator_model(files, "truck",
                             {{"wheel_f_0", {-1.0f, 0.5f, -3.0f}}, {"wheel_f_1", {1.0f, 0.5f, -3.0f}},
                             {"wheel_r_0", {-1.0f, 0.5f, 2.0f}}, {"wheel_r_1", {1.0f, 0.5f, 2.0f}},
                             {"wheel_r_2", {-1.0f, 0.5f, 3.5f}}, {"wheel_r_3", {1.0f, 0.5f, 3.5f}},
                             {"cabin", {0.0f, 2.0f, -2.5f}}, {"hook_t", truck_hook}});
    bench::add_locator_model(files, "trailer",
                             {{"wheel_r_0", {-1.0f, 0.5f, 4.0f}}, {"wheel_r_1", {1.0f, 0.5f, 4.0f}},
                             {"wheel_r_2", {-1.0f, 0.5f, 5.5f}}, {"wheel_r_3", {1.0f, 0.5f, 5.5f}},
                             {"hook", trailer_hook}});
    bench::add_locator_model(files, "wheel", {{"bb", {0.2f, 0.5f, 0.1f}}});
    add_box_collision(files, "truck", truck_box_centre, truck_box);
    add_box_collision(files, "trailer", trailer_box_centre, trailer_box);
    return files;
}

// Boxes in a lattice of 10 x 10 a layer, 1.5 m apart, 100 m off the
// vehicles' circle, off the grid's lines.
vec3_t start_of(int i)
{
    return {100.0f + float(i % 10) * 1.5f - 6.87f, 1.0f + float(i / 100) * 1.5f,
            float((i / 10) % 10) * 1.5f - 6.61f};
}

// The truck and its trailer in a layer scene with the boxes.
struct layer_world_t {
    std::unique_ptr<physics_scene_t> scene;
    std::unique_ptr<physics_shape_t> ground;
    std::vector<std::unique_ptr<physics_actor_dynamic_t>> bodies;
    std::vector<std::unique_ptr<physics_shape_t>> boxes;
    bench::bench_truck_t driven;
    owner_ptr_t<trailer_vehicle_data_u> trailer_data;
    owner_ptr_t<core_vehicle_u> trailer_vehicle;
    owner_ptr_t<physics_trailer_actor_u> trailer;
    // Time spent in the vehicles' own steps.
    double vehicle_seconds = 0.0;

    layer_world_t(physics_server_t& server, const ground_mesh_t& mesh, int count)
    {
        scene = server.create_scene(1.0f);
        ground = bench::prepare_truck_scene(*scene, mesh);
        for (int i = 0; i < count; ++i) {
            bench::add_layer_box(*scene, bodies, boxes, box_mass, box_side);
        }
        build_truck();
        build_trailer();
        // Into the circle before anything is measured.
        reset_boxes();
        run(10.0f);
        bench::time_own_step(driven.truck.get(), vehicle_seconds);
        bench::time_own_step(trailer.get(), vehicle_seconds);
    }
    ~layer_world_t()
    {
        trailer.reset();
        trailer_vehicle.reset();
        trailer_data.reset();
        driven.reset();
        boxes.clear();
        bodies.clear();
        ground.reset();
        scene.reset();
    }
    void build_truck()
    {
        driven.build(*scene);
        placement_t at;
        at.position = {0.0f, 0.05f, 0.0f};
        driven.truck->set_placement(at);
        driven.start_circle();
    }
    void build_trailer()
    {
        trailer_data.move_assign(create_default_unit<trailer_vehicle_data_u>());
        trailer_data->model.assign(load_model_desc("/model/trailer.zmd"));
        trailer_data->rwheel_model.assign(load_model_desc("/model/wheel.zmd"));
        trailer_data->collision.assign(load_model_coll("/model/trailer.zmc"));
        trailer_data->validate();
        trailer_vehicle.move_assign(create_default_unit<core_vehicle_u>());
        trailer_vehicle->permanent_vehicle_data.assign(trailer_data.get());
        trailer.move_assign(create_default_unit<physics_trailer_actor_u>());
        trailer->init(scene.get(), trailer_vehicle.get(), nullptr);
        placement_t at;
        at.position = {0.0f, 0.05f, truck_hook.z - trailer_hook.z};
        trailer->set_placement(at);
        trailer->connect(driven.truck->chassis_body.get(), at.position + vec3_t{0.0f, truck_hook.y, trailer_hook.z});
    }
    void reset_boxes()
    {
        for (size_t i = 0; i < bodies.size(); ++i)
            bench::put_back(*bodies[i], start_of(int(i)));
    }
    void run(float seconds = float(steps_per_run) * step) { driven.drive(*scene, seconds, step); }
};

// The same bodies, geoms and joints in bare ODE, without vehicle forces.
struct bare_world_t : bench::bare_ode_world_t {
    std::vector<dBodyID> boxes;
    std::vector<dGeomID> geoms;
    std::vector<dJointID> joints;

    dBodyID box_body(const vec3_t& at)
    {
        dBodyID made = dBodyCreate(world);
        dBodySetAutoDisableDefaults(made);
        dBodySetPosition(made, at.x, at.y, at.z);
        return made;
    }
    void box_on(dBodyID on, const vec3_t& size, const vec3_t& offset)
    {
        dGeomID inner = dCreateBox(nullptr, size.x, size.y, size.z);
        dGeomID holder = dCreateGeomTransform(actor_space);
        dGeomTransformSetGeom(holder, inner);
        dGeomTransformSetCleanup(holder, 1);
        dGeomSetPosition(inner, offset.x, offset.y, offset.z);
        dGeomSetBody(holder, on);
        geoms.push_back(holder);
    }
    void wheel_on(dBodyID chassis, const vec3_t& at, float travel)
    {
        const bench::bare_wheel_t wheel = bench::bare_wheel_on(world, actor_space, chassis, at, travel);
        geoms.push_back(wheel.sphere);
        joints.push_back(wheel.slider);
    }

    bare_world_t(const ground_mesh_t& mesh, int count, const physics_vehicle_u& truck,
                 const physics_trailer_actor_u& trailer)
        : bare_ode_world_t(mesh, true)
    {
        dMass mass;

        const vec3_t com{0.0f, 0.6f, 0.0f};
        dBodyID chassis = bench::bare_vehicle_body(world, com);
        dMassSetBoxTotal(&mass, 1506.0, 4.0, 2.0, 8.0);
        dBodySetMass(chassis, &mass);
        box_on(chassis, truck_box, {0.0f, truck_box_centre - com.y, 0.0f});
        const vec3_t cabin_at = truck.cabin_offset;
        dBodyID cabin = bench::bare_vehicle_body(world, cabin_at);
        dMassSetBoxTotal(&mass, 200.0, 2.8, 2.0, 2.2);
        dBodySetMass(cabin, &mass);
        box_on(cabin, truck_box, {0.0f, truck_box_centre - cabin_at.y, -cabin_at.z});
        joints.push_back(bench::bare_cabin_joint(world, cabin, chassis, cabin_at));
        for (uint32_t i = 0; i < truck.get_wheel_count(); ++i)
            wheel_on(chassis, truck.wheel_position(i), 0.08f);

        const vec3_t behind{0.0f, 0.0f, truck_hook.z - trailer_hook.z};
        dBodyID trailer_chassis = bench::bare_vehicle_body(world, behind + com);
        dMassSetBoxTotal(&mass, 800.8, 2.0, 1.0, 8.0);
        dMassAdjust(&mass, 2504.0);
        dBodySetMass(trailer_chassis, &mass);
        box_on(trailer_chassis, trailer_box, {0.0f, trailer_box_centre - com.y, 0.0f});
        for (uint32_t i = 0; i < trailer.wheel_count; ++i)
            wheel_on(trailer_chassis, behind + trailer.wheel_position(i), 0.1f);
        dJointID ball = dJointCreateBall(world, nullptr);
        dJointAttach(ball, trailer_chassis, chassis);
        dJointSetBallAnchor(ball, truck_hook.x, truck_hook.y, truck_hook.z);
        joints.push_back(ball);

        for (int i = 0; i < count; ++i) {
            dBodyID box = box_body(start_of(i));
            dMassSetBoxTotal(&mass, box_mass, box_side, box_side, box_side);
            dBodySetMass(box, &mass);
            dGeomID geom = dCreateBox(actor_space, box_side, box_side, box_side);
            dGeomSetBody(geom, box);
            boxes.push_back(box);
            geoms.push_back(geom);
        }
    }
    ~bare_world_t()
    {
        for (dJointID joint : joints)
            dJointDestroy(joint);
        for (dGeomID geom : geoms)
            dGeomDestroy(geom);
    }
    void reset_boxes()
    {
        for (size_t i = 0; i < boxes.size(); ++i)
            bench::put_back(boxes[i], start_of(int(i)));
    }
    // Joined bodies keep apart; wheels slide (friction 0), the rest grips.
    static void near(void* data, dGeomID o1, dGeomID o2)
    {
        auto& self = *static_cast<bench::bare_ode_world_t*>(data);
        dBodyID b1 = dGeomGetBody(o1), b2 = dGeomGetBody(o2);
        if (!b1 && !b2)
            return;
        if (b1 && b2 && dAreConnectedExcluding(b1, b2, dJointTypeContact))
            return;
        const bool wheel = dGeomGetClass(o1) == dSphereClass || dGeomGetClass(o2) == dSphereClass;
        self.add_contacts(o1, o2, wheel ? 0.0 : 80.0 * 30.0);
    }
    void run() { bare_ode_world_t::run(steps_per_run, step, near); }
};

void BM_truck_and_trailer_against_bare_ode(benchmark::State& state)
{
    bench::quiet_t quiet;
    bench::model_bench_world_t files(vehicle_files());
    register_gamesup_unit_types(1);
    const ground_mesh_t mesh;
    const int count = int(state.range(0));
    std::unique_ptr<physics_server_t> server = create_ode_physics_server();
    {
        layer_world_t layer(*server, mesh, count);
        bare_world_t bare(mesh, count, *layer.driven.truck.get(), *layer.trailer.get());
        bare.reset_boxes();
        bare.run();
        layer.vehicle_seconds = 0.0;
        double layer_seconds = 0.0, bare_seconds = 0.0;
        for (auto _ : state) {
            layer.reset_boxes();
            auto start = std::chrono::steady_clock::now();
            layer.run();
            layer_seconds += seconds_since(start);
            bare.reset_boxes();
            start = std::chrono::steady_clock::now();
            bare.run();
            bare_seconds += seconds_since(start);
        }
        const double steps = double(steps_per_run) * double(state.iterations());
        state.counters["layer_steps_per_s"] = steps / layer_seconds;
        state.counters["bare_steps_per_s"] = steps / bare_seconds;
        state.counters["layer_over_bare"] = layer_seconds / bare_seconds;
        state.counters["vehicle_code_share"] = layer.vehicle_seconds / layer_seconds;
        state.counters["speed_kmh"] = layer.driven.truck->speed * 3.6f;
        state.counters["hook_gap_m"] = vec3_t::length(
            physics_trailer_hook_position(*layer.trailer.get()) -
            (layer.driven.truck->get_placement().position +
             quat_rotate_vector(layer.driven.truck->get_placement().orientation, truck_hook)));
        state.counters["attached"] = layer.trailer->is_attached() ? 1.0 : 0.0;
    }
    server.reset();
}
BENCHMARK(BM_truck_and_trailer_against_bare_ode)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zarel
