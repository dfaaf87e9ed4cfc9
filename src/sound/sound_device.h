// What a sound device is to the sound system: samples (decoded sound files)
// shared by name, their channels (the instances being heard), the listener
// and the output. The device owns its samples; a sample owns its channels.
#pragma once

#include <cstdint>
#include <vector>

#include "system/hw_device.h"
#include "zlcore/math/quat.h"
#include "zlcore/math/vec.h"

namespace zarel {

namespace sound {
class buffer_t;
}  // namespace sound

struct sound_listener_t {
    vec3_t position{0.0f, 0.0f, 0.0f};
    quat_t orientation;
    vec3_t velocity{0.0f, 0.0f, 0.0f};
    float distance_factor = 1.0f;
    float rolloff_factor = 1.0f;
    float doppler_factor = 1.0f;
};

// Flag bits of a sound, as its channel and sample carry them.
enum sound_flag_t : uint32_t {
    SOUND_3D = 0x1,
    SOUND_LOOPED = 0x2,
    SOUND_STREAMED = 0x4,
    SOUND_MUSIC = 0x8,
    SOUND_SAMPLE_HELD = 0x10000,
    SOUND_PLAY_REQUESTED = 0x20000,
    SOUND_CHANNEL_HELD = 0x40000,
    SOUND_CHANGED = 0x80000,
    SOUND_SELF_DESTROY = 0x100000,
    SOUND_SUSPENDED = 0x200000,
};

class sound_channel_t {
public:
    sound_channel_t(sound::buffer_t* sample, uint32_t flags) : sample(sample), flags(flags) {}
    sound_channel_t(const sound_channel_t&) = delete;
    sound_channel_t& operator=(const sound_channel_t&) = delete;

    virtual bool init(sound::buffer_t* sample) = 0;
    virtual bool set_play_cursor(uint32_t cursor) = 0;
    virtual bool get_play_cursor(uint32_t& cursor) = 0;
    // Once a frame: stops a channel no longer wanted or finished (then the
    // play flag drops), applies changed parameters, and pauses a wanted
    // channel while its sample has too little ready, starting it again once
    // it has.
    virtual void update(const sound_listener_t& listener);
    virtual ~sound_channel_t() = default;
    virtual bool is_playing() = 0;
    virtual bool finished() = 0;
    virtual bool play() = 0;
    virtual bool stop() = 0;
    virtual void apply_parameters(const sound_listener_t& listener) = 0;

    sound::buffer_t* sample;
    uint32_t flags;
    vec3_t position{0.0f, 0.0f, 0.0f};
    vec3_t velocity{0.0f, 0.0f, 0.0f};
    vec3_t extra{0.0f, 0.0f, 0.0f};
    float volume = 1.0f;
    float min_distance = 1.0f;
    float max_distance = 100000.0f;
    float pitch = 1.0f;
    // Set by the sound system to be heard; dropped when playing ended.
    bool play_flag = false;
    bool changed = false;
    uint32_t saved_cursor = 0;
};

class sound_device_t : public hw_device_t {
public:
    explicit sound_device_t(const char* device_name) : hw_device_t(HW_DEVICE_SOUND, device_name) {}
    // Deletes the samples left.
    ~sound_device_t() override;

    bool detect() override { return false; }
    bool init() override { return true; }
    void update() override { update_samples(listener); }

    virtual bool restart();
    virtual void update_samples(const sound_listener_t& listener);
    virtual const char* system_name() const = 0;
    virtual const char* hardware_name() const = 0;
    // Deferred 3D settings take effect.
    virtual void commit() = 0;
    virtual void set_listener() = 0;
    virtual sound::buffer_t* create_sample(const char* name, uint32_t flags) = 0;
    virtual void destroy_sample(sound::buffer_t* sample) = 0;

    // The cached sample of that name and placement for a sound that is not
    // streamed, else a new one; a reference for the caller either way. Null
    // when it cannot be made.
    sound::buffer_t* acquire_sample(const char* name, uint32_t flags);
    // Destroys the sample with its last reference.
    void release_sample(sound::buffer_t* sample);
    const std::vector<sound::buffer_t*>& samples() const { return samples_; }

    sound_listener_t listener;

protected:
    // Unlinks the sample; the caller deletes it.
    void forget_sample(sound::buffer_t* sample);

    std::vector<sound::buffer_t*> samples_;
};

}  // namespace zarel
