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

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "gamesup/gamesup_unit_types.h"
#include "gamesup/physics/ode/ode_physics.h"
#include "gamesup/physics/physics_scene.h"
#include "gamesup/physics/physics_server.h"
#include "gamesup/physics/physics_shape.h"
#include "gamesup/vehicle/owned_vehicle.h"
#include "gamesup/vehicle/physics_data.h"
#include "gamesup/vehicle/physics_gearbox.h"
#include "gamesup/vehicle/physics_trailer_actor.h"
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
constexpr float box_side = 0.5f;
constexpr float box_mass = 10.0f;

using file_t = bench::model_bench_world_t::file_t;
using bench::add_box_collision;
using bench::seconds_since;
using bench::set_pair;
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
    owner_ptr_t<chasis_data_u> chassis;
    owner_ptr_t<driveable_vehicle_data_u> truck_data;
    owner_ptr_t<trailer_vehicle_data_u> trailer_data;
    owner_ptr_t<core_vehicle_u> truck_vehicle;
    owner_ptr_t<core_vehicle_u> trailer_vehicle;
    owner_ptr_t<physics_vehicle_u> truck;
    owner_ptr_t<physics_trailer_actor_u> trailer;
    owner_ptr_t<physics_gearbox_automatic_u> gearbox;
    // Time spent in the vehicles' own steps.
    double vehicle_seconds = 0.0;

    layer_world_t(physics_server_t& server, const ground_mesh_t& mesh, int count)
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
        for (int i = 0; i < count; ++i) {
            bodies.push_back(scene->create_dynamic_actor());
            bodies.back()->set_mass_box(box_mass, {box_side, box_side, box_side});
            boxes.push_back(scene->create_shape());
            boxes.back()->init_box(bodies.back().get(), {box_side, box_side, box_side}, nullptr);
            boxes.back()->set_material(2);
        }
        build_truck();
        build_trailer();
        // Into the circle before anything is measured.
        reset_boxes();
        run(10.0f);
        physics_vehicle_u* truck_unit = truck.get();
        truck->chassis_body->set_step_listener([this, truck_unit](physics_actor_t&) {
            const auto start = std::chrono::steady_clock::now();
            truck_unit->physics_step();
            vehicle_seconds += seconds_since(start);
        });
        physics_trailer_actor_u* trailer_unit = trailer.get();
        trailer->chassis_body->set_step_listener([this, trailer_unit](physics_actor_t&) {
            const auto start = std::chrono::steady_clock::now();
            trailer_unit->physics_step();
            vehicle_seconds += seconds_since(start);
        });
    }
    ~layer_world_t()
    {
        gearbox.reset();
        trailer.reset();
        truck.reset();
        trailer_vehicle.reset();
        truck_vehicle.reset();
        trailer_data.reset();
        truck_data.reset();
        chassis.reset();
        boxes.clear();
        bodies.clear();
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
        const uint32_t n = truck_vehicle->accessories.count();
        truck_vehicle->accessories.set_count(n + 1);
        truck_vehicle->accessories[n] = std::move(made);
        return unit;
    }
    void build_truck()
    {
        chassis.move_assign(create_default_unit<chasis_data_u>());
        truck_data.move_assign(create_default_unit<driveable_vehicle_data_u>());
        truck_data->model.assign(load_model_desc("/model/truck.zmd"));
        truck_data->rwheel_model.assign(load_model_desc("/model/wheel.zmd"));
        truck_data->fwheel_model.assign(load_model_desc("/model/wheel.zmd"));
        truck_data->collision.assign(load_model_coll("/model/truck.zmc"));
        truck_data->validate();
        truck_data->chasis_data.assign(chassis.get());
        truck_vehicle.move_assign(create_default_unit<core_vehicle_u>());
        truck_vehicle->permanent_vehicle_data.assign(truck_data.get());
        truck_vehicle->fuel_relative = 1.0f;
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
        truck->init(scene.get(), truck_vehicle.get(), nullptr);
        placement_t at;
        at.position = {0.0f, 0.05f, 0.0f};
        truck->set_placement(at);
        gearbox.move_assign(create_default_unit<physics_gearbox_automatic_u>());
        gearbox->truck = truck.get();
        gearbox->reset();
        truck->engine_running = 1;
        truck->set_steering(0.3f);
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
        trailer->connect(truck->chassis_body.get(), at.position + vec3_t{0.0f, truck_hook.y, trailer_hook.z});
    }
    void reset_boxes()
    {
        for (size_t i = 0; i < bodies.size(); ++i) {
            bodies[i]->set_placement({start_of(int(i)), {}});
            bodies[i]->set_linear_velocity({0.0f, 0.0f, 0.0f});
            bodies[i]->set_angular_velocity({0.0f, 0.0f, 0.0f});
            bodies[i]->set_sleeping(false);
        }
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

// The same bodies, geoms and joints in bare ODE, without vehicle forces.
struct bare_world_t {
    dWorldID world;
    dSpaceID actor_space;
    dSpaceID static_space;
    dJointGroupID contacts;
    dTriMeshDataID mesh_data;
    dGeomID ground;
    std::vector<dBodyID> boxes;
    std::vector<dGeomID> geoms;
    std::vector<dJointID> joints;

    dBodyID body(const vec3_t& at, bool vehicle)
    {
        dBodyID made = dBodyCreate(world);
        if (vehicle)
            dBodySetAutoDisableFlag(made, 0);
        else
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
    // A wheel sphere of 100 kg on a vertical slider with stops.
    void wheel_on(dBodyID chassis, const vec3_t& at, float travel)
    {
        dMass mass;
        dBodyID wheel = body(at, true);
        dMassSetSphereTotal(&mass, 100.0, 0.5);
        dBodySetMass(wheel, &mass);
        dGeomID sphere = dCreateSphere(actor_space, 0.5);
        dGeomSetBody(sphere, wheel);
        geoms.push_back(sphere);
        dJointID slider = dJointCreateSlider(world, nullptr);
        dJointAttach(slider, wheel, chassis);
        dJointSetSliderAxis(slider, 0.0, 1.0, 0.0);
        dJointSetSliderParam(slider, dParamHiStop, travel);
        dJointSetSliderParam(slider, dParamLoStop, -travel);
        joints.push_back(slider);
    }

    bare_world_t(const ground_mesh_t& mesh, int count, const physics_vehicle_u& truck,
                 const physics_trailer_actor_u& trailer)
    {
        world = dWorldCreate();
        dWorldSetAutoDisableFlag(world, 1);
        dWorldSetAutoDisableLinearThreshold(world, 0.1);
        dWorldSetAutoDisableAngularThreshold(world, 0.1);
        dWorldSetAutoDisableSteps(world, 5);
        dWorldSetAutoDisableTime(world, 0);
        dWorldSetGravity(world, 0.0, -9.81, 0.0);
        actor_space = dHashSpaceCreate(nullptr);
        static_space = dHashSpaceCreate(nullptr);
        contacts = dJointGroupCreate(0);
        mesh_data = dGeomTriMeshDataCreate();
        dGeomTriMeshDataBuildSingle(mesh_data, mesh.vertices.data(), sizeof(vec3_t), int(mesh.vertices.size()),
                                    mesh.indices.data(), int(mesh.indices.size()), 3 * sizeof(uint32_t));
        ground = dCreateTriMesh(static_space, mesh_data, nullptr, nullptr, nullptr);
        dMass mass;

        const vec3_t com{0.0f, 0.6f, 0.0f};
        dBodyID chassis = body(com, true);
        dMassSetBoxTotal(&mass, 1506.0, 4.0, 2.0, 8.0);
        dBodySetMass(chassis, &mass);
        box_on(chassis, truck_box, {0.0f, truck_box_centre - com.y, 0.0f});
        const vec3_t cabin_at = truck.cabin_offset;
        dBodyID cabin = body(cabin_at, true);
        dMassSetBoxTotal(&mass, 200.0, 2.8, 2.0, 2.2);
        dBodySetMass(cabin, &mass);
        box_on(cabin, truck_box, {0.0f, truck_box_centre - cabin_at.y, -cabin_at.z});
        dJointID cabin_joint = dJointCreateHinge2(world, nullptr);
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
        joints.push_back(cabin_joint);
        for (uint32_t i = 0; i < truck.get_wheel_count(); ++i)
            wheel_on(chassis, truck.wheel_position(i), 0.08f);

        const vec3_t behind{0.0f, 0.0f, truck_hook.z - trailer_hook.z};
        dBodyID trailer_chassis = body(behind + com, true);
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
            dBodyID box = body(start_of(i), false);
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
        dGeomDestroy(ground);
        dGeomTriMeshDataDestroy(mesh_data);
        dJointGroupDestroy(contacts);
        dSpaceDestroy(static_space);
        dSpaceDestroy(actor_space);
        dWorldDestroy(world);
    }
    void reset_boxes()
    {
        for (size_t i = 0; i < boxes.size(); ++i) {
            const vec3_t at = start_of(int(i));
            const dQuaternion identity = {1.0, 0.0, 0.0, 0.0};
            dBodySetPosition(boxes[i], at.x, at.y, at.z);
            dBodySetQuaternion(boxes[i], identity);
            dBodySetLinearVel(boxes[i], 0.0, 0.0, 0.0);
            dBodySetAngularVel(boxes[i], 0.0, 0.0, 0.0);
            dBodyEnable(boxes[i]);
        }
    }
    // Joined bodies keep apart; wheels slide (friction 0), the rest grips.
    static void near(void* data, dGeomID o1, dGeomID o2)
    {
        auto& self = *static_cast<bare_world_t*>(data);
        dBodyID b1 = dGeomGetBody(o1), b2 = dGeomGetBody(o2);
        if (!b1 && !b2)
            return;
        if (b1 && b2 && dAreConnectedExcluding(b1, b2, dJointTypeContact))
            return;
        const bool wheel = dGeomGetClass(o1) == dSphereClass || dGeomGetClass(o2) == dSphereClass;
        dContact contact[10];
        std::memset(contact, 0, sizeof contact);
        for (dContact& c : contact)
            c.surface.mu = wheel ? 0.0 : 80.0 * 30.0;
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
        bare_world_t bare(mesh, count, *layer.truck.get(), *layer.trailer.get());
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
        state.counters["speed_kmh"] = layer.truck->speed * 3.6f;
        state.counters["hook_gap_m"] = vec3_t::length(
            physics_trailer_hook_position(*layer.trailer.get()) -
            (layer.truck->get_placement().position +
             quat_rotate_vector(layer.truck->get_placement().orientation, truck_hook)));
        state.counters["attached"] = layer.trailer->is_attached() ? 1.0 : 0.0;
    }
    server.reset();
}
BENCHMARK(BM_truck_and_trailer_against_bare_ode)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zarel
