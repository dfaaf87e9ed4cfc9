// Secondary buffers of the OpenAL stand-in: a ring of our own, played by an
// AL source fed from it through a queue of short AL buffers.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "platform/openal_dsound_internal.h"

namespace zarel::dsound {

namespace {

// The queue holds at most this many chunks of a fortieth of a second: a
// tenth of a second ahead of what is heard. A sound device writes its ring
// further ahead than that, so what the queue takes is already written.
constexpr uint32_t queue_depth = 4;
// Divides the sample rate to give the frames in one chunk; chunk_bytes turns that into bytes.
constexpr uint32_t chunks_per_second = 40;

// Relies on playable_format having let through only one or two channels of 8 or 16 bits, since
// every other value would fall into the 16-bit or stereo branch.
ALenum al_format_of(const wave_format_t& format)
{
    if (format.channels == 1)
        return format.bits_per_sample == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
    return format.bits_per_sample == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
}

bool playable_format(const wave_format_t* format)
{
    // The block align has to agree with the other fields, as chunk sizes and cursor rounding are
    // built on it: 16-bit stereo needs 2 * 16 / 8 = 4.
    return format && format->format_tag == wave_format_pcm && (format->channels == 1 || format->channels == 2) &&
           (format->bits_per_sample == 8 || format->bits_per_sample == 16) &&
           format->block_align == format->channels * format->bits_per_sample / 8 &&
           format->samples_per_second >= min_frequency && format->samples_per_second <= max_frequency;
}

bool finite_vector(const vector_t& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A view of one buffer's 3D settings. The parameters live in the buffer, so several of these
// objects on one buffer see the same values, and each keeps the buffer alive by holding a
// reference.
class al_buffer_3d_t final : public counted_object_t<buffer_3d_t> {
public:
    explicit al_buffer_3d_t(al_buffer_t* buffer) : buffer_(buffer) { buffer_->add_ref(); }
    ~al_buffer_3d_t() override { buffer_->release(); }

    result_t set_all_parameters(const buffer_3d_params_t& params, uint32_t apply) override
    {
        // The distances are tested as negated comparisons so that a NaN, which compares false with
        // everything, is refused too. Equal minimum and maximum distances pass, and so do equal
        // cone angles.
        if (!finite_vector(params.position) || !finite_vector(params.velocity) ||
            !finite_vector(params.cone_orientation) || !(params.min_distance > 0.0f) ||
            !(params.max_distance >= params.min_distance) || params.inside_cone_angle > 360 ||
            params.outside_cone_angle > 360 || params.inside_cone_angle > params.outside_cone_angle ||
            params.mode > mode_3d_disabled)
            return ds_error_invalid_parameter;
        std::lock_guard guard(output_lock());
        buffer_->set_3d(params, apply);
        return ds_ok;
    }
    result_t get_all_parameters(buffer_3d_params_t& out) override
    {
        std::lock_guard guard(output_lock());
        // These are the parameters in force. A deferred set does not show here until it is
        // committed.
        out = buffer_->params_3d();
        return ds_ok;
    }

private:
    al_buffer_t* buffer_;
};

}  // namespace

float gain_of(int32_t hundredths_of_decibel)
{
    // Silence is a true zero, where the formula alone would leave a very small gain.
    if (hundredths_of_decibel <= volume_silent)
        return 0.0f;
    // Amplitude falls tenfold for every 20 dB, which is 2000 hundredths: -2000 gives 10^-1 = 0.1
    // and -600 gives about 0.5. Anything above volume_full counts as volume_full.
    return std::pow(10.0f, float(std::min(hundredths_of_decibel, volume_full)) / 2000.0f);
}

// The frequency is read through the ring_ member, not the parameter that was just moved from, so
// ring_ must stay declared ahead of frequency_.
al_buffer_t::al_buffer_t(al_sound_t* sound, std::shared_ptr<ring_t> ring, uint32_t flags)
    : sound_(sound), ring_(std::move(ring)), flags_(flags), frequency_(ring_->format.samples_per_second)
{
    sound_->add_ref();
    // From here the sound object knows a buffer that has no source yet. That does no harm, because
    // playing_ is still false and pump returns at once.
    sound_->attach(this);
}

// The sound object is let go outside the lock: its end waits for its feeder.
al_buffer_t::~al_buffer_t()
{
    {
        std::lock_guard guard(output_lock());
        sound_->select();
        // The source is 0 when make_source failed to get one, and then there is nothing to stop.
        if (source_) {
            alSourceStop(source_);
            alSourcei(source_, AL_BUFFER, 0);
            alDeleteSources(1, &source_);
        }
        // OpenAL refuses to delete a buffer that a source still holds, so the source goes first,
        // and then the queued and free chunks are deleted together.
        for (const auto& chunk : queued_)
            free_chunks_.push_back(chunk.first);
        if (!free_chunks_.empty())
            alDeleteBuffers(ALsizei(free_chunks_.size()), free_chunks_.data());
        sound_->detach(this);
    }
    sound_->release();
}

al_buffer_t* al_buffer_t::create(al_sound_t* sound, const buffer_description_t& description, result_t& result)
{
    const wave_format_t* format = description.format;
    const uint32_t location = description.flags & (buffer_location_deferred | buffer_location_software);
    // The size must be a whole number of sample frames, so that the ring's end never splits one.
    // Asking for both locations at once is refused; asking for neither is accepted.
    if (!playable_format(format) || description.bytes < 4 || description.bytes > max_buffer_bytes ||
        description.bytes % format->block_align != 0 || location == (buffer_location_deferred | buffer_location_software)) {
        result = ds_error_invalid_parameter;
        return nullptr;
    }
    // A 3D buffer is one point in space: one channel.
    if ((description.flags & buffer_control_3d) && format->channels != 1) {
        result = ds_error_invalid_parameter;
        return nullptr;
    }
    auto ring = std::make_shared<ring_t>();
    // The ring is the one large allocation here, so its failure is turned into a result code
    // instead of an exception.
    ring->bytes.reset(new (std::nothrow) uint8_t[description.bytes]);
    if (!ring->bytes) {
        result = ds_error_out_of_memory;
        return nullptr;
    }
    // Silence is the midpoint of the sample range: 0x80 for unsigned 8-bit samples, 0 for signed
    // 16-bit ones.
    std::memset(ring->bytes.get(), format->bits_per_sample == 8 ? 0x80 : 0, description.bytes);
    ring->size = description.bytes;
    ring->format = *format;
    auto* buffer = new al_buffer_t(sound, std::move(ring), description.flags);
    if (!buffer->make_source()) {
        // The release runs the destructor, which copes with a source or chunks that were not made.
        buffer->release();
        result = ds_error_out_of_memory;
        return nullptr;
    }
    result = ds_ok;
    return buffer;
}

// A duplicate plays the same ring on the same output: another output's
// feeder would read the ring under no lock of this one's.
al_buffer_t* al_buffer_t::duplicate(al_sound_t* sound, const al_buffer_t& original, result_t& result)
{
    if (original.sound_ != sound) {
        result = ds_error_invalid_parameter;
        return nullptr;
    }
    // The ring is shared, so bytes unlocked through either buffer are heard from both. Cursors,
    // play state, a held lock and deferred 3D settings are not carried over: the duplicate starts
    // stopped at 0.
    auto* buffer = new al_buffer_t(sound, original.ring_, original.flags_);
    // Set before make_source, which passes these values on to the new source.
    buffer->volume_ = original.volume_;
    buffer->frequency_ = original.frequency_;
    buffer->params_3d_ = original.params_3d_;
    if (!buffer->make_source()) {
        buffer->release();
        result = ds_error_out_of_memory;
        return nullptr;
    }
    result = ds_ok;
    return buffer;
}

bool al_buffer_t::make_source()
{
    sound_->select();
    // Clears any error left by an earlier call, so that the checks below speak only of the calls
    // made here.
    alGetError();
    alGenSources(1, &source_);
    if (alGetError() != AL_NO_ERROR) {
        source_ = 0;
        return false;
    }
    free_chunks_.resize(queue_depth);
    alGenBuffers(ALsizei(queue_depth), free_chunks_.data());
    if (alGetError() != AL_NO_ERROR) {
        // The names were not generated, so they must not stay for the destructor to delete. The
        // source stays in source_ and is deleted there.
        free_chunks_.clear();
        return false;
    }
    alSourcef(source_, AL_GAIN, gain_of(volume_));
    alSourcef(source_, AL_PITCH, float(frequency_) / float(ring_->format.samples_per_second));
    apply_3d();
    return true;
}

// Whole frames only: 22050 Hz in 16-bit stereo gives 22050 / 40 = 551 frames, or 2204 bytes. The
// rate is the ring's own, so a source pitched up to double speed uses up a chunk in half the time.
uint32_t al_buffer_t::chunk_bytes() const
{
    const wave_format_t& format = ring_->format;
    // A rate below 40 would divide to 0 frames, and refill would take that for the end of the
    // ring.
    const uint32_t frames = std::max<uint32_t>(1, format.samples_per_second / chunks_per_second);
    return frames * format.block_align;
}

// Takes the source's buffers back, whatever it was doing.
void al_buffer_t::detach_queue()
{
    // Leaves head_ and feed_ alone. A caller that goes on to feed must set both to the same place
    // first, since the queued bytes between them are gone.
    sound_->select();
    alSourceStop(source_);
    // Setting buffer 0 empties the whole queue in one step, which OpenAL allows only on a source
    // that is not playing, hence the stop before it.
    alSourcei(source_, AL_BUFFER, 0);
    for (const auto& chunk : queued_)
        free_chunks_.push_back(chunk.first);
    queued_.clear();
}

// A looping chunk runs on round the ring's end, so even a ring shorter than
// a chunk keeps the queue a tenth of a second long; a single play stops
// feeding at the ring's end.
void al_buffer_t::refill()
{
    const uint32_t size = ring_->size;
    std::vector<uint8_t> staging;
    while (!free_chunks_.empty()) {
        uint32_t want = chunk_bytes();
        // With a 5000 byte ring and 2204 byte chunks, a single play from 0 queues 2204, 2204 and
        // 592 bytes; then nothing is left to want and the loop ends with a chunk still free.
        if (!looping_)
            want = std::min(want, size - feed_);
        if (want == 0)
            break;
        staging.resize(want);
        for (uint32_t copied = 0; copied < want;) {
            // The run is 0 when looping was switched on after a single play had already fed up to
            // the ring's end. The wrap below then moves feed_ to 0 and the copying goes on.
            const uint32_t run = std::min(want - copied, size - feed_);
            std::memcpy(staging.data() + copied, ring_->bytes.get() + feed_, run);
            copied += run;
            feed_ += run;
            if (feed_ == size && looping_)
                feed_ = 0;
        }
        const ALuint chunk = free_chunks_.back();
        free_chunks_.pop_back();
        // OpenAL copies the samples during this call, so the staging bytes can be reused for the
        // next chunk.
        alBufferData(chunk, al_format_of(ring_->format), staging.data(), ALsizei(want),
                     ALsizei(ring_->format.samples_per_second));
        alSourceQueueBuffers(source_, 1, &chunk);
        // The length is kept with the chunk because the last one of a single play may be short,
        // and pump moves head_ by exactly this much.
        queued_.emplace_back(chunk, want);
    }
}

// Must run under the output lock. It is called by play, stop, the status and position calls, and
// whoever feeds the buffer, so calling it at any moment, or twice in a row, has to be harmless.
void al_buffer_t::pump()
{
    if (!playing_)
        return;
    sound_->select();
    ALint processed = 0;
    alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
    for (; processed > 0 && !queued_.empty(); --processed) {
        ALuint chunk = queued_.front().first;
        alSourceUnqueueBuffers(source_, 1, &chunk);
        // head_ is the ring position of the oldest chunk still queued. It moves only as chunks are
        // unqueued, which keeps it in step with the byte offset cursor_now adds.
        head_ = uint32_t((uint64_t(head_) + queued_.front().second) % ring_->size);
        queued_.pop_front();
        free_chunks_.push_back(chunk);
    }
    // Refilling comes before the test for an empty queue: a source that merely ran dry gets new
    // chunks here, and only a finished single play stays empty.
    refill();
    if (queued_.empty()) {
        // A single play that reached the ring's end: it stops at the start.
        playing_ = false;
        head_ = feed_ = 0;
        detach_queue();
        return;
    }
    ALint state = AL_STOPPED;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    // Played chunks were unqueued above, so a source that had stopped starts again on fresh data
    // and does not repeat old chunks.
    if (state != AL_PLAYING)
        alSourcePlay(source_);
}

// The source's offset counts from the start of its queue, which is head_ in the ring. With head_
// 7000, an offset of 1023, 4 byte frames and an 8000 byte ring, the offset rounds down to 1020 and
// the cursor is 8020 % 8000 = 20.
uint32_t al_buffer_t::cursor_now()
{
    if (!playing_ || queued_.empty())
        return head_;
    ALint offset = 0;
    alGetSourcei(source_, AL_BYTE_OFFSET, &offset);
    const uint32_t block = ring_->format.block_align;
    const uint64_t into = offset > 0 ? uint64_t(offset) / block * block : 0;
    return uint32_t((head_ + into) % ring_->size);
}

// The region is copied out, ring order kept: the first part runs to the
// ring's end, the second starts at the ring's start. One region at a time.
result_t al_buffer_t::lock(uint32_t offset, uint32_t bytes, void** first, uint32_t* first_bytes, void** second,
                           uint32_t* second_bytes)
{
    std::lock_guard guard(output_lock());
    if (!first || !first_bytes || offset >= ring_->size || bytes == 0 || bytes > ring_->size)
        return ds_error_invalid_parameter;
    // In a 1000 byte ring, 500 bytes from offset 800 split into a first part of 200 and a second
    // of 300. The second pointers may be left out only when the region does not wrap.
    const uint32_t run = std::min(bytes, ring_->size - offset);
    if (bytes > run && (!second || !second_bytes))
        return ds_error_invalid_parameter;
    if (locked_)
        return ds_error_invalid_call;
    try {
        // Both parts lie back to back in staging_, so the second pointer is simply the first plus
        // run. The copy starts with the ring's present bytes, so whatever the caller leaves
        // untouched goes back as it was.
        staging_.assign(ring_->bytes.get() + offset, ring_->bytes.get() + offset + run);
        staging_.insert(staging_.end(), ring_->bytes.get(), ring_->bytes.get() + (bytes - run));
    } catch (const std::bad_alloc&) {
        staging_.clear();
        return ds_error_out_of_memory;
    }
    // Set only once the copy has succeeded, so a failed lock leaves nothing to unlock.
    locked_ = true;
    locked_offset_ = offset;
    *first = staging_.data();
    *first_bytes = run;
    // A region that does not wrap reports a null second part of 0 bytes.
    if (second) {
        *second = bytes > run ? staging_.data() + run : nullptr;
        if (second_bytes)
            *second_bytes = bytes - run;
    }
    return ds_ok;
}

// What the caller says it wrote goes into the ring: the first part at the
// locked offset, the second at the ring's start.
result_t al_buffer_t::unlock(void* first, uint32_t first_bytes, void* second, uint32_t second_bytes)
{
    std::lock_guard guard(output_lock());
    // The split is worked out again from the size and offset that lock saved, and comes out as the
    // same run.
    const uint32_t run = locked_ ? std::min<uint32_t>(uint32_t(staging_.size()), ring_->size - locked_offset_) : 0;
    const uint32_t rest = locked_ ? uint32_t(staging_.size()) - run : 0;
    // A part must come back with the very pointer that lock gave and no more bytes than it held. A
    // null part is accepted only with 0 bytes, so an empty unlock succeeds even when nothing is
    // locked.
    const bool first_ok = first ? locked_ && first == staging_.data() && first_bytes <= run : first_bytes == 0;
    const bool second_ok = second ? locked_ && second == staging_.data() + run && rest > 0 && second_bytes <= rest
                                  : second_bytes == 0;
    // A refused unlock changes nothing: the region stays locked and can be unlocked again with the
    // right values.
    if (!first_ok || !second_ok)
        return ds_error_invalid_parameter;
    // Only the bytes the caller reports are written. Chunks already queued hold their own copy, so
    // a change to that part of the ring is heard the next time it is fed.
    if (first_bytes > 0)
        std::memcpy(ring_->bytes.get() + locked_offset_, staging_.data(), first_bytes);
    if (second_bytes > 0)
        std::memcpy(ring_->bytes.get(), staging_.data() + run, second_bytes);
    locked_ = false;
    return ds_ok;
}

result_t al_buffer_t::play(uint32_t flags)
{
    std::lock_guard guard(output_lock());
    // Taken even while playing, so a second play can turn looping on or off without moving the
    // cursor.
    looping_ = (flags & play_looping) != 0;
    if (playing_)
        return ds_ok;
    detach_queue();
    // Playing resumes where stop or a position change left the cursor; a single play that ran out
    // left it at 0.
    feed_ = head_;
    playing_ = true;
    pump();
    return ds_ok;
}

result_t al_buffer_t::stop()
{
    std::lock_guard guard(output_lock());
    if (!playing_)
        return ds_ok;
    // Brings head_ up to date first. This may itself end a single play, in which case the cursor
    // read next is 0.
    pump();
    // Has to be read before the queue is detached, because the source's offset is lost with it.
    const uint32_t cursor = cursor_now();
    detach_queue();
    head_ = feed_ = cursor;
    playing_ = false;
    return ds_ok;
}

result_t al_buffer_t::get_status(uint32_t* status)
{
    if (!status)
        return ds_error_invalid_parameter;
    std::lock_guard guard(output_lock());
    // A single play that has run out is noticed here, so the caller is told it stopped without
    // waiting for the next feeding round.
    pump();
    *status = playing_ ? status_playing | (looping_ ? status_looping : 0u) : 0u;
    return ds_ok;
}

result_t al_buffer_t::get_current_position(uint32_t* play_cursor, uint32_t* write_cursor)
{
    std::lock_guard guard(output_lock());
    pump();
    if (play_cursor)
        *play_cursor = cursor_now();
    if (write_cursor)
        *write_cursor = playing_ ? feed_ : head_;
    return ds_ok;
}

result_t al_buffer_t::set_current_position(uint32_t play_cursor)
{
    if (play_cursor >= ring_->size)
        return ds_error_invalid_parameter;
    std::lock_guard guard(output_lock());
    // Rounds down to a whole frame: 1003 becomes 1000 with 4 byte frames. A cursor inside a frame
    // would shift every sample after it.
    const uint32_t cursor = play_cursor / ring_->format.block_align * ring_->format.block_align;
    const bool was_playing = playing_;
    // Chunks cut at the old position are thrown away, so the jump is heard at once and not after
    // the queue has played out. playing_ is left as it was, and pump feeds from the new place.
    detach_queue();
    head_ = feed_ = cursor;
    if (was_playing)
        pump();
    return ds_ok;
}

result_t al_buffer_t::set_volume(int32_t hundredths_of_decibel)
{
    // The control must have been asked for when the buffer was created; a duplicate inherits the
    // flags.
    if (!(flags_ & buffer_control_volume))
        return ds_error_invalid_call;
    if (hundredths_of_decibel < volume_silent || hundredths_of_decibel > volume_full)
        return ds_error_invalid_parameter;
    std::lock_guard guard(output_lock());
    volume_ = hundredths_of_decibel;
    sound_->select();
    alSourcef(source_, AL_GAIN, gain_of(volume_));
    return ds_ok;
}

result_t al_buffer_t::get_volume(int32_t* hundredths_of_decibel)
{
    if (!hundredths_of_decibel)
        return ds_error_invalid_parameter;
    std::lock_guard guard(output_lock());
    *hundredths_of_decibel = volume_;
    return ds_ok;
}

result_t al_buffer_t::set_frequency(uint32_t samples_per_second)
{
    if (!(flags_ & buffer_control_frequency))
        return ds_error_invalid_call;
    if (samples_per_second < min_frequency || samples_per_second > max_frequency)
        return ds_error_invalid_parameter;
    std::lock_guard guard(output_lock());
    frequency_ = samples_per_second;
    sound_->select();
    // The samples keep their own rate and the source plays them faster or slower: 44100 asked of a
    // 22050 Hz ring is a pitch of 2.0.
    alSourcef(source_, AL_PITCH, float(frequency_) / float(ring_->format.samples_per_second));
    return ds_ok;
}

result_t al_buffer_t::get_frequency(uint32_t* samples_per_second)
{
    std::lock_guard guard(output_lock());
    if (!samples_per_second)
        return ds_error_invalid_parameter;
    *samples_per_second = frequency_;
    return ds_ok;
}

// The format is fixed when the ring is made, and duplicates share it.
result_t al_buffer_t::set_format(const wave_format_t&) { return ds_error_invalid_call; }

result_t al_buffer_t::get_format(wave_format_t* out)
{
    if (!out)
        return ds_error_invalid_parameter;
    *out = ring_->format;
    return ds_ok;
}

// The ring is ordinary memory owned by the buffer and its duplicates, so there is nothing to bring
// back.
result_t al_buffer_t::restore() { return ds_ok; }

// Each call makes a new object, which the caller must release; until then it keeps this buffer
// alive.
result_t al_buffer_t::get_3d_buffer(buffer_3d_t** out)
{
    if (!out)
        return ds_error_invalid_parameter;
    *out = nullptr;
    if (!has_3d())
        return ds_error_invalid_call;
    *out = new al_buffer_3d_t(this);
    return ds_ok;
}

result_t al_buffer_t::get_listener(listener_3d_t** out)
{
    if (out)
        *out = nullptr;
    return ds_error_invalid_call;
}

void al_buffer_t::set_3d(const buffer_3d_params_t& params, uint32_t apply)
{
    // The whole parameter set is replaced, so a later call overrides one still waiting, and an
    // immediate one leaves nothing deferred behind.
    pending_3d_ = params;
    pending_ = true;
    if (apply == apply_immediate)
        commit_deferred();
}

void al_buffer_t::commit_deferred()
{
    if (!pending_)
        return;
    params_3d_ = pending_3d_;
    pending_ = false;
    apply_3d();
}

// A buffer without 3D control is heard as it is, at the listener; so is one
// whose 3D placement is switched off. OpenAL's clamped inverse distance is
// the attenuation the 3D settings describe.
void al_buffer_t::apply_3d()
{
    // Without a source the parameters are only stored; make_source applies them once it has one.
    if (!source_)
        return;
    sound_->select();
    const buffer_3d_params_t& p = params_3d_;
    const bool placed = has_3d() && p.mode != mode_3d_disabled;
    if (!placed) {
        // Relative to the listener at distance 0 with no rolloff, the source keeps its full gain
        // wherever the listener moves.
        alSourcei(source_, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(source_, AL_POSITION, 0.0f, 0.0f, 0.0f);
        alSource3f(source_, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
        alSourcef(source_, AL_ROLLOFF_FACTOR, 0.0f);
        return;
    }
    alSourcei(source_, AL_SOURCE_RELATIVE, p.mode == mode_3d_head_relative ? AL_TRUE : AL_FALSE);
    // The z axis is negated for position, velocity and direction alike, because OpenAL's
    // coordinates are right-handed and these are left-handed: (1, 2, 5) becomes (1, 2, -5).
    alSource3f(source_, AL_POSITION, p.position.x, p.position.y, -p.position.z);
    alSource3f(source_, AL_VELOCITY, p.velocity.x, p.velocity.y, -p.velocity.z);
    alSource3f(source_, AL_DIRECTION, p.cone_orientation.x, p.cone_orientation.y, -p.cone_orientation.z);
    alSourcef(source_, AL_CONE_INNER_ANGLE, float(p.inside_cone_angle));
    alSourcef(source_, AL_CONE_OUTER_ANGLE, float(p.outside_cone_angle));
    alSourcef(source_, AL_CONE_OUTER_GAIN, gain_of(p.cone_outside_volume));
    // Full volume up to the minimum distance, then falling until the maximum, where it stays. With
    // a minimum of 1 and a rolloff of 1, a source at distance 4 has a gain of 1 / (1 + 3) = 0.25.
    alSourcef(source_, AL_REFERENCE_DISTANCE, p.min_distance);
    alSourcef(source_, AL_MAX_DISTANCE, p.max_distance);
    alSourcef(source_, AL_ROLLOFF_FACTOR, sound_->listener().rolloff_factor);
}

}  // namespace zarel::dsound
