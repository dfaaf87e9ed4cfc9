// Trailers beside the test truck in its small ODE scene: a trailer model
// laid out by our model writer (parts "body", "brace_on" and "brace_off",
// "hook" 5 m ahead of the origin, "cargo", rear wheel locators), a box
// collision 2.2 m to 3.2 m up (clear of the truck's box), a wheel model with
// "left" and "right" variants and "bb" at the radius, and an owned vehicle
// of the definition.
#pragma once

#include <string>
#include <vector>

#include "gamesup/vehicle/physics_trailer_actor.h"
#include "gamesup/vehicle/physics_trailer_traffic.h"
#include "gamesup/vehicle/truck_scene.h"
#include "zlcore/math/quat.h"

namespace zarel::test {

// The trailer's front is at -z; its hook 2.1 m up.
inline constexpr vec3_t trailer_hook{0.0f, 2.1f, -5.0f};

// Rear pairs at z = 4 and 5.5 (and 7 with six), front pairs at -2 when asked.
inline locators_t trailer_locators(uint32_t rear = 4, uint32_t front = 0)
{
    locators_t locators = {{"hook", trailer_hook}, {"cargo", {0.0f, 3.2f, 0.0f}}};
    for (uint32_t i = 0; i < rear; ++i)
        locators.push_back({"wheel_r_" + std::to_string(i), {i % 2 ? 1.0f : -1.0f, 0.5f, 4.0f + 1.5f * float(i / 2)}});
    for (uint32_t i = 0; i < front; ++i)
        locators.push_back({"wheel_f_" + std::to_string(i), {i % 2 ? 1.0f : -1.0f, 0.5f, -2.0f}});
    return locators;
}

class trailer_scene : public truck_scene {
protected:
    void SetUp() override
    {
        truck_scene::SetUp();
        put_trailer_model(trailer_locators());
        put_wheel_model("twheel", 0.5f);
        put_box_collision("/model/trailer.zmc", 2.7f, {2.4f, 1.0f, 11.0f});
    }

    void TearDown() override
    {
        trailer_.reset();
        trailer_vehicle_.reset();
        trailer_storage_.reset();
        truck_scene::TearDown();
    }

    // /model/<name>.zmd: the locators in "body", then the two brace parts.
    void put_trailer_model(const locators_t& locators, const std::string& name = "trailer") const
    {
        put_model_with_locators(scene_, name, locators, {}, {"brace_on", "brace_off"});
    }

    // A wheel model with the two side variants and "bb" at the radius.
    void put_wheel_model(const std::string& name, float radius) const
    {
        put_model_with_locators(scene_, name, {{"bb", {0.2f, radius, 0.1f}}}, {}, {}, {"left", "right"});
    }

    // One box of the full sizes whose centre stands at the height.
    void put_box_collision(const std::string& path, float centre_height, const vec3_t& size) const
    {
        test::put_box_collision(scene_, path, centre_height, size);
    }

    // The definition as the storage reads it, and an owned vehicle of it.
    trailer_vehicle_data_u* load_trailer(const std::string& extra_keys = "", const std::string& wheel = "twheel",
                                         const std::string& model = "trailer")
    {
        put_units("/vehicle/trailers.kul",
                  "trailer_vehicle_data : trailer.test {\n name: \"Trailer\"\n model: \"/model/" + model +
                      ".zmd\"\n rwheel_model: \"/model/" +
                      wheel + ".zmd\"\n fwheel_model: \"/model/" + wheel +
                      ".zmd\"\n collision: \"/model/trailer.zmc\"\n" + extra_keys + "}\n");
        trailer_storage_.move_assign(create_default_unit<vehicle_storage_u>());
        EXPECT_TRUE(trailer_storage_->load_file("/vehicle/trailers.kul", &trailer_vehicle_data_u::descriptor));
        if (trailer_storage_->vehicles.count() != 1)
            return nullptr;
        auto* data = static_cast<trailer_vehicle_data_u*>(trailer_storage_->vehicles.at(0));
        trailer_vehicle_.move_assign(create_default_unit<core_vehicle_u>());
        trailer_vehicle_->permanent_vehicle_data.assign(data);
        token_t::from_string("default", trailer_vehicle_->look);
        return data;
    }

    // A trailer of the class built in the scene and placed with its origin
    // at the position.
    template <typename T>
    T* build_trailer(const vec3_t& at = {0.0f, 0.05f, 0.0f})
    {
        if (!trailer_vehicle_ && !load_trailer())
            return nullptr;
        trailer_.move_assign(create_default_unit<T>());
        T* trailer = static_cast<T*>(trailer_.get());
        if (!trailer->init(physics_.get(), trailer_vehicle_.get(), nullptr))
            return nullptr;
        placement_t placement;
        placement.position = at;
        trailer->set_placement(placement);
        return trailer;
    }

    owner_ptr_t<vehicle_storage_u> trailer_storage_;
    owner_ptr_t<core_vehicle_u> trailer_vehicle_;
    owner_ptr_t<physics_trailer_u> trailer_;
};

}  // namespace zarel::test
