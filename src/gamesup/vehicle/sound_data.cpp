/*
 * Creates the playable sound behind each sound unit and works out how loud and at what frequency
 * an engine band sounds at a given engine speed. The unit owns its instance, and live_instance()
 * hands it out only while it is live. For a band, reset_fades() has to come before
 * set_band_overlap(), which moves the fade limits inwards for one neighbour at a time;
 * band_volume() then reads those limits.
 */
#include "gamesup/vehicle/sound_data.h"

#include <cmath>

#include "sound/sound_system.h"
#include "sound/sound_unit.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(sound_data_u, "sound_data", ZL_ATTR(name), ZL_ATTR(looped), ZL_ATTR(is_2d), ZL_ATTR(stream),
                   ZL_ATTR(volume))

ZL_UNIT_ATTRIBUTES(sound_engine_data_u, "sound_engine_data", ZL_ATTR(min_frequency), ZL_ATTR(max_frequency),
                   ZL_ATTR(min_rpm), ZL_ATTR(max_rpm), ZL_ATTR(volume))

namespace {

constexpr float instance_min_distance = 15.0f;
constexpr float instance_max_distance = 100.0f;

}  // namespace

void sound_data_u::destroy_attributes()
{
    instance.reset();
    destroy_unit_table(&descriptor, this);
    unit_t::destroy_attributes();
}

unit_base_t* sound_data_u::clone() const { return clone_unit_of_class(&descriptor, this); }

bool sound_data_u::create_instance(int32_t g)
{
    if (name.length() == 0)
        return false;
    uint32_t flags = is_2d ? 0u : SOUND_3D;
    if (looped)
        flags |= SOUND_LOOPED;
    if (stream)
        flags |= SOUND_STREAMED;
    sound_u* sound = sound_create(name.c_str(), flags, vehicle_sound_group);
    instance.reset();
    if (!sound)
        return false;
    instance.assign(sound);
    sound->min_distance = instance_min_distance;
    sound->max_distance = instance_max_distance;
    // For an engine band this is the inherited volume; the band's own enters through
    // band_volume().
    sound->set_volume(sound_data_u::volume);
    if (g != -1)
        sound->volume_group = sound_find_group(g);
    sound->flags |= SOUND_CHANGED;
    return true;
}

sound_u* sound_data_u::live_instance() const
{
    sound_u* sound = instance.get();
    return sound && sound->is_live() ? sound : nullptr;
}

bool sound_engine_data_u::on_loaded()
{
    reset_fades();
    return sound_data_u::on_loaded();
}

void sound_engine_data_u::reset_fades()
{
    fade_in_end = min_rpm;
    fade_out_start = max_rpm;
    band_width = max_rpm - min_rpm;
}

// For a band of 1000 to 2000 and a neighbour of 1700 to 2500, only a lies inside: the fade out
// starts at 1700 and is 300 wide.
void sound_engine_data_u::set_band_overlap(float a, float b)
{
    if (min_rpm < a && a < max_rpm) {
        fade_out_start = a;
        fade_out_width = max_rpm - a;
    }
    if (min_rpm < b && b < max_rpm) {
        fade_in_end = b;
        fade_in_width = b - min_rpm;
    }
}

float sound_engine_data_u::band_volume(float rpm) const
{
    if (rpm < min_rpm || rpm > max_rpm)
        return 0.0f;
    // A fade exists only where a neighbour overlaps, so its width is above 0
    // whenever rpm lies inside it.
    if (rpm < fade_in_end)
        return volume * std::sqrt((rpm - min_rpm) / fade_in_width);
    // Square roots keep the summed power of two overlapping bands level: halfway through, each
    // plays at about 0.707 of its volume, and the squares add up to 1.
    if (rpm > fade_out_start)
        return volume * std::sqrt((max_rpm - rpm) / fade_out_width);
    return volume;
}

float sound_engine_data_u::band_frequency(float rpm) const
{
    // The two end tests also cover a band of zero width, which would otherwise divide by zero
    // below.
    if (rpm <= min_rpm)
        return min_frequency;
    if (rpm >= max_rpm)
        return max_frequency;
    const float t = (rpm - min_rpm) / band_width;
    return (1.0f - t) * min_frequency + t * max_frequency;
}

}  // namespace zarel
