// The device-independent part of a sample: the sound file, its format and
// length, and the streamer that decodes it into memory the device provides.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zarel {
class file_t;
class sound_channel_t;
struct sound_listener_t;
}  // namespace zarel

namespace zarel::sound {

class ogg_streamer_t;

constexpr uint16_t sound_format_pcm = 1;

struct sound_format_t {
    uint16_t kind = 0;
    uint16_t channels = 0;
    uint32_t samples_per_second = 0;
    uint16_t bits_per_sample = 0;
    uint16_t block_align = 0;
    uint64_t total_frames = 0;
    uint64_t total_bytes = 0;
};

class buffer_t {
public:
    static constexpr uint32_t raw_format_ogg_vorbis = 1;

    buffer_t();
    buffer_t(const buffer_t&) = delete;
    buffer_t& operator=(const buffer_t&) = delete;
    virtual ~buffer_t();

    // The channel shares the sample; null when the device cannot play it.
    virtual sound_channel_t* create_channel(uint32_t flags) = 0;
    virtual void destroy_channel(sound_channel_t* channel) = 0;
    // Once a frame: each channel's update.
    virtual void update(const sound_listener_t& listener);
    virtual bool ready() = 0;
    // Opens the file, reads its format and makes a new streamer over it;
    // false for a missing file or one that holds no Ogg Vorbis sound.
    virtual bool open(const char* name, uint32_t flags);

    bool init_metadata(file_t* file);
    // Silence of the sample's format: 128 for 8-bit samples, else 0.
    void generate_silence(void* memory, size_t bytes) const;

    uint32_t flags = 0;
    uint32_t raw_format = 0;
    // The device's buffer in bytes.
    uint32_t buffer_size = 0;
    std::string name;
    sound_format_t format;
    float volume_factor = 1.0f;
    float pitch_factor = 1.0f;
    // Bytes the sample plays before it ends, and bytes decoded so far (a
    // looped sample decodes on past its length).
    uint64_t total_to_play = 0;
    uint64_t decoded = 0;
    std::unique_ptr<ogg_streamer_t> streamer;
    std::vector<sound_channel_t*> channels;
    // Held by the device's cache.
    uint32_t references = 0;
};

}  // namespace zarel::sound
