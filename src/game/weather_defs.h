// The weather as data: a flow file holds profiles (daily timetables), a
// profile holds slots, a slot offers alternative weather states, and one
// global file holds the settings every flow shares. The live weather that
// walks a flow is weather_u (game/weather.h).
//
// Colours are 0-255 in files and 0-1 in memory: the post-load hook divides,
// saving multiplies for the write and puts the exact memory values back
// afterwards. A snow unit's colour stays on 0-255 in memory too.
#pragma once

#include <cstdint>

#include "render/texture_object.h"
#include "zlcore/units/unit_class.h"

namespace zarel {

// A countdown in seconds; its owner subtracts and tests for zero or below.
class timer_u : public unit_t {
    ZL_UNIT_CLASS(timer_u, unit_t)

    bool on_loaded() override;

    float decumulator = 0.0f;
};

class weather_def_u : public unit_t {
    ZL_UNIT_CLASS(weather_def_u, unit_t)

    static constexpr const char* path = "/def/weather/def.kul";

    bool on_loaded() override;

    // Seconds per sky revolution for states that give none.
    float skybox_spr_default = 0.0f;
    array_dyn_t<string_dyn_t> thunder_sounds;
    float lightning_duration = 0.0f;
    // Minutes; the profile's own value wins.
    uint32_t light_fade_duration = 0;
    // Minutes of game time between profile-change attempts; 0 attempts at
    // every slot end instead.
    uint32_t profile_change_interval = 0;
};

class celestial_body_u : public unit_t {
    ZL_UNIT_CLASS(celestial_body_u, unit_t)

    bool on_loaded() override;
    bool prepare_save() override;
    bool finish_save() override;

    token_t body_look;
    token_t halo_look;
    vec4_t body_color{1.0f, 1.0f, 1.0f, 1.0f};
    vec4_t halo_color{1.0f, 1.0f, 1.0f, 1.0f};

protected:
    // The colours of this class and of the subclass, in memory order.
    virtual uint32_t colours(vec4_t** out);

    static constexpr uint32_t max_colours = 4;

private:
    // The memory values while a save runs; scratch, never cloned.
    vec4_t held_[max_colours];
};

class sun_state_u : public celestial_body_u {
    ZL_UNIT_CLASS(sun_state_u, celestial_body_u)

    token_t overbright_look;
    vec4_t overbright_color{0.0f, 0.0f, 0.0f, 0.0f};

protected:
    uint32_t colours(vec4_t** out) override;
};

class moon_state_u : public celestial_body_u {
    ZL_UNIT_CLASS(moon_state_u, celestial_body_u)

    token_t shine_look;
    vec4_t shine_color{0.0f, 0.0f, 0.0f, 0.0f};

protected:
    uint32_t colours(vec4_t** out) override;
};

enum precipitation_kind_t : uint32_t {
    precipitation_none = 0,
    precipitation_rain = 1,
    precipitation_snow = 2,
    // Kinds stay below this: merging keeps a presence table of this size.
    precipitation_kind_limit = 5,
};

class precipitation_u : public unit_t {
    ZL_UNIT_CLASS_ABSTRACT(precipitation_u, unit_t)

    bool on_loaded() override;

    float intensity = 0.0f;
    // Not a key: the subclass sets it and it picks the effect.
    uint32_t kind = precipitation_none;
};

class rain_u : public precipitation_u {
    ZL_UNIT_CLASS(rain_u, precipitation_u)

    rain_u() { kind = precipitation_rain; }
};

class snow_u : public precipitation_u {
    ZL_UNIT_CLASS(snow_u, precipitation_u)

    snow_u() { kind = precipitation_snow; }
    bool on_loaded() override;

    // 0-255 in memory as in files.
    vec4_t color{255.0f, 255.0f, 255.0f, 255.0f};
};

class weather_state_u : public unit_t {
    ZL_UNIT_CLASS(weather_state_u, unit_t)

    bool on_loaded() override;
    bool prepare_save() override;
    bool finish_save() override;

    // Appends a clone of every precipitation unit of `other` whose kind this
    // weather has not got yet.
    void merge_precipitation(const weather_state_u& other);

    resource_tie_t<r_texobj_u> skybox_texture;
    // Seconds per sky revolution; zero or below takes the global default.
    float skybox_spr = 0.0f;
    owner_ptr_t<sun_state_u> sun;
    owner_ptr_t<moon_state_u> moon;
    // The seven light colours read as black where a file omits them.
    vec3_t light_ambient{};
    vec3_t light_diffuse{};
    vec3_t light_specular{};
    vec3_t light_env{};
    vec3_t skylight_ambient{};
    vec3_t skylight_diffuse{};
    vec3_t skylight_specular{};
    float temperature = 0.0f;
    vec3_t wind{};
    owner_array_t<precipitation_u> precipitation;
    vec3_t fog_color{1.0f, 1.0f, 1.0f};
    float fog_density = 0.0f;
    float shadow_intensity = 0.0f;
    // Attempts per minute of real time.
    float lightning_freq = 0.0f;
    float lightning_probability = 0.0f;

    static constexpr uint32_t colour_count = 8;

private:
    // The colours, light colours first and the fog last.
    void colours(vec3_t* (&out)[colour_count]);

    // The memory values while a save runs; scratch, never cloned.
    vec3_t held_[colour_count];
};

// One slot of a profile's timetable.
class weather_profile_state_u : public unit_t {
    ZL_UNIT_CLASS(weather_profile_state_u, unit_t)

    // Minutes.
    uint32_t duration = 0;
    uint32_t transition_time = 0;
    owner_array_t<weather_state_u> states;
};

class weather_profile_u : public unit_t {
    ZL_UNIT_CLASS(weather_profile_u, unit_t)

    bool on_loaded() override;

    // The slot in force at a minute of the day; a time inside a transition
    // gives the slot it leads into. The profile must have slots of nonzero
    // total length (a loaded flow guarantees both).
    weather_profile_state_u* get_state_at_time(uint32_t minute) const;
    // Empty when the profile is fit to run; otherwise why not.
    const char* fault() const;

    uint32_t start_time = 0;
    owner_array_t<weather_profile_state_u> wstates;
    // Nil takes the global value.
    uint32_t light_fade_duration = UINT32_MAX;
    array_dyn_t<uint32_t> transition_times;
    array_dyn_t<float> transition_probabilities;
    link_array_t<weather_profile_u> nexts;
    float shadow_autointensity_start = 0.0f;
    float difficulty = 0.0f;
    int32_t weather_type = 0;
};

// A running blend between two slots; made by the runtime, saved with it.
class weather_transition_u : public unit_t {
    ZL_UNIT_CLASS(weather_transition_u, unit_t)

    link_ptr_t<weather_profile_state_u> start_state;
    link_ptr_t<weather_profile_state_u> stop_state;
    uint32_t start_state_idx = UINT32_MAX;
    uint32_t stop_state_idx = UINT32_MAX;
    // Minutes.
    uint32_t duration = 0;
    uint32_t next_duration = 0;
    owner_ptr_t<sun_state_u> sun_next;
    owner_ptr_t<moon_state_u> moon_next;
};

class weather_flow_u : public unit_t {
    ZL_UNIT_CLASS(weather_flow_u, unit_t)

    // Refuses a flow that the runtime could not walk (see fault()).
    bool on_loaded() override;

    // The index of the first live profile named exactly so, or -1.
    int32_t find_profile(const char* name) const;

    owner_array_t<weather_profile_u> profiles;
    // The runtime's place in the flow; empty in a definition file.
    link_ptr_t<weather_profile_u> current_profile;
    link_ptr_t<weather_profile_state_u> current_state;
    uint32_t current_state_idx = UINT32_MAX;
    uint32_t next_state_idx = UINT32_MAX;
};

// True when every component is a number (no NaN, no infinity).
bool weather_values_finite(const float* values, uint32_t count);

}  // namespace zarel
