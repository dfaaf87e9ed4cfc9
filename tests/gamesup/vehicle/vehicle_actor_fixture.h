// The player's vehicle actor on the test truck without bodies: the input
// manager started afresh, the control options registered with their
// defaults, an owned vehicle with fuel, and helpers that press impulses and
// run frames.
#pragma once

#include <string>

#include "game/control_options.h"
#include "game/game_variables.h"
#include "gamesup/vehicle/owned_vehicle.h"
#include "gamesup/vehicle/physics_data.h"
#include "gamesup/vehicle/physics_vehicle_actor.h"
#include "gamesup/vehicle/truck_fixture.h"
#include "input/input_manager.h"
#include "input/input_triggers.h"
#include "support/fake_input_device.h"
#include "system/cvar.h"
#include "system/hw_device.h"
#include "support/temp_folder.h"
#include "system/log.h"

namespace zarel::test {

class vehicle_actor_fixture : public truck_fixture {
protected:
    void SetUp() override
    {
        truck_fixture::SetUp();
        input_init();
        input_load_impulse_names();
        register_core_game_cvars(1);
        register_game_cvars(1);
        vehicle_.move_assign(create_default_unit<core_vehicle_u>());
        vehicle_->fuel_relative = 1.0f;
        truck_->owned_vehicle.assign(vehicle_.get());
        set_wheels(2, 4);
    }

    void TearDown() override
    {
        actor_.reset();
        set_gearbox_choice_listener(nullptr, nullptr);
        if (device_added_) {
            input_release_device();
            unregister_hw_device(&device_);
        }
        register_core_game_cvars(2);
        register_game_cvars(2);
        input_init();
        truck_fixture::TearDown();
    }

    static void set_cvar(const char* name, const char* value)
    {
        cvar_t* variable = find_cvar(name);
        ASSERT_NE(variable, nullptr) << name;
        cvar_set_value(variable, value);
    }

    // The fake device as the input device, with one joystick mapped when
    // asked.
    void use_device(bool with_joystick)
    {
        if (with_joystick)
            device_.joysticks.push_back({"wheel-1", "Wheel", 16 | 8});
        set_cvar("i_device", "di8");
        register_hw_device(&device_);
        device_added_ = true;
        input_select_device();
        ASSERT_EQ(input_current_device(), &device_);
        if (with_joystick) {
            input_select_joystick(0, 0);
            ASSERT_EQ(input_joystick_map(), 0);
        }
    }

    // The actor made now (it reads the settings as they stand) and handed
    // the truck.
    physics_vehicle_actor_u& make_actor()
    {
        actor_.move_assign(create_default_unit<physics_vehicle_actor_u>());
        EXPECT_TRUE(actor_);
        actor_->truck.assign(truck_.release());
        return *actor_.get();
    }

    physics_vehicle_u& truck() const { return *actor_->truck.get(); }

    static input_impulse_t& impulse(const char* name)
    {
        input_impulse_t* found = input_find_impulse(name);
        EXPECT_NE(found, nullptr) << name;
        return found ? *found : input_impulse(0);
    }
    static void hold(const char* name, float value = 1.0f) { impulse(name).value = value; }
    static void press(const char* name) { impulse(name).pressed = true; }
    static void hold_key(const char* name, bool down = true)
    {
        input_trigger_t* trigger = input_find_trigger_by_name(name);
        ASSERT_NE(trigger, nullptr) << name;
        trigger->down = down;
    }

    void set_speed_kmh(float kmh) const { truck().speed = kmh / 3.6f; }

    // Frames of the actor alone (the truck has no bodies to step).
    void frames(float seconds, float dt = 0.01f) const
    {
        for (float t = 0.0f; t < seconds - 1e-4f; t += dt)
            actor_->update(dt);
    }

    owner_ptr_t<core_vehicle_u> vehicle_;
    owner_ptr_t<physics_vehicle_actor_u> actor_;
    fake_input_device_t device_;
    bool device_added_ = false;
    recording_handler_t log_;
};

}  // namespace zarel::test
