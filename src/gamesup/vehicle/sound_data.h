// One sound of a vehicle's sound set, and an engine band: a looped engine
// sound heard over a range of engine speeds, cross-faded with the bands
// next to it.
#pragma once

#include <cstdint>

#include "zlcore/strings/mstring.h"
#include "zlcore/units/unit_class.h"

namespace zarel {

class sound_u;

// Volume group of the crash sounds.
inline constexpr int32_t crash_volume_group = 100;
// The sound group every vehicle sound belongs to.
inline constexpr int32_t vehicle_sound_group = 10;

class sound_data_u : public unit_t {
    ZL_UNIT_CLASS_CUSTOM(sound_data_u, unit_t)

public:
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    // Makes the playing instance (the previous one is released): 3D unless
    // is_2d, looped, streamed as the keys say, distances 15 and 100, this
    // unit's volume, and the volume group g unless g is -1. False, with no
    // instance, when the name is empty or the sound system made none.
    bool create_instance(int32_t g);
    // The instance when it is live, else null.
    sound_u* live_instance() const;

    string_dyn_t name;
    bool looped = false;
    bool is_2d = false;
    bool stream = false;
    float volume = 1.0f;
    owner_ptr_t<sound_u> instance;
};

class sound_engine_data_u : public sound_data_u {
    ZL_UNIT_CLASS(sound_engine_data_u, sound_data_u)

public:
    bool on_loaded() override;

    // 0 outside [min_rpm, max_rpm]; rises and falls with the square root of
    // the way through each fade.
    float band_volume(float rpm) const;
    float band_frequency(float rpm) const;
    // A neighbour band [a, b]: a inside this band starts this band's fade
    // out there, b inside it ends the fade in there.
    void set_band_overlap(float a, float b);
    // Fades reset to the band's ends, the width taken from them.
    void reset_fades();

    float min_frequency = 1.0f;
    float max_frequency = 1.0f;
    float min_rpm = 0.0f;
    float max_rpm = 0.0f;
    // The band's volume: the key of this class hides the one it inherits,
    // which stays 1.
    float volume = 1.0f;
    float fade_in_end = 0.0f;
    float fade_out_start = 0.0f;
    float band_width = 0.0f;
    float fade_in_width = 0.0f;
    float fade_out_width = 0.0f;
};

}  // namespace zarel
