// The sound system: the layer between game code and the sound device. Game
// code creates sound units and raises or lowers their play requests; once a
// frame sound_update decides which are heard and gives them channels of the
// current device. The module keeps the sound variables and commands, the
// listener, volume groups, the active group, and the sounds that destroy
// themselves when they end. Main thread only.
#pragma once

#include <cstdint>

#include "zlcore/math/placement.h"
#include "zlcore/math/vec.h"

namespace zarel {

class sound_device_t;
class sound_u;
struct cvar_t;
struct sound_listener_t;
struct sound_volume_group_t;

// At engine start: the variables and commands, and the process "__snd_proc".
void sound_init();
// Phase 1 registers the sound variables and commands, phase 2 removes them.
void sound_register_cvars(int phase);
// The sound unit joins the classes every default unit system knows from its
// start; the game library calls this before it acquires the system.
void sound_add_default_unit_classes();

// A new sound in the default unit system (min distance 6, max distance 666
// unless set otherwise below),
// held by the list of live sounds; a caller that keeps it takes a reference
// of its own. Suspended when its group is neither -1 nor the active one.
sound_u* sound_create(const char* sample_name, uint32_t flags, int32_t group_key);
// A sound asked to play that belongs to the sound system and is destroyed
// once it should no longer play; null when it could not be made.
sound_u* sound_play_owned(const char* sample_name, uint32_t flags, int32_t group_key);
// Once a frame, and while loading.
void sound_update();

void sound_set_listener(const placement_t& placement, const vec3_t& velocity);
const sound_listener_t& sound_listener();
void sound_set_listener_distance_factor(float factor);
// The distances every sound made from now on starts with.
void sound_set_default_distances(float min_distance, float max_distance);
void sound_set_active_group(int32_t key);
int32_t sound_active_group();
// Null for -1; the group of that key, made with volume 1 when missing.
sound_volume_group_t* sound_find_group(int32_t key);
// The volume of group 100.
void sound_set_group_volume(float volume);
void sound_refresh_all();
void sound_release_all_channels();

// Samples the device could not make are not asked for again until another
// device is chosen or this one restarts; this forgets them at once.
void sound_forget_refused_samples();
// The device shut down before is released with every channel first. False,
// with no device current, when there is none or it does not start.
bool sound_select_device(sound_device_t* device);
// The detected sound device named by s_device, or none.
bool sound_select_named_device();
sound_device_t* sound_current_device();
// The end of the game: no device current, every sound device shut down.
void sound_shutdown_devices();
// A device about to be deleted: when it is current, every channel goes back
// and no device is current any more.
void sound_device_gone(sound_device_t* device);

// Clamped copies of s_music_volume and s_sfx_volume.
float sound_music_volume();
float sound_sfx_volume();
// Live sounds, owned ones among them.
uint32_t sound_live_count();
uint32_t sound_owned_count();

cvar_t& sound_device_cvar();
cvar_t& sound_music_enabled_cvar();
cvar_t& sound_sfx_enabled_cvar();
// The generic variables a device links its own to while it runs.
cvar_t& sound_reverse_stereo_cvar();
cvar_t& sound_mix_rate_cvar();
cvar_t& sound_mix_depth_cvar();
cvar_t& sound_mix_channels_cvar();
cvar_t& sound_acceleration_cvar();

// The sound unit's part of the module: leaving the live list and the owned
// list, and giving a channel back to the current device.
void sound_forget(sound_u* sound);
void sound_release_channel(sound_u* sound);

}  // namespace zarel
