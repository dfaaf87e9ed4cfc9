// The rain effect of the weather: the rain's intensity in force and its two
// looped sounds, the inside one heard from the cab and the outside one
// everywhere else. The streaks come with the drive's drawing; the sounds
// already follow the camera between the cab and the outside, and fall
// silent where the viewer stands under cover.
#pragma once

#include "zlcore/units/unit_ptr.h"

namespace zarel {

class sound_u;

class rain_effect_t {
public:
    static constexpr const char* inside_sound_name = "/sound/environment/rain_inside.ogg";
    static constexpr const char* outside_sound_name = "/sound/environment/rain.ogg";
    // Rain this light or lighter is no rain.
    static constexpr float audible_intensity = 0.01f;
    static constexpr int32_t sound_group = 10;

    // Both sounds made silent; none when the sound system makes none.
    rain_effect_t();
    ~rain_effect_t();
    rain_effect_t(const rain_effect_t&) = delete;
    rain_effect_t& operator=(const rain_effect_t&) = delete;

    // The camera moved into the cab (or out of it): with rain and the viewer
    // in the open the sound of the new place starts, the other one stops.
    void set_interior_view(bool inside);
    // The sound of the current place plays in the open and stops under cover.
    void switch_sound(bool covered);
    // Both sounds into the group: heard only while it is the active one.
    void set_sound_group(int32_t group);

    static bool is_playing(const sound_u* sound);

    float intensity = 0.0f;
    bool interior_view = false;
    bool viewer_covered = false;
    owner_ptr_t<sound_u> inside_sound;
    owner_ptr_t<sound_u> outside_sound;
};

}  // namespace zarel
