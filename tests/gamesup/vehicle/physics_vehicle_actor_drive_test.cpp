// The player's actor drives the test truck on a flat mesh through the input
// manager: keys bound to the "forward", "left" and "backward" impulses, one
// input frame and one actor frame per physics step.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "game/game_variables.h"
#include "gamesup/vehicle/physics_gearbox.h"
#include "gamesup/vehicle/physics_vehicle_actor.h"
#include "gamesup/vehicle/truck_scene.h"
#include "input/input_events.h"
#include "input/input_manager.h"
#include "input/input_triggers.h"
#include "system/console.h"

namespace zarel {
namespace {

class player_actor_drive : public test::truck_scene {
protected:
    void SetUp() override
    {
        test::truck_scene::SetUp();
        input_init();
        input_load_impulse_names();
        input_window_state() = input_window_state_t();
        input_window_state().window_input_enabled = true;
        register_core_game_cvars(1);
        register_game_cvars(1);
        for (const char* line : {"bind_imp w forward", "bind_imp a left", "bind_imp s backward"})
            execute_command(line, -1);
        flat_ground();
    }

    void TearDown() override
    {
        actor_.reset();
        register_core_game_cvars(2);
        register_game_cvars(2);
        input_window_state() = input_window_state_t();
        input_init();
        test::truck_scene::TearDown();
    }

    // A truck built and settled for a second on its brakes.
    void build_and_settle()
    {
        actor_.reset();
        ASSERT_TRUE(build_truck());
        placement_t at;
        at.position = {0.0f, 0.05f, 0.0f};
        truck_->set_placement(at);
        truck_->service_brake = 1.0f;
        run(1.0f);
        truck_->service_brake = 0.0f;
    }

    // ... and handed to a new actor.
    void start()
    {
        build_and_settle();
        actor_.move_assign(create_default_unit<physics_vehicle_actor_u>());
        ASSERT_TRUE(actor_);
        actor_->truck.assign(truck_.release());
    }

    static void key(const char* name, bool down)
    {
        input_trigger_t* trigger = input_find_trigger_by_name(name);
        ASSERT_NE(trigger, nullptr) << name;
        ievent_t event;
        event.kind = down ? IEVENT_KEY_DOWN : IEVENT_KEY_UP;
        event.data.key.key = input_trigger_index(*trigger);
        input_push_event(event);
    }

    // Frames of 1/60 s: the input, the actor, then the physics step.
    void drive(float seconds)
    {
        run(seconds, [&] {
            input_update();
            actor_->update(physics_->step_length);
        });
    }

    physics_vehicle_u& truck() const { return *actor_->truck.get(); }
    float forward_speed() const { return -truck().chassis_body->linear_velocity().z; }

    owner_ptr_t<physics_vehicle_actor_u> actor_;
};

// The key starts the engine (1.25 s), then drives at full throttle: the same
// as the truck given full throttle by hand after the same wait.
TEST_F(player_actor_drive, forward_accelerates_like_full_throttle)
{
    start();
    key("w", true);
    drive(10.0f);
    key("w", false);
    EXPECT_TRUE(actor_->engine_running);
    const float by_key = forward_speed();
    EXPECT_GT(by_key, 5.0f);
    EXPECT_GT(truck().gear, 1);

    build_and_settle();
    owner_ptr_t<physics_gearbox_automatic_u> gearbox(create_default_unit<physics_gearbox_automatic_u>());
    gearbox->truck = truck_.get();
    gearbox->reset();
    truck_->engine_running = 1;
    int frame = 0;
    run(10.0f, [&] {
        truck_->throttle = frame++ < 75 ? 0.0f : 1.0f;
        gearbox->update(truck_->throttle, 0.0f);
    });
    const float by_hand = -truck_->chassis_body->linear_velocity().z;
    EXPECT_NEAR(by_key, by_hand, 0.05f * by_hand);
}

// Left held turns the truck left (towards -x, heading growing); the same run
// twice gives the same placement to the bit. The wheel is turned at a
// standstill: above 2 km/h the default steering_speed_decrement (0.5 per
// km/h) leaves the steering speed at its floor of 0.001.
TEST_F(player_actor_drive, left_steers_left_and_runs_repeat)
{
    placement_t ends[2];
    for (placement_t& end : ends) {
        start();
        key("a", true);
        drive(2.0f);
        EXPECT_GT(actor_->steering_value, 0.7f);
        key("w", true);
        drive(6.0f);
        key("a", false);
        key("w", false);
        input_update();
        end = truck().get_placement();
        EXPECT_LT(end.position.x, -1.0f);
        EXPECT_GT(quat_to_euler_degrees(end.orientation).x, 5.0f);
    }
    EXPECT_EQ(std::memcmp(&ends[0], &ends[1], sizeof(placement_t)), 0);
}

// Backward brakes the truck from speed to a stop (below 0.5 m/s, where the
// brakes let go).
TEST_F(player_actor_drive, backward_brakes_to_a_stop)
{
    start();
    key("w", true);
    drive(6.0f);
    key("w", false);
    const float moving = forward_speed();
    ASSERT_GT(moving, 3.0f);
    key("s", true);
    float slowest = moving;
    for (int i = 0; i < 6 * 60 && slowest >= 0.5f; ++i) {
        drive(1.0f / 60.0f);
        slowest = std::min(slowest, forward_speed());
    }
    key("s", false);
    EXPECT_LT(slowest, 0.5f);
    EXPECT_GT(truck().service_brake, 0.0f);
}

}  // namespace
}  // namespace zarel
