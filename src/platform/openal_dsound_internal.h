// The sound objects and buffers of the OpenAL stand-in, shared by its two
// source files. Only src/platform/ includes this.
//
// Threads: a sound object on a real output feeds its buffers' sources from a
// thread of its own, so that what the rings hold plays on however long the
// game's frame takes. Every operation of a sound object, a buffer and their
// 3D and listener objects, and every round of a feeder, runs under one lock:
// OpenAL's current context belongs to the whole process, and a ring is read
// by the feeder and written by the game through lock and unlock.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/dsound.h"

namespace zarel::dsound {

class al_buffer_t;

// The lock every operation of the stand-in takes. Recursive, so that an
// operation may call another (a play feeds its source at once); a sound
// object is never released while it is held, since its end waits for its
// feeder, which takes it.
std::recursive_mutex& output_lock();

// A volume in hundredths of a decibel as an OpenAL gain.
float gain_of(int32_t hundredths_of_decibel);

// One output device and its context. Every call makes its context current
// first: several sound objects (a detection and the device proper) may live
// at once.
class al_sound_t final : public counted_object_t<sound_t> {
public:
    // Null (with the reason in result) when the output cannot be opened.
    static al_sound_t* open(const void* device_id, result_t& result);
    ~al_sound_t() override;

    result_t set_cooperative_level(void* window, uint32_t level) override;
    result_t create_sound_buffer(const buffer_description_t& description, buffer_t** out) override;
    result_t duplicate_sound_buffer(buffer_t* original, buffer_t** out) override;

    void select();
    bool is_memory_output() const { return memory_; }
    // Feeds every buffer, then mixes the frames (memory output only).
    bool render(float* out, uint32_t frames);

    // The primary buffer's side.
    const wave_format_t& mix_format() const { return mix_format_; }
    result_t set_mix_format(const wave_format_t& format);
    const listener_params_t& listener() const { return listener_; }
    void set_listener(const listener_params_t& params, uint32_t apply);
    void commit_deferred();

    // A real output's first buffer starts its feeder.
    void attach(al_buffer_t* buffer);
    void detach(al_buffer_t* buffer);

private:
    al_sound_t(ALCdevice* device, bool memory) : device_(device), memory_(memory) {}
    bool make_context(const wave_format_t& format);
    void apply_listener();
    // The feeder's round, a few times per chunk a source plays: every
    // buffer's queue moves along.
    void feed();

    ALCdevice* device_ = nullptr;
    ALCcontext* context_ = nullptr;
    bool memory_ = false;
    wave_format_t mix_format_;
    listener_params_t listener_;
    listener_params_t pending_listener_;
    bool listener_pending_ = false;
    std::vector<al_buffer_t*> buffers_;
    std::thread feeder_;
    std::condition_variable_any feeder_wake_;
    bool feeder_stopping_ = false;
};

// The bytes a buffer and its duplicates play.
struct ring_t {
    std::unique_ptr<uint8_t[]> bytes;
    uint32_t size = 0;
    wave_format_t format;
};

// A secondary buffer: a ring of our own played by an AL source through a
// short queue of AL buffers (an AL buffer cannot be rewritten while a source
// holds it). The play cursor follows what the source has consumed; the
// write cursor is where the queue ends, a few chunks ahead of it. A lock
// hands out a copy of the region, which its unlock writes into the ring
// under the output's lock, so the game never writes where a feeder reads.
class al_buffer_t final : public counted_object_t<buffer_t> {
public:
    // Null (with the reason in result) for a description it cannot play.
    static al_buffer_t* create(al_sound_t* sound, const buffer_description_t& description, result_t& result);
    static al_buffer_t* duplicate(al_sound_t* sound, const al_buffer_t& original, result_t& result);
    ~al_buffer_t() override;

    result_t lock(uint32_t offset, uint32_t bytes, void** first, uint32_t* first_bytes, void** second,
                  uint32_t* second_bytes) override;
    result_t unlock(void* first, uint32_t first_bytes, void* second, uint32_t second_bytes) override;
    result_t play(uint32_t flags) override;
    result_t stop() override;
    result_t get_status(uint32_t* status) override;
    result_t get_current_position(uint32_t* play_cursor, uint32_t* write_cursor) override;
    result_t set_current_position(uint32_t play_cursor) override;
    result_t set_volume(int32_t hundredths_of_decibel) override;
    result_t get_volume(int32_t* hundredths_of_decibel) override;
    result_t set_frequency(uint32_t samples_per_second) override;
    result_t get_frequency(uint32_t* samples_per_second) override;
    result_t set_format(const wave_format_t& format) override;
    result_t get_format(wave_format_t* out) override;
    result_t restore() override;
    result_t get_3d_buffer(buffer_3d_t** out) override;
    result_t get_listener(listener_3d_t** out) override;

    // Moves the queue along: consumed chunks are given back, new ones are
    // cut from the ring, and a source that ran dry while it should play is
    // started again.
    void pump();
    bool has_3d() const { return (flags_ & buffer_control_3d) != 0; }
    const buffer_3d_params_t& params_3d() const { return params_3d_; }
    void set_3d(const buffer_3d_params_t& params, uint32_t apply);
    void commit_deferred();
    // The listener's rolloff is every 3D buffer's.
    void apply_3d();

private:
    al_buffer_t(al_sound_t* sound, std::shared_ptr<ring_t> ring, uint32_t flags);
    bool make_source();
    void detach_queue();
    void refill();
    uint32_t cursor_now();
    uint32_t chunk_bytes() const;

    al_sound_t* sound_;
    std::shared_ptr<ring_t> ring_;
    uint32_t flags_;
    ALuint source_ = 0;
    std::vector<ALuint> free_chunks_;
    std::deque<std::pair<ALuint, uint32_t>> queued_;
    uint32_t head_ = 0;
    uint32_t feed_ = 0;
    // The region handed out by lock until its unlock.
    std::vector<uint8_t> staging_;
    uint32_t locked_offset_ = 0;
    bool locked_ = false;
    bool playing_ = false;
    bool looping_ = false;
    int32_t volume_ = volume_full;
    uint32_t frequency_ = 0;
    buffer_3d_params_t params_3d_;
    buffer_3d_params_t pending_3d_;
    bool pending_ = false;
};

}  // namespace zarel::dsound
