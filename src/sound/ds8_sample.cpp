// Samples and channels of the "ds8" device: the ring each sample feeds from
// its decoder, and the duplicates of it that channels play.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/dsound.h"
#include "sound/ds8_device.h"
#include "sound/sound_ogg.h"
#include "sound/sound_system.h"
#include "system/cvar.h"
#include "system/log.h"

namespace zarel {

namespace {

// Bounds in hertz for the frequency apply_parameters() hands to the output.
constexpr float frequency_most = 100000.0f;
constexpr float frequency_least = 100.0f;
// A streamed sound rings through this much audio, streamed music ten times it.
constexpr uint32_t streamed_seconds = 1;
constexpr uint32_t streamed_music_seconds = 10;

// DirectSound's z axis points the other way; position and velocity must both be flipped, or the
// Doppler shift would disagree with the movement.
dsound::vector_t to_left_handed(const vec3_t& v) { return {v.x, v.y, -v.z}; }

// A failed call about one sound file: the text names the file.
void report_about(const char* format, const char* name, dsound::result_t result)
{
    // The format must hold exactly one %s, for the name. A long name is cut to fit the array.
    char text[600];
    std::snprintf(text, sizeof text, format, name);
    ds8_report(text, result);
}

}  // namespace

// Twenty times the base-ten logarithm gives decibels, and another factor of 100 the output's unit:
// a gain of 0.5 becomes -602, 0.1 becomes -2000. The negated comparisons also send a NaN to
// silence, and gains above 1 stay at full.
int32_t ds8_volume_from_gain(float gain)
{
    if (!(gain > 0.0f))
        return dsound::volume_silent;
    const float level = 2000.0f * std::log10(gain);
    if (!(level > float(dsound::volume_silent)))
        return dsound::volume_silent;
    if (level > float(dsound::volume_full))
        return dsound::volume_full;
    return int32_t(level);
}

// With min 2, max 100 and rolloff 1 the result is 50. A larger rolloff moves it outward, a smaller
// one inward, possibly below the min distance.
float ds8_mid_distance(float min_distance, float max_distance, float rolloff)
{
    return (max_distance + min_distance - min_distance / rolloff) / 2.0f;
}

float ds8_distance_gain(float distance, float min_distance, float max_distance, float rolloff)
{
    const float d = std::clamp(distance, min_distance, std::max(min_distance, max_distance));
    const float mid = ds8_mid_distance(min_distance, max_distance, rolloff);
    // The mid distance can fall short of the min distance: min 10, max 15 and rolloff 1 give 7.5.
    // The fade then spans min to max instead, so a distance of 12 gives 3/5 = 0.6. The inner test
    // keeps the divisor positive.
    if (min_distance > mid) {
        if (!(min_distance < max_distance))
            return 0.0f;
        return std::clamp((max_distance - d) / (max_distance - min_distance), 0.0f, 1.0f);
    }
    if (mid == max_distance)
        return 0.0f;
    // With min 2, max 100 and rolloff 1 the fade starts at 50, so a distance of 75 gives 25/50 =
    // 0.5.
    if (d > mid)
        return (max_distance - d) / (max_distance - mid);
    return 1.0f;
}

// The sample holds its own reference to the output, since channels are duplicated through it for
// as long as the sample lives.
ds8_sample_t::ds8_sample_t(dsound::sound_t* output_) : output(output_) { output->add_ref(); }

ds8_sample_t::~ds8_sample_t()
{
    // Each call takes the last channel off the list, which ends the loop. Channels go before the
    // buffer they duplicate, and the output's reference goes last.
    while (!channels.empty())
        destroy_channel(channels.back());
    if (buffer)
        buffer->release();
    output->release();
}

bool ds8_sample_t::create_buffer()
{
    // Sizes are worked out in 64 bits so that they can be checked before narrowing. At 44100 Hz,
    // 16-bit stereo, a second is 176400 bytes, so streamed music gets a ring of 1764000 bytes; a
    // sample that is not streamed gets room for its whole length.
    const uint64_t second = uint64_t(format.samples_per_second) * format.block_align;
    uint64_t bytes = format.total_bytes;
    if (flags & SOUND_STREAMED)
        bytes = second * ((flags & SOUND_MUSIC) ? streamed_music_seconds : streamed_seconds);
    dsound::wave_format_t wave;
    wave.channels = format.channels;
    wave.samples_per_second = format.samples_per_second;
    wave.bits_per_sample = format.bits_per_sample;
    wave.block_align = format.block_align;
    wave.bytes_per_second = uint32_t(std::min<uint64_t>(second, std::numeric_limits<uint32_t>::max()));
    dsound::buffer_description_t description;
    description.flags = dsound::buffer_control_volume | dsound::buffer_control_frequency;
    if (flags & SOUND_3D) {
        description.flags |= dsound::buffer_control_3d;
        description.algorithm_3d = dsound::algorithm_3d_no_virtualisation;
    }
    // A value of zero forces software mixing; otherwise the output picks the location when the
    // buffer is played.
    description.flags |= cvar_get_int(&sound_acceleration_cvar()) != 0 ? dsound::buffer_location_deferred
                                                                           : dsound::buffer_location_software;
    description.format = &wave;
    // A length the output cannot hold is refused here, before it is cut short.
    dsound::result_t result = dsound::ds_error_invalid_parameter;
    if (bytes > 0 && bytes <= dsound::max_buffer_bytes) {
        description.bytes = uint32_t(bytes);
        result = output->create_sound_buffer(description, &buffer);
    }
    if (!dsound::succeeded(result) || !buffer) {
        buffer = nullptr;
        report_about("Error creating sound buffer (%s)", name.c_str(), result);
        return false;
    }
    buffer_size = uint32_t(bytes);
    return true;
}

sound_channel_t* ds8_sample_t::create_channel(uint32_t channel_flags)
{
    auto* channel = new ds8_channel_t(this, channel_flags);
    // A channel joins the list only once it is complete. After a failed init its destructor
    // releases whatever had been obtained, which is why init() puts null back in a pointer it
    // could not fill.
    if (!channel->init(this)) {
        delete channel;
        return nullptr;
    }
    channels.push_back(channel);
    return channel;
}

void ds8_sample_t::destroy_channel(sound_channel_t* channel)
{
    std::erase(channels, channel);
    delete channel;
}

void ds8_sample_t::update(const sound_listener_t& listener)
{
    // The ring is filled before the channels report their cursors, so fill() works with the play
    // position heard in the previous update.
    fill();
    sound::buffer_t::update(listener);
}

// The comparison is strict: in a one-second ring of 176400 bytes the first fill writes exactly the
// quarter, 44100, and the sample becomes ready only with the second.
bool ds8_sample_t::ready() { return bytes_in_flight() > buffer_size / 4; }

uint64_t ds8_sample_t::bytes_in_flight() const
{
    return bytes_written > bytes_heard ? bytes_written - bytes_heard : 0;
}

void ds8_sample_t::hear(uint32_t cursor)
{
    if (buffer_size == 0 || cursor >= buffer_size)
        return;
    // A cursor behind the last one has passed the ring's end: in a ring of 176400 bytes, going
    // from 170000 to 5000 counts 6400 + 5000 = 11400. A full lap between two calls cannot be seen,
    // so this must run more than once per lap.
    bytes_heard += cursor >= play_position ? cursor - play_position : buffer_size - play_position + cursor;
    play_position = cursor;
}

// The ring is written behind what is heard, at most a quarter second a
// frame; a streamed ring keeps a block free between the two, so the written
// end never meets the play position. Counting the bytes written and heard
// (rather than comparing the two positions) tells a full ring from an empty
// one when they meet at the ring's start. Decoding goes on from where it
// stopped, round to the start for a looped sound; what the sound lacks is
// silence.
void ds8_sample_t::fill()
{
    if (!buffer || buffer_size == 0)
        return;
    const uint32_t block = format.block_align ? format.block_align : 1;
    // The channel played past all that was written: writing goes on where
    // it stands.
    if (bytes_heard > bytes_written) {
        bytes_written = bytes_heard;
        write_position = play_position;
    }
    if (write_position >= buffer_size)
        write_position = 0;
    // Only streamed samples report what was heard. For the others the bytes in flight just grow,
    // so the ring is filled once, to its last byte, and then left alone.
    const uint64_t gap = (flags & SOUND_STREAMED) ? block : 0;
    const uint64_t taken = bytes_in_flight() + gap;
    const uint64_t room = buffer_size > taken ? buffer_size - taken : 0;
    // The piece stops at the ring's end, so the lock never has to wrap; the next call starts again
    // at offset zero.
    const uint32_t free = uint32_t(std::min<uint64_t>(room, buffer_size - write_position));
    if (free < block)
        return;
    // Dividing and multiplying by the block rounds down to whole frames: 22050 Hz 16-bit mono
    // gives 11025 bytes, cut to 11024. A rate too low for even one block still moves on by one.
    const uint64_t quarter = uint64_t(format.samples_per_second) * block / 4 / block * block;
    uint32_t chunk = uint32_t(std::min<uint64_t>(free, std::max<uint64_t>(quarter, block)));
    chunk -= chunk % block;

    void* first = nullptr;
    uint32_t first_bytes = 0;
    void* second = nullptr;
    uint32_t second_bytes = 0;
    dsound::result_t result = buffer->lock(write_position, chunk, &first, &first_bytes, &second, &second_bytes);
    // Lost buffer memory must be restored before it can be locked, and the lock is tried once
    // more. If that fails too, no position moves and the next frame tries the same place again.
    if (result == dsound::ds_error_buffer_lost) {
        buffer->restore();
        result = buffer->lock(write_position, chunk, &first, &first_bytes, &second, &second_bytes);
    }
    if (!dsound::succeeded(result) || !first || first_bytes < chunk) {
        if (dsound::succeeded(result)) {
            buffer->unlock(first, first_bytes, second, second_bytes);
            result = dsound::ds_error_generic;
        }
        char text[700];
        std::snprintf(text, sizeof text, "Failed to lock memory region at offset %zu of size %zu (%s)",
                      size_t(write_position), size_t(chunk), name.c_str());
        ds8_report(text, result);
        return;
    }

    uint32_t written = 0;
    const uint64_t total = total_to_play;
    // The total is also the divisor below, so zero is kept out. Once decoding has broken off, this
    // step is skipped and later pieces are all silence.
    if (!ended && total > 0) {
        const bool looped = (flags & SOUND_LOOPED) != 0;
        const uint64_t left = decoded < total ? total - decoded : 0;
        // A looped sound asks for the full piece and its decoded count keeps growing past the
        // total; the remainder picks the place to read from. Otherwise only what is left is asked
        // for, down to nothing.
        const uint32_t wanted = looped ? chunk : uint32_t(std::min<uint64_t>(left, chunk));
        if (wanted > 0 && streamer) {
            streamer->request(first, decoded % total, wanted);
            streamer->fill();
            written = streamer->filled();
            decoded += written;
            if (streamer->failed()) {
                ended = true;
                // The end moves to what was really decoded, which is the length finished()
                // compares with.
                total_to_play = decoded;
            }
        }
    }
    // The ring of a streamed sample is played round and round, so the rest of the piece must be
    // overwritten or old audio would be heard again.
    generate_silence(static_cast<uint8_t*>(first) + written, chunk - written);
    result = buffer->unlock(first, first_bytes, second, second_bytes);
    if (!dsound::succeeded(result))
        report_about("Failed to unlock the data buffer (%s)", name.c_str(), result);
    // Both advance by the whole piece, silence included, because they measure the ring and not the
    // decoded sound.
    write_position += chunk;
    bytes_written += chunk;
}

ds8_channel_t::ds8_channel_t(ds8_sample_t* sample_, uint32_t flags_) : sound_channel_t(sample_, flags_) {}

ds8_channel_t::~ds8_channel_t()
{
    if (buffer) {
        buffer->stop();
        buffer->release();
    }
    if (buffer_3d)
        buffer_3d->release();
}

bool ds8_channel_t::init(sound::buffer_t* owner)
{
    auto* own = static_cast<ds8_sample_t*>(owner);
    sample = own;
    // A duplicate shares the memory of the sample's buffer but has its own play position, volume
    // and frequency. What fill() writes once is therefore heard by all channels of the sample.
    dsound::result_t result = own->output->duplicate_sound_buffer(own->buffer, &buffer);
    if (!dsound::succeeded(result) || !buffer) {
        buffer = nullptr;
        report_about("Error duplicating sound buffer! (%s)", own->name.c_str(), result);
        return false;
    }
    if (own->flags & SOUND_3D) {
        result = buffer->get_3d_buffer(&buffer_3d);
        if (!dsound::succeeded(result) || !buffer_3d) {
            buffer_3d = nullptr;
            report_about("Error getting 3D sound buffer interface (%s)", own->name.c_str(), result);
            return false;
        }
    }
    return true;
}

bool ds8_channel_t::set_play_cursor(uint32_t cursor)
{
    const dsound::result_t result = buffer->set_current_position(cursor);
    if (!dsound::succeeded(result)) {
        char text[600];
        std::snprintf(text, sizeof text, "Failed setting current play cursor : %zu (%s)", size_t(cursor),
                      sample->name.c_str());
        ds8_report(text, result);
        return false;
    }
    return true;
}

bool ds8_channel_t::get_play_cursor(uint32_t& cursor)
{
    const dsound::result_t result = buffer->get_current_position(&cursor, nullptr);
    if (!dsound::succeeded(result)) {
        report_about("Failed getting current play cursor (%s)", sample->name.c_str(), result);
        return false;
    }
    return true;
}

void ds8_channel_t::update(const sound_listener_t& listener)
{
    // The progress heard here is what frees room in the ring for the next fill().
    if ((sample->flags & SOUND_STREAMED) && play_flag) {
        uint32_t cursor = 0;
        if (get_play_cursor(cursor))
            ds8_sample()->hear(cursor);
    }
    sound_channel_t::update(listener);
}

bool ds8_channel_t::is_playing()
{
    uint32_t status = 0;
    const dsound::result_t result = buffer->get_status(&status);
    if (!dsound::succeeded(result)) {
        report_about("Error querying channel status (%s)", sample->name.c_str(), result);
        return false;
    }
    return (status & dsound::status_playing) != 0;
}

// The bytes heard are counted from the cursor's progress round the ring, so
// a pause keeps what was heard before it. A sample whose decoding broke off
// ends where it stopped, looped or not.
bool ds8_channel_t::finished()
{
    // A channel that has not been played yet is not counted as finished, though its buffer is
    // idle.
    if (!started)
        return false;
    uint32_t cursor = 0;
    if (get_play_cursor(cursor)) {
        const uint32_t size = sample->buffer_size;
        // Progress is counted as in hear(), with the same limit of less than one lap between
        // calls. If the cursor cannot be read, the count stays as it was.
        bytes_played += cursor >= last_cursor ? cursor - last_cursor : size - last_cursor + cursor;
        last_cursor = cursor;
    }
    if (ds8_sample()->ended && bytes_played >= sample->total_to_play)
        return true;
    if (flags & SOUND_LOOPED)
        return false;
    // A streamed buffer loops and does not stop by itself, so its end is known only from the bytes
    // played. Other buffers stop at their end, and their status tells.
    if (sample->flags & SOUND_STREAMED)
        return bytes_played >= sample->total_to_play;
    return !is_playing();
}

bool ds8_channel_t::play()
{
    // A failed seek is logged but does not prevent playing.
    set_play_cursor(saved_cursor);
    const bool looping = (flags & SOUND_LOOPED) || (sample->flags & SOUND_STREAMED);
    const dsound::result_t result = buffer->play(looping ? uint32_t(dsound::play_looping) : 0u);
    // A lost buffer is reported to the caller through the result alone, without a log line.
    if (result == dsound::ds_error_buffer_lost)
        return false;
    if (!dsound::succeeded(result)) {
        report_about("Error playing channel (%s)", sample->name.c_str(), result);
        return false;
    }
    // Counting starts from the resumed position, so the jump to it is not taken for audio heard.
    last_cursor = saved_cursor;
    started = true;
    playing = true;
    return true;
}

bool ds8_channel_t::stop()
{
    const dsound::result_t result = buffer->stop();
    if (!dsound::succeeded(result)) {
        report_about("Error stopping channel (%s)", sample->name.c_str(), result);
        return false;
    }
    // The position is read after the stop, when it no longer moves, and play() starts from it. If
    // it cannot be read, the earlier saved position is kept.
    uint32_t cursor = 0;
    if (get_play_cursor(cursor))
        saved_cursor = cursor;
    playing = false;
    return true;
}

void ds8_channel_t::apply_parameters(const sound_listener_t& listener)
{
    float gain = volume;
    if ((sample->flags & SOUND_3D) && buffer_3d) {
        dsound::buffer_3d_params_t params;
        params.position = to_left_handed(position);
        params.velocity = to_left_handed(velocity);
        // A full circle makes the source sound alike in all directions, so the orientation and
        // outside volume have no effect.
        params.inside_cone_angle = 360;
        params.outside_cone_angle = 360;
        params.cone_orientation = {1.0f, 0.0f, 0.0f};
        params.cone_outside_volume = 0;
        params.mode = dsound::mode_3d_normal;
        params.min_distance = min_distance;
        // The output stops attenuating at this distance, where the software fade takes over. The
        // clamp keeps it from falling below the min distance.
        params.max_distance =
            std::clamp(ds8_mid_distance(min_distance, max_distance, listener.rolloff_factor), min_distance,
                       std::max(min_distance, max_distance));
        // Deferred settings take effect together when the listener's are committed, not at this
        // call.
        const dsound::result_t result = buffer_3d->set_all_parameters(params, dsound::apply_deferred);
        if (!dsound::succeeded(result))
            ds8_report("Error setting 3D attributes", result);
        const float distance = vec3_distance(position, listener.position);
        gain = ds8_distance_gain(distance, min_distance, max_distance, listener.rolloff_factor) * volume;
    }
    dsound::result_t result = buffer->set_volume(ds8_volume_from_gain(gain));
    if (!dsound::succeeded(result)) {
        char text[64];
        std::snprintf(text, sizeof text, "Error setting volume (%.3f)", double(gain));
        ds8_report(text, result);
    }
    // A pitch of 3 at 44100 Hz asks for 132300 and is held at 100000. The negated test below also
    // catches a NaN, which would not convert to an integer.
    float frequency = pitch * float(sample->format.samples_per_second);
    if (frequency > frequency_most) {
        log_warning("[ds8] set_freqency - value above maximum (%.1f) (%s)", double(frequency), sample->name.c_str());
        frequency = frequency_most;
    } else if (!(frequency >= frequency_least)) {
        log_warning("[ds8] set_freqency - value below minimum (%.1f) (%s)", double(frequency), sample->name.c_str());
        frequency = frequency_least;
    }
    result = buffer->set_frequency(uint32_t(frequency));
    if (!dsound::succeeded(result))
        report_about("Error setting frequency (%s)", sample->name.c_str(), result);
}

}  // namespace zarel
