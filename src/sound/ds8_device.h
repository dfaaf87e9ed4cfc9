// The sound device "ds8" on DirectSound 8: the output and its 3D listener,
// samples that each feed a ring buffer from their decoder a little every
// frame, and channels that play duplicates of their sample's buffer.
#pragma once

#include <cstdint>

#include "sound/sound_buffer.h"
#include "sound/sound_device.h"

namespace zarel {

class vprocess;

namespace dsound {
class sound_t;
class buffer_t;
class buffer_3d_t;
class listener_3d_t;
}  // namespace dsound

// A gain as hundredths of a decibel: -10000 for nothing, 0 for full.
int32_t ds8_volume_from_gain(float gain);
// Where the software fade of a 3D sound begins with the listener's rolloff;
// the output attenuates it from its min distance up to there.
float ds8_mid_distance(float min_distance, float max_distance, float rolloff);
// The software part of the attenuation at that distance: full up to the mid
// distance, then falling linearly to nothing at the max distance.
float ds8_distance_gain(float distance, float min_distance, float max_distance, float rolloff);

class ds8_device_t : public sound_device_t {
public:
    ds8_device_t();
    // A device still running is shut down.
    ~ds8_device_t() override;

    // Whether a sound object can be made (it is released at once).
    bool detect() override;
    bool init() override;
    void shutdown() override;
    // Stops every playing channel until the device is resumed; the channels
    // keep their requests and play on from where they were.
    void suspend() override;
    void resume() override;

    const char* system_name() const override { return "DirectSound3D System"; }
    const char* hardware_name() const override { return "DirectSound hardware"; }
    void commit() override;
    void set_listener() override;
    sound::buffer_t* create_sample(const char* name, uint32_t flags) override;
    void destroy_sample(sound::buffer_t* sample) override;

    // The guard process the running device counts as a dependant of.
    void set_guard(vprocess* guard) { guard_ = guard; }
    dsound::sound_t* output() const { return dsound_; }

private:
    void release_objects();

    dsound::sound_t* dsound_ = nullptr;
    // The output detection made, kept for the start that follows it: opening
    // an output is the slowest part of the sound's start.
    dsound::sound_t* detected_ = nullptr;
    dsound::listener_3d_t* listener_3d_ = nullptr;
    dsound::buffer_t* primary_ = nullptr;
    vprocess* guard_ = nullptr;
    bool holds_guard_ = false;
};

// Logs "[ds8] %s [%#x]" at error level.
void ds8_report(const char* text, int32_t result);

class ds8_sample_t : public sound::buffer_t {
public:
    explicit ds8_sample_t(dsound::sound_t* output);
    ~ds8_sample_t() override;

    sound_channel_t* create_channel(uint32_t flags) override;
    void destroy_channel(sound_channel_t* channel) override;
    // Refills the ring a quarter second at most, then updates the channels.
    void update(const sound_listener_t& listener) override;
    // More than a quarter of the ring written ahead of what was heard.
    bool ready() override;

    // Makes the ring of the opened sound; false (logged) when the output
    // refuses it.
    bool create_buffer();
    void fill();
    // The play position of a streamed sample's channel, once a frame.
    void hear(uint32_t cursor);
    uint64_t bytes_in_flight() const;

    dsound::sound_t* output;
    dsound::buffer_t* buffer = nullptr;
    uint32_t play_position = 0;
    uint32_t write_position = 0;
    // Written into the ring and heard from it since the sample began.
    uint64_t bytes_written = 0;
    uint64_t bytes_heard = 0;
    // The decoder cannot go on: the sample ends where its decoding stopped.
    bool ended = false;
};

class ds8_channel_t : public sound_channel_t {
public:
    ds8_channel_t(ds8_sample_t* sample, uint32_t flags);
    ~ds8_channel_t() override;

    bool init(sound::buffer_t* sample) override;
    bool set_play_cursor(uint32_t cursor) override;
    bool get_play_cursor(uint32_t& cursor) override;
    void update(const sound_listener_t& listener) override;
    bool is_playing() override;
    bool finished() override;
    bool play() override;
    bool stop() override;
    void apply_parameters(const sound_listener_t& listener) override;

    ds8_sample_t* ds8_sample() const { return static_cast<ds8_sample_t*>(sample); }

    dsound::buffer_t* buffer = nullptr;
    dsound::buffer_3d_t* buffer_3d = nullptr;
    bool playing = false;
    bool started = false;
    uint64_t bytes_played = 0;
    uint32_t last_cursor = 0;
};

}  // namespace zarel
