// A whole truck in a small ODE scene: a chassis model laid out by our model
// writer (two front and four rear wheel locators, "cabin", "interior",
// "cargo", a box collision), wheel models with "bb" at 0.5 m, chassis data,
// and an owned vehicle with an engine, a transmission (reverse and twelve
// forward ratios, differential 4), brakes 5000 / 0.6, tyres and a hood; the
// ground a flat triangle mesh of the road group.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gamesup/physics/ode/ode_physics.h"
#include "gamesup/physics/physics_scene.h"
#include "gamesup/physics/physics_server.h"
#include "gamesup/physics/physics_shape.h"
#include "gamesup/vehicle/owned_vehicle.h"
#include "gamesup/vehicle/physics_data.h"
#include "gamesup/vehicle/physics_vehicle.h"
#include "gamesup/vehicle/vehicle_accessories.h"
#include "gamesup/vehicle/vehicle_data.h"
#include "gamesup/vehicle/vehicle_storage.h"
#include "gamesup/vehicle/locator_model.h"
#include "gamesup/world/world_fixture.h"
#include "model/model_file_writer.h"

namespace zarel::test {

// Front wheels at z = -3, rear pairs at z = 2 and 3.5: forward is -z.
inline locators_t truck_locators(bool cabin = true)
{
    locators_t locators = {{"wheel_f_0", {-1.0f, 0.5f, -3.0f}}, {"wheel_f_1", {1.0f, 0.5f, -3.0f}},
                                 {"wheel_r_0", {-1.0f, 0.5f, 2.0f}},  {"wheel_r_1", {1.0f, 0.5f, 2.0f}},
                                 {"wheel_r_2", {-1.0f, 0.5f, 3.5f}},  {"wheel_r_3", {1.0f, 0.5f, 3.5f}},
                                 {"interior", {-0.5f, 2.6f, -2.6f}},  {"cargo", {0.0f, 1.5f, 2.0f}}};
    if (cabin)
        locators.push_back({"cabin", {0.0f, 2.0f, -2.5f}});
    return locators;
}

class truck_scene : public world_fixture {
protected:
    void SetUp() override
    {
        world_fixture::SetUp();
        prepare_scene();
        put_truck_models(truck_locators());
    }

    // The map controller's settings that the truck relies on.
    void prepare_scene()
    {
        physics_->set_steps_per_second(60);
        physics_->set_gravity({0.0f, -9.81f, 0.0f});
        const float friction[5] = {0.0f, 80.0f, 30.0f, 10.0f, 10.0f};
        for (uint32_t i = 0; i < 5; ++i)
            physics_->set_material(i, {0.0f, friction[i], 0.0f});
        // The map's pairs the truck relies on: its own groups keep apart,
        // the ground probe sees only the ground groups.
        for (const auto& pair : {std::pair{1u, 1u}, {1u, 3u}, {1u, 5u}, {3u, 5u}, {5u, 5u}})
            set_pair(pair.first, pair.second, false);
        for (uint32_t g = 0; g < physics_group_count; ++g)
            set_pair(24, g, g >= 13 && g <= 21);
    }

    void TearDown() override
    {
        truck_.reset();
        vehicle_.reset();
        storage_.reset();
        chassis_.reset();
        ground_.reset();
        world_fixture::TearDown();
    }

    void set_pair(uint32_t a, uint32_t b, bool collide)
    {
        physics_->collision_table[a * physics_group_count + b] = collide;
        physics_->collision_table[b * physics_group_count + a] = collide;
    }

    // /model/truck.zmd with the locators, /model/truck.zmc (one box, bottom
    // 1 m up), /model/wheel.zmd with "bb" at 0.5.
    void put_truck_models(const locators_t& locators, const std::string& name = "truck") const
    {
        put_locator_model(name, locators);
        put_locator_model("wheel", {{"bb", {0.2f, 0.5f, 0.1f}}});
        test::put_box_collision(scene_, "/model/truck.zmc", 1.5f, {2.4f, 1.0f, 7.0f});
    }

    void put_locator_model(const std::string& name, const locators_t& locators) const
    {
        put_model_with_locators(scene_, name, locators);
    }

    // The definition, read and checked as the storage does; null when the
    // storage did not keep it.
    driveable_vehicle_data_u* load_definition(const std::string& extra_keys = "", const std::string& model = "truck")
    {
        put_units("/vehicle/trucks.kul", "driveable_vehicle_data : truck.test {\n name: \"Test\"\n model: \"/model/" +
                                             model + ".zmd\"\n rwheel_model: \"/model/wheel.zmd\"\n"
                                             " fwheel_model: \"/model/wheel.zmd\"\n collision: \"/model/truck.zmc\"\n" +
                                             extra_keys + "}\n");
        storage_.move_assign(create_default_unit<vehicle_storage_u>());
        EXPECT_TRUE(storage_->load_file("/vehicle/trucks.kul", &driveable_vehicle_data_u::descriptor));
        if (storage_->vehicles.count() != 1)
            return nullptr;
        auto* data = static_cast<driveable_vehicle_data_u*>(storage_->vehicles.at(0));
        if (!chassis_)
            chassis_.move_assign(create_default_unit<chasis_data_u>());
        data->chasis_data.assign(chassis_.get());
        return data;
    }

    template <typename T>
    T* add_accessory()
    {
        owner_ptr_ret_t<T> created = create_default_unit<T>();
        T* unit = created.get();
        owner_ptr_t<unit_base_t> made;
        made.adopt(created);
        const uint32_t n = vehicle_->accessories.count();
        EXPECT_TRUE(vehicle_->accessories.set_count(n + 1));
        vehicle_->accessories[n] = std::move(made);
        return unit;
    }

    // An owned vehicle of the definition with every accessory a truck takes.
    void make_vehicle(driveable_vehicle_data_u* data, bool complete = true)
    {
        vehicle_.move_assign(create_default_unit<core_vehicle_u>());
        vehicle_->permanent_vehicle_data.assign(data);
        token_t::from_string("default", vehicle_->look);
        vehicle_->fuel_relative = 1.0f;
        if (!complete)
            return;
        add_accessory<vehicle_engine_accessory_u>();
        auto* gears = add_accessory<vehicle_transmission_accessory_u>();
        for (float r : {-14.0f, 14.0f, 12.0f, 10.0f, 8.5f, 7.0f, 5.8f, 4.8f, 4.0f, 3.3f, 2.7f, 2.2f, 1.8f})
            gears->ratios.append_copy(gears->ratios.count() - 1, r);
        gears->differential_ratio = 4.0f;
        auto* brake_set = add_accessory<vehicle_brakes_accessory_u>();
        brake_set->torque = 5000.0f;
        brake_set->balance = 0.6f;
        add_accessory<vehicle_tire_accessory_u>();
        add_accessory<vehicle_hood_accessory_u>();
    }

    // A truck of the complete vehicle built in the scene.
    bool build_truck(const std::string& extra_keys = "")
    {
        driveable_vehicle_data_u* data = load_definition(extra_keys);
        if (!data)
            return false;
        make_vehicle(data);
        truck_.move_assign(create_default_unit<physics_vehicle_u>());
        return truck_->init(physics_.get(), vehicle_.get(), nullptr);
    }

    // A flat grid of triangles at the height, group 14 (road), material 1.
    void flat_ground(float height = 0.0f, float half = 100.0f, int cells = 4)
    {
        std::vector<vec3_t> vertices;
        std::vector<uint32_t> indices;
        const float side = 2.0f * half / float(cells);
        for (int z = 0; z <= cells; ++z)
            for (int x = 0; x <= cells; ++x)
                vertices.push_back({float(x) * side - half, height, float(z) * side - half});
        for (int z = 0; z < cells; ++z)
            for (int x = 0; x < cells; ++x) {
                const uint32_t a = uint32_t(z * (cells + 1) + x);
                const uint32_t b = a + 1, c = a + uint32_t(cells + 1), d = c + 1;
                for (uint32_t index : {a, c, b, b, c, d})
                    indices.push_back(index);
            }
        ground_ = physics_->create_shape();
        ASSERT_TRUE(ground_->init_trimesh_copy(nullptr, vertices.data(), uint32_t(vertices.size()), indices.data(),
                                               uint32_t(indices.size())));
        ground_->group = 14;
        ground_->set_material(1);
    }

    // Fixed steps for the seconds given, the gearbox (if any) once a step.
    template <typename each_step_t>
    void run(float seconds, each_step_t each_step)
    {
        const int steps = int(seconds * 60.0f + 0.5f);
        for (int i = 0; i < steps; ++i) {
            each_step();
            physics_->frame_step(physics_->step_length * 1.0001f);
        }
    }
    void run(float seconds)
    {
        run(seconds, [] {});
    }

    std::unique_ptr<physics_server_t> server_ = create_ode_physics_server();
    std::unique_ptr<physics_scene_t> physics_ = server_->create_scene(1.0f);
    std::unique_ptr<physics_shape_t> ground_;
    owner_ptr_t<chasis_data_u> chassis_;
    owner_ptr_t<vehicle_storage_u> storage_;
    owner_ptr_t<core_vehicle_u> vehicle_;
    owner_ptr_t<physics_vehicle_u> truck_;
};

}  // namespace zarel::test
