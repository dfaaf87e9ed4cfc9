// The player's vehicle actor on a truck without bodies: construction, the
// control settings, keyboard, joystick and mouse steering, pedals, cruise
// control, engine start, cab switches, mirror keys and force feedback on the
// fake input device.
#include <gtest/gtest.h>

#include <cmath>

#include "gamesup/camera/camera_manager.h"
#include "gamesup/camera/debug_camera.h"
#include "gamesup/camera/mirror_camera.h"
#include "gamesup/camera/vehicle_interior_camera.h"
#include "gamesup/vehicle/core_interior.h"
#include "gamesup/vehicle/vehicle_actor_fixture.h"

namespace zarel {
namespace {

// Adds nothing to the fixture but gives the suite its name. GoogleTest builds a new fixture object
// for each TEST_F, so a truck, actor or recorded device call from one test isn't seen by the next.
class player_actor : public test::vehicle_actor_fixture {};

TEST_F(player_actor, construction_makes_cameras_gearboxes_and_light_blocks)
{
    physics_vehicle_actor_u& actor = make_actor();
    ASSERT_TRUE(actor.developer_camera);
    for (const auto& mirror : actor.mirrors)
        EXPECT_TRUE(mirror);
    // Compares pointers, not contents: gearbox is a second handle on whichever of the two
    // gearboxes is in use, and both of them exist from construction on.
    EXPECT_EQ(actor.gearbox.get(), actor.automatic_gearbox.get());
    // The manual gearbox reads the actor's own impulse record through a pointer, so the address
    // must match, not just the values.
    EXPECT_EQ(actor.manual_gearbox->impulses, &actor.gear_impulses);
    EXPECT_EQ(actor.dipped_beam_block[0], (vec4_t{4.0f, 4.0f, 4.0f, 0.0f}));
    EXPECT_EQ(actor.main_beam_block[0], (vec4_t{6.0f, 6.0f, 6.0f, 0.0f}));
    EXPECT_EQ(actor.main_beam_block[2], (vec4_t{0.0f, 0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(actor.control_mode, CONTROL_keyboard);
    EXPECT_FLOAT_EQ(actor.steering_sensitivity, 6.5f);
    EXPECT_FLOAT_EQ(actor.collision_sound_timer, 0.3f);

    // The camera manager takes the developer camera as mode 0 and the
    // keyboard set-up.
    owner_ptr_t<camera_manager_u> manager(create_default_unit<camera_manager_u>());
    // Set to a wrong number first, so that the -1 checked below can only have come from
    // attach_camera_manager.
    manager->input_joystick = 5;
    actor.attach_camera_manager(manager.get());
    EXPECT_EQ(manager->cameras[0].get(), actor.developer_camera.get());
    EXPECT_EQ(manager->input_control_mode, CONTROL_keyboard);
    EXPECT_EQ(manager->input_joystick, -1);
    EXPECT_EQ(manager->input_joystick_record, nullptr);
    // The manager is a local and dies at the end of this test, before the fixture's actor does.
    // Cutting the link keeps the actor from holding a pointer to a destroyed manager.
    actor.cameras = nullptr;

    // "g_atrans" other than 1 starts with the manual gearbox; its change
    // during a drive hands the gear over.
    set_cvar("g_atrans", "0");
    // Built after the variable is set, because the choice of gearbox is made during construction.
    owner_ptr_t<physics_vehicle_actor_u> manual(create_default_unit<physics_vehicle_actor_u>());
    EXPECT_EQ(manual->gearbox.get(), manual->manual_gearbox.get());
    // Gives the manual gearbox a gear and a clutch state that a handover has to carry across; both
    // are looked for on the automatic one below.
    manual->manual_gearbox->set_target(4, GEARBOX_releasing);
    // The listener is a plain function with a context pointer, so the lambda captures nothing and
    // the actor travels as the void pointer.
    set_gearbox_choice_listener(
        [](void* context, bool automatic) { static_cast<physics_vehicle_actor_u*>(context)->choose_gearbox(automatic); },
        manual.get());
    // The listener runs inside set_cvar: the checks that follow see the new gearbox with no frame
    // in between.
    set_cvar("g_atrans", "1");
    EXPECT_EQ(manual->gearbox.get(), manual->automatic_gearbox.get());
    EXPECT_EQ(manual->automatic_gearbox->target_gear, 4);
    EXPECT_EQ(manual->automatic_gearbox->clutch_state, GEARBOX_releasing);
}

TEST_F(player_actor, points_ahead_and_the_hook_follow_the_truck_without_bodies)
{
    physics_vehicle_actor_u& actor = make_actor();
    // Without bodies the truck stands at the origin, unturned.
    EXPECT_EQ(actor.get_point_ahead(), (vec3_t{0.0f, 0.0f, -3.0f}));
    // Only the height changes on the way to the focus: y goes from 1.0 to 4.5, which is 3.5 above
    // the front point, while x and z pass through.
    truck().front_point = {0.0f, 1.0f, -4.0f};
    EXPECT_EQ(actor.get_focus_world_position(), (vec3_t{0.0f, 4.5f, -4.0f}));
    EXPECT_EQ(actor.get_hook_world_position(), (vec3_t{0.0f, 0.0f, 0.0f}));
}

// Throttle above 0.15 with the ignition off turns the key: 1.25 s later the
// engine runs and the throttle reaches the truck, only with fuel.
TEST_F(player_actor, throttle_starts_the_engine_after_its_delay)
{
    struct case_t {
        const char* name;
        float throttle;
        float fuel;
        bool starts;
        // Throttle that the truck should get from a further set_throttle once the delay is over.
        float at_truck_after_start;
    };
    // The second row pins the limit as exclusive: exactly 0.15 leaves the ignition off. The third
    // shows that fuel doesn't decide whether the engine starts, only whether the throttle gets
    // through.
    const case_t cases[] = {
        {"full throttle", 1.0f, 1.0f, true, 1.0f},
        {"0.15 is not enough", 0.15f, 1.0f, false, 0.0f},
        {"no fuel: the engine turns but no throttle", 1.0f, 0.0f, true, 0.0f},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        // A new truck for each row, since the engine state of the row before would otherwise carry
        // over. It has to be linked to the fixture's vehicle again, because the fuel level is set
        // there.
        truck_.move_assign(create_default_unit<physics_vehicle_u>());
        truck_->owned_vehicle.assign(vehicle_.get());
        vehicle_->fuel_relative = c.fuel;
        physics_vehicle_actor_u& actor = make_actor();
        actor.set_throttle(c.throttle);
        EXPECT_EQ(actor.ignition, c.starts);
        EXPECT_EQ(actor.engine_change_pending, c.starts);
        // Two flags with different timing: the truck's engine_running goes to 1 with the request,
        // the actor's turns true only when the delay has run out.
        EXPECT_EQ(truck().engine_running, c.starts ? 1 : 0);
        EXPECT_FLOAT_EQ(truck().throttle, 0.0f);
        // During the delay the throttle does nothing.
        actor.set_throttle(c.throttle);
        EXPECT_FLOAT_EQ(truck().throttle, 0.0f);
        // 1.2 s stops just short of the 1.25 s delay, and the 0.1 s after it brings the total to
        // 1.3 s, just past it.
        frames(1.2f);
        EXPECT_FALSE(actor.engine_running);
        frames(0.1f);
        EXPECT_EQ(actor.engine_running, c.starts);
        // The throttle has to be given again: what was set during the delay was dropped, not
        // stored for later.
        actor.set_throttle(c.throttle);
        EXPECT_FLOAT_EQ(truck().throttle, c.at_truck_after_start);
    }
}

TEST_F(player_actor, engine_requests_pending_refused_and_cancelled)
{
    physics_vehicle_actor_u& actor = make_actor();
    owner_ptr_t<core_interior_u> interior(create_default_unit<core_interior_u>());
    // The actor takes over the interior here through release(), so the local owner is empty
    // afterwards and must not be used.
    actor.interior.assign(interior.release());
    truck().levers[0] = 0.2f;  // the lever stands at left
    // The second argument asks for an immediate change. Without it the start is only queued, but
    // the signal is already taken from the lever position at this point.
    EXPECT_TRUE(actor.set_engine(true, false));
    EXPECT_TRUE(actor.engine_change_pending);
    EXPECT_FLOAT_EQ(actor.engine_delay_timer, 1.25f);
    EXPECT_EQ(actor.engine_sound_state, 1);
    EXPECT_TRUE(actor.left_signal);
    EXPECT_FALSE(actor.right_signal);
    EXPECT_EQ(actor.interior->display_mode, 0);
    // A second ordinary request waits its turn; the key does nothing.
    EXPECT_FALSE(actor.set_engine(false, false));
    actor.toggle_ignition();
    EXPECT_FALSE(actor.ignition);
    EXPECT_TRUE(actor.engine_change_pending);
    // An immediate one cancels the pending start.
    EXPECT_TRUE(actor.set_engine(false, true));
    EXPECT_FALSE(actor.engine_change_pending);
    EXPECT_FALSE(actor.engine_running);
    EXPECT_EQ(truck().engine_running, 0);
    EXPECT_EQ(actor.engine_sound_state, -1);
    // Switching the display off keeps the mode it returns to.
    EXPECT_EQ(actor.interior->display_mode, 0);
    // Waits longer than the 1.25 s delay to prove that the cancelled start doesn't fire late.
    frames(2.0f);
    EXPECT_FALSE(actor.engine_running);
    // An immediate start runs at once and resets the gearbox; the lever
    // at the right switches the right signal on.
    truck().levers[0] = 0.8f;
    // The first start switched the left signal on from the lever; it is cleared so that the second
    // start begins with both signals off.
    actor.left_signal = false;
    // Any gear but 1 would do; it makes the reset to gear 1 visible.
    actor.gearbox->target_gear = 7;
    EXPECT_TRUE(actor.set_engine(true, true));
    EXPECT_TRUE(actor.engine_running);
    EXPECT_TRUE(actor.ignition);
    EXPECT_EQ(truck().engine_running, 1);
    EXPECT_EQ(actor.gearbox->target_gear, 1);
    EXPECT_TRUE(actor.right_signal);
}

// An automatic truck in reverse drives with the brake pedal and brakes with
// the throttle; forward gears and the manual gearbox keep the pedals.
TEST_F(player_actor, pedals_swap_in_automatic_reverse)
{
    struct case_t {
        const char* name;
        bool automatic;
        int32_t gear;
        // Name of the input held for one frame; "forward" is the throttle pedal and "backward" the
        // brake pedal.
        const char* held;
        float throttle;
        bool brakes;
    };
    // Rows two and three hold the same key and differ only in the truck's gear, so it's the gear
    // that turns the throttle into a brake. The last row differs from the first only in the
    // gearbox.
    const case_t cases[] = {
        {"reverse, brake pedal drives", true, -1, "backward", 1.0f, false},
        {"reverse, throttle brakes", true, -1, "forward", 0.0f, true},
        {"forward gear, throttle drives", true, 3, "forward", 1.0f, false},
        {"manual reverse keeps the pedals", false, -1, "backward", 0.0f, true},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        truck_.move_assign(create_default_unit<physics_vehicle_u>());
        truck_->owned_vehicle.assign(vehicle_.get());
        physics_vehicle_actor_u& actor = make_actor();
        if (!c.automatic)
            actor.use_manual_gearbox();
        // An immediate start, because during the delay of an ordinary one no throttle would reach
        // the truck and the driving rows would fail.
        actor.set_engine(true, true);
        truck().gear = c.gear;
        hold(c.held);
        actor.read_controls(0.1f);
        // Lets the key go before the next row, which may hold the other one.
        hold(c.held, 0.0f);
        EXPECT_FLOAT_EQ(truck().throttle, c.throttle);
        // Only tested for being above zero: the keyboard brake climbs over time, so one frame of
        // 0.1 s doesn't reach full.
        EXPECT_EQ(truck().service_brake > 0.0f, c.brakes);
    }

    // The engine brake lasts until a frame after one with throttle.
    physics_vehicle_actor_u& actor = *actor_.get();
    actor.engine_brake = true;
    truck().auxiliary_brake = 1.0f;
    // Three frames follow. The first has no throttle and leaves the engine brake on. The second
    // has throttle, but the frame before it had none, so it stays on. The third finds throttle in
    // the frame before and clears both the flag and the truck's auxiliary brake.
    actor.read_controls(0.1f);
    EXPECT_TRUE(actor.engine_brake);
    hold("forward");
    actor.read_controls(0.1f);
    hold("forward", 0.0f);
    EXPECT_TRUE(actor.engine_brake);
    actor.read_controls(0.1f);
    EXPECT_FALSE(actor.engine_brake);
    EXPECT_FLOAT_EQ(truck().auxiliary_brake, 0.0f);
}

// The keyboard brake rises at 1 / ((b + 0.1) x 3) per second (3.33 at
// first, 0.30 near full), reaches 1 after 1.8 s and lets go at 2 per second.
TEST_F(player_actor, keyboard_brake_ramp)
{
    physics_vehicle_actor_u& actor = make_actor();
    hold("backward");
    // From 0 the rate is 1 / (0.1 x 3) = 3.33 per second, so 0.01 s gives 0.0333.
    actor.read_controls(0.01f);
    EXPECT_NEAR(truck().service_brake, 0.0333f, 1e-4f);
    float t = 0.01f;
    // Steps of 1 ms keep the sum close to the exact curve, where the time from 0 to 1 is the
    // integral of 3 (b + 0.1), that is 3 x (0.5 + 0.1) = 1.8 s. Longer frames would drift from it,
    // as the rate falls while the brake rises.
    while (actor.applied_brake < 0.95f) {
        actor.read_controls(0.001f);
        t += 0.001f;
    }
    // Measures the slope over a single step near 0.95, where it should be 1 / (1.05 x 3), about
    // 0.317 per second.
    const float before = actor.applied_brake;
    actor.read_controls(0.001f);
    EXPECT_NEAR((actor.applied_brake - before) / 0.001f, 1.0f / (1.05f * 3.0f), 0.01f);
    while (actor.applied_brake < 1.0f) {
        actor.read_controls(0.001f);
        t += 0.001f;
    }
    EXPECT_NEAR(t, 1.8f, 0.02f);
    EXPECT_FLOAT_EQ(truck().service_brake, 1.0f);
    actor.applied_brake = 1.5f;  // above full it falls back to 1 only
    // Falls at the release rate although the key is held: 1.5 - 2 x 0.1 = 1.3. The next call, a
    // whole second long, would go down to -0.7 but stops at 1.
    actor.read_controls(0.1f);
    EXPECT_FLOAT_EQ(actor.applied_brake, 1.3f);
    actor.read_controls(1.0f);
    EXPECT_FLOAT_EQ(actor.applied_brake, 1.0f);
    hold("backward", 0.0f);
    // 1 - 2 x 0.25 = 0.5. The full second after that would end below zero and is held at 0.
    actor.read_controls(0.25f);
    EXPECT_FLOAT_EQ(truck().service_brake, 0.5f);
    actor.read_controls(1.0f);
    EXPECT_FLOAT_EQ(truck().service_brake, 0.0f);
}

TEST_F(player_actor, cruise_control_holds_five_below_the_set_speed)
{
    physics_vehicle_actor_u& actor = make_actor();
    actor.set_engine(true, true);
    set_speed_kmh(80.0f);
    press("cruise_ctrl");
    actor.read_controls(0.01f);
    ASSERT_TRUE(actor.cruise_control);
    EXPECT_FLOAT_EQ(actor.cruise_speed, 80.0f);
    // Reading the switch consumes the press; left pending, it could act again in the next frame.
    EXPECT_FALSE(impulse("cruise_ctrl").pressed);

    // Below the set speed of 80 each whole km/h missing adds 0.2, as if the speed lost its
    // fraction first: 77.9 counts as 77 and gives (80 - 77) / 5 = 0.6, while 78.0 gives 0.4. 74.9
    // would give 1.2 and is capped at 1; at or above 80 the result is 0.
    const struct {
        float kmh;
        float throttle;
    } speeds[] = {{60.0f, 1.0f}, {74.9f, 1.0f}, {77.0f, 0.6f}, {77.9f, 0.6f}, {78.0f, 0.4f},
                  {80.0f, 0.0f}, {95.0f, 0.0f}};
    for (const auto& s : speeds) {
        SCOPED_TRACE(s.kmh);
        set_speed_kmh(s.kmh);
        // Called directly rather than through read_controls, so no pedal or key takes part in
        // these numbers.
        actor.update_cruise_control();
        EXPECT_NEAR(truck().throttle, s.throttle, 1e-5f);
    }

    // Throttle within 2 s of the switch keeps it; after that it ends it.
    hold("forward");
    // The two frames add up to 2.5 s since the switch: after the first, 1.0 s is still within the
    // 2 s, and the second goes past it.
    actor.read_controls(1.0f);
    EXPECT_TRUE(actor.cruise_control);
    actor.read_controls(1.5f);
    EXPECT_FALSE(actor.cruise_control);
    hold("forward", 0.0f);
    // Any brake ends it at once.
    press("cruise_ctrl");
    actor.read_controls(0.01f);
    ASSERT_TRUE(actor.cruise_control);
    // Only 0.01 s after switching on, so the 2 s of grace given to the throttle plainly doesn't
    // cover the brake.
    hold("backward");
    actor.read_controls(0.01f);
    EXPECT_FALSE(actor.cruise_control);
    hold("backward", 0.0f);
    // A negative speed sets 0; the engine key ends it too.
    set_speed_kmh(-10.0f);
    press("cruise_ctrl");
    actor.read_controls(0.01f);
    EXPECT_FLOAT_EQ(actor.cruise_speed, 0.0f);
    press("start_engine");
    actor.read_controls(0.01f);
    EXPECT_FALSE(actor.cruise_control);
}

TEST_F(player_actor, keyboard_and_mouse_steering_targets)
{
    physics_vehicle_actor_u& actor = make_actor();
    hold("left");
    actor.read_keyboard_steering();
    EXPECT_FLOAT_EQ(actor.steering_target, 1.0f);
    // "left" is still held at this point, so both keys are down.
    hold("right");
    actor.read_keyboard_steering();
    EXPECT_FLOAT_EQ(actor.steering_target, -1.0f);  // right wins

    // Mouse: the accumulator moves by r (1 + 2 sensitivity) per unit.
    const struct {
        float kmh;
        float rate;
    } mouse[] = {{0.0f, 0.0012f}, {30.0f, 0.0009f}, {60.0f, 0.0006f}, {90.0f, 0.0006f}};
    for (const auto& m : mouse) {
        SCOPED_TRACE(m.kmh);
        set_speed_kmh(m.kmh);
        // The accumulator keeps its value between reads, so each row starts it from zero.
        actor.mouse_steering = 0.0f;
        hold("mleft", 10.0f);
        hold("mright", 0.0f);
        actor.read_mouse_steering();
        // At standstill: 0.0012 x 14 x 10 = 0.168, and the target is 0.168 to the power 1.5, about
        // 0.069. The power flattens small movements around the centre.
        const float expected = m.rate * (1.0f + 2.0f * 6.5f) * 10.0f;
        EXPECT_NEAR(actor.mouse_steering, expected, 1e-6f);
        EXPECT_NEAR(actor.steering_target, std::pow(expected, 1.5f), 1e-6f);
    }
    hold("mleft", 0.0f);
    // Far more than the range can take, so the accumulator stops at -1. The target must be -1 as
    // well: the sign has to be kept apart from the power, as a negative base with exponent 1.5
    // gives NaN.
    hold("mright", 1e6f);
    actor.read_mouse_steering();
    EXPECT_FLOAT_EQ(actor.mouse_steering, -1.0f);
    EXPECT_FLOAT_EQ(actor.steering_target, -1.0f);

    // With the camera-turn key held the mouse leaves the steering alone.
    set_cvar("g_mouse_control", "1");
    // The new control mode takes effect through this call, which reads the settings again.
    actor.apply_control_settings();
    ASSERT_EQ(actor.control_mode, CONTROL_mouse);
    actor.mouse_steering = 0.0f;
    hold("mright", 0.0f);
    hold("mleft", 10.0f);
    hold("mc_cam_rot");
    actor.read_controls(0.01f);
    EXPECT_FLOAT_EQ(actor.mouse_steering, 0.0f);
    hold("mc_cam_rot", 0.0f);
    actor.read_controls(0.01f);
    EXPECT_GT(actor.mouse_steering, 0.0f);
}

TEST_F(player_actor, steering_rates_by_target_value_and_speed)
{
    physics_vehicle_actor_u& actor = make_actor();
    physics_data_u& data = *actor.default_physics.get();
    // Fixed here so that the expected values below can be worked out by hand and don't depend on
    // the defaults.
    data.steering_speed = 0.4f;
    data.steering_back_factor = 0.32f;
    data.steering_speed_opposite = 0.72f;
    // Taken off the speed factor for each km/h: at 80 km/h the factor is 1 - 0.005 x 80 = 0.6.
    data.steering_speed_decrement = 0.005f;
    struct case_t {
        const char* name;
        int32_t mode;
        float target;
        // Where the steering stands before the single 0.1 s step; expected is where it stands
        // after it.
        float value;
        float kmh;
        float expected;
    };
    // Each step is rate x 0.1 s. Returning gives 0.32 x 0.1 = 0.032, and opposite signs give 0.072
    // even at 80 km/h, so speed slows only the same-sign case. At 400 km/h the factor would be -1
    // and is held at 0.001. With the joystick the sensitivity of 6.5 multiplies in: 0.4 x 6.5 x
    // 0.1 = 0.26, which in the last row would pass the target 0.1 and stops on it.
    const case_t cases[] = {
        {"target 0 returns at the back factor", CONTROL_keyboard, 0.0f, 0.5f, 0.0f, 0.5f - 0.032f},
        {"inside the dead band counts as 0", CONTROL_keyboard, 0.0005f, 0.0f, 0.0f, 0.0005f},
        {"opposite signs at the opposite rate", CONTROL_keyboard, 1.0f, -0.5f, 80.0f, -0.5f + 0.072f},
        {"same sign at 0 km/h", CONTROL_keyboard, 1.0f, 0.5f, 0.0f, 0.54f},
        {"same sign at 80 km/h, slower", CONTROL_keyboard, 1.0f, 0.5f, 80.0f, 0.5f + 0.4f * 0.6f * 0.1f},
        {"speed factor floor", CONTROL_keyboard, 1.0f, 0.5f, 400.0f, 0.5f + 0.4f * 0.001f * 0.1f},
        {"joystick sensitivity", CONTROL_joystick, 1.0f, 0.0f, 0.0f, 0.26f},
        {"no overshoot", CONTROL_joystick, 0.1f, 0.0f, 0.0f, 0.1f},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        actor.control_mode = c.mode;
        actor.steering_target = c.target;
        actor.steering_value = c.value;
        set_speed_kmh(c.kmh);
        actor.update_steering(0.1f);
        EXPECT_NEAR(actor.steering_value, c.expected, 1e-5f);
        // The truck receives the same value in the same call, with no further scaling.
        EXPECT_FLOAT_EQ(truck().steering, c.expected);
    }
}

TEST_F(player_actor, light_cycle_turn_signals_and_hazard)
{
    physics_vehicle_actor_u& actor = make_actor();
    // One key steps through dipped beam, main beam and off. The fourth row shows that the next
    // round starts with the dipped beam again, not with the beam used last.
    const struct {
        bool on;
        bool dipped;
    } cycle[] = {{true, true}, {true, false}, {false, false}, {true, true}};
    for (const auto& step : cycle) {
        press("light");
        actor.read_controls(0.01f);
        EXPECT_EQ(actor.lights_on, step.on);
        // With the lights off the beam flag isn't compared, so the false in that row is only a
        // filler.
        if (step.on) {
            EXPECT_EQ(actor.dipped_beam, step.dipped);
        }
    }

    press("lblinker");
    actor.read_controls(0.01f);
    EXPECT_TRUE(actor.left_signal);
    // Lever targets run from 0 for left through 0.5 for the middle to 1 for right, the same sense
    // in which set_engine reads the lever.
    EXPECT_FLOAT_EQ(truck().lever_targets[0], 0.0f);
    // The other side takes over in one press, without first cancelling the left signal; a second
    // press of the same key returns the lever to the middle.
    press("rblinker");
    actor.read_controls(0.01f);
    EXPECT_FALSE(actor.left_signal);
    EXPECT_TRUE(actor.right_signal);
    EXPECT_FLOAT_EQ(truck().lever_targets[0], 1.0f);
    press("rblinker");
    actor.read_controls(0.01f);
    EXPECT_FALSE(actor.right_signal);
    EXPECT_FLOAT_EQ(truck().lever_targets[0], 0.5f);

    // Hazard: both on; the signal keys are consumed and do nothing.
    press("4wayflasher");
    actor.read_controls(0.01f);
    EXPECT_TRUE(actor.left_signal && actor.right_signal);
    press("lblinker");
    press("rblinker");
    actor.read_controls(0.01f);
    EXPECT_TRUE(actor.left_signal && actor.right_signal);
    // The presses must be used up although they have no effect, or they could switch a signal in a
    // later frame.
    EXPECT_FALSE(impulse("lblinker").pressed);
    EXPECT_FALSE(impulse("rblinker").pressed);
    press("4wayflasher");
    actor.read_controls(0.01f);
    EXPECT_FALSE(actor.left_signal || actor.right_signal);

    press("wipers");
    actor.read_controls(0.01f);
    EXPECT_TRUE(actor.wipers_on);
}

TEST_F(player_actor, mirror_keys_only_in_the_interior_camera)
{
    physics_vehicle_actor_u& actor = make_actor();
    owner_ptr_t<camera_manager_u> manager(create_default_unit<camera_manager_u>());
    owner_ptr_t<vehicle_interior_camera_u> interior(create_default_unit<vehicle_interior_camera_u>());
    actor.attach_camera_manager(manager.get());
    manager->set_camera(2, interior.get());

    // Developer camera current: nothing moves.
    manager->start_transition(0, nullptr, nullptr, 0.0f, 0.0f);
    hold_key("lctrl");
    hold_key("num6");
    actor.read_controls(0.5f);
    // The table of user rotations is filled only when a mirror is turned, so a key that is ignored
    // leaves it empty rather than adding an unturned entry.
    EXPECT_EQ(vehicle_->user_mirror_rot.count(), 0u);

    // Interior camera, neither Ctrl nor Alt: nothing.
    manager->start_transition(2, nullptr, nullptr, 0.0f, 0.0f);
    // num6 stays held, so the missing modifier is the only thing that stops the mirror.
    hold_key("lctrl", false);
    actor.read_controls(0.5f);
    EXPECT_EQ(vehicle_->user_mirror_rot.count(), 0u);

    // Ctrl turns mirror 0, Alt mirror 1, at 4 degrees a second.
    hold_key("rctrl");
    // 4 degrees x 0.5 s = 2 degrees. num6 changes the x angle and num8, further down, the y angle.
    actor.read_controls(0.5f);
    ASSERT_GE(vehicle_->user_mirror_rot.count(), 1u);
    EXPECT_NEAR(quat_to_euler_degrees(vehicle_->user_mirror_rot[0]).x, 2.0f, 1e-3f);
    hold_key("rctrl", false);
    hold_key("num6", false);
    hold_key("lalt");
    hold_key("num8");
    actor.read_controls(0.25f);
    ASSERT_EQ(vehicle_->user_mirror_rot.count(), 2u);
    EXPECT_NEAR(quat_to_euler_degrees(vehicle_->user_mirror_rot[1]).y, 1.0f, 1e-3f);
    hold_key("num8", false);
    // num0 takes the selected mirror back to 0. Alt is still held, so mirror 1 returns while
    // mirror 0 keeps its 2 degrees.
    hold_key("num0");
    actor.read_controls(0.25f);
    EXPECT_NEAR(quat_to_euler_degrees(vehicle_->user_mirror_rot[1]).y, 0.0f, 1e-4f);
    EXPECT_NEAR(quat_to_euler_degrees(vehicle_->user_mirror_rot[0]).x, 2.0f, 1e-3f);
    hold_key("num0", false);
    hold_key("lalt", false);
    actor.cameras = nullptr;
}

// The joystick: pedals from one or two axes, the steering curve, and an axis
// number a settings file set past the record's eight values.
TEST_F(player_actor, joystick_pedals_steering_and_axis_numbers)
{
    // Has to come before make_actor: the actor looks for the device and picks its control mode
    // during construction.
    use_device(true);
    // Points into the live input record that the actor reads, so writing an element moves that
    // axis.
    float* axes = input_trigger(TRIGGER_JS1).joystick.axes;
    set_cvar("g_steering_func_param", "0.2");
    set_cvar("g_joy_axis_throttle_dz", "0.25");
    physics_vehicle_actor_u& actor = make_actor();
    ASSERT_EQ(actor.control_mode, CONTROL_joystick);
    EXPECT_EQ(actor.joystick_record, &input_trigger(TRIGGER_JS1).joystick);
    EXPECT_FLOAT_EQ(actor.steering_exponent, 2.0f);
    // Throttle (and brake) axis 1, steering axis 0; the look axes stay 7.
    EXPECT_EQ(actor.throttle_axis, 1);
    EXPECT_EQ(actor.brake_axis, 1);
    EXPECT_EQ(actor.steering_axis, 0);
    EXPECT_EQ(actor.look_updown_axis, 7);
    // The camera manager learns the joystick set-up.
    owner_ptr_t<camera_manager_u> manager(create_default_unit<camera_manager_u>());
    // Changed after the actor was built and without a call to apply_control_settings; the manager
    // must still be given 4.
    set_cvar("g_joy_axis_look_leftright", "4");
    actor.attach_camera_manager(manager.get());
    EXPECT_EQ(manager->input_control_mode, CONTROL_joystick);
    EXPECT_EQ(manager->input_joystick, 0);
    EXPECT_EQ(manager->input_joystick_record, actor.joystick_record);
    EXPECT_EQ(manager->input_look_updown_axis, 7);
    EXPECT_EQ(manager->input_look_leftright_axis, 4);
    actor.cameras = nullptr;
    bool throttle_dead_zone = false;
    // Searched for rather than indexed, since the other axes may set dead zones too. 0.25 is exact
    // in binary, so comparing with == works.
    for (const auto& call : device_.dead_zones)
        if (call.axis == 1 && call.value == 0.25f && call.remember && call.joystick == 0)
            throttle_dead_zone = true;
    EXPECT_TRUE(throttle_dead_zone);

    // One axis serves both pedals: the negative half is throttle and the positive half is brake,
    // so the two are never pressed together.
    const struct {
        float axis;
        float throttle;
        float brake;
    } combined[] = {{-1.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 1.0f}, {-0.5f, 0.5f, 0.0f}};
    for (const auto& c : combined) {
        SCOPED_TRACE(c.axis);
        axes[1] = c.axis;
        actor.read_joystick();
        EXPECT_FLOAT_EQ(actor.throttle_input, c.throttle);
        EXPECT_FLOAT_EQ(actor.brake_input, c.brake);
    }
    axes[0] = 0.5f;
    actor.read_joystick();
    // The exponent 2 gives 0.5 x 0.5 = 0.25. The sign is reversed, because a positive target
    // steers left, as with the keyboard.
    EXPECT_FLOAT_EQ(actor.steering_target, -0.25f);
    axes[0] = -0.5f;
    actor.read_joystick();
    EXPECT_FLOAT_EQ(actor.steering_target, 0.25f);

    // Separate pedals: each axis gives 0 at +1 and 1 at -1.
    set_cvar("g_joy_axis_combine", "0");
    set_cvar("g_joy_axis_brake", "0x2");  // C integers take base prefixes
    actor.apply_control_settings();
    EXPECT_EQ(actor.brake_axis, 2);
    axes[1] = 1.0f;
    axes[2] = -1.0f;
    actor.read_joystick();
    EXPECT_FLOAT_EQ(actor.throttle_input, 0.0f);
    EXPECT_FLOAT_EQ(actor.brake_input, 1.0f);
    // The joystick brake goes to the truck as it stands.
    axes[2] = 0.0f;
    actor.read_controls(0.01f);
    EXPECT_FLOAT_EQ(truck().service_brake, 0.5f);

    // Axis numbers outside 0..7 are taken as none, with a line naming the
    // variable; steering reads the record's unused eighth value.
    device_.dead_zones.clear();
    set_cvar("g_joy_axis_throttle", "12");
    set_cvar("g_joy_axis_steer", "-3");
    set_cvar("g_joy_axis_look_updown", "99");
    actor.apply_control_settings();
    EXPECT_EQ(actor.throttle_axis, -1);
    EXPECT_EQ(actor.steering_axis, 7);
    EXPECT_EQ(actor.look_updown_axis, 7);
    EXPECT_TRUE(log_.has_prefix("[physics_vehicle_actor_u] g_joy_axis_throttle is 12"));
    EXPECT_TRUE(log_.has_prefix("[physics_vehicle_actor_u] g_joy_axis_steer is -3"));
    EXPECT_TRUE(log_.has_prefix("[physics_vehicle_actor_u] g_joy_axis_look_updown is 99"));
    for (const auto& call : device_.dead_zones)
        EXPECT_NE(call.axis, 7);
    actor.throttle_input = 0.0f;
    // Axis 0 still holds -0.5 from above. A steering target of 0 therefore proves that the
    // steering no longer reads it; axis 0 would have given 0.25.
    actor.read_joystick();
    EXPECT_FLOAT_EQ(actor.throttle_input, 0.0f);
    EXPECT_FLOAT_EQ(actor.steering_target, 0.0f);
}

TEST_F(player_actor, force_feedback_effects_in_order_and_released)
{
    use_device(true);
    set_cvar("g_joy_ff_gain", "0.5");
    physics_vehicle_actor_u& actor = make_actor();
    ASSERT_TRUE(actor.ff_enabled);
    // An ASSERT, since the loop below indexes four entries; the same holds for the other size
    // checks ahead of indexing.
    ASSERT_EQ(device_.created_effects.size(), 4u);
    // The order of creation matters because it decides the slot numbers 0 to 3 that the actor
    // keeps for each effect.
    const int32_t types[] = {EFFECT_friction, EFFECT_sine, EFFECT_triangle, EFFECT_spring};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(device_.created_effects[i].type, types[i]) << i;
        EXPECT_EQ(device_.created_effects[i].joystick, 0);
    }
    EXPECT_EQ(actor.ff_friction, 0);
    EXPECT_EQ(actor.ff_sine, 1);
    EXPECT_EQ(actor.ff_triangle, 2);
    EXPECT_EQ(actor.ff_spring, 3);
    ASSERT_EQ(device_.effect_parameters.size(), 4u);
    using words_t = std::array<uint32_t, 10>;
    // One record per slot, in the same order as the types. The sine starts with 0 in word 3, the
    // word that update_force_feedback later sets by speed, and words 5 and 6 of the spring are
    // rewritten there too.
    const words_t records[] = {
        {3000, 3000, 0, 0, 0, 8000, 8000, 10000, 10000, 0},
        {0, 0, 0, 0, 0, 30000, 0, 0, 0, 0},
        {15000, 15000, 200000, 11000, 0, 70000, 0, 0, 0, 0},
        {1000, 1000, 0, 0, 0, 2000, 2000, 10000, 10000, 0},
    };
    for (uint32_t i = 0; i < 4; ++i) {
        // Copied into a std::array so that == compares all ten words at once.
        words_t got;
        std::copy(std::begin(device_.effect_parameters[i].params.words),
                  std::end(device_.effect_parameters[i].params.words), got.begin());
        EXPECT_EQ(got, records[i]) << i;
        EXPECT_EQ(device_.effect_parameters[i].slot, int32_t(i));
    }
    // Friction and spring start at once, one iteration each.
    ASSERT_EQ(device_.started_effects.size(), 2u);
    EXPECT_EQ(device_.started_effects[0].slot, 0);
    EXPECT_EQ(device_.started_effects[1].slot, 3);
    EXPECT_EQ(device_.started_effects[1].iterations, 1u);
    EXPECT_FALSE(device_.started_effects[1].solo);

    // A settings change releases all four before making them again.
    device_.created_effects.clear();
    actor.apply_control_settings();
    ASSERT_EQ(device_.released_effects.size(), 4u);
    EXPECT_EQ(device_.created_effects.size(), 4u);
    // Switched off, nothing is made again.
    device_.released_effects.clear();
    device_.created_effects.clear();
    set_cvar("g_joy_axis_ff", "0");
    actor.apply_control_settings();
    EXPECT_EQ(device_.released_effects.size(), 4u);
    EXPECT_TRUE(device_.created_effects.empty());
    // -1 marks an effect that doesn't exist, the same value the slots have when there is no
    // device.
    EXPECT_EQ(actor.ff_spring, -1);
}

// The rumble runs on dirt, grass and dirty road; every half second the
// spring stiffens with speed and the rumble grows up to 40 km/h.
TEST_F(player_actor, rumble_on_rough_surfaces_and_spring_by_speed)
{
    use_device(true);
    physics_vehicle_actor_u& actor = make_actor();
    // The order of the rows matters, as rumble_active carries over from one to the next: it starts
    // in row two, must go on without a restart in rows three and four, and stops in row five.
    // Surface 18 is smooth between rough 17 and 19, so the codes are a set, not a range. The sine
    // is 75 per km/h up to 40 km/h: 20 gives 1500, 50 gives 3000.
    const struct {
        int32_t surface;
        float kmh;
        bool rumble;
        uint32_t spring;
        uint32_t sine;
    } cases[] = {
        {14, 20.0f, false, 5000, 0},    {17, 20.0f, true, 5000, 1500}, {19, 50.0f, true, 10000, 3000},
        {20, 5.0f, true, 2500, 375},    {18, 50.0f, false, 10000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.surface);
        truck().surface_code = c.surface;
        set_speed_kmh(c.kmh);
        device_.effect_parameters.clear();
        device_.started_effects.clear();
        device_.stopped_effects.clear();
        const bool was = actor.rumble_active;
        // 0.6 s is more than the half second between updates, so each row gets its records
        // rewritten.
        actor.update_force_feedback(0.6f);
        EXPECT_EQ(actor.rumble_active, c.rumble);
        if (c.rumble && !was) {
            ASSERT_EQ(device_.started_effects.size(), 1u);
            EXPECT_EQ(device_.started_effects[0].slot, actor.ff_sine);
            // 0 iterations, unlike the 1 used for the jolt: the rumble goes on until it is stopped
            // explicitly.
            EXPECT_EQ(device_.started_effects[0].iterations, 0u);
        }
        if (!c.rumble && was) {
            ASSERT_EQ(device_.stopped_effects.size(), 1u);
        }
        // Both records are sent at each update, spring first, even with the rumble off; the sine
        // then gets 0.
        ASSERT_EQ(device_.effect_parameters.size(), 2u);
        EXPECT_EQ(device_.effect_parameters[0].slot, actor.ff_spring);
        EXPECT_EQ(device_.effect_parameters[0].params.words[5], c.spring);
        EXPECT_EQ(device_.effect_parameters[0].params.words[6], c.spring);
        EXPECT_EQ(device_.effect_parameters[1].slot, actor.ff_sine);
        EXPECT_EQ(device_.effect_parameters[1].params.words[3], c.sine);
    }
    // Within the half second the records stay.
    device_.effect_parameters.clear();
    actor.update_force_feedback(0.2f);
    EXPECT_TRUE(device_.effect_parameters.empty());
}

TEST_F(player_actor, collisions_sound_and_jolt)
{
    use_device(true);
    physics_vehicle_actor_u& actor = make_actor();
    // Drops the friction and spring starts made during construction, so that the counts below hold
    // only jolts.
    device_.started_effects.clear();
    // In the first 0.3 s nothing sounds.
    EXPECT_EQ(actor.collision_sound(30.0f), nullptr);
    frames(0.31f);
    // The limits themselves are covered: exactly 15 km/h is still silent and exactly 60 is already
    // metal.
    const struct {
        float kmh;
        const char* sound;
    } speeds[] = {{10.0f, nullptr}, {15.0f, nullptr}, {30.0f, "crash_soft"}, {55.0f, "crash_soft"},
                  {60.0f, "crash_metal"}};
    for (const auto& s : speeds) {
        SCOPED_TRACE(s.kmh);
        // Several sounds in a row come back with no time passing, so asking for a sound doesn't
        // arm the timer; on_contact does that.
        const char* sound = actor.collision_sound(s.kmh);
        // A null result is turned into an empty string first, because building a std::string from
        // a null pointer is undefined.
        EXPECT_EQ(sound ? std::string(sound) : std::string(), s.sound ? std::string(s.sound) : std::string());
    }
    set_speed_kmh(30.0f);
    // One contact does three things: it stores the point, sets the timer to 0.25 s and starts the
    // triangle once.
    actor.on_contact({1.0f, 2.0f, 3.0f});
    EXPECT_EQ(actor.last_contact_point, (vec3_t{1.0f, 2.0f, 3.0f}));
    EXPECT_FLOAT_EQ(actor.collision_sound_timer, 0.25f);
    ASSERT_EQ(device_.started_effects.size(), 1u);
    EXPECT_EQ(device_.started_effects[0].slot, actor.ff_triangle);
    EXPECT_EQ(device_.started_effects[0].iterations, 1u);
    // Within 0.25 s of it, nothing new sounds; the jolt needs more than 15 km/h.
    frames(0.2f);
    EXPECT_EQ(actor.collision_sound(60.0f), nullptr);
    frames(0.06f);
    EXPECT_STREQ(actor.collision_sound(60.0f), "crash_metal");
    // The timer has run out by now, so the low speed is the only reason for no new jolt; the count
    // of 1 is the earlier one.
    set_speed_kmh(10.0f);
    actor.on_contact({0.0f, 0.0f, 0.0f});
    EXPECT_EQ(device_.started_effects.size(), 1u);
}

TEST_F(player_actor, without_a_device_force_feedback_does_nothing)
{
    physics_vehicle_actor_u& actor = make_actor();
    EXPECT_EQ(actor.ff_friction, -1);
    EXPECT_EQ(actor.ff_spring, -1);
    // A rough surface at 60 km/h would start the rumble if a device were there, and the contact
    // would jolt it, so this takes both paths with all slots at -1.
    truck().surface_code = 17;
    set_speed_kmh(60.0f);
    actor.update_force_feedback(1.0f);
    actor.on_contact({0.0f, 0.0f, 0.0f});
    EXPECT_FALSE(actor.rumble_active);
    actor.apply_control_settings();
    EXPECT_EQ(actor.ff_sine, -1);
}

}  // namespace
}  // namespace zarel
