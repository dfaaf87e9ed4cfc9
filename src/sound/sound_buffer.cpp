#include "sound/sound_buffer.h"

#include <cstring>
#include <limits>

#include "sound/sound_device.h"
#include "sound/sound_ogg.h"
#include "system/log.h"
#include "ufs/file.h"
#include "ufs/fs.h"

namespace zarel::sound {

buffer_t::buffer_t() = default;

buffer_t::~buffer_t() = default;

void buffer_t::update(const sound_listener_t& listener)
{
    // By index: a channel's update never adds or removes channels, but a
    // copy of the list would outlive a channel its owner destroyed.
    for (size_t i = 0; i < channels.size(); ++i)
        channels[i]->update(listener);
}

bool buffer_t::open(const char* path, uint32_t sound_flags)
{
    std::unique_ptr<file_t> file = fs_open_read(path);
    if (!file)
        return false;
    raw_format = raw_format_ogg_vorbis;
    if (!init_metadata(file.get()))
        return false;
    flags = sound_flags;
    total_to_play = format.total_bytes;
    decoded = 0;
    streamer = std::make_unique<ogg_streamer_t>(std::move(file));
    name = path;
    return true;
}

bool buffer_t::init_metadata(file_t* file)
{
    if (raw_format != raw_format_ogg_vorbis)
        ZL_FATAL("[sound::buffer_t] invalid raw_format specified");
    ogg_metadata_t metadata;
    if (!read_ogg_metadata(file, metadata))
        return false;
    format = sound_format_t();
    format.kind = sound_format_pcm;
    format.channels = uint16_t(metadata.channels);
    format.samples_per_second = metadata.samples_per_second;
    format.bits_per_sample = 16;
    format.block_align = uint16_t(metadata.channels * 2);
    // A length read from the stream may be anything: it saturates rather
    // than wrapping round to a short sound.
    const uint64_t most_frames = format.block_align ? std::numeric_limits<uint64_t>::max() / format.block_align : 0;
    format.total_frames = metadata.total_frames < most_frames ? metadata.total_frames : most_frames;
    format.total_bytes = format.total_frames * format.block_align;
    return true;
}

void buffer_t::generate_silence(void* memory, size_t bytes) const
{
    if (format.kind != sound_format_pcm)
        ZL_FATAL("[snd] Unable to generate unknown silence data");
    std::memset(memory, format.bits_per_sample == 8 ? 128 : 0, bytes);
}

}  // namespace zarel::sound
