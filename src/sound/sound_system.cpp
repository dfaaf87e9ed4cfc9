/*
 * Keeps the sounds of the game and decides on each sound_update which of them hold a channel on
 * the current device. Callers only change a sound's fields and flag bits; the update compares the
 * play request with range, group, enable switches and device, then acquires a channel, pushes
 * parameters or releases it. A single state record holds the lists, listener, volume groups,
 * current device and refused samples. Channels must be released while their device is still
 * current, because the sample reference is returned through it.
 */
#include "sound/sound_system.h"

#include <strings.h>

#include <deque>
#include <iterator>
#include <list>
#include <set>
#include <string>
#include <utility>

#include "sound/sound_buffer.h"
#include "sound/sound_device.h"
#include "sound/sound_unit.h"
#include "system/cvar.h"
#include "system/hw_device.h"
#include "system/log.h"
#include "zlcore/units/unit_system.h"

namespace zarel {

namespace {

// The flags that give a sample its own kind of buffer.
constexpr uint32_t sample_kind_flags = SOUND_3D | SOUND_STREAMED | SOUND_MUSIC;

constexpr float engine_min_distance = 6.0f;
constexpr float engine_max_distance = 666.0f;
// Key of the one group whose volume sound_set_group_volume changes.
constexpr int32_t adjustable_group = 100;

// A sound is in the live list from sound_create until sound_forget; the owned list additionally
// holds a reference to those made by sound_play_owned. Each sound stores its own list positions,
// so it can be unlinked without a search.
struct sound_state_t {
    std::list<link_ptr_t<sound_u>> live;
    std::list<owner_ptr_t<sound_u>> owned;
    // -1 stands for no group: sounds with that key are never suspended.
    int32_t active_group = -1;
    // Sounds point at their group: records never move once made.
    std::deque<sound_volume_group_t> groups;
    sound_listener_t listener;
    float created_min_distance = engine_min_distance;
    float created_max_distance = engine_max_distance;
    sound_device_t* device = nullptr;
    // Samples the device could not make (a missing file, no Ogg Vorbis, a
    // stereo 3D sound), by name and kind: the device said why once, and is
    // not asked again until another device is chosen or it restarts.
    std::set<std::pair<std::string, uint32_t>> refused;
};

sound_state_t& state()
{
    static sound_state_t s;
    return s;
}

// True while the sound holds a channel, even if that channel is paused because its sample is not
// ready.
bool heard(const sound_u* sound) { return (sound->flags & SOUND_CHANNEL_HELD) != 0; }

template <typename F>
void for_each_live(F&& f)
{
    // The successor is taken before the call because the call may unlink the sound it is given. It
    // must not unlink the following one, whose iterator is already held here.
    for (auto at = state().live.begin(); at != state().live.end();) {
        auto next = std::next(at);
        if (sound_u* sound = at->get())
            f(sound);
        at = next;
    }
}

bool is_refused(const sound_u* sound)
{
    // The kind is part of the key: a file refused as a 3D sound can still be tried as a flat one,
    // while looped and single plays share a refusal.
    return state().refused.count({sound->sample_name, sound->flags & sample_kind_flags}) != 0;
}

// Needs a current device. On failure, is_refused tells the caller the two cases apart: no sample
// is remembered as a refusal, while a missing channel is not, so the sound asks again on the next
// update.
bool acquire_channel(sound_u* sound)
{
    if (is_refused(sound))
        return false;
    sound_device_t* device = state().device;
    sound::buffer_t* sample = device->acquire_sample(sound->sample_name.c_str(), sound->flags);
    if (!sample) {
        state().refused.insert({sound->sample_name, sound->flags & sample_kind_flags});
        return false;
    }
    sound_channel_t* channel = sample->create_channel(sound->flags);
    if (!channel) {
        // No channel will carry this reference, so it is returned at once.
        device->release_sample(sample);
        return false;
    }
    sound->channel = channel;
    // The new channel has default parameters; the changed bit makes push_parameters fill them in
    // even if the sound itself did not change.
    sound->flags |= SOUND_SAMPLE_HELD | SOUND_CHANGED;
    return true;
}

void push_parameters(sound_u* sound)
{
    if (!(sound->flags & SOUND_CHANGED) || !sound->channel)
        return;
    // The mark moves from the sound to the channel, whose own update applies the values and clears
    // it.
    sound->flags &= ~SOUND_CHANGED;
    sound_channel_t* channel = sound->channel;
    const sound::buffer_t* sample = channel->sample;
    channel->position = sound->position;
    channel->velocity = sound->velocity;
    channel->extra = sound->extra;
    const float group = sound->volume_group ? sound->volume_group->volume : 1.0f;
    // Music at 0.8, a sound at 0.5, and group and sample factors of 1.0 give 0.4.
    channel->volume = sound->category_volume() * sound->volume * group * sample->volume_factor;
    channel->min_distance = sound->min_distance;
    channel->max_distance = sound->max_distance;
    channel->pitch = sound->pitch * sample->pitch_factor;
    channel->changed = true;
}

// The owned list lets the sound go: it is killed, and the list's reference
// dropped; the unit itself is deleted at the end of the step.
void destroy_owned(sound_u* sound)
{
    if (!sound->in_owned_list)
        return;
    // The flag drops before the erase: if letting go leads back here through sound_forget, the
    // second call returns at the top instead of erasing the same entry again.
    auto entry = sound->owned_entry;
    sound->in_owned_list = false;
    state().owned.erase(entry);
}

void update_sound(sound_u* sound, bool music_enabled, bool sfx_enabled)
{
    sound_state_t& s = state();
    // The channel drops its play flag when the sample has finished. The request follows it, so the
    // sound counts as ended below and its channel is released.
    if (sound->channel && !sound->channel->play_flag)
        sound->flags &= ~SOUND_PLAY_REQUESTED;
    if (!(sound->flags & (SOUND_CHANNEL_HELD | SOUND_PLAY_REQUESTED)))
        return;

    bool in_range = true;
    if (sound->flags & SOUND_3D) {
        // Squares are compared to avoid a root: with the default 666 the limit is 443556. A sound
        // exactly at its maximum distance is out of range.
        const float reach = sound->max_distance * sound->max_distance;
        in_range = vec3_distance_squared(sound->position, s.listener.position) < reach;
    }
    const bool enabled = (sound->flags & SOUND_MUSIC) ? music_enabled : sfx_enabled;
    // Without a device nothing can be heard: looped requests wait for one.
    const bool should_play = s.device && (sound->flags & SOUND_PLAY_REQUESTED) &&
                             !(sound->flags & SOUND_SUSPENDED) && enabled && in_range;
    // A single play that cannot be heard now is lost, not postponed: started out of range, it
    // stays silent when the listener comes near. A looped sound keeps its request and starts then.
    if (!should_play && !(sound->flags & SOUND_LOOPED))
        sound->flags &= ~SOUND_PLAY_REQUESTED;

    if (should_play && !heard(sound)) {
        if (!acquire_channel(sound)) {
            // A single play of a sound that cannot be made is dropped (and an
            // owned one goes); a looped one stays asked for, parked: its
            // sample is not tried again while the device stays.
            if (is_refused(sound) && !(sound->flags & SOUND_LOOPED)) {
                sound->flags &= ~SOUND_PLAY_REQUESTED;
                if (sound->flags & SOUND_SELF_DESTROY)
                    destroy_owned(sound);
            }
            return;
        }
        push_parameters(sound);
        sound->channel->play_flag = true;
        sound->flags |= SOUND_CHANNEL_HELD;
    } else if (!should_play && heard(sound)) {
        // A looped sound gives up its channel here but not its request, so it gets a new channel
        // once the conditions hold again.
        sound_release_channel(sound);
    } else if (should_play) {
        push_parameters(sound);
    }
    // Comes last because it drops the list's reference. An owned sound goes on the first update
    // that finds it should not play, looped or not.
    if ((sound->flags & SOUND_SELF_DESTROY) && !should_play)
        destroy_owned(sound);
}

}  // namespace

ZL_UNIT_ATTRIBUTES(sound_u, "sound")

void sound_u::destroy_attributes()
{
    if (is_live()) {
        // The channel and the list entries refer to this unit, so both are cleared before its
        // attributes are destroyed.
        sound_release_channel(this);
        sound_forget(this);
    }
    destroy_unit_table(&descriptor, this);
    unit_t::destroy_attributes();
}

float sound_u::category_volume() const { return (flags & SOUND_MUSIC) ? sound_music_volume() : sound_sfx_volume(); }

void sound_u::stop_now()
{
    // Takes effect at once, whereas stop only withdraws the request and leaves the release to the
    // next sound_update.
    flags &= ~SOUND_PLAY_REQUESTED;
    sound_release_channel(this);
}

void sound_u::play()
{
    // A sound that already holds a channel is not started over. Otherwise this is only a request;
    // the channel is acquired in sound_update.
    if (!heard(this))
        flags |= SOUND_PLAY_REQUESTED | SOUND_CHANGED;
}

void sound_u::stop() { flags &= ~SOUND_PLAY_REQUESTED; }

void sound_u::set_position(const vec3_t& value)
{
    // The setters only record the value and mark it; the channel sees it at the next sound_update.
    position = value;
    flags |= SOUND_CHANGED;
}

void sound_u::set_velocity(const vec3_t& value)
{
    velocity = value;
    flags |= SOUND_CHANGED;
}

void sound_u::set_volume(float value)
{
    volume = value;
    flags |= SOUND_CHANGED;
}

void sound_release_channel(sound_u* sound)
{
    // Each held bit is cleared as its part is undone, so a second call, or one for a sound without
    // a channel, changes nothing more.
    if (sound->flags & SOUND_CHANNEL_HELD) {
        if (sound->channel)
            sound->channel->play_flag = false;
        sound->flags &= ~SOUND_CHANNEL_HELD;
    }
    if (sound->flags & SOUND_SAMPLE_HELD) {
        sound->flags &= ~SOUND_SAMPLE_HELD;
        if (sound_channel_t* channel = sound->channel) {
            // The sample is read from the channel before the channel is destroyed, and its
            // reference is returned last: the last reference destroys the sample, which owns its
            // channels.
            sound::buffer_t* sample = channel->sample;
            sample->destroy_channel(channel);
            if (state().device)
                state().device->release_sample(sample);
        }
    }
    sound->channel = nullptr;
}

void sound_forget(sound_u* sound)
{
    destroy_owned(sound);
    if (sound->in_live_list) {
        auto entry = sound->live_entry;
        sound->in_live_list = false;
        state().live.erase(entry);
    }
}

void sound_add_default_unit_classes()
{
    const unit_descriptor_t* const classes[] = {&sound_u::descriptor};
    add_default_unit_classes(classes, 1);
}

sound_u* sound_create(const char* sample_name, uint32_t flags, int32_t group_key)
{
    auto* sound = static_cast<sound_u*>(create_unit_in_default_system(&sound_u::descriptor));
    if (!sound)
        return nullptr;
    sound->sample_name = sample_name ? sample_name : "";
    sound->min_distance = state().created_min_distance;
    sound->max_distance = state().created_max_distance;
    sound->flags = flags | SOUND_CHANGED;
    sound->group_key = group_key;
    // With no active group (-1), a sound made with key 3 starts suspended and one made with key -1
    // does not.
    if (group_key != -1 && group_key != state().active_group)
        sound->flags |= SOUND_SUSPENDED;
    sound_state_t& s = state();
    s.live.emplace_back(sound);
    sound->live_entry = std::prev(s.live.end());
    sound->in_live_list = true;
    return sound;
}

sound_u* sound_play_owned(const char* sample_name, uint32_t flags, int32_t group_key)
{
    // The owned list keeps the sound alive, so the caller need not. A caller that keeps the
    // pointer must expect the unit to go once the sound ends.
    sound_u* sound = sound_create(sample_name, flags | SOUND_SELF_DESTROY, group_key);
    if (!sound)
        return nullptr;
    sound_state_t& s = state();
    s.owned.emplace_back(sound);
    sound->owned_entry = std::prev(s.owned.end());
    sound->in_owned_list = true;
    sound->play();
    return sound;
}

void sound_update()
{
    sound_state_t& s = state();
    if (s.device) {
        // The listener is handed over before the sounds are updated, and the commit follows them,
        // so deferred 3D settings take effect together.
        s.device->listener = s.listener;
        s.device->set_listener();
    }
    const bool music_enabled = cvar_get_int(&sound_music_enabled_cvar()) != 0;
    const bool sfx_enabled = cvar_get_int(&sound_sfx_enabled_cvar()) != 0;
    for_each_live([&](sound_u* sound) { update_sound(sound, music_enabled, sfx_enabled); });
    if (s.device)
        s.device->commit();
}

void sound_set_listener(const placement_t& placement, const vec3_t& velocity)
{
    sound_state_t& s = state();
    s.listener.position = placement.position;
    s.listener.orientation = placement.orientation;
    s.listener.velocity = velocity;
    // Channel parameters are applied relative to the listener, so a moved listener makes those of
    // every held 3D sound stale.
    for_each_live([](sound_u* sound) {
        if ((sound->flags & SOUND_3D) && heard(sound))
            sound->flags |= SOUND_CHANGED;
    });
}

const sound_listener_t& sound_listener() { return state().listener; }

void sound_set_listener_distance_factor(float factor) { state().listener.distance_factor = factor; }

void sound_set_default_distances(float min_distance, float max_distance)
{
    // Only sounds created from now on get these distances; existing ones keep theirs.
    state().created_min_distance = min_distance;
    state().created_max_distance = max_distance;
}

void sound_set_active_group(int32_t key)
{
    // Only the bits change here; the next sound_update acts on them. Sounds of other groups then
    // lose their channels, and looped ones resume when their group is active again.
    for_each_live([key](sound_u* sound) {
        if (sound->group_key == key || sound->group_key == -1)
            sound->flags &= ~SOUND_SUSPENDED;
        else
            sound->flags |= SOUND_SUSPENDED;
    });
    state().active_group = key;
}

int32_t sound_active_group() { return state().active_group; }

sound_volume_group_t* sound_find_group(int32_t key)
{
    // Every other key yields a record: an unknown one is added at volume 1.0.
    if (key == -1)
        return nullptr;
    for (sound_volume_group_t& group : state().groups)
        if (group.key == key)
            return &group;
    state().groups.push_back({key, 1.0f});
    return &state().groups.back();
}

void sound_set_group_volume(float volume)
{
    sound_volume_group_t* group = sound_find_group(adjustable_group);
    group->volume = volume;
    for_each_live([group](sound_u* sound) {
        if (sound->volume_group == group)
            sound->flags |= SOUND_CHANGED;
    });
}

void sound_refresh_all()
{
    for_each_live([](sound_u* sound) {
        // Sounds without a channel need no mark, since acquire_channel sets it when they get one.
        if (heard(sound))
            sound->flags |= SOUND_CHANGED;
    });
}

void sound_release_all_channels()
{
    for_each_live([](sound_u* sound) { sound_release_channel(sound); });
}

void sound_forget_refused_samples() { state().refused.clear(); }

bool sound_select_device(sound_device_t* device)
{
    sound_state_t& s = state();
    sound_forget_refused_samples();
    if (s.device) {
        // Has to precede the shutdown and the reset of the pointer: releasing a channel uses its
        // sample and returns the reference through s.device.
        sound_release_all_channels();
        s.device->shutdown();
        s.device->state = HW_DEVICE_SHUT_DOWN;
        s.device = nullptr;
    }
    if (device) {
        log_info("[snd] select device (%s)", device->name);
        // The device is already current while init runs; a failure takes that back and leaves no
        // device.
        s.device = device;
        if (device->init())
            return true;
        s.device = nullptr;
    }
    log_info("[snd] select device = NULL");
    return false;
}

bool sound_select_named_device()
{
    const char* wanted = cvar_value_string(&sound_device_cvar());
    for (uint32_t i = 0; i < hw_device_count(); ++i) {
        hw_device_t* device = hw_device_at(i);
        if (device->kind == HW_DEVICE_SOUND && device->detected && strcasecmp(device->name, wanted) == 0)
            return sound_select_device(static_cast<sound_device_t*>(device));
    }
    // A name that matches no detected device ends the current one as well, leaving the sounds
    // without output.
    return sound_select_device(nullptr);
}

sound_device_t* sound_current_device() { return state().device; }

void sound_shutdown_devices()
{
    sound_state_t& s = state();
    sound_release_all_channels();
    if (s.device) {
        s.device->shutdown();
        s.device = nullptr;
    }
    for (uint32_t i = 0; i < hw_device_count(); ++i) {
        hw_device_t* device = hw_device_at(i);
        if (device->kind == HW_DEVICE_SOUND && device->state != HW_DEVICE_SHUT_DOWN)
            device->shutdown();
    }
}

void sound_device_gone(sound_device_t* device)
{
    // A device that is not the current one has no channels held by sounds here, so its going
    // changes nothing.
    if (!device || state().device != device)
        return;
    sound_release_all_channels();
    state().device = nullptr;
}

uint32_t sound_live_count() { return uint32_t(state().live.size()); }
uint32_t sound_owned_count() { return uint32_t(state().owned.size()); }

// The process's end: owned sounds go with the list; any other sound still
// alive was forgotten by its owner.
void snd_finish()
{
    sound_state_t& s = state();
    for_each_live([](sound_u* sound) {
        if (sound->flags & SOUND_SELF_DESTROY)
            destroy_owned(sound);
        else
            log_error("undestroyed sound unit in snd_finish - BUG! (%s)", sound->sample_name.c_str());
    });
    // The links left would outlive the unit system.
    for_each_live([](sound_u* sound) { sound_release_channel(sound); });
    while (!s.live.empty()) {
        // The flag is cleared with the entry, so a sound destroyed later does not erase through an
        // iterator that is no longer valid.
        if (sound_u* sound = s.live.front().get())
            sound->in_live_list = false;
        s.live.pop_front();
    }
}

}  // namespace zarel
