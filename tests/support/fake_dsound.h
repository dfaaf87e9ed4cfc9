// A DirectSound 8 of the tests: sound objects and buffers that keep what they
// were asked, and a clock the test moves by hand. Installed in place of the
// entry points, it stands for a sound card: buffers play only as far as the
// test advances the clock, so the ring logic is checked without waiting.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/dsound.h"
#include "system/dl_library.h"

namespace zarel::test {

// Plays sound in memory: while a fake_dsound_t lives, the two DirectSound entry points lead to it,
// and create hands out sound objects that make the buffers, which in turn give out listeners and
// 3D interfaces. They all reach the same fake_dsound_t, whose fields collect what was asked and
// whose failures map decides which calls are refused. Secondary buffers enter themselves in its
// buffers list and leave it when destroyed; advance walks that list to move cursors, and a
// listener's commit walks it to apply 3D settings. The fake has to exist before the tested code
// calls an entry point, since create uses current() without a null check.
class fake_dsound_t;

// Held through a shared_ptr, so a buffer and its duplicates read and write the same bytes. Nothing
// resizes bytes once the buffer is created, which keeps the pointers given out by lock valid for
// as long as one of those buffers lives.
struct fake_ring_t {
    std::vector<uint8_t> bytes;
    dsound::wave_format_t format;
};

class fake_buffer_t;

// Keeps no settings of its own: both calls work on params_3d and pending_3d of the owning buffer.
// Its members are defined further down because they need fake_buffer_t to be complete.
class fake_buffer_3d_t : public dsound::counted_object_t<dsound::buffer_3d_t> {
public:
    explicit fake_buffer_3d_t(fake_buffer_t* owner) : owner(owner) {}
    ~fake_buffer_3d_t() override;
    dsound::result_t set_all_parameters(const dsound::buffer_3d_params_t& params, uint32_t apply) override;
    dsound::result_t get_all_parameters(dsound::buffer_3d_params_t& out) override;
    // A plain pointer, kept valid by the reference that get_3d_buffer takes on the buffer and the
    // destructor gives back.
    fake_buffer_t* owner;
};

// Calls that can be made to fail, by name, with the code they answer.
class fake_dsound_t {
public:
    fake_dsound_t()
    {
        // Both pointers are read before they are overwritten, so the destructor can put back
        // whatever was installed.
        saved_create_ = dl_DirectSoundCreate8;
        saved_enumerate_ = dl_DirectSoundEnumerateA;
        // The entry points carry no pointer to the fake, so create finds it through current().
        current() = this;
        dl_DirectSoundCreate8 = &create;
        dl_DirectSoundEnumerateA = &enumerate;
    }
    ~fake_dsound_t()
    {
        dl_DirectSoundCreate8 = saved_create_;
        dl_DirectSoundEnumerateA = saved_enumerate_;
        // Sound objects and secondary buffers released after this point find that current() is no
        // longer their world, and skip the bookkeeping that would touch a destroyed object.
        current() = nullptr;
    }
    fake_dsound_t(const fake_dsound_t&) = delete;
    fake_dsound_t& operator=(const fake_dsound_t&) = delete;

    // The static lives in an inline function, so every source file that includes this header
    // shares one instance pointer.
    static fake_dsound_t*& current()
    {
        static fake_dsound_t* instance = nullptr;
        return instance;
    }

    // A name that is absent from the map means success. Callers test the result as a condition,
    // which relies on ds_ok being zero.
    dsound::result_t failure(const std::string& call) const
    {
        auto found = failures.find(call);
        return found == failures.end() ? dsound::ds_ok : found->second;
    }

    // Every playing buffer hears this much more: its cursor moves by the
    // frames its frequency plays in that time, round the ring when looping,
    // and to a stop at the ring's end when not.
    void advance(double seconds);

    // Returns a copy of the list, so a test can release buffers while looping over it although
    // each destructor erases from buffers.
    std::vector<fake_buffer_t*> secondary_buffers() const { return buffers; }
    // Buffers are appended as they are created, so this is the newest one still alive; after it is
    // destroyed the answer falls back to the one created before it.
    fake_buffer_t* last_buffer() const { return buffers.empty() ? nullptr : buffers.back(); }

    // The keys asked for are create, cooperative, primary, buffer, duplicate, lock, unlock, play,
    // set_volume, set_frequency, get_3d_buffer, set_3d, set_format, get_listener and set_listener.
    // A key spelled otherwise has no effect, and an entry keeps failing its call until it is
    // removed or set to ds_ok.
    std::map<std::string, dsound::result_t> failures;
    uint32_t sound_objects = 0;
    // Goes down again as sound objects are destroyed, while sound_objects only grows; zero here
    // after a shutdown shows that each one was released.
    uint32_t live_sound_objects = 0;
    uint32_t cooperative_level = 0;
    dsound::wave_format_t mix_format;
    // The last settings handed to a listener, whether deferred or immediate; listener holds those
    // in effect.
    dsound::listener_params_t pending_listener;
    dsound::listener_params_t listener;
    uint32_t listener_sets = 0;
    uint32_t commits = 0;
    // Does not own the buffers; an entry goes when the buffer's last reference does. Primary
    // buffers are not listed.
    std::vector<fake_buffer_t*> buffers;

private:
    static dsound::result_t create(const void* device_id, void** out, void* outer);
    static dsound::result_t enumerate(void* callback, void* context)
    {
        auto report = reinterpret_cast<dsound::enumerate_callback_t>(callback);
        // Reports a single device with a null id, as DirectSound does for the primary driver. The
        // callback's answer is ignored, since there is no second device to go on to.
        report(nullptr, "Fake output", "fake.drv", context);
        return dsound::ds_ok;
    }

    DirectSoundCreate8_t saved_create_ = nullptr;
    DirectSoundEnumerateA_t saved_enumerate_ = nullptr;
};

class fake_buffer_t : public dsound::counted_object_t<dsound::buffer_t> {
public:
    // The starting frequency is read through this->ring because the parameter of that name has
    // already been moved from. Members are initialised in the order of their declaration, so ring
    // has to stay declared before frequency.
    fake_buffer_t(fake_dsound_t* world, std::shared_ptr<fake_ring_t> ring, uint32_t flags)
        : world(world), ring(std::move(ring)), flags(flags), frequency(this->ring->format.samples_per_second)
    {
        world->buffers.push_back(this);
    }
    ~fake_buffer_t() override
    {
        if (fake_dsound_t::current() == world)
            std::erase(world->buffers, this);
    }

    // Gives the span in up to two runs, as a ring needs. With 1000 bytes, a lock of 300 at 900
    // gets 100 bytes at 900 first and 200 bytes at 0 second; a span that fits gets a null second
    // pointer and a second length of 0.
    dsound::result_t lock(uint32_t offset, uint32_t bytes, void** first, uint32_t* first_bytes, void** second,
                          uint32_t* second_bytes) override
    {
        if (dsound::result_t failed = world->failure("lock"))
            return failed;
        const uint32_t size = uint32_t(ring->bytes.size());
        // An offset at the end is refused, which also keeps size - offset below from wrapping.
        // Locking exactly the whole ring is allowed from any valid offset.
        if (offset >= size || bytes > size)
            return dsound::ds_error_invalid_parameter;
        const uint32_t run = std::min(bytes, size - offset);
        *first = ring->bytes.data() + offset;
        *first_bytes = run;
        *second = bytes > run ? ring->bytes.data() : nullptr;
        *second_bytes = bytes - run;
        // Keeps the span as it was asked for, before the split, and only for locks that succeeded.
        locks.push_back({offset, bytes});
        return dsound::ds_ok;
    }
    // There is nothing to copy back: the caller wrote straight into the ring through the pointers
    // from lock.
    dsound::result_t unlock(void*, uint32_t, void*, uint32_t) override { return world->failure("unlock"); }
    // Leaves the cursor alone, so playing after a stop goes on from where it stood. A second play
    // on a playing buffer counts again and may change looping.
    dsound::result_t play(uint32_t play_flags) override
    {
        if (dsound::result_t failed = world->failure("play"))
            return failed;
        playing = true;
        looping = (play_flags & dsound::play_looping) != 0;
        ++plays;
        return dsound::ds_ok;
    }
    dsound::result_t stop() override
    {
        playing = false;
        ++stops;
        return dsound::ds_ok;
    }
    // looping keeps its value after a stop, so its bit is reported only together with playing.
    dsound::result_t get_status(uint32_t* status) override
    {
        *status = playing ? dsound::status_playing | (looping ? dsound::status_looping : 0u) : 0u;
        return dsound::ds_ok;
    }
    // Both cursors are the same position, with no gap between playing and writing. Either pointer
    // may be null.
    dsound::result_t get_current_position(uint32_t* play_cursor, uint32_t* write_cursor) override
    {
        if (play_cursor)
            *play_cursor = cursor;
        if (write_cursor)
            *write_cursor = cursor;
        return dsound::ds_ok;
    }
    // Refusing a position at or past the end keeps the cursor inside the ring, as advance does
    // too.
    dsound::result_t set_current_position(uint32_t play_cursor) override
    {
        if (play_cursor >= ring->bytes.size())
            return dsound::ds_error_invalid_parameter;
        cursor = play_cursor;
        return dsound::ds_ok;
    }
    // The value is stored even when the call is told to fail, unlike lock and play, which change
    // nothing then. set_frequency does the same.
    dsound::result_t set_volume(int32_t hundredths) override
    {
        volume = hundredths;
        return world->failure("set_volume");
    }
    dsound::result_t get_volume(int32_t* out) override
    {
        *out = volume;
        return dsound::ds_ok;
    }
    dsound::result_t set_frequency(uint32_t value) override
    {
        frequency = value;
        return world->failure("set_frequency");
    }
    dsound::result_t get_frequency(uint32_t* out) override
    {
        *out = frequency;
        return dsound::ds_ok;
    }
    // The format belongs to the ring, which duplicates share; only the primary buffer accepts a
    // new one.
    dsound::result_t set_format(const dsound::wave_format_t&) override { return dsound::ds_error_invalid_call; }
    dsound::result_t get_format(dsound::wave_format_t* out) override
    {
        *out = ring->format;
        return dsound::ds_ok;
    }
    dsound::result_t restore() override { return dsound::ds_ok; }
    dsound::result_t get_3d_buffer(dsound::buffer_3d_t** out) override
    {
        if (dsound::result_t failed = world->failure("get_3d_buffer"))
            return failed;
        // Duplicates are created with the flags of their source, so they give the same answer
        // here.
        if (!(flags & dsound::buffer_control_3d))
            return dsound::ds_error_invalid_call;
        *out = new fake_buffer_3d_t(this);
        // Matched by the release in the destructor of fake_buffer_3d_t, so the buffer outlives its
        // 3D interface even if the caller lets go of the buffer first.
        add_ref();
        return dsound::ds_ok;
    }
    dsound::result_t get_listener(dsound::listener_3d_t**) override { return dsound::ds_error_invalid_call; }

    // The bytes of the ring from offset, count long.
    std::vector<uint8_t> bytes_at(uint32_t offset, uint32_t count) const
    {
        // Does not wrap: offset + count must stay within the ring. A span that crosses the end has
        // to be read with two calls.
        return std::vector<uint8_t>(ring->bytes.begin() + offset, ring->bytes.begin() + offset + count);
    }

    fake_dsound_t* world;
    std::shared_ptr<fake_ring_t> ring;
    uint32_t flags;
    bool playing = false;
    bool looping = false;
    // In bytes from the start of the ring, not in frames.
    uint32_t cursor = 0;
    uint32_t plays = 0;
    uint32_t stops = 0;
    int32_t volume = 0;
    uint32_t frequency;
    // The part of a frame left over from earlier advances, below one between calls.
    double pending_frames = 0.0;
    dsound::buffer_3d_params_t params_3d;
    dsound::buffer_3d_params_t pending_3d;
    std::vector<std::pair<uint32_t, uint32_t>> locks;
};

inline fake_buffer_3d_t::~fake_buffer_3d_t() { owner->release(); }

inline dsound::result_t fake_buffer_3d_t::set_all_parameters(const dsound::buffer_3d_params_t& params, uint32_t apply)
{
    if (dsound::result_t failed = owner->world->failure("set_3d"))
        return failed;
    // Stored for immediate calls as well, because a commit copies pending_3d over params_3d in
    // every buffer; an older pending value would undo the immediate change.
    owner->pending_3d = params;
    if (apply == dsound::apply_immediate)
        owner->params_3d = params;
    return dsound::ds_ok;
}

inline dsound::result_t fake_buffer_3d_t::get_all_parameters(dsound::buffer_3d_params_t& out)
{
    // Answers the settings in effect, so a deferred change does not show here before the commit.
    out = owner->params_3d;
    return dsound::ds_ok;
}

// The settings live in the world, so all listener objects of one fake read and change the same
// ones.
class fake_listener_t : public dsound::counted_object_t<dsound::listener_3d_t> {
public:
    explicit fake_listener_t(fake_dsound_t* world) : world(world) {}
    dsound::result_t set_all_parameters(const dsound::listener_params_t& params, uint32_t apply) override
    {
        if (dsound::result_t failed = world->failure("set_listener"))
            return failed;
        // Counts deferred and immediate calls alike, but not those told to fail.
        ++world->listener_sets;
        world->pending_listener = params;
        if (apply == dsound::apply_immediate)
            world->listener = params;
        return dsound::ds_ok;
    }
    dsound::result_t get_all_parameters(dsound::listener_params_t& out) override
    {
        out = world->listener;
        return dsound::ds_ok;
    }
    // The listener and every buffer's 3D settings take effect.
    dsound::result_t commit_deferred_settings() override
    {
        ++world->commits;
        world->listener = world->pending_listener;
        // Reaches every live secondary buffer, whichever sound object created it.
        for (fake_buffer_t* buffer : world->buffers)
            buffer->params_3d = buffer->pending_3d;
        return dsound::ds_ok;
    }
    fake_dsound_t* world;
};

// Carries only the mix format and the way to the listener. It has no ring and is not in the
// buffers list, so advance passes it by and calls on data, position, volume or frequency are
// refused.
class fake_primary_t : public dsound::counted_object_t<dsound::buffer_t> {
public:
    explicit fake_primary_t(fake_dsound_t* world) : world(world) {}
    dsound::result_t lock(uint32_t, uint32_t, void**, uint32_t*, void**, uint32_t*) override
    {
        return dsound::ds_error_invalid_call;
    }
    dsound::result_t unlock(void*, uint32_t, void*, uint32_t) override { return dsound::ds_error_invalid_call; }
    dsound::result_t play(uint32_t) override { return dsound::ds_ok; }
    dsound::result_t stop() override { return dsound::ds_ok; }
    dsound::result_t get_status(uint32_t* status) override
    {
        *status = dsound::status_playing;
        return dsound::ds_ok;
    }
    dsound::result_t get_current_position(uint32_t*, uint32_t*) override { return dsound::ds_error_invalid_call; }
    dsound::result_t set_current_position(uint32_t) override { return dsound::ds_error_invalid_call; }
    dsound::result_t set_volume(int32_t) override { return dsound::ds_error_invalid_call; }
    dsound::result_t get_volume(int32_t*) override { return dsound::ds_error_invalid_call; }
    dsound::result_t set_frequency(uint32_t) override { return dsound::ds_error_invalid_call; }
    dsound::result_t get_frequency(uint32_t*) override { return dsound::ds_error_invalid_call; }
    dsound::result_t set_format(const dsound::wave_format_t& format) override
    {
        if (dsound::result_t failed = world->failure("set_format"))
            return failed;
        // Kept in the world, so a primary buffer created later reports the format set through an
        // earlier one.
        world->mix_format = format;
        return dsound::ds_ok;
    }
    dsound::result_t get_format(dsound::wave_format_t* out) override
    {
        *out = world->mix_format;
        return dsound::ds_ok;
    }
    dsound::result_t restore() override { return dsound::ds_ok; }
    dsound::result_t get_3d_buffer(dsound::buffer_3d_t**) override { return dsound::ds_error_invalid_call; }
    dsound::result_t get_listener(dsound::listener_3d_t** out) override
    {
        if (dsound::result_t failed = world->failure("get_listener"))
            return failed;
        *out = new fake_listener_t(world);
        return dsound::ds_ok;
    }
    fake_dsound_t* world;
};

class fake_sound_t : public dsound::counted_object_t<dsound::sound_t> {
public:
    explicit fake_sound_t(fake_dsound_t* world) : world(world) { ++world->live_sound_objects; }
    ~fake_sound_t() override
    {
        if (fake_dsound_t::current() == world)
            --world->live_sound_objects;
    }
    dsound::result_t set_cooperative_level(void*, uint32_t level) override
    {
        if (dsound::result_t failed = world->failure("cooperative"))
            return failed;
        world->cooperative_level = level;
        return dsound::ds_ok;
    }
    dsound::result_t create_sound_buffer(const dsound::buffer_description_t& description,
                                         dsound::buffer_t** out) override
    {
        // The primary case is settled before description.format is looked at, so the format may be
        // null there; a secondary buffer needs one.
        if (description.flags & dsound::buffer_primary) {
            if (dsound::result_t failed = world->failure("primary"))
                return failed;
            *out = new fake_primary_t(world);
            return dsound::ds_ok;
        }
        if (dsound::result_t failed = world->failure("buffer"))
            return failed;
        auto ring = std::make_shared<fake_ring_t>();
        // Filled with 0xEE instead of zero, so bytes nobody wrote can be told from zeros that were
        // written.
        ring->bytes.assign(description.bytes, 0xEE);
        // Copied by value, so the caller's description need not outlive the call.
        ring->format = *description.format;
        *out = new fake_buffer_t(world, std::move(ring), description.flags);
        return dsound::ds_ok;
    }
    // The original must be a secondary buffer of this fake, as the cast is not checked. The copy
    // shares the bytes but starts stopped, at cursor 0, with volume 0 and the format's own rate,
    // whatever the source has been set to.
    dsound::result_t duplicate_sound_buffer(dsound::buffer_t* original, dsound::buffer_t** out) override
    {
        if (dsound::result_t failed = world->failure("duplicate"))
            return failed;
        auto* source = static_cast<fake_buffer_t*>(original);
        *out = new fake_buffer_t(world, source->ring, source->flags);
        return dsound::ds_ok;
    }
    fake_dsound_t* world;
};

// Ignores the device asked for. The object is cast to the interface type before it becomes a void
// pointer, because the caller turns that pointer back into the interface.
inline dsound::result_t fake_dsound_t::create(const void*, void** out, void*)
{
    fake_dsound_t* world = current();
    if (dsound::result_t failed = world->failure("create"))
        return failed;
    ++world->sound_objects;
    *out = static_cast<dsound::sound_t*>(new fake_sound_t(world));
    return dsound::ds_ok;
}

inline void fake_dsound_t::advance(double seconds)
{
    for (fake_buffer_t* buffer : buffers) {
        if (!buffer->playing)
            continue;
        const uint32_t block = buffer->ring->format.block_align;
        const uint64_t size = buffer->ring->bytes.size();
        // Fractions are carried over so that many small advances add up: at 22050 Hz, 0.001 s is
        // 22.05 frames, of which 22 are played now and about 0.05 waits for the next call.
        buffer->pending_frames += seconds * buffer->frequency;
        const uint64_t frames = uint64_t(buffer->pending_frames);
        buffer->pending_frames -= double(frames);
        // Worked out in 64 bits, so a long advance does not overflow before it is wrapped.
        const uint64_t moved = buffer->cursor + frames * block;
        if (buffer->looping) {
            // With a ring of 1000 bytes and the cursor at 900, 50 frames of 4 bytes reach 1100 and
            // wrap to 100. Several rounds in one advance come out right as well.
            buffer->cursor = uint32_t(moved % size);
        } else if (moved >= size) {
            // Reaching the end exactly counts as finished. The cursor goes back to the start, so
            // the next play begins there, and stops is not raised since nobody called stop.
            buffer->cursor = 0;
            buffer->playing = false;
        } else {
            buffer->cursor = uint32_t(moved);
        }
    }
}

}  // namespace zarel::test
