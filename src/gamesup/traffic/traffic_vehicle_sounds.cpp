// A traffic vehicle's engine loop and horn: fast cars have samples of their
// own, and each engine is tuned a little differently so that a queue of the
// same car does not drone in unison.
#include <cstdio>

#include "gamesup/traffic/core_traffic.h"
#include "gamesup/traffic/traffic_random.h"
#include "gamesup/vehicle/vehicle_data.h"
#include "sound/sound_system.h"
#include "sound/sound_unit.h"

namespace zarel {

namespace {

constexpr int32_t fast_class = 1;
constexpr uint32_t engine_samples = 3;
constexpr uint32_t horn_samples = 2;
constexpr uint32_t engine_flags = SOUND_3D | SOUND_LOOPED;
constexpr uint32_t horn_flags = SOUND_3D;

// The fraction stays below 1, so the result runs from low up towards high; each call takes one
// draw.
float uniform(mt_random_t& generator, float low, float high)
{
    return low + (high - low) * traffic_random_fraction(generator);
}

// Returns null when no sound could be created. Stem /sound/ai/ai with number 4 gives
// /sound/ai/ai4.ogg.
sound_u* make_sound(const char* stem, uint32_t number, uint32_t flags, float near, float far)
{
    char name[64];
    std::snprintf(name, sizeof name, "%s%u.ogg", stem, number);
    sound_u* sound = sound_create(name, flags, core_traffic_u::vehicle_sound_group);
    if (sound) {
        sound->min_distance = near;
        sound->max_distance = far;
        sound->flags |= SOUND_CHANGED;
    }
    return sound;
}

void release(link_ptr_t<sound_u>& link)
{
    sound_u* sound = link.get();
    // Emptied before the sound is stopped and destroyed, so the link never refers to a destroyed
    // sound.
    link.reset();
    if (sound && sound->is_live()) {
        sound->stop();
        destroy_unit(sound);
    }
}

}  // namespace

// The draws follow a fixed order: engine sample, volume, pitch, horn sample. Adding, dropping or
// moving one changes what a seed replays from there on. Without an engine sound, volume and pitch
// take no draw.
void core_traffic_u::create_vehicle_sounds(core_traffic_vehicle_t& vehicle)
{
    // Done before the checks, so a vehicle without data or generator ends up with no sounds
    // instead of its old ones.
    vehicle.release_sounds();
    const traffic_vehicle_data_u* data = vehicle.vehicle_data.get();
    if (!data || !rng)
        return;
    const bool fast = data->speed_class == fast_class;

    // Fast cars get samples 0 to 2, the others 3 to 5.
    const uint32_t engine = (fast ? 0 : engine_samples) + traffic_random_index(*rng, engine_samples);
    if (sound_u* sound = make_sound("/sound/ai/ai", engine, engine_flags, 10.0f, 50.0f)) {
        vehicle.engine_sound.assign(sound);
        sound->set_volume(uniform(*rng, 0.8f - 0.05f, 0.8f + 0.05f));
        sound->pitch = uniform(*rng, 1.0f - 0.06f, 1.0f + 0.06f);
    }

    // Fast cars get horns 0 and 1, the others 2 and 3.
    const uint32_t horn = (fast ? 0 : horn_samples) + traffic_random_index(*rng, horn_samples);
    if (sound_u* sound = make_sound("/sound/ai/aihorn", horn, horn_flags, 30.0f, 100.0f))
        vehicle.horn_sound.assign(sound);
}

void core_traffic_vehicle_t::release_sounds()
{
    release(engine_sound);
    release(horn_sound);
}

}  // namespace zarel
