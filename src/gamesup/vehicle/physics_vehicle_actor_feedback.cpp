// The actor's force feedback and collisions: friction and centring spring
// always on, a rumble on rough surfaces that grows with speed, a jolt on
// collisions. Without an input device every call is skipped.
#include <algorithm>
#include <cstdlib>

#include "gamesup/vehicle/physics_vehicle.h"
#include "gamesup/vehicle/physics_vehicle_actor.h"
#include "input/input_manager.h"
#include "system/cvar.h"

namespace zarel {

namespace {

constexpr float feedback_period = 0.5f;
// on_contact restarts this pause. While the timer runs, collision_sound allows no further crash
// and update_scratch_sound may play the scratch.
constexpr float collision_sound_pause = 0.25f;
constexpr float collision_min_kmh = 15.0f;

// The words of a record as the device reads them: signed values in
// two's complement.
uint32_t word(int32_t value) { return uint32_t(value); }

// The coefficient sits in words 5 and 6. update_force_feedback rewrites those two words of the
// stored spring record directly, so a change of layout here has to be made there too.
input_effect_params_t condition_params(int32_t direction, int32_t coefficient)
{
    input_effect_params_t p;
    p.words[0] = word(direction);
    p.words[1] = word(direction);
    p.words[2] = 0;  // endless
    p.words[3] = 0;
    p.words[4] = 0;
    p.words[5] = word(coefficient);
    p.words[6] = word(coefficient);
    p.words[7] = 10000;
    p.words[8] = 10000;
    p.words[9] = 0;
    return p;
}

// Word 3 is the magnitude, which update_force_feedback overwrites in the stored sine record.
input_effect_params_t periodic_params(int32_t direction, uint32_t duration, int32_t magnitude, uint32_t period)
{
    input_effect_params_t p;
    p.words[0] = word(direction);
    p.words[1] = word(direction);
    p.words[2] = duration;
    p.words[3] = word(magnitude);
    p.words[4] = 0;
    p.words[5] = period;
    p.words[6] = 0;
    return p;
}

float feedback_gain()
{
    const cvar_t* variable = find_cvar("g_joy_ff_gain");
    // A missing variable gives a gain of 1. Text that is not a number is read as 0 by strtod.
    return variable ? float(std::strtod(cvar_value_string(variable), nullptr)) : 1.0f;
}

// Rough surfaces: dirt, grass, dirty road.
bool rumbles(int32_t surface_code) { return surface_code == 17 || surface_code == 19 || surface_code == 20; }

}  // namespace

void physics_vehicle_actor_u::init_force_feedback()
{
    input_device_t* device = input_current_device();
    if (!ff_enabled || !device)
        return;
    const float gain = feedback_gain();

    ff_friction = device->create_effect(ff_joystick, EFFECT_friction);
    device->set_effect_parameters(ff_joystick, ff_friction, condition_params(3000, 8000));
    device->start_effect(ff_joystick, ff_friction, 1, false);

    ff_sine = device->create_effect(ff_joystick, EFFECT_sine);
    // Created with no magnitude and not started. update_force_feedback starts it on a rough
    // surface and supplies the strength.
    ff_sine_params = periodic_params(0, 0, 0, 30000);
    device->set_effect_parameters(ff_joystick, ff_sine, ff_sine_params);

    ff_triangle = device->create_effect(ff_joystick, EFFECT_triangle);
    // The gain is built into the jolt once, here, while the rumble reads it again at each refresh.
    // A changed gain therefore reaches the jolt only at the next set up.
    device->set_effect_parameters(ff_joystick, ff_triangle,
                                  periodic_params(15000, 200000, int32_t(22000.0f * gain), 70000));

    ff_spring = device->create_effect(ff_joystick, EFFECT_spring);
    ff_spring_params = condition_params(1000, 2000);
    device->set_effect_parameters(ff_joystick, ff_spring, ff_spring_params);
    device->start_effect(ff_joystick, ff_spring, 1, false);
}

void physics_vehicle_actor_u::release_force_feedback()
{
    if (!ff_enabled)
        return;
    input_device_t* device = input_current_device();
    for (int32_t* handle : {&ff_friction, &ff_spring, &ff_triangle, &ff_sine}) {
        // A handle of -1 means there is no effect. It is reset even when the device is gone, so a
        // stale handle is never passed to a later one.
        if (*handle != -1 && device)
            device->release_effect(ff_joystick, *handle);
        *handle = -1;
    }
    rumble_active = false;
    ff_enabled = false;
}

void physics_vehicle_actor_u::update_force_feedback(float dt)
{
    input_device_t* device = input_current_device();
    if (!ff_enabled || !device)
        return;
    const bool rough = truck && rumbles(truck->surface_code);
    // Starting and stopping happen only when the surface changes between rough and smooth, not in
    // every frame.
    if (rough && !rumble_active) {
        device->start_effect(ff_joystick, ff_sine, 0, false);
        // A full timer makes the refresh below run in this same call as soon as dt is added, so
        // the rumble does not wait half a second for its strength.
        ff_timer = feedback_period;
        rumble_active = true;
    } else if (!rough && rumble_active) {
        device->stop_effect(ff_joystick, ff_sine);
        rumble_active = false;
    }
    ff_timer += dt;
    if (ff_timer <= feedback_period)
        return;
    const float v = speed_kmh();
    // The centring spring stiffens with speed between 10 and 40 km/h: 2500 up to 10 km/h, 6000 at
    // 24 km/h and 10000 from 40 km/h on.
    const int32_t coefficient = int32_t(std::clamp(v, 10.0f, 40.0f) * 250.0f);
    ff_spring_params.words[5] = word(coefficient);
    ff_spring_params.words[6] = word(coefficient);
    device->set_effect_parameters(ff_joystick, ff_spring, ff_spring_params);
    // The rumble grows up to 40 km/h. At 20 km/h and a gain of 1 it is 0.5 * 3000 = 1500, and it
    // is zero on a smooth surface.
    const float magnitude = rumble_active ? feedback_gain() * std::min(v * 0.025f, 1.0f) * 3000.0f : 0.0f;
    ff_sine_params.words[3] = word(int32_t(magnitude));
    device->set_effect_parameters(ff_joystick, ff_sine, ff_sine_params);
    ff_timer = 0.0f;
}

const char* physics_vehicle_actor_u::collision_sound(float kmh) const
{
    // Gives null at 15 km/h or less and while the pause after the last contact runs.
    // play_crash_sound uses the result only to learn whether a crash may sound.
    if (kmh <= collision_min_kmh || collision_sound_timer > 0.0f)
        return nullptr;
    return kmh > 55.0f ? "crash_metal" : "crash_soft";
}

void physics_vehicle_actor_u::on_contact(const vec3_t& point)
{
    const float v = speed_kmh();
    // Has to come before the timer is set on the next line, because a running timer makes
    // collision_sound refuse the crash.
    play_crash_sound(point);
    // Every contact sets the full pause again, so a contact that goes on gives one crash followed
    // by the scratch, not a row of crashes.
    collision_sound_timer = collision_sound_pause;
    last_contact_point = point;
    input_device_t* device = input_current_device();
    if (ff_enabled && device && v > collision_min_kmh)
        device->start_effect(ff_joystick, ff_triangle, 1, false);
}

}  // namespace zarel
