// The global weather part: the shared settings and the thunder sounds, made
// once at the game's start, and the registration of the weather classes.
#include "game/weather.h"

#include "game/world/location.h"
#include "sound/sound_system.h"
#include "sound/sound_unit.h"
#include "system/log.h"
#include "zlcore/units/unit_reader.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

namespace {

constexpr int32_t thunder_sound_group = 10;

bool started = false;
weather_settings_t global_settings;
link_array_t<sound_u> thunder_sounds;

void release_global_part()
{
    for (uint32_t i = 0; i < thunder_sounds.count(); ++i)
        if (sound_u* sound = thunder_sounds.at(i)) {
            sound->stop();
            destroy_unit(sound);
        }
    thunder_sounds.clear();
    global_settings = {};
}

}  // namespace

// The sky and body models come with the sky's drawing; until then the
// start-up is the settings and the thunder.
bool weather_init()
{
    release_global_part();
    owner_ptr_t<weather_def_u> def;
    owner_ptr_ret_t<weather_def_u> read = load_unit_tree<weather_def_u>(weather_def_u::path);
    def.adopt(read);
    if (!def || !def->is_live()) {
        log_error("[weather] Can't load global weather settings - initialization aborted!");
        return false;
    }
    global_settings.skybox_spr_default = def->skybox_spr_default;
    global_settings.thunder_count = def->thunder_sounds.count();
    global_settings.lightning_duration = def->lightning_duration;
    global_settings.light_fade_duration = def->light_fade_duration;
    global_settings.profile_change_interval = def->profile_change_interval;
    if (!thunder_sounds.set_count(global_settings.thunder_count)) {
        release_global_part();
        return false;
    }
    for (uint32_t i = 0; i < thunder_sounds.count(); ++i)
        if (sound_u* sound = sound_create(def->thunder_sounds[i].c_str(), 0, thunder_sound_group)) {
            sound->set_volume(1.0f);
            thunder_sounds[i].assign(sound);
        }
    started = true;
    log_info("[weather] Weather subsystem inited (defs loaded).");
    return true;
}

void weather_shutdown()
{
    log_info("[weather] Shutting down weather subsystem...");
    release_global_part();
    started = false;
}

bool weather_started() { return started; }

weather_settings_t weather_global_settings() { return global_settings; }

void weather_play_thunder_sound(uint32_t index, float volume)
{
    if (index >= thunder_sounds.count())
        return;
    if (sound_u* sound = thunder_sounds.at(index)) {
        sound->set_volume(volume);
        sound->play();
    }
}

std::span<const unit_descriptor_t* const> weather_unit_types()
{
    static const unit_descriptor_t* const types[] = {
        &timer_u::descriptor,
        &celestial_body_u::descriptor,
        &sun_state_u::descriptor,
        &moon_state_u::descriptor,
        &precipitation_u::descriptor,
        &rain_u::descriptor,
        &snow_u::descriptor,
        &weather_transition_u::descriptor,
        &weather_state_u::descriptor,
        &weather_profile_state_u::descriptor,
        &weather_profile_u::descriptor,
        &weather_flow_u::descriptor,
        &weather_def_u::descriptor,
        &location_params_u::descriptor,
        &weather_u::descriptor,
    };
    return types;
}

bool register_weather_unit_types(int32_t phase)
{
    bool all = true;
    for (const unit_descriptor_t* descriptor : weather_unit_types())
        all = module_register_unit_types(registration_step_t{phase}, descriptor) && all;
    return all;
}

}  // namespace zarel
