// The player's actor on posed bodies: a truck and trailers whose placement,
// box and coupling the test sets, so that the actor's rules run without a
// physics world. The trailers record their connections as a coupling joint
// would hold them.
#pragma once

#include <gtest/gtest.h>

#include "sound/sound_system.h"
#include "game/actors/debug_camera_trv.h"
#include "game/actors/game_actor.h"
#include "game/actors/vehicle.h"
#include "game/actors/visual_interior.h"
#include "gamesup/camera/camera_manager.h"
#include "gamesup/camera/core_camera.h"
#include "gamesup/hookup/particle_set.h"
#include "gamesup/vehicle/vehicle_actor_fixture.h"
#include "gamesup/vehicle/vehicle_data.h"
#include "zlcore/math/quat.h"

namespace zarel::test {

// Answers for its placement from a plain field, so the actor finds the truck wherever a test has
// written it, with no physics body behind it.
class posed_truck_u : public game_physics_vehicle_u {
    ZL_UNIT_CLASS(posed_truck_u, game_physics_vehicle_u)
    placement_t get_placement() const override { return placement; }
    void set_placement(const placement_t& at) override { placement = at; }
    placement_t placement;
};

// A trailer whose coupling is a flag. A test may set the flag directly or let the actor change it
// through connect and disconnect.
class posed_trailer_u : public game_trailer_actor_u {
    ZL_UNIT_CLASS(posed_trailer_u, game_trailer_actor_u)
    placement_t get_placement() const override { return placement; }
    void set_placement(const placement_t& at) override { placement = at; }
    bool is_attached() const override { return attached; }
    // Ignores the towing body and the hook and does not call the base. The count tells a new
    // coupling from a flag that was set already, and disconnect leaves it alone.
    void connect(physics_actor_t*, const vec3_t&) override
    {
        attached = true;
        ++connections;
    }
    void disconnect() override { attached = false; }
    placement_t placement;
    bool attached = false;
    uint32_t connections = 0;
};

// Unlike the single trailer, the train passes connect and disconnect on to its base, so that the
// real class's rules run too. It has no setter for the placement: a test writes the field.
class posed_train_u : public trailer_train_actor_u {
    ZL_UNIT_CLASS(posed_train_u, trailer_train_actor_u)
    placement_t get_placement() const override { return placement; }
    bool is_attached() const override { return attached; }
    void connect(physics_actor_t* towing, const vec3_t& hook) override
    {
        // The flag changes after the base call, so is_attached still answers with the old state
        // while the base runs; disconnect keeps the same order.
        trailer_train_actor_u::connect(towing, hook);
        attached = true;
    }
    void disconnect() override
    {
        trailer_train_actor_u::disconnect();
        attached = false;
    }
    // n further posed trailers, coupled to each other, all in line.
    void add_further(uint32_t n)
    {
        for (uint32_t i = 0; i < n; ++i) {
            // The list holds its units by their common base, so the new trailer changes owner to
            // that type first. Its flag must be set before the move, which leaves held empty.
            owner_ptr_t<unit_base_t> held(create_default_unit<posed_trailer_u>().take());
            static_cast<posed_trailer_u*>(held.get())->attached = true;
            // The index is that of the last trailer held, so new ones go to the end.
            further.append_move(further.count() - 1, std::move(held));
        }
    }
    // The cast is unchecked: i must be below the count, and the entry one that add_further made.
    posed_trailer_u& trailer(uint32_t i) const { return *static_cast<posed_trailer_u*>(further.at(i)); }
    placement_t placement;
    bool attached = false;
};

// Takes degrees and hands on radians: 90 becomes about 1.5708.
inline quat_t turned(float degrees, const vec3_t& axis)
{
    return quat_from_axis_angle(axis, degrees * 3.14159265f / 180.0f);
}

class game_actor_fixture : public vehicle_actor_fixture {
protected:
    // SetUp registers this list and TearDown withdraws it with step 2, so a type added here is
    // covered at both ends.
    static constexpr const unit_descriptor_t* types[] = {
        &game_physics_vehicle_u::descriptor, &game_trailer_actor_u::descriptor, &trailer_train_actor_u::descriptor,
        &game_actor_u::descriptor,           &debug_camera_trv_u::descriptor,   &posed_truck_u::descriptor,
        &posed_trailer_u::descriptor,        &posed_train_u::descriptor,        &vehicle_u::descriptor,
        &visual_interior_u::descriptor,
    };

    void SetUp() override
    {
        // The base makes the engine, gears, brakes and vehicle that the truck is given below, and
        // the types must be registered before the first unit is created.
        vehicle_actor_fixture::SetUp();
        for (const unit_descriptor_t* type : types)
            module_register_unit_types(registration_step_t{1}, type);
        game_.move_assign(create_default_unit<game_actor_u>());
        ASSERT_TRUE(game_);
        // take() frees the truck from its temporary owner, which would otherwise destroy it at the
        // end of the statement.
        auto* truck = static_cast<posed_truck_u*>(create_default_unit<posed_truck_u>().take());
        // The parts are the base fixture's own, so a test can read on engine_ what the actor did
        // to the truck.
        truck->engine.assign(engine_.get());
        truck->transmission.assign(gears_.get());
        truck->brakes.assign(brakes_.get());
        truck->owned_vehicle.assign(vehicle_.get());
        truck->player = game_.get();
        game_->truck.assign(truck);
    }

    void TearDown() override
    {
        // The actor goes before the cameras it refers to, and the types are withdrawn once their
        // units are gone.
        game_.reset();
        // The HUD's message sounds play on their own; without a device one
        // update lets them go, before the test's unit system does.
        sound_update();
        manager_.reset();
        for (owner_ptr_t<core_camera_u>& camera : cameras_)
            camera.reset();
        for (const unit_descriptor_t* type : types)
            module_register_unit_types(registration_step_t{2}, type);
        vehicle_actor_fixture::TearDown();
    }

    physics_vehicle_u& game_truck() const { return *game_->truck.get(); }
    // The truck's speed is in metres a second: 36 km/h is stored as 10.
    void set_speed_kmh_on(float kmh) const { game_->truck->speed = kmh / 3.6f; }
    posed_truck_u& posed_truck() const { return *static_cast<posed_truck_u*>(game_->truck.get()); }
    game_actor_hud_u& hud() const { return *game_->hud; }

    // Sets the flag without connect, so connections is still 0 for a trailer that starts out
    // coupled.
    posed_trailer_u& add_trailer(bool attached)
    {
        auto* made = static_cast<posed_trailer_u*>(create_default_unit<posed_trailer_u>().take());
        made->attached = attached;
        made->player = game_.get();
        game_->trailer.assign(made);
        return *made;
    }

    // A camera manager with plain cameras in slots 0 to 5, in the mode.
    void use_cameras(uint32_t mode)
    {
        manager_.move_assign(create_default_unit<camera_manager_u>());
        for (uint32_t i = 0; i < cameras_.size(); ++i) {
            cameras_[i].move_assign(create_default_unit<core_camera_u>());
            manager_->set_camera(i, cameras_[i].get());
        }
        game_->cameras = manager_.get();
        manager_->switch_now(mode);
    }

    void game_frames(float seconds, float dt = 0.01f) const
    {
        // The margin keeps rounding from adding a frame: ten steps of 0.01 may sum to just under
        // 0.1, which would otherwise start an eleventh. dt must be above 0 for the loop to end.
        for (float t = 0.0f; t < seconds - 1e-4f; t += dt)
            game_->update(dt);
    }

    owner_ptr_t<game_actor_u> game_;
    owner_ptr_t<camera_manager_u> manager_;
    std::array<owner_ptr_t<core_camera_u>, 6> cameras_;
};

}  // namespace zarel::test
