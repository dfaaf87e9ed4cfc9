// What the vehicle benchmarks share: models of locators and box collisions
// written by our model writer, the flat ground they drive on, the pair
// table, the test truck driven in a circle in the layer's scene, and the
// pieces of its bare ODE twin.
#pragma once

#include <ode/ode.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../tests/support/locator_model_source.h"
#include "gamesup/physics/physics_scene.h"
#include "gamesup/physics/physics_shape.h"
#include "gamesup/vehicle/owned_vehicle.h"
#include "gamesup/vehicle/physics_data.h"
#include "gamesup/vehicle/physics_gearbox.h"
#include "gamesup/vehicle/physics_vehicle.h"
#include "gamesup/vehicle/vehicle_accessories.h"
#include "gamesup/vehicle/vehicle_data.h"
#include "model/model_coll.h"
#include "model/model_desc.h"
#include "model/model_file_writer.h"
#include "model_bench_world.h"
#include "physics_bench_world.h"

namespace zarel::bench {

using test::locators_t;

// /model/<name>.zmd and .zmg: one part "body" of one piece with the locators.
inline void add_locator_model(std::vector<model_bench_world_t::file_t>& files, const std::string& name,
                              const locators_t& locators)
{
    const test::locator_model_source_t source = test::locator_model_source("/model/none.mat", locators);
    std::string error;
    files.push_back({"/model/" + name + ".zmd", {}});
    write_model_desc(source.desc, files.back().second, error);
    files.push_back({"/model/" + name + ".zmg", {}});
    write_model_geom(source.geom, files.back().second, error);
}

// /model/<name>.zmc: one box of the full sizes, its centre at the height.
inline void add_box_collision(std::vector<model_bench_world_t::file_t>& files, const std::string& name,
                              float centre_height, const vec3_t& size)
{
    std::string error;
    files.push_back({"/model/" + name + ".zmc", {}});
    write_model_coll(test::box_collision_source(centre_height, size), files.back().second, error);
}

// A flat grid of 10 m quads, 400 m across.
struct vehicle_ground_mesh_t : ground_grid_t {
    vehicle_ground_mesh_t() : ground_grid_t(10.0f) {}
};

inline void set_pair(physics_scene_t& scene, uint32_t a, uint32_t b, bool collide)
{
    scene.collision_table[a * physics_group_count + b] = collide;
    scene.collision_table[b * physics_group_count + a] = collide;
}

// The map's settings the truck relies on (60 steps a second, gravity, the
// materials' friction, its own groups apart, the ground probe seeing only
// the ground groups) and the ground of the mesh, group 14 (road), material 1.
inline std::unique_ptr<physics_shape_t> prepare_truck_scene(physics_scene_t& scene, const ground_grid_t& mesh)
{
    scene.set_steps_per_second(60);
    scene.set_gravity({0.0f, -9.81f, 0.0f});
    const float friction[5] = {0.0f, 80.0f, 30.0f, 10.0f, 10.0f};
    for (uint32_t i = 0; i < 5; ++i)
        scene.set_material(i, {0.0f, friction[i], 0.0f});
    for (const auto& pair : {std::pair{1u, 1u}, {1u, 3u}, {1u, 5u}, {3u, 5u}, {5u, 5u}})
        set_pair(scene, pair.first, pair.second, false);
    for (uint32_t g = 0; g < physics_group_count; ++g)
        set_pair(scene, 24, g, g >= 13 && g <= 21);
    std::unique_ptr<physics_shape_t> ground = scene.create_shape();
    ground->init_trimesh(nullptr, mesh.vertices.data(), uint32_t(mesh.vertices.size()), mesh.indices.data(),
                         uint32_t(mesh.indices.size()), 0, nullptr);
    ground->group = 14;
    ground->set_material(1);
    return ground;
}

// The test truck of /model/truck.zmd, wheel.zmd and truck.zmc: an owned
// vehicle with an engine, a transmission (reverse and twelve forward
// ratios, differential 4), brakes 5000 / 0.6 and tyres, and an automatic
// gearbox that drives it in a circle at about 20 km/h.
struct bench_truck_t {
    owner_ptr_t<chasis_data_u> chassis;
    owner_ptr_t<driveable_vehicle_data_u> definition;
    owner_ptr_t<core_vehicle_u> vehicle;
    owner_ptr_t<physics_vehicle_u> truck;
    owner_ptr_t<physics_gearbox_automatic_u> gearbox;

    ~bench_truck_t() { reset(); }
    void reset()
    {
        gearbox.reset();
        truck.reset();
        vehicle.reset();
        definition.reset();
        chassis.reset();
    }

    void build(physics_scene_t& scene)
    {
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
        truck->init(&scene, vehicle.get(), nullptr);
    }

    // The gearbox in charge, the engine running, the wheels turned.
    void start_circle()
    {
        gearbox.move_assign(create_default_unit<physics_gearbox_automatic_u>());
        gearbox->truck = truck.get();
        gearbox->reset();
        truck->engine_running = 1;
        truck->set_steering(0.3f);
    }

    // Frames of one step each for the seconds, the throttle held toward
    // 20 km/h.
    void drive(physics_scene_t& scene, float seconds, float step)
    {
        const int steps = int(seconds / step + 0.5f);
        for (int i = 0; i < steps; ++i) {
            truck->throttle = std::clamp((20.0f / 3.6f - truck->speed) * 0.5f, 0.0f, 1.0f);
            gearbox->update(truck->throttle, 0.0f);
            scene.frame_step(step * 1.0001f);
        }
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
};

// From here the vehicle's own step (every vehicle force) adds its time to
// the seconds.
template <typename vehicle_t>
void time_own_step(vehicle_t* vehicle, double& seconds)
{
    vehicle->chassis_body->set_step_listener([vehicle, &seconds](physics_actor_t&) {
        const auto start = std::chrono::steady_clock::now();
        vehicle->physics_step();
        seconds += seconds_since(start);
    });
}

// A body of bare ODE's vehicles: never put to sleep, as the layer keeps
// its vehicles awake.
inline dBodyID bare_vehicle_body(dWorldID world, const vec3_t& at)
{
    dBodyID made = dBodyCreate(world);
    dBodySetAutoDisableFlag(made, 0);
    dBodySetPosition(made, at.x, at.y, at.z);
    return made;
}

// The cabin on its hinge-2 half a metre below the cabin's place, with the
// stops and springs of the truck's cabin joint.
inline dJointID bare_cabin_joint(dWorldID world, dBodyID cabin, dBodyID chassis, const vec3_t& cabin_at)
{
    dJointID joint = dJointCreateHinge2(world, nullptr);
    dJointAttach(joint, cabin, chassis);
    dJointSetHinge2Anchor(joint, cabin_at.x, cabin_at.y - 0.5, cabin_at.z);
    const dReal axis1[3] = {1.0, 0.0, 0.0}, axis2[3] = {0.0, 0.0, 1.0};
    dJointSetHinge2Axes(joint, axis1, axis2);
    dJointSetHinge2Param(joint, dParamHiStop, 0.034906585);
    dJointSetHinge2Param(joint, dParamLoStop, -0.034906585);
    dJointSetHinge2Param(joint, dParamHiStop2, 0.06981317);
    dJointSetHinge2Param(joint, dParamLoStop2, -0.06981317);
    dJointSetHinge2Param(joint, dParamSuspensionCFM, 0.00003);
    dJointSetHinge2Param(joint, dParamSuspensionERP, 0.5);
    dJointSetHinge2Param(joint, dParamStopCFM, 0.003);
    dJointSetHinge2Param(joint, dParamStopERP, 0.5);
    return joint;
}

// A wheel sphere of 100 kg and 0.5 m on a vertical slider to the chassis
// with stops at the travel either way.
struct bare_wheel_t {
    dBodyID body;
    dGeomID sphere;
    dJointID slider;
};
inline bare_wheel_t bare_wheel_on(dWorldID world, dSpaceID space, dBodyID chassis, const vec3_t& at, dReal travel)
{
    bare_wheel_t wheel;
    dMass mass;
    wheel.body = bare_vehicle_body(world, at);
    dMassSetSphereTotal(&mass, 100.0, 0.5);
    dBodySetMass(wheel.body, &mass);
    wheel.sphere = dCreateSphere(space, 0.5);
    dGeomSetBody(wheel.sphere, wheel.body);
    wheel.slider = dJointCreateSlider(world, nullptr);
    dJointAttach(wheel.slider, wheel.body, chassis);
    dJointSetSliderAxis(wheel.slider, 0.0, 1.0, 0.0);
    dJointSetSliderParam(wheel.slider, dParamHiStop, travel);
    dJointSetSliderParam(wheel.slider, dParamLoStop, -travel);
    return wheel;
}

}  // namespace zarel::bench
