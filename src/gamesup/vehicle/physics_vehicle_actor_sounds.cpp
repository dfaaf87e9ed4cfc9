// The actor's sound players: the engine bands cross-faded by the smoothed
// engine speed, the motor brake, horn, beacon, reverse warning, air brake,
// crashes and the scratch along a contact. Every player skips a sound its
// set does not have.
#include <algorithm>

#include "gamesup/physics/physics_actor.h"
#include "gamesup/vehicle/owned_vehicle.h"
#include "gamesup/vehicle/physics_vehicle.h"
#include "gamesup/vehicle/physics_vehicle_actor.h"
#include "gamesup/vehicle/sound_group_data.h"
#include "gamesup/vehicle/vehicle_data.h"
#include "input/input_named_rows.h"
#include "input/input_triggers.h"
#include "sound/sound_unit.h"
#include "system/log.h"

namespace zarel {

namespace {

constinit input_impulse_ref_t horn_impulse{"horn"};

constexpr float rpm_rise_per_second = 1000.0f;
constexpr float rpm_fall_per_second = 700.0f;
constexpr float throttle_fall_per_second = 1.8f;
constexpr float throttle_rise_per_second = 1.7f;
constexpr float clutch_pressed = 0.05f;
constexpr float air_brake_delay = 1.0f;
constexpr float service_brake_applied = 0.1f;
constexpr float scratch_min_kmh = 1.0f;
constexpr float metal_crash_kmh = 55.0f;

// Passes null through for a missing unit, so the players only have to test the instance to skip a
// sound that the set lacks.
sound_u* instance_of(const sound_data_u* unit) { return unit ? unit->live_instance() : nullptr; }

void stop_unit(const sound_data_u* unit)
{
    if (sound_u* sound = instance_of(unit))
        sound->stop();
}

void play_unit(const sound_data_u* unit)
{
    if (sound_u* sound = instance_of(unit))
        sound->play();
}

// A sound counts as playing from the request on, even before it holds a channel.
bool is_playing(const sound_u* sound) { return (sound->flags & (SOUND_PLAY_REQUESTED | SOUND_CHANNEL_HELD)) != 0; }

// The sound plays while the condition holds.
void play_while(const sound_data_u* unit, bool condition)
{
    if (condition)
        play_unit(unit);
    else
        stop_unit(unit);
}

void set_pitch(sound_u& sound, float pitch)
{
    // The pitch field is written directly, so the flag has to be raised with it to mark the sound
    // as changed.
    sound.pitch = pitch;
    sound.flags |= SOUND_CHANGED;
}

// Moves by at most one step and never past the target: from 900 towards 1000 with a step of 16
// gives 916, and from 995 it gives 1000.
float move_towards(float value, float target, float up, float down)
{
    if (value < target)
        return std::min(value + up, target);
    return std::max(value - down, target);
}

bool has_fuel(const physics_vehicle_u& truck)
{
    const core_vehicle_u* owned = truck.owned_vehicle.get();
    // A truck without an owned vehicle counts as having no fuel.
    return owned && owned->fuel_relative > 0.0f;
}

}  // namespace

void physics_vehicle_actor_u::create_sound_instances()
{
    const driveable_vehicle_data_u* definition = truck ? truck->vehicle_definition.get() : nullptr;
    if (!definition)
        return;
    // Both sets are prepared up front, so select_sound_set only has to stop one and assign the
    // other.
    for (sound_group_data_u* set : {definition->sdata_int.get(), definition->sdata_ext.get()}) {
        if (!set)
            continue;
        create_set_instances(*set);
        const std::string missing = missing_player_sounds(*set);
        if (!missing.empty()) {
            string_local_t<256> name;
            set->get_name(name);
            log_error("[physics_vehicle_actor_u] The sound set %s has no %s; those sounds are not played.",
                      name.c_str(), missing.c_str());
        }
    }
    // The old set has to be stopped before it is replaced, since update_sounds reaches only the
    // sounds of the current set and could not stop the others.
    if (sound_group_data_u* current = sound_set.get())
        stop_set(*current);
    sound_set.assign(definition->sdata_ext.get());
}

void physics_vehicle_actor_u::select_sound_set(int32_t which)
{
    const driveable_vehicle_data_u* definition = truck ? truck->vehicle_definition.get() : nullptr;
    if (!definition)
        return;
    if (sound_group_data_u* current = sound_set.get())
        stop_set(*current);
    // 0 picks the interior set and 1 the exterior one. Any other value keeps the assigned set,
    // though its sounds have just been stopped.
    if (which == 0)
        sound_set.assign(definition->sdata_int.get());
    else if (which == 1)
        sound_set.assign(definition->sdata_ext.get());
}

int32_t physics_vehicle_actor_u::random_index(uint32_t count) const
{
    // Keeps 15 random bits, and the shift by 15 scales them to 0 up to count - 1. With a count of
    // 3 the draw 16384 gives 1, and the largest draw, 32767, gives 98301 >> 15 = 2.
    const uint32_t r = uint32_t(random_draw()) & 0x7fffu;
    return int32_t((r * count) >> 15);
}

void physics_vehicle_actor_u::place_sound(const vec3_t& position, sound_u* sound)
{
    if (!sound)
        return;
    sound->set_position(position);
    // The chassis velocity is used for every sound, also for one placed at a contact point.
    // Without a chassis body the sound counts as standing still.
    const vec3_t velocity = truck && truck->chassis_body ? truck->chassis_body->linear_velocity()
                                                         : vec3_t{0.0f, 0.0f, 0.0f};
    sound->set_velocity(velocity);
}

void physics_vehicle_actor_u::play_random(const owner_array_t<sound_data_u>& sounds, const vec3_t& position)
{
    // An empty list has to be caught here, because random_index gives 0 for a count of 0 and that
    // entry does not exist.
    if (sounds.count() == 0)
        return;
    sound_u* sound = instance_of(sounds.at(uint32_t(random_index(sounds.count()))));
    if (!sound)
        return;
    sound->play();
    place_sound(position, sound);
}

void physics_vehicle_actor_u::start_engine_sounds(sound_group_data_u& set)
{
    // A pending change counts as well, so the bands are already playing while the engine is
    // starting.
    if (!engine_running && !engine_change_pending)
        return;
    for (sound_data_u* band : {static_cast<sound_data_u*>(set.idle.get()), static_cast<sound_data_u*>(set.low_freq.get()),
                               static_cast<sound_data_u*>(set.mid_freq.get()),
                               static_cast<sound_data_u*>(set.high_freq.get()),
                               static_cast<sound_data_u*>(set.motor_brake.get())}) {
        sound_u* sound = instance_of(band);
        if (!sound)
            continue;
        // The bands start silent, and update_sounds then raises each one to its own volume.
        // Otherwise all of them would be heard at once.
        sound->set_volume(0.0f);
        if (!is_playing(sound))
            sound->play();
    }
    if (sound_u* sound = instance_of(set.reverse.get()); sound && !is_playing(sound))
        sound->play();
}

void physics_vehicle_actor_u::swap_motor_brake_sound(bool on)
{
    sound_group_data_u* set = sound_set.get();
    if (!set)
        return;
    // The motor brake and the low band replace each other: exactly one of them is asked to play
    // and the other is stopped.
    play_while(set->motor_brake.get(), on);
    play_while(set->low_freq.get(), !on);
}

void physics_vehicle_actor_u::update_sounds(float dt)
{
    sound_group_data_u* set = sound_set.get();
    if (!set)
        return;
    // Has to run before the bands and the motor brake, since both multiply their volume by the
    // fade value set for this frame.
    update_engine_fade(dt);
    const vec3_t position = get_position();
    // The casts bring the units to one common pointer type, which the braced list needs for its
    // element type.
    for (sound_data_u* unit : {static_cast<sound_data_u*>(set->idle.get()), static_cast<sound_data_u*>(set->low_freq.get()),
                               static_cast<sound_data_u*>(set->mid_freq.get()),
                               static_cast<sound_data_u*>(set->high_freq.get()),
                               static_cast<sound_data_u*>(set->motor_brake.get()), set->reverse.get(), set->horn.get(),
                               set->beacon.get()})
        place_sound(position, instance_of(unit));
    if (truck) {
        // The bands follow this smoothed speed and not the real one, so a jump in engine speed
        // does not become a jump in pitch. It rises by at most 1000 and falls by at most 700 per
        // second.
        smoothed_engine_rpm = move_towards(smoothed_engine_rpm, truck->engine_rpm, rpm_rise_per_second * dt,
                                           rpm_fall_per_second * dt);
        const float u = truck->throttle;
        if (truck->clutch > clutch_pressed || smoothed_throttle > u)
            smoothed_throttle = std::max(smoothed_throttle - throttle_fall_per_second * dt, u);
        else
            smoothed_throttle = std::min(smoothed_throttle + throttle_rise_per_second * dt, u);
    }
    if (truck && has_fuel(*truck.get())) {
        for (const sound_engine_data_u* band : {set->idle.get(), set->low_freq.get(), set->mid_freq.get(),
                                                set->high_freq.get()}) {
            sound_u* sound = instance_of(band);
            if (!sound)
                continue;
            // Each band works out its own volume for the smoothed speed, and where the bands
            // overlap they cross-fade. A band at zero is stopped rather than played silently.
            const float v = band->band_volume(smoothed_engine_rpm) * engine_sound_fade_frame;
            if (v > 0.0f) {
                sound->set_volume(v);
                set_pitch(*sound, band->band_frequency(smoothed_engine_rpm));
                sound->play();
            } else {
                sound->stop();
            }
        }
    }
    if (sound_u* sound = instance_of(set->motor_brake.get())) {
        // The motor brake is silent up to 10 km/h and reaches full volume at 60 km/h; 35 km/h
        // gives 25 * 0.02 = 0.5. With the engine brake off the volume is zero and the sound stops.
        const float v = engine_brake ? engine_sound_fade_frame *
                                           std::clamp((speed_kmh() - 10.0f) * 0.02f, 0.0f, 1.0f)
                                     : 0.0f;
        if (v > 0.0f) {
            sound->set_volume(v);
            set_pitch(*sound, set->motor_brake->band_frequency(smoothed_engine_rpm));
            sound->play();
        } else {
            sound->stop();
        }
    }
    update_scratch_sound();
    update_horn_sound();
    update_beacon_sound();
    update_reverse_sound();
    update_air_brake_sound(dt);
}

// State 1 fades in and -1 fades out, each over one second for the full range, and any other state
// holds the level. The clamping keeps the fade between 0 and 1.
void physics_vehicle_actor_u::update_engine_fade(float dt)
{
    if (engine_sound_state == 1)
        engine_sound_fade = std::min(engine_sound_fade + dt, 1.0f);
    else if (engine_sound_state == -1)
        engine_sound_fade = std::max(engine_sound_fade - dt, 0.0f);
    engine_sound_fade_frame = engine_sound_fade;
}

void physics_vehicle_actor_u::update_scratch_sound()
{
    sound_group_data_u* set = sound_set.get();
    // A set without scratch sounds plays none.
    if (!set || set->crash_scratch.count() == 0)
        return;
    const uint32_t count = set->crash_scratch.count();
    // The index may come from another set with more scratch sounds, so it is checked against the
    // current count before use.
    if (scratch_sound_index < 0 || uint32_t(scratch_sound_index) >= count)
        scratch_sound_index = 0;
    sound_u* sound = instance_of(set->crash_scratch.at(uint32_t(scratch_sound_index)));
    // The scratch goes on while contacts keep the collision timer running and the truck moves
    // faster than 1 km/h. It follows the latest contact point.
    if (collision_sound_timer > 0.0f && speed_kmh() > scratch_min_kmh) {
        if (sound) {
            sound->play();
            place_sound(last_contact_point, sound);
        }
        return;
    }
    if (sound)
        sound->stop();
    // The next scratch is drawn while none is playing, so the index cannot change during one and
    // the right sound is stopped at its end.
    scratch_sound_index = random_index(count);
}

void physics_vehicle_actor_u::update_horn_sound()
{
    sound_group_data_u* set = sound_set.get();
    if (!set)
        return;
    play_while(set->horn.get(), input_impulse_value(horn_impulse) != 0.0f);
}

void physics_vehicle_actor_u::update_beacon_sound()
{
    if (sound_group_data_u* set = sound_set.get())
        play_while(set->beacon.get(), beacon);
}

void physics_vehicle_actor_u::update_reverse_sound()
{
    if (sound_group_data_u* set = sound_set.get())
        play_while(set->reverse.get(), engine_running && truck && truck->gear < 0);
}

void physics_vehicle_actor_u::update_air_brake_sound(float dt)
{
    if (!truck)
        return;
    // The timer is held at one second while the brake is applied, so the air is heard one second
    // after the brake is released.
    if (truck->service_brake > service_brake_applied)
        air_brake_timer = air_brake_delay;
    // A timer that has run out stays out, so the sound below plays once per braking and not in
    // every later frame.
    if (air_brake_timer <= 0.0f)
        return;
    air_brake_timer -= dt;
    if (air_brake_timer <= 0.0f) {
        if (sound_group_data_u* set = sound_set.get())
            play_random(set->air_brake, get_position());
    }
}

void physics_vehicle_actor_u::play_event_sound(const sound_data_u* unit)
{
    if (sound_u* sound = instance_of(unit)) {
        sound->play();
        place_sound(get_position(), sound);
    }
}

void physics_vehicle_actor_u::play_crash_sound(const vec3_t& point)
{
    sound_group_data_u* set = sound_set.get();
    const float v = speed_kmh();
    // The returned name is not used, only whether there is one: that covers the minimum speed and
    // the pause since the last contact.
    if (!set || !collision_sound(v))
        return;
    // Above 55 km/h the crash is a metal one, and below that, down to the 15 km/h limit, a soft
    // one.
    play_random(v > metal_crash_kmh ? set->crash_metal : set->crash_soft, point);
}

void physics_vehicle_actor_u::play_engine_switch_sound(bool start, bool immediate)
{
    sound_group_data_u* set = sound_set.get();
    if (!set || !truck)
        return;
    const bool fuel = has_fuel(*truck.get());
    sound_data_u* unit = nullptr;
    if (immediate)
        return;
    // A start without fuel uses its own sound, or the normal start when the set has no instance of
    // it. A stop without fuel leaves the unit null, so nothing is played.
    if (start)
        unit = fuel || !instance_of(set->start_no_fuel.get()) ? set->start.get() : set->start_no_fuel.get();
    else if (fuel)
        unit = set->stop.get();
    if (sound_u* sound = instance_of(unit)) {
        sound->set_volume(1.0f);
        sound->play();
        place_sound(get_position(), sound);
    }
}

}  // namespace zarel
