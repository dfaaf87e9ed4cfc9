// The sound system's start: its console variables and commands, and the
// process "__snd_proc" that ends it.
#include <strings.h>

#include <algorithm>
#include <cmath>

#include "sound/sound_device.h"
#include "sound/sound_system.h"
#include "system/console.h"
#include "system/cvar.h"
#include "system/process.h"
#include "zlcore/strings/string_routines.h"

namespace zarel {

void snd_finish();

namespace {

constexpr float default_music_volume = 0.8f;
constexpr float default_sfx_volume = 1.0f;
// After the game's process, before the library guards.
constexpr int32_t sound_process_priority = 900;

// Numeric copies of the two volume variables, so that sound_u::category_volume reads a float
// instead of parsing text. They change in store_volume and in phase 1 of sound_register_cvars.
float music_volume = default_music_volume;
float sfx_volume = default_sfx_volume;

// Text that is no number is refused; a number is kept within 0..1.
bool store_volume(const char* proposed, float& target)
{
    float value = 0.0f;
    // The NaN test has to come before the clamp: every comparison with NaN is false, so std::clamp
    // would hand it back and it would end up in each channel's volume product.
    if (!proposed || !parse_float(proposed, value) || std::isnan(value))
        return false;
    // "1.7" is stored as 1.0 and "-0.5" as 0.0; both still count as accepted.
    target = std::clamp(value, 0.0f, 1.0f);
    // Marks the sounds that hold a channel, so the next sound_update pushes the new product to
    // them.
    sound_refresh_all();
    return true;
}

bool s_music_volume_changed(cvar_t*, const char* proposed) { return store_volume(proposed, music_volume); }
bool s_sfx_volume_changed(cvar_t*, const char* proposed) { return store_volume(proposed, sfx_volume); }

constinit cvar_t s_device = make_cvar("s_device", "ds8", CVAR_STRING, 1, 0);
constinit cvar_t s_reverse_stereo = make_cvar("s_reverse_stereo", "0", CVAR_INT, 1, 1);
constinit cvar_t s_music_volume = make_cvar("s_music_volume", "0.8", CVAR_FLOAT, 1, 1, s_music_volume_changed);
constinit cvar_t s_sfx_volume = make_cvar("s_sfx_volume", "1.0", CVAR_FLOAT, 1, 1, s_sfx_volume_changed);
constinit cvar_t s_music_enabled = make_cvar("s_music_enabled", "1", CVAR_INT, 1, 1);
constinit cvar_t s_sfx_enabled = make_cvar("s_sfx_enabled", "1", CVAR_INT, 1, 1);
constinit cvar_t s_mix_rate = make_cvar("s_mix_rate", "44100", CVAR_INT, 1, 0);
constinit cvar_t s_mix_depth = make_cvar("s_mix_depth", "16", CVAR_INT, 1, 0);
constinit cvar_t s_mix_channels = make_cvar("s_mix_channels", "2", CVAR_INT, 1, 0);
constinit cvar_t s_acceleration = make_cvar("s_acceleration", "0", CVAR_INT, 1, 0);

// Both phases of sound_register_cvars walk this table; a variable left out of it is neither
// registered nor unregistered.
cvar_t* const sound_cvars[] = {&s_device,        &s_reverse_stereo, &s_music_volume, &s_sfx_volume,
                               &s_music_enabled, &s_sfx_enabled,    &s_mix_rate,     &s_mix_depth,
                               &s_mix_channels,  &s_acceleration};

// Restarts the device named by s_device, or selects it when another one is
// current.
int32_t s_restart_command(command_context_t&)
{
    sound_device_t* device = sound_current_device();
    // The restart below does not pass through sound_select_device, which clears the refusals
    // itself, so they are cleared here for parked looped sounds to be tried again.
    sound_forget_refused_samples();
    if (device) {
        // Channels go back while their device is still current and running. Play requests survive
        // this, so sounds still asked for take new channels on a later update.
        sound_release_all_channels();
        if (strcasecmp(device->name, cvar_value_string(&s_device)) == 0) {
            if (!device->restart())
                sound_select_device(nullptr);
            return -2;
        }
    }
    // Reached without a current device or with one of another name; the selection shuts the old
    // one down first.
    sound_select_named_device();
    return -2;
}

int32_t s_info_command(command_context_t&) { return -2; }

console_command_t sound_commands[] = {{"s_restart", s_restart_command}, {"s_info", s_info_command}};

// Its system step ends the sound system once the process stops.
class sound_process_t : public vprocess {
public:
    sound_process_t() : vprocess(sound_process_priority) { set_name("__snd_proc"); }
    void system() override
    {
        // The step may run more than once while the process is stopping; finished_ lets snd_finish
        // run only the first time.
        if (state == PROCESS_STOPPING && !finished_) {
            finished_ = true;
            snd_finish();
        }
    }

private:
    bool finished_ = false;
};

}  // namespace

cvar_t& sound_device_cvar() { return s_device; }
cvar_t& sound_music_enabled_cvar() { return s_music_enabled; }
cvar_t& sound_sfx_enabled_cvar() { return s_sfx_enabled; }
cvar_t& sound_reverse_stereo_cvar() { return s_reverse_stereo; }
cvar_t& sound_mix_rate_cvar() { return s_mix_rate; }
cvar_t& sound_mix_depth_cvar() { return s_mix_depth; }
cvar_t& sound_mix_channels_cvar() { return s_mix_channels; }
cvar_t& sound_acceleration_cvar() { return s_acceleration; }

float sound_music_volume() { return music_volume; }
float sound_sfx_volume() { return sfx_volume; }

void sound_register_cvars(int phase)
{
    if (phase == 1) {
        // Records that already carry a hash or a chain link are passed over, so calling phase 1
        // again does not register them twice.
        for (cvar_t* record : sound_cvars)
            if (record->hash == 0 && !record->chain_prev)
                cvar_register(record, false);
        for (console_command_t& command : sound_commands)
            if (!find_command(command.name))
                register_command(&command, command_queue_immediate);
        // A preset took the default's place without the change callback.
        music_volume = default_music_volume;
        sfx_volume = default_sfx_volume;
        // The defaults are set first because store_volume leaves its target alone when the text is
        // no number; a preset of "loud" thus gives 0.8 for music.
        store_volume(cvar_value_string(&s_music_volume), music_volume);
        store_volume(cvar_value_string(&s_sfx_volume), sfx_volume);
    } else if (phase == 2) {
        // A command of the same name that was registered elsewhere stays: only a record that is
        // our own is taken out.
        for (console_command_t& command : sound_commands)
            if (find_command(command.name) == &command)
                unregister_command(&command);
        for (cvar_t* record : sound_cvars)
            if (record->hash != 0)
                cvar_unregister(record);
    }
}

void sound_init()
{
    sound_register_cvars(1);
    spawn_process(new sound_process_t);
}

}  // namespace zarel
