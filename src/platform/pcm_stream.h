// A stream of 16-bit PCM played by an OpenAL source of its own on the context
// of a sound object of the DirectSound stand-in, so that it is mixed (and, on
// the memory output, heard by the tests) with that object's buffers. A
// producer hands the samples over in pieces from any thread; the pieces are
// queued as OpenAL buffers, and the source plays them while the stream is
// asked to play. Every call takes the stand-in's one lock.
//
// Without an output of the stand-in (none, or a sound object a test stands in
// with) the stream hears nothing: pieces are taken and dropped. Even then
// every call takes the lock, so that what one thread did to the stream is
// seen by the next whatever else orders them.
#pragma once

#include <cstdint>
#include <memory>

namespace zarel::dsound {

class sound_t;

class pcm_stream_t {
public:
    // A piece is refused while this much is queued and not yet played: an
    // output that consumes nothing (the memory output between renders) does
    // not make the queue grow without end.
    static constexpr uint32_t max_queued_milliseconds = 2000;

    // Holds a reference on the output while it lives.
    explicit pcm_stream_t(sound_t* output);
    ~pcm_stream_t();
    pcm_stream_t(const pcm_stream_t&) = delete;
    pcm_stream_t& operator=(const pcm_stream_t&) = delete;

    // Whether an OpenAL source plays the stream.
    bool audible() const;
    // Interleaved samples of one or two channels at min_frequency to
    // max_frequency. False, the piece dropped, for another shape or a full
    // queue. A piece of another format than the queue's ends what is queued.
    bool queue(const int16_t* samples, uint32_t frames, uint32_t channels, uint32_t rate);
    void play();
    void pause();
    // Silent at once; whatever was queued is gone.
    void stop();
    void set_volume(int32_t hundredths_of_decibel);
    // Frames taken since the stream began (heard or not), those handed to
    // OpenAL, and those OpenAL has played.
    uint64_t frames_taken() const;
    uint64_t frames_queued();
    uint64_t frames_played();

private:
    struct state_t;
    std::unique_ptr<state_t> state_;
};

}  // namespace zarel::dsound
