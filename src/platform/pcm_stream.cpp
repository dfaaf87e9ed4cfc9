// The PCM stream's OpenAL source and buffer queue, on the context of an
// OpenAL stand-in's sound object and under its lock.
#include "platform/pcm_stream.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/openal_dsound_internal.h"

namespace zarel::dsound {

// Holds what the stream needs between calls: AL buffers circulate from spare to queued when
// samples arrive, and back once played or dropped. A null sound means no source could be made; the
// stream then accepts and counts samples but plays nothing. The helpers touch OpenAL directly, so
// their callers hold the output lock and have made the sound's context current. Reclaiming comes
// before starting or dropping, so finished buffers are counted and not heard twice.
struct pcm_stream_t::state_t {
    al_sound_t* sound = nullptr;
    ALuint source = 0;
    std::vector<ALuint> spare;
    // Buffers on the source in play order, with their frames.
    std::deque<std::pair<ALuint, uint32_t>> queued;
    // Always the sum of the frames in queued; it limits how much may be queued ahead.
    uint64_t frames_waiting = 0;
    // Format and rate describe the buffers now queued and mean nothing while the queue is empty.
    ALenum format = 0;
    uint32_t rate = 0;
    bool playing = false;
    // Taken counts every accepted frame, even without a source; queued counts those given to
    // OpenAL; played counts those in finished buffers. Dropped frames stay in the first two and do
    // not reach the third.
    uint64_t frames_taken = 0;
    uint64_t frames_queued = 0;
    uint64_t frames_played = 0;

    // Buffers the source has played come back as spares.
    void reclaim()
    {
        ALint processed = 0;
        alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
        for (; processed > 0 && !queued.empty(); --processed) {
            ALuint buffer = queued.front().first;
            alSourceUnqueueBuffers(source, 1, &buffer);
            frames_played += queued.front().second;
            frames_waiting -= queued.front().second;
            queued.pop_front();
            spare.push_back(buffer);
        }
    }
    // Everything on the source goes back unplayed.
    void drop_queue()
    {
        // Stopping marks every queued buffer as processed, so a reclaim after this point would
        // count unheard frames as played.
        alSourceStop(source);
        alSourcei(source, AL_BUFFER, 0);
        for (const auto& entry : queued)
            spare.push_back(entry.first);
        queued.clear();
        frames_waiting = 0;
    }
    void start_if_wanted()
    {
        // Covers a first start, a resume after a pause and a source that ran dry. While the stream
        // is paused or stopped, new buffers only wait.
        if (!playing || queued.empty())
            return;
        ALint state = 0;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        if (state != AL_PLAYING)
            alSourcePlay(source);
    }
};

pcm_stream_t::pcm_stream_t(sound_t* output) : state_(std::make_unique<state_t>())
{
    std::lock_guard guard(output_lock());
    // A null output, or one that is not an OpenAL sound object, leaves the stream silent but
    // usable.
    auto* sound = dynamic_cast<al_sound_t*>(output);
    if (!sound)
        return;
    sound->select();
    alGetError();
    ALuint source = 0;
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR)
        return;
    // Heard as it is, wherever the listener stands.
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSourcef(source, AL_ROLLOFF_FACTOR, 0.0f);
    alSourcef(source, AL_GAIN, 1.0f);
    // The reference is taken only once the source exists, so a non-null sound tells the destructor
    // that there is a source to delete.
    sound->add_ref();
    state_->sound = sound;
    state_->source = source;
}

// The sound object is let go of outside the lock: its end waits for its
// feeder, which takes the lock.
pcm_stream_t::~pcm_stream_t()
{
    al_sound_t* sound = nullptr;
    {
        std::lock_guard guard(output_lock());
        sound = state_->sound;
        if (!sound)
            return;
        sound->select();
        // Takes the buffers off the source, so that all of them are in spare and can be deleted
        // after it.
        state_->drop_queue();
        alDeleteSources(1, &state_->source);
        if (!state_->spare.empty())
            alDeleteBuffers(ALsizei(state_->spare.size()), state_->spare.data());
    }
    sound->release();
}

bool pcm_stream_t::audible() const
{
    std::lock_guard guard(output_lock());
    return state_->sound != nullptr;
}

// False means nothing was taken: either the arguments are bad, the queue is full for now, or
// OpenAL failed. After a full queue the caller can offer the same samples again later.
bool pcm_stream_t::queue(const int16_t* samples, uint32_t frames, uint32_t channels, uint32_t rate)
{
    if (!samples || frames == 0 || (channels != 1 && channels != 2) || rate < min_frequency || rate > max_frequency)
        return false;
    std::lock_guard guard(output_lock());
    state_t& s = *state_;
    if (!s.sound) {
        s.frames_taken += frames;
        return true;
    }
    s.sound->select();
    s.reclaim();
    const ALenum format = channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    // OpenAL plays one format a queue: a change (a chained stream's next
    // link) starts a new queue.
    if (!s.queued.empty() && (format != s.format || rate != s.rate))
        s.drop_queue();
    // The limit is a time, so it grows with the rate: 48 frames per millisecond at 48000 Hz. The
    // sum is done in 64 bits so it cannot wrap. A single block longer than the limit is refused
    // even on an empty queue.
    if (s.frames_waiting + frames > uint64_t(rate) * max_queued_milliseconds / 1000)
        return false;
    ALuint buffer = 0;
    if (!s.spare.empty()) {
        buffer = s.spare.back();
        s.spare.pop_back();
    } else {
        alGetError();
        alGenBuffers(1, &buffer);
        if (alGetError() != AL_NO_ERROR)
            return false;
    }
    // Cleared so that the one check below covers both the upload and the queueing. On failure the
    // buffer goes back to spare and no count changes.
    alGetError();
    // A frame holds one sample per channel, so 1000 stereo frames are 4000 bytes. OpenAL copies
    // them, and the caller may reuse its memory afterwards.
    alBufferData(buffer, format, samples, ALsizei(size_t(frames) * channels * sizeof(int16_t)), ALsizei(rate));
    alSourceQueueBuffers(s.source, 1, &buffer);
    if (alGetError() != AL_NO_ERROR) {
        s.spare.push_back(buffer);
        return false;
    }
    s.queued.emplace_back(buffer, frames);
    s.format = format;
    s.rate = rate;
    s.frames_waiting += frames;
    s.frames_taken += frames;
    s.frames_queued += frames;
    s.start_if_wanted();
    return true;
}

void pcm_stream_t::play()
{
    std::lock_guard guard(output_lock());
    state_->playing = true;
    if (!state_->sound)
        return;
    state_->sound->select();
    state_->reclaim();
    state_->start_if_wanted();
}

// The queue stays on the source, so play goes on from the same sample.
void pcm_stream_t::pause()
{
    std::lock_guard guard(output_lock());
    state_->playing = false;
    if (!state_->sound)
        return;
    state_->sound->select();
    alSourcePause(state_->source);
}

void pcm_stream_t::stop()
{
    std::lock_guard guard(output_lock());
    state_->playing = false;
    if (!state_->sound)
        return;
    state_->sound->select();
    // Buffers already finished are counted as played before the rest is dropped.
    state_->reclaim();
    state_->drop_queue();
}

// Without a source the volume is not remembered.
void pcm_stream_t::set_volume(int32_t hundredths_of_decibel)
{
    std::lock_guard guard(output_lock());
    if (!state_->sound)
        return;
    state_->sound->select();
    alSourcef(state_->source, AL_GAIN, gain_of(hundredths_of_decibel));
}

uint64_t pcm_stream_t::frames_taken() const
{
    std::lock_guard guard(output_lock());
    return state_->frames_taken;
}

uint64_t pcm_stream_t::frames_queued()
{
    std::lock_guard guard(output_lock());
    return state_->frames_queued;
}

// Moves in whole buffers: one still being played counts for nothing until it is finished, so the
// figure trails what is heard by up to a buffer.
uint64_t pcm_stream_t::frames_played()
{
    std::lock_guard guard(output_lock());
    if (state_->sound) {
        state_->sound->select();
        state_->reclaim();
    }
    return state_->frames_played;
}

}  // namespace zarel::dsound
