// The live weather of a drive (weather_u), which walks a weather flow in game
// time: slots and their transitions, profile changes, day and night, the
// light fade at sunrise and sunset, lightning and thunder. Around it stands
// the global part that every drive shares: the sky and cloud layers with
// their packets, the sun and moon models, the settings of
// "/def/weather/def.kul" and the thunder sounds.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "game/rain_effect.h"
#include "game/snow_effect.h"
#include "game/weather_defs.h"
#include "game/weather_sky.h"
#include "zlcore/math/mt_random.h"
#include "zlcore/units/unit_class.h"

namespace zarel {

class location_params_u;
class model_desc_u;
class model_object_u;
class core_ctrl_u;
class pp_fog_u;
class r_draw_context_t;
class pp_scene_light_u;
class rynpp_paint_u;
class rynpp_scene_light_u;

// The sun and moon models of the global part, in their order of loading.
enum weather_body_t : uint32_t {
    weather_body_sun,
    weather_body_sun_halo,
    weather_body_sun_overbright,
    weather_body_moon,
    weather_body_moon_halo,
    weather_body_moon_shine,
    weather_body_count
};

// What a weather reads of the global settings (weather_def_u).
struct weather_settings_t {
    float skybox_spr_default = 0.0f;
    uint32_t thunder_count = 0;
    float lightning_duration = 0.0f;
    uint32_t light_fade_duration = 0;
    uint32_t profile_change_interval = 0;
};

// Once at the game's start; every failure is logged and the game goes on,
// its weathers then reading the built-in settings (all 0).
bool weather_init();
// At the game's end.
void weather_shutdown();
bool weather_started();
// The loaded global settings, or the built-in ones when the start-up failed.
weather_settings_t weather_global_settings();
// The parts of a started weather; null (0 seconds) otherwise. The sky's
// background layer and its clouds share one paint and one light.
model_object_u* weather_sky_layer(bool clouds);
float weather_sky_animation_seconds();
model_desc_u* weather_body_model(weather_body_t body);
// The file the body's model comes from.
const char* weather_body_model_path(weather_body_t body);
rynpp_paint_u* weather_sky_paint();
pp_scene_light_u* weather_sky_light();
// The sky light's ambient colour (the weather's, or the lightning's white).
void weather_set_sky_ambient(const vec4_t& ambient);
// Starts the thunder sound `index` (below the count of `thunder_sounds`) at
// the volume; nothing when the start-up made no sounds.
void weather_play_thunder_sound(uint32_t index, float volume);

class weather_u : public unit_t {
    ZL_UNIT_CLASS(weather_u, unit_t)

    // Reads the global light fade; the generator is seeded with the time.
    weather_u();

    // Refuses a saved weather whose indices do not fit its flow.
    bool on_loaded() override;

    // The index of the profile named so, or null.
    weather_profile_u* find_profile(const char* name) const;
    // The rain or snow effect's intensity while the current weather has
    // rain or snow; else 0.
    float get_rain_intensity() const;
    float get_snow_intensity() const;

    void seed(uint32_t value) { mt_random_t::seed(random_, value); }
    // (draw x n) >> 32, and (draw >> 9) x 2^-23.
    uint32_t random_index(uint32_t n);
    float random_fraction();

    owner_ptr_t<weather_flow_u> flow;
    owner_ptr_t<weather_state_u> state_current;
    owner_ptr_t<weather_transition_u> transition_current;
    uint32_t light_fade_duration = 0;
    owner_ptr_t<timer_u> state_timer;
    owner_ptr_t<timer_u> profile_change_timer;
    owner_ptr_t<timer_u> daylight_timer;
    owner_ptr_t<timer_u> light_fade_timer;
    bool light_fade_in = false;
    float sun_scale_base = 1.0f;
    float sun_halo_scale_base = 1.0f;
    float sun_overbright_scale_base = 1.0f;
    float moon_scale_base = 1.0f;
    float moon_halo_scale_base = 1.0f;
    float sun_scale_max = 1.0f;
    float sun_halo_scale_min = 1.0f;
    float sun_overbright_scale_min = 1.0f;
    float moon_scale_max = 1.0f;
    float moon_halo_scale_min = 1.0f;
    bool is_day = false;
    uint32_t day_start = 0;
    uint32_t day_end = 0;
    // Radians.
    float celestial_inclination = 0.0f;
    float ptrans_min = 0.0f;
    float ptrans_max = 1.0f;
    float truck_reflection_sun_scale = 1.0f;
    float water_reflection_sun_scale = 1.0f;

    // Not saved. Real seconds.
    float lightning_timer = 0.0f;
    float lightning_accumulator = 0.0f;
    float thunder_delay = 0.0f;
    float thunder_volume = 0.0f;
    // The sky light's ambient colour: the weather's sky ambient, or the
    // flash's white while lightning lasts.
    vec4_t sky_light_ambient{0.0f, 0.0f, 0.0f, 0.0f};
    // Set from construction and each new location until the time is set.
    bool initialising = true;
    bool fog_enabled = true;
    // The global settings as they were when the weather was made.
    weather_settings_t settings;
    // Made with the weather; the rain's sounds follow the player's camera.
    std::unique_ptr<rain_effect_t> rain_effect;
    std::unique_ptr<snow_effect_t> snow_effect;
    // The sun and moon models, places and scales.
    celestial_state_t celestial;

private:
    mt_random_t random_;
};

// Reads the flow file into the location's flow holder and starts a new
// location with it; on failure the weather stays uninitialised (logged).
bool weather_load_flow(weather_u& weather, location_params_u& location, const char* path);
void weather_new_location(weather_u& weather, location_params_u& location);
// The profile (empty or unknown: the current one), slot and weather for a
// minute of the day, and every timer.
void weather_set_time(weather_u& weather, const char* profile_name, uint32_t minute, float difficulty_down,
                      float difficulty_up);
// dt in real seconds; game seconds are dt x time_scale.
void weather_update(weather_u& weather, float dt, float time_scale);
void weather_start_slot_transition(weather_u& weather);
// True when the profile changed.
bool weather_try_profile_change(weather_u& weather);
void weather_apply_state(weather_u& weather);
void weather_lightning(weather_u& weather, bool on);
void weather_play_thunder(weather_u& weather);
// Editor entries: another weather of the current slot, or a given one.
void weather_select_state_index(weather_u& weather, uint32_t index);
void weather_set_state(weather_u& weather, const weather_state_u& state);
uint32_t weather_flow_profile_count(const weather_u& weather);
const char* weather_flow_profile_name(const weather_u& weather, uint32_t index, mstring_t& out);

// The rain and snow units of the current weather into their effects, each
// box starting at the camera (without one, where the effect last saw its
// viewer). An effect whose kind the weather has not got falls silent and
// draws nothing.
void weather_apply_precipitation(weather_u& weather, const vec3_t& camera);
void weather_apply_precipitation(weather_u& weather);
// During a transition: the rain and snow of the current weather blended from
// the weather being left to the one entered by t, then applied.
void weather_update_precipitation(weather_u& weather, float t);
// The frame time of the effects whose kind the current weather has.
void weather_set_precipitation_frame_time(weather_u& weather, float dt);
// The effects of the current weather into the view. The main pass (flag
// false) moves the particles with the view's camera; a reflection pass
// (true) only places them. The map answers the no-weather test.
void weather_draw_precipitation(weather_u& weather, r_draw_context_t& view, bool reflection_pass,
                                const core_ctrl_u* map);

// The fifteen weather classes, in their order of registration.
std::span<const unit_descriptor_t* const> weather_unit_types();
// The fifteen as one group, each attempted; true only when all succeed.
bool register_weather_unit_types(int32_t phase);

}  // namespace zarel
