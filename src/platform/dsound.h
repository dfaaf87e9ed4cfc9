// The sound output that the DirectSound 8 device drives: a sound object made
// by the library "dsound.dll" ("DirectSoundCreate8"), its buffers (the
// primary buffer with the 3D listener, and secondary buffers that each play
// one ring of PCM), and the list of output devices ("DirectSoundEnumerateA").
//
// The classes, records, flags and result codes are this layer's own. Objects
// are counted: release() drops one reference and deletes the object at the
// last; a buffer holds a reference on the sound object that made it. A test
// stands in for the whole layer by handing out its own objects from the two
// entry points; platform_dsound_* below are the ones on OpenAL Soft.
#pragma once

#include <cstdint>

namespace zarel::dsound {

using result_t = int32_t;

constexpr result_t ds_ok = 0;
constexpr result_t ds_error_generic = int32_t(0x8A5D0001);
constexpr result_t ds_error_invalid_parameter = int32_t(0x8A5D0002);
constexpr result_t ds_error_no_driver = int32_t(0x8A5D0003);
constexpr result_t ds_error_out_of_memory = int32_t(0x8A5D0004);
constexpr result_t ds_error_unsupported = int32_t(0x8A5D0005);
// The buffer's memory went away (another program took the device); restore
// it and write it again.
constexpr result_t ds_error_buffer_lost = int32_t(0x8A5D0006);
// Not a buffer that may be played, locked or positioned this way.
constexpr result_t ds_error_invalid_call = int32_t(0x8A5D0007);

inline bool succeeded(result_t result) { return result >= 0; }

// PCM only.
constexpr uint16_t wave_format_pcm = 1;
struct wave_format_t {
    uint16_t format_tag = wave_format_pcm;
    uint16_t channels = 0;
    uint32_t samples_per_second = 0;
    uint32_t bytes_per_second = 0;
    uint16_t block_align = 0;
    uint16_t bits_per_sample = 0;
};

enum buffer_flag_t : uint32_t {
    buffer_primary = 0x1,
    buffer_control_3d = 0x2,
    buffer_control_volume = 0x4,
    buffer_control_frequency = 0x8,
    // Mixed where the output decides (hardware when it has any), or in
    // software; one of the two at most.
    buffer_location_deferred = 0x10,
    buffer_location_software = 0x20,
};

// How a 3D buffer is placed in the mix; only the plain placement exists.
enum algorithm_3d_t : uint32_t {
    algorithm_3d_default = 0,
    algorithm_3d_no_virtualisation = 1,
};

struct buffer_description_t {
    uint32_t flags = 0;
    // Secondary buffers only: the ring's size in bytes, a whole number of
    // blocks of its format, at least 4 bytes and at most max_buffer_bytes.
    uint32_t bytes = 0;
    const wave_format_t* format = nullptr;
    uint32_t algorithm_3d = algorithm_3d_default;
};
constexpr uint32_t max_buffer_bytes = 0x0FFFFFFF;
// Playable frequencies of a secondary buffer.
constexpr uint32_t min_frequency = 100;
constexpr uint32_t max_frequency = 200000;
// Volumes are hundredths of a decibel; the lowest is silence.
constexpr int32_t volume_silent = -10000;
constexpr int32_t volume_full = 0;

enum play_flag_t : uint32_t {
    play_looping = 0x1,
};

enum status_flag_t : uint32_t {
    status_playing = 0x1,
    status_buffer_lost = 0x2,
    status_looping = 0x4,
};

enum cooperative_level_t : uint32_t {
    cooperative_normal = 1,
    cooperative_priority = 2,
};

// 3D settings are applied at once, or held until commit_deferred_settings.
enum apply_t : uint32_t {
    apply_immediate = 0,
    apply_deferred = 1,
};

enum mode_3d_t : uint32_t {
    mode_3d_normal = 0,
    mode_3d_head_relative = 1,
    mode_3d_disabled = 2,
};

struct vector_t {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// Positions and directions of the 3D calls are in a left-handed frame: x to
// the right, y up, z ahead of a listener that has not turned.
struct listener_params_t {
    vector_t position;
    vector_t velocity;
    vector_t front{0.0f, 0.0f, 1.0f};
    vector_t top{0.0f, 1.0f, 0.0f};
    // Metres per unit of distance, the attenuation's strength and the
    // Doppler effect's.
    float distance_factor = 1.0f;
    float rolloff_factor = 1.0f;
    float doppler_factor = 1.0f;
};

struct buffer_3d_params_t {
    vector_t position;
    vector_t velocity;
    // Degrees; inside the inner cone the sound is full, outside the outer
    // one it has the outside volume.
    uint32_t inside_cone_angle = 360;
    uint32_t outside_cone_angle = 360;
    vector_t cone_orientation{0.0f, 0.0f, 1.0f};
    int32_t cone_outside_volume = volume_full;
    // Full volume up to the min distance; beyond the max one it stops falling.
    float min_distance = 1.0f;
    float max_distance = 1000000000.0f;
    uint32_t mode = mode_3d_normal;
};

class sound_t;

class counted_t {
public:
    virtual ~counted_t() = default;
    virtual uint32_t add_ref() = 0;
    // The count left; the object is gone at 0.
    virtual uint32_t release() = 0;
};

// The counting every implementation of the layer shares: one reference at
// creation, deleted with the last.
template <typename base_t>
class counted_object_t : public base_t {
public:
    uint32_t add_ref() override { return ++references_; }
    uint32_t release() override
    {
        const uint32_t left = --references_;
        if (left == 0)
            delete this;
        return left;
    }

private:
    uint32_t references_ = 1;
};

class listener_3d_t : public counted_t {
public:
    virtual result_t set_all_parameters(const listener_params_t& params, uint32_t apply) = 0;
    virtual result_t get_all_parameters(listener_params_t& out) = 0;
    // Every deferred 3D setting of the sound object takes effect.
    virtual result_t commit_deferred_settings() = 0;
};

class buffer_3d_t : public counted_t {
public:
    virtual result_t set_all_parameters(const buffer_3d_params_t& params, uint32_t apply) = 0;
    virtual result_t get_all_parameters(buffer_3d_params_t& out) = 0;
};

class buffer_t : public counted_t {
public:
    // The ring is written through a lock of up to two regions: the second
    // is the part that wraps to the ring's start (null and 0 when none).
    // What is written lands in the ring by the unlock, whose counts say how
    // much of each region was written; one lock at a time per buffer.
    virtual result_t lock(uint32_t offset, uint32_t bytes, void** first, uint32_t* first_bytes, void** second,
                          uint32_t* second_bytes) = 0;
    virtual result_t unlock(void* first, uint32_t first_bytes, void* second, uint32_t second_bytes) = 0;
    // Plays from the play cursor: once to the ring's end, or round and round.
    virtual result_t play(uint32_t flags) = 0;
    // Stops where it is; the play cursor stays.
    virtual result_t stop() = 0;
    virtual result_t get_status(uint32_t* status) = 0;
    // The play cursor is the byte being heard; the write cursor the first
    // byte that may still be written without being heard late. Either may
    // be null.
    virtual result_t get_current_position(uint32_t* play_cursor, uint32_t* write_cursor) = 0;
    virtual result_t set_current_position(uint32_t play_cursor) = 0;
    virtual result_t set_volume(int32_t hundredths_of_decibel) = 0;
    virtual result_t get_volume(int32_t* hundredths_of_decibel) = 0;
    virtual result_t set_frequency(uint32_t samples_per_second) = 0;
    virtual result_t get_frequency(uint32_t* samples_per_second) = 0;
    // The primary buffer's format is the output's mix format.
    virtual result_t set_format(const wave_format_t& format) = 0;
    virtual result_t get_format(wave_format_t* out) = 0;
    // Gives a lost buffer its memory back (its contents are undefined).
    virtual result_t restore() = 0;
    // The 3D side of a buffer made with buffer_control_3d; the listener of
    // the primary buffer made with it. Each comes with a reference.
    virtual result_t get_3d_buffer(buffer_3d_t** out) = 0;
    virtual result_t get_listener(listener_3d_t** out) = 0;
};

class sound_t : public counted_t {
public:
    virtual result_t set_cooperative_level(void* window, uint32_t level) = 0;
    virtual result_t create_sound_buffer(const buffer_description_t& description, buffer_t** out) = 0;
    // A further buffer that plays the same ring with settings of its own.
    virtual result_t duplicate_sound_buffer(buffer_t* original, buffer_t** out) = 0;
};

// The entry points' shapes. A device id names one output of the list; null
// is the default output. The list callback answers false to stop the list.
using enumerate_callback_t = bool (*)(const void* device_id, const char* description, const char* module,
                                      void* context);
using create_t = result_t (*)(const void* device_id, void** out, void* outer);
using enumerate_t = result_t (*)(void* callback, void* context);

// The layer on OpenAL Soft. Without an output device (no sound card)
// creation answers ds_error_no_driver.
result_t platform_dsound_create(const void* device_id, void** out, void* outer);
result_t platform_dsound_enumerate(void* callback, void* context);
// Registers "dsound.dll" with its two entry points; once is enough.
void register_platform_dsound_library();

// The output that stands for the default one from now on, as the system's
// own choice of speakers would: null for OpenAL's default device, or the id
// of a rendering into memory (the tests hear what is mixed through it).
void platform_dsound_set_default_device(const void* device_id);
const void* platform_dsound_memory_device();
// Mixes frames of float samples of the memory output into out (channels of
// the mix format interleaved). False for a sound object of another output.
bool platform_dsound_render(sound_t* sound, float* out, uint32_t frames);

}  // namespace zarel::dsound
