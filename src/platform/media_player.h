// The player of music files and internet streams that the radio renders its
// entries with, in place of a DirectShow filter graph: one entry a player.
// It is built for a file on disk or a URL and brought to the paused state
// on its own threads, while the caller polls how far it has come (a
// station may take seconds to answer, and the frame goes on meanwhile);
// run and pause move it between playing and paused, and destroying it stops
// it. What it decodes is heard through a PCM stream on the sound object it
// was made with. Whether it has ended (or failed while playing) is read from
// its messages without waiting. Its own threads decode and deliver; every
// call here belongs to one thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace zarel::dsound {
class sound_t;
}  // namespace zarel::dsound

namespace zarel::media {

enum class media_open_t {
    // The chain is still on its way to the paused state.
    opening,
    // Paused with its first piece ready (a live source: ready to start).
    ready,
    // It failed, or the wait ran out; the player is of no further use.
    failed,
};

enum class media_completion_t {
    none,
    ended,
    failed,
};

class media_player_t {
public:
    virtual ~media_player_t() = default;

    // The chain for a file on disk (its native path) or for a URL, set on its
    // way to the paused state without waiting for it. False, with the reason
    // in error, when it cannot even be set up; the player is then of no
    // further use.
    virtual bool open_file(const char* native_path, std::string& error) = 0;
    virtual bool open_url(const char* url, std::string& error) = 0;
    // How far the open has come, without waiting: failed (with the reason in
    // error) when the chain failed or was not paused within the player's
    // wait, counted from the open.
    virtual media_open_t poll_open(std::string& error) = 0;
    virtual bool run() = 0;
    virtual bool pause() = 0;
    // Running: asked to run and not paused since.
    virtual bool is_running() const = 0;
    // The end of the entry or an error while it played, once seen kept.
    virtual media_completion_t poll_completion() = 0;
    virtual void set_volume(int32_t hundredths_of_decibel) = 0;
    // The elements the entry passes through, from source to sink, joined by
    // " -> ".
    virtual std::string chain() const = 0;
    // Frames handed to the output so far.
    virtual uint64_t frames_delivered() const = 0;
};

// How long an opened entry may take to reach the paused state.
constexpr std::chrono::milliseconds default_media_open_wait{5000};

// The player on GStreamer's playbin, heard through output (null, or a sound
// object of another implementation: heard by nobody, and still taking as
// long as the entry lasts). Null (logged) when GStreamer cannot start.
std::unique_ptr<media_player_t> make_gstreamer_player(dsound::sound_t* output,
                                                      std::chrono::milliseconds open_wait = default_media_open_wait);

using media_player_factory_t = std::unique_ptr<media_player_t> (*)(dsound::sound_t* output,
                                                                   std::chrono::milliseconds open_wait);

// GStreamer's start, once per process: its registry of plugins is read (or
// built) where GST_REGISTRY says. False (logged) when it cannot start.
bool media_player_init();

}  // namespace zarel::media
