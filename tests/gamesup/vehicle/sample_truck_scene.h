// The sample truck and its box trailer as the build stages them (two levels
// above the program): their definitions, accessories, chassis data and
// models copied into the truck scene's folder, the truck equipped from its
// defaults unit as a new truck is, on the scene's flat road mesh.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "gamesup/vehicle/owned_vehicle.h"
#include "gamesup/vehicle/physics_trailer_actor.h"
#include "gamesup/vehicle/trailer_scene.h"
#include "zlcore/units/unit_reader.h"

namespace zarel::test {

class sample_truck_scene : public trailer_scene {
protected:
    void SetUp() override
    {
        trailer_scene::SetUp();

        const std::filesystem::path staged = std::filesystem::path(TROVIK_EXE).parent_path() / "../../data/base";
        for (const char* name :
             {"vehicle/trailer_eu/trailer_storage.kul", "def/vehicle/chasis/truck.kul",
              "def/vehicle/accessories.kul", "def/vehicle/vehicle_defaults.kul", "def/vehicle/transmission_names.kul",
              "def/vehicle/pacejka/pacejka.kul", "model/vehicle/truck.zmd", "model/vehicle/truck.zmg",
              "model/vehicle/truck.zmc", "model/vehicle/trailer.zmd", "model/vehicle/trailer.zmg",
              "model/vehicle/trailer.zmc", "model/vehicle/wheel_front.zmd", "model/vehicle/wheel_front.zmg",
              "model/vehicle/wheel_rear.zmd", "model/vehicle/wheel_rear.zmg"}) {
            const std::filesystem::path to = scene_.folder / name;
            std::filesystem::create_directories(to.parent_path());
            std::error_code failed;
            std::filesystem::copy_file(staged / name, to, std::filesystem::copy_options::overwrite_existing, failed);
            ASSERT_FALSE(failed) << name << ": " << failed.message();
        }
        // The truck's definition without its links to sounds, cameras and
        // the cab, which the drive does not read.
        std::ifstream definition(staged / "vehicle/truck/truck_storage.kul");
        ASSERT_TRUE(definition.good());
        const std::regex unread(R"(^\s*(sdata_int|sdata_ext|\w+_camera|interior_data)\s*:)");
        std::string kept, line;
        while (std::getline(definition, line))
            if (!std::regex_search(line, unread))
                kept += line + "\n";
        scene_.folder.put("vehicle/truck/truck_storage.kul", kept);
        // In the order the controller loads them: what the accessories name
        // comes first.
        for (const char* list : {"/def/vehicle/chasis/truck.kul", "/def/vehicle/pacejka/pacejka.kul",
                                 "/def/vehicle/transmission_names.kul", "/def/vehicle/accessories.kul",
                                 "/def/vehicle/vehicle_defaults.kul"})
            ASSERT_TRUE(load_filtered_unit_array(list, definitions_)) << list;
        storage_.move_assign(create_default_unit<vehicle_storage_u>());
        ASSERT_TRUE(storage_->load_file("/vehicle/truck/truck_storage.kul", &driveable_vehicle_data_u::descriptor));
        trailer_storage_.move_assign(create_default_unit<vehicle_storage_u>());
        ASSERT_TRUE(
            trailer_storage_->load_file("/vehicle/trailer_eu/trailer_storage.kul", &trailer_vehicle_data_u::descriptor));
        flat_ground(0.0f, 1000.0f, 16);
    }

    void TearDown() override
    {
        trailer_scene::TearDown();
        definitions_.clear();
    }

    // truck.sample equipped from defaults.sample, its engine running (air in
    // the brake tanks), in neutral with the clutch engaged, settled on the
    // road for a second under the service brake.
    bool build_sample_truck()
    {
        auto* data = static_cast<driveable_vehicle_data_u*>(storage_->vehicles.at(0));
        vehicle_.move_assign(create_default_unit<core_vehicle_u>());
        setup_vehicle_from_defaults(*vehicle_.get(), data);
        truck_.move_assign(create_default_unit<physics_vehicle_u>());
        if (!truck_->init(physics_.get(), vehicle_.get(), nullptr))
            return false;
        placement_t at;
        at.position = {0.0f, 0.02f, 0.0f};
        truck_->set_placement(at);
        truck_->engine_running = 1;
        truck_->shift_to(0);
        truck_->clutch = 0.0f;
        truck_->service_brake = 1.0f;
        run(1.0f);
        truck_->service_brake = 0.0f;
        return true;
    }

    // trailer.box behind the truck, coupled at the truck's hook (the truck's
    // springs taking the weight on it) and settled for a second under both
    // brakes.
    physics_trailer_actor_u* couple_box_trailer()
    {
        auto* data = static_cast<trailer_vehicle_data_u*>(trailer_storage_->vehicles.at(0));
        trailer_vehicle_.move_assign(create_default_unit<core_vehicle_u>());
        trailer_vehicle_->permanent_vehicle_data.assign(data);
        token_t::from_string("default", trailer_vehicle_->look);
        trailer_.move_assign(create_default_unit<physics_trailer_actor_u>());
        auto* trailer = static_cast<physics_trailer_actor_u*>(trailer_.get());
        if (!trailer->init(physics_.get(), trailer_vehicle_.get(), nullptr))
            return nullptr;
        const driveable_vehicle_data_u& truck_data = *truck_->vehicle_definition.get();
        placement_t at = truck_->get_placement();
        at.position = at.position + vec3_t{0.0f, 0.05f, truck_data.thook_position.z - data->hook_position.z};
        trailer->set_placement(at);
        trailer->connect(truck_->chassis_body.get(), truck_->get_placement().position + truck_data.thook_position);
        trailer->rest_on(truck_.get());
        truck_->service_brake = 1.0f;
        trailer->brake = 1.0f;
        run(1.0f);
        truck_->service_brake = 0.0f;
        trailer->brake = 0.0f;
        return trailer->is_attached() ? trailer : nullptr;
    }

    // Every body of the truck moving forward (-z) at the speed, the wheels
    // spinning to match.
    void launch(float metres_per_second)
    {
        const vec3_t v{0.0f, 0.0f, -metres_per_second};
        truck_->chassis_body->set_linear_velocity(v);
        if (truck_->cabin_body)
            truck_->cabin_body->set_linear_velocity(v);
        for (auto& wheel : truck_->wheel_bodies)
            wheel->set_linear_velocity(v);
        const float radius = truck_->vehicle_definition->wheel_radius;
        std::fill(truck_->wheel_angular_velocity.begin(), truck_->wheel_angular_velocity.end(),
                  metres_per_second / radius);
        truck_->speed = metres_per_second;
    }

    // Along the truck's forward axis (-z of its frame), m/s.
    float forward_speed() const
    {
        const placement_t at = truck_->get_placement();
        const vec3_t forward = quat_rotate_vector(at.orientation, {0.0f, 0.0f, -1.0f});
        return vec3_t::dot(truck_->chassis_body->linear_velocity() * physics_->scale, forward);
    }

    owner_array_t<unit_t> definitions_;
};

}  // namespace zarel::test
