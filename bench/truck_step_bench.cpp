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

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "gamesup/gamesup_unit_types.h"
#include "gamesup/physics/ode/ode_physics.h"
#include "gamesup/physics/physics_joint.h"
#include "gamesup/physics/physics_scene.h"
#include "gamesup/physics/physics_server.h"
#include "gamesup/physics/physics_shape.h"
#include "gamesup/vehicle/owned_vehicle.h"
#include "gamesup/vehicle/physics_data.h"
#include "gamesup/vehicle/physics_gearbox.h"
#include "gamesup/vehicle/physics_vehicle.h"
#include "gamesup/vehicle/vehicle_accessories.h"
#include "gamesup/vehicle/vehicle_data.h"
#include "model/model_coll.h"
#include "model/model_desc.h"
#include "vehicle_bench_world.h"
#include "zlcore/math/quat.h"

namespace zarel {
namespace {

constexpr int steps_per_run = 60;
constexpr float step = 1.0f / 60.0f;

using file_t = bench::model_bench_world_t::file_t;
using bench::seconds_since;
using bench::set_pair;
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
    owner_ptr_t<chasis_data_u> chassis;
    owner_ptr_t<driveable_vehicle_data_u> definition;
    owner_ptr_t<core_vehicle_u> vehicle;
    owner_ptr_t<physics_vehicle_u> truck;
    owner_ptr_t<physics_gearbox_automatic_u> gearbox;
    // Time spent in the truck's own step.
    double vehicle_seconds = 0.0;

    truck_world_t(physics_server_t& server, const ground_mesh_t& mesh)
    {
        scene = server.create_scene(1.0f);
        scene->set_steps_per_second(60);
        scene->set_gravity({0.0f, -9.81f, 0.0f});
        const float friction[5] = {0.0f, 80.0f, 30.0f, 10.0f, 10.0f};
        for (uint32_t i = 0; i < 5; ++i)
            scene->set_material(i, {0.0f, friction[i], 0.0f});
        for (const auto& pair : {std::pair{1u, 1u}, {1u, 3u}, {1u, 5u}, {3u, 5u}, {5u, 5u}})
            set_pair(*scene, pair.first, pair.second, false);
        for (uint32_t g = 0; g < physics_group_count; ++g)
            set_pair(*scene, 24, g, g >= 13 && g <= 21);
        ground = scene->create_shape();
        ground->init_trimesh(nullptr, mesh.vertices.data(), uint32_t(mesh.vertices.size()), mesh.indices.data(),
                             uint32_t(mesh.indices.size()), 0, nullptr);
        ground->group = 14;
        ground->set_material(1);

        chassis.move_assign(create_default_unit<chasis_data_u>());
        definition.move_assign(create_default_unit<driveable_vehicle_data_u>());
        definition->model.assign(load_model_desc("/model/truck.zmd"));
        definition->rwheel_model.assign(load_model_desc("/model/wheel.zmd"));
        definition->fwheel_model.assign(load_model_desc("/model/wheel.zmd"));
        definition->collision.assign(load_model_coll("/model/truck.zmc"));
        definition->validate();
        definition->chasis_data.assign(chassis.get());
        vehicle.move_assign(create_default_unit<core_vehicle_u>());
        vehicle->permanent_vehicle_data.assign(definition.get());
        vehicle->fuel_relative = 1.0f;
        add<vehicle_engine_accessory_u>();
        auto* gears = add<vehicle_transmission_accessory_u>();
        for (float r : {-14.0f, 14.0f, 12.0f, 10.0f, 8.5f, 7.0f, 5.8f, 4.8f, 4.0f, 3.3f, 2.7f, 2.2f, 1.8f})
            gears->ratios.append_copy(gears->ratios.count() - 1, r);
        gears->differential_ratio = 4.0f;
        auto* brakes = add<vehicle_brakes_accessory_u>();
        brakes->torque = 5000.0f;
        brakes->balance = 0.6f;
        add<vehicle_tire_accessory_u>();
        truck.move_assign(create_default_unit<physics_vehicle_u>());
        truck->init(scene.get(), vehicle.get(), nullptr);
        gearbox.move_assign(create_default_unit<physics_gearbox_automatic_u>());
        gearbox->truck = truck.get();
        gearbox->reset();
        truck->engine_running = 1;
        truck->set_steering(0.3f);
        // Into the circle before anything is measured.
        run(10.0f);
        // From here the truck's own step is timed apart.
        physics_vehicle_u* stepped = truck.get();
        truck->chassis_body->set_step_listener([this, stepped](physics_actor_t&) {
            const auto start = std::chrono::steady_clock::now();
            stepped->physics_step();
            vehicle_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        });
    }
    ~truck_world_t()
    {
        gearbox.reset();
        truck.reset();
        vehicle.reset();
        definition.reset();
        chassis.reset();
        ground.reset();
        scene.reset();
    }
    template <typename T>
    T* add()
    {
        owner_ptr_ret_t<T> created = create_default_unit<T>();
        T* unit = created.get();
        owner_ptr_t<unit_base_t> made;
        made.adopt(created);
        const uint32_t n = vehicle->accessories.count();
        vehicle->accessories.set_count(n + 1);
        vehicle->accessories[n] = std::move(made);
        return unit;
    }
    void run(float seconds = float(steps_per_run) * step)
    {
        const int steps = int(seconds / step + 0.5f);
        for (int i = 0; i < steps; ++i) {
            truck->throttle = std::clamp((20.0f / 3.6f - truck->speed) * 0.5f, 0.0f, 1.0f);
            gearbox->update(truck->throttle, 0.0f);
            scene->frame_step(step * 1.0001f);
        }
    }
};

// The same bodies, geoms and joints in bare ODE: no vehicle forces.
struct bare_truck_t {
    dWorldID world;
    dSpaceID actor_space;
    dSpaceID static_space;
    dJointGroupID contacts;
    dTriMeshDataID mesh_data;
    dGeomID ground;
    dBodyID chassis, cabin;
    dGeomID chassis_box, cabin_box;
    dJointID cabin_joint;
    std::vector<dBodyID> wheels;
    std::vector<dGeomID> spheres;
    std::vector<dJointID> sliders;

    static dBodyID body(dWorldID world, const vec3_t& at)
    {
        dBodyID made = dBodyCreate(world);
        dBodySetAutoDisableFlag(made, 0);
        dBodySetPosition(made, at.x, at.y, at.z);
        return made;
    }

    bare_truck_t(const ground_mesh_t& mesh, const physics_vehicle_u& truck)
    {
        world = dWorldCreate();
        dWorldSetGravity(world, 0.0, -9.81, 0.0);
        actor_space = dHashSpaceCreate(nullptr);
        static_space = dHashSpaceCreate(nullptr);
        contacts = dJointGroupCreate(0);
        mesh_data = dGeomTriMeshDataCreate();
        dGeomTriMeshDataBuildSingle(mesh_data, mesh.vertices.data(), sizeof(vec3_t), int(mesh.vertices.size()),
                                    mesh.indices.data(), int(mesh.indices.size()), 3 * sizeof(uint32_t));
        ground = dCreateTriMesh(static_space, mesh_data, nullptr, nullptr, nullptr);
        dMass mass;
        const vec3_t com = truck.centre_of_mass_offset;
        chassis = body(world, com);
        dMassSetBoxTotal(&mass, 1506.0, 4.0, 2.0, 8.0);
        dBodySetMass(chassis, &mass);
        chassis_box = dCreateBox(nullptr, chassis_box_size.x, chassis_box_size.y, chassis_box_size.z);
        dGeomID chassis_holder = dCreateGeomTransform(actor_space);
        dGeomTransformSetGeom(chassis_holder, chassis_box);
        dGeomSetPosition(chassis_box, 0.0, chassis_box_at.y - com.y, 0.0);
        dGeomSetBody(chassis_holder, chassis);
        chassis_box = chassis_holder;
        const vec3_t cabin_at = truck.cabin_offset;
        cabin = body(world, cabin_at);
        dMassSetBoxTotal(&mass, 200.0, 2.8, 2.0, 2.2);
        dBodySetMass(cabin, &mass);
        dGeomID inner = dCreateBox(nullptr, chassis_box_size.x, chassis_box_size.y, chassis_box_size.z);
        cabin_box = dCreateGeomTransform(actor_space);
        dGeomTransformSetGeom(cabin_box, inner);
        dGeomSetPosition(inner, 0.0, chassis_box_at.y - cabin_at.y, -cabin_at.z);
        dGeomSetBody(cabin_box, cabin);
        cabin_joint = dJointCreateHinge2(world, nullptr);
        dJointAttach(cabin_joint, cabin, chassis);
        dJointSetHinge2Anchor(cabin_joint, cabin_at.x, cabin_at.y - 0.5, cabin_at.z);
        const dReal axis1[3] = {1.0, 0.0, 0.0}, axis2[3] = {0.0, 0.0, 1.0};
        dJointSetHinge2Axes(cabin_joint, axis1, axis2);
        dJointSetHinge2Param(cabin_joint, dParamHiStop, 0.034906585);
        dJointSetHinge2Param(cabin_joint, dParamLoStop, -0.034906585);
        dJointSetHinge2Param(cabin_joint, dParamHiStop2, 0.06981317);
        dJointSetHinge2Param(cabin_joint, dParamLoStop2, -0.06981317);
        dJointSetHinge2Param(cabin_joint, dParamSuspensionCFM, 0.00003);
        dJointSetHinge2Param(cabin_joint, dParamSuspensionERP, 0.5);
        dJointSetHinge2Param(cabin_joint, dParamStopCFM, 0.003);
        dJointSetHinge2Param(cabin_joint, dParamStopERP, 0.5);
        for (uint32_t i = 0; i < truck.get_wheel_count(); ++i) {
            const vec3_t at = truck.wheel_position(i);
            dBodyID wheel = body(world, at);
            dMassSetSphereTotal(&mass, 100.0, 0.5);
            dBodySetMass(wheel, &mass);
            dGeomID sphere = dCreateSphere(actor_space, 0.5);
            dGeomSetBody(sphere, wheel);
            dJointID slider = dJointCreateSlider(world, nullptr);
            dJointAttach(slider, wheel, chassis);
            dJointSetSliderAxis(slider, 0.0, 1.0, 0.0);
            dJointSetSliderParam(slider, dParamHiStop, 0.08);
            dJointSetSliderParam(slider, dParamLoStop, -0.08);
            wheels.push_back(wheel);
            spheres.push_back(sphere);
            sliders.push_back(slider);
        }
    }
    ~bare_truck_t()
    {
        for (dJointID joint : sliders)
            dJointDestroy(joint);
        dJointDestroy(cabin_joint);
        for (dGeomID sphere : spheres)
            dGeomDestroy(sphere);
        dGeomDestroy(chassis_box);
        dGeomDestroy(cabin_box);
        dGeomDestroy(ground);
        dGeomTriMeshDataDestroy(mesh_data);
        dJointGroupDestroy(contacts);
        dSpaceDestroy(static_space);
        dSpaceDestroy(actor_space);
        dWorldDestroy(world);
    }
    // The truck's pairs: wheels, chassis and cabin keep apart, everything
    // meets the ground; the materials' friction products (wheels 0).
    static void near(void* data, dGeomID o1, dGeomID o2)
    {
        auto& self = *static_cast<bare_truck_t*>(data);
        dBodyID b1 = dGeomGetBody(o1), b2 = dGeomGetBody(o2);
        if (!b1 && !b2)
            return;
        if (b1 && b2)
            return;
        const dGeomID mine = b1 ? o1 : o2;
        const bool wheel = dGeomGetClass(mine) == dSphereClass;
        dContact contact[10];
        std::memset(contact, 0, sizeof contact);
        for (dContact& c : contact)
            c.surface.mu = (wheel ? 0.0 : 80.0) * 80.0;
        const int n = dCollide(o1, o2, 10, &contact[0].geom, sizeof(dContact));
        for (int i = 0; i < n; ++i)
            dJointAttach(dJointCreateContact(self.world, self.contacts, &contact[i]), b1, b2);
    }
    void run()
    {
        for (int i = 0; i < steps_per_run; ++i) {
            dSpaceCollide(actor_space, this, near);
            dSpaceCollide2(reinterpret_cast<dGeomID>(static_space), reinterpret_cast<dGeomID>(actor_space), this,
                           near);
            dWorldStep(world, step);
            dJointGroupEmpty(contacts);
        }
    }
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
        bare_truck_t bare(mesh, *truck.truck.get());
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
        state.counters["speed_kmh"] = truck.truck->speed * 3.6f;
    }
    server.reset();
}
BENCHMARK(BM_truck_step_against_bare_ode)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zarel
