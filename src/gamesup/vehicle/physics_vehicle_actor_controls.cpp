// The actor's controls: the control settings, the keyboard, joystick and
// mouse readers, steering, pedals, cruise control, ignition and engine, and
// the cab switches.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "gamesup/camera/camera_manager.h"
#include "gamesup/camera/mirror_camera.h"
#include "gamesup/camera/vehicle_interior_camera.h"
#include "gamesup/physics/physics_scene.h"
#include "gamesup/vehicle/core_interior.h"
#include "gamesup/vehicle/owned_vehicle.h"
#include "gamesup/vehicle/physics_data.h"
#include "gamesup/vehicle/physics_vehicle.h"
#include "gamesup/vehicle/physics_vehicle_actor.h"
#include "gamesup/vehicle/sound_group_data.h"
#include "gamesup/vehicle/vehicle_data.h"
#include "input/input_manager.h"
#include "input/input_named_rows.h"
#include "input/input_triggers.h"
#include "system/cvar.h"
#include "system/log.h"
#include "zlcore/math/scalar.h"

namespace zarel {

namespace {

// A joystick number must lie in 0 to 9 to pick a row of the trigger table. For a number outside
// that range joystick_record stays null, and read_joystick then leaves pedals and steering
// untouched.
constexpr int32_t joystick_rows = 10;
// Used twice by update_cruise_control: the speed below which the throttle is full lies this far
// under the stored speed, and the throttle fades to zero across the same span.
constexpr float cruise_margin_kmh = 5.0f;
constexpr float throttle_start_threshold = 0.15f;
// Seconds after a press of the cruise key during which a throttle pedal still held down does not
// cancel cruise control.
constexpr float cruise_throttle_grace = 2.0f;
// In rpm per second, so a step of 1/60 s raises a low engine by at most 5 rpm.
constexpr float idle_hold_rate = 300.0f;
// Per second, so a full brake is released in half a second. It also applies to the mouse, and to a
// joystick without a brake axis.
constexpr float keyboard_brake_release_rate = 2.0f;
// Degrees per second, as adjust_mirror applies it to Euler angles in degrees.
constexpr float mirror_turn_rate = 4.0f;
constexpr float steering_dead_band = 0.001f;

// Integers as C reads them (base prefixes allowed); the fallback when the
// variable does not exist.
int32_t int_setting(const char* name, int32_t fallback)
{
    const cvar_t* variable = find_cvar(name);
    // Base 0 means that "0x10" reads as 16 and "010" as 8. A variable that exists but holds no
    // number gives 0, not the fallback.
    return variable ? int32_t(std::strtol(cvar_value_string(variable), nullptr, 0)) : fallback;
}

float real_setting(const char* name, float fallback)
{
    const cvar_t* variable = find_cvar(name);
    return variable ? float(std::strtod(cvar_value_string(variable), nullptr)) : fallback;
}

// The impulses and keys the truck reads every frame.
struct drive_impulses_t {
    input_impulse_ref_t four_way_flasher{"4wayflasher"};
    input_impulse_ref_t backward{"backward"};
    input_impulse_ref_t cruise_control{"cruise_ctrl"};
    input_impulse_ref_t forward{"forward"};
    input_impulse_ref_t gear_down{"geardown"};
    input_impulse_ref_t gear_up{"gearup"};
    input_impulse_ref_t left_blinker{"lblinker"};
    input_impulse_ref_t left{"left"};
    input_impulse_ref_t light{"light"};
    input_impulse_ref_t mouse_camera_turn{"mc_cam_rot"};
    input_impulse_ref_t mouse_left{"mleft"};
    input_impulse_ref_t mouse_right{"mright"};
    input_impulse_ref_t right_blinker{"rblinker"};
    input_impulse_ref_t right{"right"};
    input_impulse_ref_t start_engine{"start_engine"};
    input_impulse_ref_t wipers{"wipers"};
};

// Held keys used by adjust_mirror: Ctrl or Alt chooses the mirror, and the number pad turns it or
// resets it.
struct drive_keys_t {
    input_trigger_ref_t left_alt{"lalt"};
    input_trigger_ref_t left_ctrl{"lctrl"};
    input_trigger_ref_t num0{"num0"};
    input_trigger_ref_t num2{"num2"};
    input_trigger_ref_t num4{"num4"};
    input_trigger_ref_t num6{"num6"};
    input_trigger_ref_t num8{"num8"};
    input_trigger_ref_t right_alt{"ralt"};
    input_trigger_ref_t right_ctrl{"rctrl"};
};
// constinit requires both tables to be initialised at compile time, so their contents do not
// depend on the order in which source files run their static constructors.
constinit drive_impulses_t impulses;
constinit drive_keys_t keys;

// Values within 0.001 of zero count as centred. Without the band, a tiny leftover in the target
// would keep update_steering from choosing the return rate.
float sign_with_dead_band(float x)
{
    if (x > steering_dead_band)
        return 1.0f;
    if (x < -steering_dead_band)
        return -1.0f;
    return 0.0f;
}

// A truck with no owned vehicle counts as having an empty tank, so set_throttle passes it no
// throttle.
float fuel_of(const physics_vehicle_u& truck)
{
    const core_vehicle_u* vehicle = truck.owned_vehicle.get();
    return vehicle ? vehicle->fuel_relative : 0.0f;
}

}  // namespace

// False means only that the variable does not exist; the axis is then untouched and the caller
// keeps its earlier binding. A value out of range still returns true, with the axis set to 7, so
// it unbinds the control instead of keeping the old one.
bool physics_vehicle_actor_u::read_axis_setting(const char* name, int32_t& axis) const
{
    const cvar_t* variable = find_cvar(name);
    if (!variable)
        return false;
    const long value = std::strtol(cvar_value_string(variable), nullptr, 0);
    // The joystick record holds eight axis values: anything else would read
    // past it.
    if (value < 0 || value > actor_no_axis) {
        log_error("[physics_vehicle_actor_u] %s is %s, not an axis from 0 to 7; no axis is used.", name,
                  cvar_value_string(variable));
        axis = actor_no_axis;
        return true;
    }
    axis = int32_t(value);
    return true;
}

// Works on the device numbered ff_joystick, so apply_control_settings must set that number first.
// A missing dead-zone variable gives a dead zone of 0.
void physics_vehicle_actor_u::set_axis_dead_zone(int32_t axis, const char* name) const
{
    input_device_t* device = input_current_device();
    if (!device)
        return;
    device->set_dead_zone(ff_joystick, real_setting(name, 0.0f), axis, true);
}

// Rereads all control settings and can be called again after a change. A mapped joystick takes
// precedence over g_mouse_control, and the keyboard is the mode when neither applies.
void physics_vehicle_actor_u::apply_control_settings()
{
    // Must come first, while ff_joystick still holds the number the effects were set up with; it
    // is overwritten a few lines below.
    release_force_feedback();
    control_mode = int_setting("g_mouse_control", 0) == 1 ? CONTROL_mouse : CONTROL_keyboard;
    ff_enabled = int_setting("g_joy_axis_ff", 1) == 1;
    ff_joystick = input_joystick_map();
    if (ff_joystick != -1)
        control_mode = CONTROL_joystick;
    // The default 0.6 gives 6.5, and a setting of 0 still gives 0.5, so steering slows but does
    // not freeze. It is worked out before the early return because mouse steering uses it too.
    steering_sensitivity = real_setting("g_joy_axis_steer_sens", 0.6f) * 10.0f + 0.5f;
    if (control_mode != CONTROL_joystick) {
        if (cameras)
            cameras->set_input_setup(control_mode, ff_joystick, nullptr, -1, -1);
        return;
    }

    // This keeps the address of the row's data, not a copy, so read_joystick sees the axis values
    // that stand there at each call.
    joystick_record = ff_joystick >= 0 && ff_joystick < joystick_rows
                          ? &input_trigger(TRIGGER_JS1 + uint32_t(ff_joystick)).joystick
                          : nullptr;
    int32_t axis = actor_no_axis;
    if (read_axis_setting("g_joy_axis_throttle", axis)) {
        // For the pedals 7 becomes -1, so read_joystick skips the axis. For the brake, -1 also
        // makes update_pedals use the gradual brake of the keyboard.
        throttle_axis = axis == actor_no_axis ? -1 : axis;
        if (axis != actor_no_axis)
            set_axis_dead_zone(axis, "g_joy_axis_throttle_dz");
    }
    if (read_axis_setting("g_joy_axis_brake", axis)) {
        brake_axis = axis == actor_no_axis ? -1 : axis;
        if (axis != actor_no_axis)
            set_axis_dead_zone(axis, "g_joy_axis_brake_dz");
    }
    // Steering keeps 7: it then reads the record's unused eighth value.
    if (read_axis_setting("g_joy_axis_steer", axis)) {
        steering_axis = axis;
        if (axis != actor_no_axis)
            set_axis_dead_zone(axis, "g_joy_axis_steer_dz");
    }
    if (read_axis_setting("g_joy_axis_look_updown", axis)) {
        look_updown_axis = axis;
        if (axis != actor_no_axis)
            set_axis_dead_zone(axis, "g_joy_axis_look_updown_dz");
    }
    if (read_axis_setting("g_joy_axis_look_leftright", axis)) {
        look_leftright_axis = axis;
        if (axis != actor_no_axis)
            set_axis_dead_zone(axis, "g_joy_axis_look_leftright_dz");
    }

    // Combined pedals share the throttle axis, whatever the brake setting named. An axis at -0.6
    // gives throttle 0.6 and a brake clamped to 0; at +0.4 it gives brake 0.4 and no throttle.
    if (int_setting("g_joy_axis_combine", 1) == 1) {
        brake_axis = throttle_axis;
        throttle_scale = -1.0f;
        throttle_offset = 0.0f;
        brake_scale = 1.0f;
        brake_offset = 0.0f;
    } else {
        // Separate pedals map the whole travel of an axis: -1 gives 1, 0 gives 0.5 and +1 gives 0.
        throttle_scale = -0.5f;
        throttle_offset = 0.5f;
        brake_scale = -0.5f;
        brake_offset = 0.5f;
    }
    // A setting of 0 gives exponent 1, a linear response. A setting of 0.2 gives 2, so half
    // deflection steers only a quarter, which makes small corrections finer.
    steering_exponent = real_setting("g_steering_func_param", 0.0f) * 5.0f + 1.0f;
    init_force_feedback();
    if (cameras)
        cameras->set_input_setup(CONTROL_joystick, ff_joystick, joystick_record, look_updown_axis,
                                 look_leftright_axis);
}

// The order matters: the inputs are cleared, the device reader fills them, handle_switches lets
// the pedal keys override them, and update_pedals applies the result to the truck.
void physics_vehicle_actor_u::read_controls(float dt)
{
    // throttle_input still holds the previous frame's value here, so this test must stay above the
    // reset. Pressing the throttle releases the engine brake one frame later.
    if (engine_brake && throttle_input > 0.0f) {
        // The motor-brake sound goes back to the low engine sound with the
        // vehicle sounds.
        engine_brake = false;
        if (truck)
            truck->auxiliary_brake = 0.0f;
    }
    // The keyboard and mouse readers do not write the pedals, and handle_switches only ever sets
    // them to 1. Without this reset a released key would stay pressed.
    throttle_input = 0.0f;
    brake_input = 0.0f;
    handle_camera_keys();
    switch (control_mode) {
    case CONTROL_keyboard:
        read_keyboard_steering();
        break;
    case CONTROL_mouse:
        // With the camera-turn key held the mouse turns the camera instead.
        if (input_impulse_value(impulses.mouse_camera_turn) == 0.0f)
            read_mouse_steering();
        break;
    case CONTROL_joystick:
        read_joystick();
        break;
    default:
        break;
    }
    if (input_take_press(impulses.gear_up))
        gear_impulses.gear_up = true;
    if (input_take_press(impulses.gear_down))
        gear_impulses.gear_down = true;
    handle_switches(dt);
    update_pedals(dt);
}

// Right is tested last and wins when both keys are held. The target jumps between -1, 0 and 1;
// update_steering makes the movement gradual.
void physics_vehicle_actor_u::read_keyboard_steering()
{
    steering_target = 0.0f;
    if (input_impulse_value(impulses.left) != 0.0f)
        steering_target = 1.0f;
    if (input_impulse_value(impulses.right) != 0.0f)
        steering_target = -1.0f;
}

void physics_vehicle_actor_u::read_joystick()
{
    if (ff_joystick == -1 || !joystick_record)
        return;
    const float* axes = joystick_record->axes;
    if (throttle_axis >= 0 && throttle_axis <= actor_no_axis)
        throttle_input = std::clamp(axes[throttle_axis] * throttle_scale + throttle_offset, 0.0f, 1.0f);
    if (brake_axis >= 0 && brake_axis <= actor_no_axis)
        brake_input = std::clamp(axes[brake_axis] * brake_scale + brake_offset, 0.0f, 1.0f);
    if (steering_axis >= 0 && steering_axis <= actor_no_axis) {
        const float a = axes[steering_axis];
        // The sign is split off because pow of a negative base with a fractional exponent is not a
        // number. The minus turns a positive axis into a right turn: with exponent 2, an axis at
        // 0.5 gives a target of -0.25.
        const float sign = a > 0.0f ? 1.0f : (a < 0.0f ? -1.0f : 0.0f);
        steering_target = -sign * std::pow(std::fabs(a), steering_exponent);
    }
}

// Mouse movement adds up in mouse_steering, so the wheel stays where the mouse left it and does
// not return to the centre by itself.
void physics_vehicle_actor_u::read_mouse_steering()
{
    const float v = speed_kmh();
    // The rate falls linearly with speed, from 0.0012 at standstill to 0.0006 at 60 km/h, and
    // stays there above that.
    const float rate = v > 60.0f ? 0.0006f : 0.0006f + (60.0f - v) * 0.00001f;
    const float turn = input_impulse_value(impulses.mouse_left) - input_impulse_value(impulses.mouse_right);
    mouse_steering += (rate + steering_sensitivity * 2.0f * rate) * turn;
    // Without the limit, movement past full lock would pile up and have to be undone before the
    // wheel came back.
    mouse_steering = std::clamp(mouse_steering, -1.0f, 1.0f);
    const float sign = mouse_steering > 0.0f ? 1.0f : (mouse_steering < 0.0f ? -1.0f : 0.0f);
    // The power flattens the response near the centre: 0.25 becomes 0.125, while 1 stays 1.
    steering_target = sign * std::pow(std::fabs(mouse_steering), 1.5f);
}

// Moves steering_value towards steering_target at a limited rate and hands it to the truck.
// Without a physics definition there are no rates, and the steering stays as it is.
void physics_vehicle_actor_u::update_steering(float dt)
{
    const physics_data_u* data = physics_definition();
    if (!data)
        return;
    const float k = control_mode != CONTROL_keyboard ? steering_sensitivity : 1.0f;
    // The floor of 0.001 keeps the rate positive at high speed. With a decrement of 0.005, 100
    // km/h halves it. Only the ordinary steering rate is scaled, not the return or the opposite
    // one.
    const float speed_factor = std::max(1.0f - speed_kmh() * data->steering_speed_decrement, 0.001f);
    const float t = sign_with_dead_band(steering_target);
    const float s = sign_with_dead_band(steering_value);
    float rate;
    // A centred target uses the return rate. A negative product means the wheel is still on the
    // other side, which has its own rate until the value enters the dead band; from there the
    // ordinary rate applies.
    if (t == 0.0f)
        rate = data->steering_back_factor;
    else if (t * s < 0.0f)
        rate = data->steering_speed_opposite;
    else
        rate = data->steering_speed * speed_factor;
    steering_value = move_towards(steering_value, steering_target, rate * k * dt);
    if (truck)
        truck->set_steering(steering_value);
}

void physics_vehicle_actor_u::update_pedals(float dt)
{
    if (truck) {
        truck->throttle = 0.0f;
        truck->service_brake = 0.0f;
    }
    cruise_switch_time += dt;
    float brake = brake_input;
    // An automatic truck in reverse drives with the brake pedal.
    if (gearbox && gearbox->is_automatic() && truck && truck->gear < 0) {
        // Only the values applied to the truck are swapped; brake_input and throttle_input keep
        // their meaning for the cruise test below.
        set_throttle(brake_input);
        brake = throttle_input;
    } else {
        set_throttle(throttle_input);
    }
    // Any braking ends cruise control at once. The throttle ends it only after the grace time, so
    // the driver can press the key with the pedal down and then lift off.
    if (brake_input > 0.0f || (throttle_input > 0.0f && cruise_switch_time > cruise_throttle_grace))
        cruise_control = false;
    if (engine_running && truck && truck->engine_rpm < engine_idle_rpm) {
        // The step is that of the physics scene, not the frame's dt, with 1/60 s when the truck
        // has no scene.
        const float step = truck->scene ? truck->scene->step_length : 1.0f / 60.0f;
        truck->engine_rpm = move_towards(truck->engine_rpm, engine_idle_rpm, idle_hold_rate * step);
    }
    update_steering(dt);
    // A brake axis already gives a graded value, so it is applied directly. The other controls
    // only tell whether the brake is pressed, and the value is built up over time.
    if (control_mode == CONTROL_joystick && brake_axis != -1) {
        applied_brake = brake;
    } else if (brake > 0.0f) {
        // The brake bites quickly and then builds slowly: the rate is about 3.3 per second at 0
        // and 0.3 near 1, so a full brake takes roughly 1.8 s. A short tap therefore brakes
        // gently.
        if (applied_brake < 1.0f)
            applied_brake = std::min(applied_brake + dt * std::min(1.0f / ((applied_brake + 0.1f) * 3.0f), 10.0f),
                                     1.0f);
        else
            applied_brake = std::max(applied_brake - keyboard_brake_release_rate * dt, 1.0f);
    } else {
        applied_brake = std::max(applied_brake - keyboard_brake_release_rate * dt, 0.0f);
    }
    if (truck)
        truck->service_brake = applied_brake;
}

// Also switches the ignition on when the throttle passes 0.15. toggle_ignition raises the ignition
// flag at once, so holding the pedal does not toggle it again while the engine is still starting.
void physics_vehicle_actor_u::set_throttle(float x)
{
    if (!ignition && x > throttle_start_threshold)
        toggle_ignition();
    // Throttle reaches the truck only with fuel and a running engine; during the start delay it
    // stays 0.
    if (truck)
        truck->throttle = fuel_of(*truck.get()) > 0.0f && engine_running ? x : 0.0f;
}

// Has to run after update_pedals, which rewrites the truck's throttle from the pedals and would
// undo the value set here.
void physics_vehicle_actor_u::update_cruise_control()
{
    if (!cruise_control)
        return;
    // With 80 km/h stored the target is 75: at 74 the throttle is full, at 77 it is 0.6 and at 80
    // it is 0. The truck therefore settles somewhere between the two speeds.
    const float target = std::max(cruise_speed - cruise_margin_kmh, 0.0f);
    const float v = float(int32_t(speed_kmh()));
    if (v < target) {
        set_throttle(1.0f);
        return;
    }
    const float d = v - target;
    set_throttle(d > cruise_margin_kmh ? 0.0f : std::clamp(1.0f - d / cruise_margin_kmh, 0.0f, 1.0f));
}

void physics_vehicle_actor_u::toggle_ignition()
{
    // A key turn during a pending start is ignored, so ignition cannot get out of step with the
    // start under way.
    if (engine_change_pending)
        return;
    ignition = !ignition;
    // The truck's own flag changes with the key, ahead of the actor's engine_running, which waits
    // out the start delay.
    if (truck)
        truck->engine_running = ignition ? 1 : 0;
    if (engine_running && !ignition)
        set_engine(false, false);
    else if (!engine_running && ignition)
        set_engine(true, false);
}

// A stop takes effect within the call, whether immediate or not. A start that is not immediate
// only records the pending state and sets the delay, leaving engine_running false.
bool physics_vehicle_actor_u::set_engine(bool start, bool immediate)
{
    if (engine_change_pending) {
        if (!immediate)
            return false;
        engine_change_pending = false;
    }
    const driveable_vehicle_data_u* definition = truck ? truck->vehicle_definition.get() : nullptr;
    if (definition) {
        // The old set is stopped before sound_set points to another one, since afterwards it could
        // not be reached through sound_set.
        if (sound_group_data_u* current = sound_set.get())
            stop_set(*current);
        const bool interior_view = cameras && cameras->current_mode == 2;
        sound_set.assign(interior_view ? definition->sdata_int.get() : definition->sdata_ext.get());
    }
    play_engine_switch_sound(start, immediate);
    if (start) {
        if (immediate) {
            // An immediate start may not have come through toggle_ignition, so it sets the
            // ignition and the truck's flag itself.
            engine_running = true;
            ignition = true;
            if (truck)
                truck->engine_running = 1;
            engine_delay_timer = 0.0f;
        } else {
            pending_engine_state = true;
            engine_change_pending = true;
            swap_motor_brake_sound(engine_brake);
            if (sound_group_data_u* set = sound_set.get())
                start_engine_sounds(*set);
            engine_delay_timer = actor_engine_start_delay;
        }
        if (interior) {
            // A stop sets the display mode to -1; this raises it to 0 but keeps a higher mode
            // already chosen.
            interior->set_display_mode(std::max(interior->display_mode, 0));
            interior->set_day_night(lights_on);
        }
        if (gearbox)
            gearbox->reset();
        engine_sound_state = 1;
        if (truck) {
            // The turn signal is taken from where the lever stands, using the positions
            // handle_switches sets: 0 is left, 0.5 the centre and 1 right.
            const float lever = truck->levers[0];
            if (lever < 0.4f)
                left_signal = true;
            else if (lever > 0.6f)
                right_signal = true;
        }
    } else {
        engine_sound_state = -1;
        engine_running = false;
        ignition = false;
        if (truck)
            truck->engine_running = 0;
        if (interior)
            interior->set_display_mode(-1);
    }
    sync_wipers(true);
    update_lights();
    return true;
}

// Runs after the device reader, so the forward and backward keys override a joystick pedal with 1.
// In mouse mode they are the only pedals.
void physics_vehicle_actor_u::handle_switches(float dt)
{
    if (input_impulse_value(impulses.forward) != 0.0f)
        throttle_input = 1.0f;
    if (input_impulse_value(impulses.backward) != 0.0f)
        brake_input = 1.0f;
    if (input_take_press(impulses.cruise_control)) {
        // Restarts the grace time that update_pedals checks before it lets the throttle cancel
        // cruise control.
        cruise_switch_time = 0.0f;
        cruise_control = !cruise_control;
        if (cruise_control)
            cruise_speed = std::max(0.0f, speed_kmh());
    }
    if (input_take_press(impulses.start_engine)) {
        cruise_control = false;
        toggle_ignition();
    }
    if (input_take_press(impulses.wipers)) {
        wipers_on = !wipers_on;
        sync_wipers(false);
    }
    if (input_take_press(impulses.light)) {
        // Each press steps from off to dipped beam, then main beam, then off. Switching on sets
        // dipped_beam again because the main-beam step left it false.
        if (!lights_on) {
            lights_on = true;
            dipped_beam = true;
        } else if (dipped_beam) {
            dipped_beam = false;
        } else {
            lights_on = false;
        }
        update_lights();
    }
    // While both signals are on, the single blinker keys change nothing. Their presses are still
    // taken, because that call stands first in each condition.
    const bool hazard = left_signal && right_signal;
    if (input_take_press(impulses.left_blinker) && !hazard) {
        signal_phase_time = 0.0f;
        right_signal = false;
        left_signal = !left_signal;
        if (truck)
            truck->lever_targets[0] = left_signal ? 0.0f : 0.5f;
    }
    if (input_take_press(impulses.right_blinker) && !hazard) {
        signal_phase_time = 0.0f;
        left_signal = false;
        right_signal = !right_signal;
        if (truck)
            truck->lever_targets[0] = right_signal ? 1.0f : 0.5f;
    }
    if (input_take_press(impulses.four_way_flasher)) {
        signal_phase_time = 0.0f;
        // Worked out afresh, since a blinker press above may have changed a signal. With one
        // signal on, the hazard key turns both on; with both on, it turns both off. The lever is
        // left alone.
        const bool both = left_signal && right_signal;
        left_signal = !both;
        right_signal = !both;
    }
    adjust_mirror(dt);
}

// Works only in the interior camera and while a modifier is held: Ctrl chooses mirror 0, Alt
// mirror 1, and Ctrl wins if both are down.
void physics_vehicle_actor_u::adjust_mirror(float dt)
{
    const core_camera_u* camera = cameras ? cameras->current_camera() : nullptr;
    if (!camera || !unit_is_kind_of(camera, &vehicle_interior_camera_u::descriptor))
        return;
    uint32_t mirror;
    if (input_trigger_held(keys.left_ctrl) || input_trigger_held(keys.right_ctrl))
        mirror = 0;
    else if (input_trigger_held(keys.left_alt) || input_trigger_held(keys.right_alt))
        mirror = 1;
    else
        return;
    core_vehicle_u* vehicle = truck ? truck->owned_vehicle.get() : nullptr;
    if (!vehicle)
        return;
    bool acted = false;
    vec3_t angles{0.0f, 0.0f, 0.0f};
    // A vehicle saved without its mirror adjustments starts from none.
    while (vehicle->user_mirror_rot.count() <= mirror)
        vehicle->user_mirror_rot.append_copy(vehicle->user_mirror_rot.count() - 1, quat_t{});
    // The stored rotation is turned back into angles on every call, so the vehicle's record is the
    // only state to keep.
    angles = quat_to_euler_degrees(vehicle->user_mirror_rot[mirror]);
    const float step = mirror_turn_rate * dt;
    if (input_trigger_held(keys.num4)) {
        angles.x -= step;
        acted = true;
    }
    if (input_trigger_held(keys.num6)) {
        angles.x += step;
        acted = true;
    }
    if (input_trigger_held(keys.num8)) {
        angles.y += step;
        acted = true;
    }
    if (input_trigger_held(keys.num2)) {
        angles.y -= step;
        acted = true;
    }
    if (input_trigger_held(keys.num0)) {
        angles.x = 0.0f;
        angles.y = 0.0f;
        acted = true;
    }
    if (!acted)
        return;
    const quat_t user = quat_from_euler_degrees(angles);
    // Stored before the camera and definition are checked, so the adjustment is kept even when
    // there is no mirror camera to show it.
    vehicle->user_mirror_rot[mirror] = user;
    mirror_camera_u* camera_of_mirror = mirrors[mirror].get();
    const driveable_vehicle_data_u* definition = truck->vehicle_definition.get();
    if (!camera_of_mirror || !definition || definition->mirrors.count() <= mirror)
        return;
    const placement_t& at = definition->mirrors[mirror];
    camera_of_mirror->mirror_offset = at.position;
    // Built from the definition's orientation each time, not from the camera's current one, so
    // adjustments do not add up from frame to frame.
    camera_of_mirror->mirror_rotation = quat_product(at.orientation, user);
}

}  // namespace zarel
