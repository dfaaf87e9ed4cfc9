// The DirectSound 8 stand-in on OpenAL Soft, heard through its memory output:
// mixing there is driven by the test, one render at a time, and floats come
// out the same on every run.
#include "platform/dsound.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

// A namespace of its own keeps the using-directive out of the other files
// compiled in the same batch.
namespace zarel::openal_dsound_tests {
namespace {

using namespace dsound;

constexpr uint32_t rate = 44100;

// The derived fields have to agree with the others, since creation refuses a wrong block size.
// Stereo at 16 bits and 44100 gives blocks of 4 bytes and 176400 bytes a second.
wave_format_t pcm(uint16_t channels, uint32_t samples_per_second, uint16_t bits = 16)
{
    wave_format_t format;
    format.channels = channels;
    format.samples_per_second = samples_per_second;
    format.bits_per_sample = bits;
    format.block_align = uint16_t(channels * bits / 8);
    format.bytes_per_second = format.block_align * samples_per_second;
    return format;
}

class openal_dsound_test : public testing::Test {
protected:
    void SetUp() override
    {
        // OpenAL reads its drivers once, at its first use: a silent one.
        setenv("ALSOFT_DRIVERS", "null", 0);
        void* made = nullptr;
        ASSERT_EQ(platform_dsound_create(platform_dsound_memory_device(), &made, nullptr), ds_ok);
        sound_ = static_cast<sound_t*>(made);
        buffer_description_t primary;
        // The primary buffer is described without size or format; its format is set separately
        // below, as stereo at the test rate. That is the layout render() sizes its output for.
        primary.flags = buffer_primary | buffer_control_3d;
        ASSERT_EQ(sound_->create_sound_buffer(primary, &primary_), ds_ok);
        ASSERT_EQ(primary_->set_format(pcm(2, rate)), ds_ok);
    }
    void TearDown() override
    {
        // The pointers are still null if SetUp stopped early. The primary goes first because the
        // sound object's count reaches 0 only when no buffer holds a reference, so a test that
        // forgets to release one fails here.
        if (primary_)
            primary_->release();
        if (sound_) {
            EXPECT_EQ(sound_->release(), 0u) << "every buffer gave its reference back";
        }
    }

    // A ring of a steady square wave of the given amplitude, half a second.
    buffer_t* make_ring(uint32_t flags = buffer_control_volume | buffer_control_frequency, int16_t level = 8000,
                        uint32_t bytes = rate)
    {
        const wave_format_t format = pcm(1, rate);
        buffer_description_t description;
        description.flags = flags;
        description.bytes = bytes;
        description.format = &format;
        buffer_t* buffer = nullptr;
        EXPECT_EQ(sound_->create_sound_buffer(description, &buffer), ds_ok);
        void* first = nullptr;
        void* second = nullptr;
        uint32_t first_bytes = 0;
        uint32_t second_bytes = 0;
        EXPECT_EQ(buffer->lock(0, bytes, &first, &first_bytes, &second, &second_bytes), ds_ok);
        // A lock from offset 0 over the whole ring does not wrap, so the first part covers
        // everything and the second stays empty.
        auto* samples = static_cast<int16_t*>(first);
        for (uint32_t i = 0; i < first_bytes / 2; ++i)
            samples[i] = (i / 50) % 2 ? level : int16_t(-level);
        EXPECT_EQ(buffer->unlock(first, first_bytes, second, second_bytes), ds_ok);
        return buffer;
    }
    // Mixes the next frames into interleaved stereo, two floats a frame. On the memory device this
    // call is what makes time pass: cursors move and buffers end only as frames are rendered.
    std::vector<float> render(uint32_t frames)
    {
        std::vector<float> out(size_t(frames) * 2, 0.0f);
        EXPECT_TRUE(platform_dsound_render(sound_, out.data(), frames));
        return out;
    }
    // Channel 0 is left and 1 is right, so the loop starts there and steps by two. An empty render
    // gives 0 instead of a division by zero.
    static float rms(const std::vector<float>& samples, uint32_t channel)
    {
        double sum = 0.0;
        size_t count = 0;
        for (size_t i = channel; i < samples.size(); i += 2, ++count)
            sum += double(samples[i]) * samples[i];
        return count ? float(std::sqrt(sum / double(count))) : 0.0f;
    }
    // The position is in bytes of the ring, not in samples: 100 mono 16-bit samples played read as
    // 200.
    uint32_t cursor(buffer_t* buffer)
    {
        uint32_t play = 0;
        EXPECT_EQ(buffer->get_current_position(&play, nullptr), ds_ok);
        return play;
    }
    bool playing(buffer_t* buffer)
    {
        uint32_t status = 0;
        EXPECT_EQ(buffer->get_status(&status), ds_ok);
        return status & status_playing;
    }

    sound_t* sound_ = nullptr;
    buffer_t* primary_ = nullptr;
};

TEST_F(openal_dsound_test, buffers_the_output_cannot_play_are_refused)
{
    const wave_format_t mono = pcm(1, 22050);
    const wave_format_t stereo = pcm(2, 22050);
    const wave_format_t wide = pcm(6, 22050);
    wave_format_t crooked = pcm(1, 22050);
    crooked.block_align = 3;
    struct case_t {
        const char* name;
        uint32_t flags;
        uint32_t bytes;
        const wave_format_t* format;
        // Rows differ from a playable buffer in one respect where they can. The crooked block of 3
        // bytes divides 4410 evenly, so it is the block size itself that is refused, while 4411
        // bytes fail as half a sample over.
        result_t result;
    } cases[] = {
        {"mono", buffer_control_3d, 4410, &mono, ds_ok},
        {"stereo", 0, 4410 * 2, &stereo, ds_ok},
        {"stereo 3D", buffer_control_3d, 4410 * 2, &stereo, ds_error_invalid_parameter},
        {"six channels", 0, 4410 * 12, &wide, ds_error_invalid_parameter},
        {"no format", 0, 4410, nullptr, ds_error_invalid_parameter},
        {"crooked block", 0, 4410, &crooked, ds_error_invalid_parameter},
        {"part of a block", 0, 4411, &mono, ds_error_invalid_parameter},
        {"too small", 0, 2, &mono, ds_error_invalid_parameter},
        {"too large", 0, max_buffer_bytes + 1, &mono, ds_error_invalid_parameter},
        {"both mixers", buffer_location_deferred | buffer_location_software, 4410, &mono, ds_error_invalid_parameter},
    };
    for (const case_t& c : cases) {
        buffer_description_t description;
        description.flags = c.flags;
        description.bytes = c.bytes;
        description.format = c.format;
        buffer_t* buffer = nullptr;
        EXPECT_EQ(sound_->create_sound_buffer(description, &buffer), c.result) << c.name;
        // A refusal must also leave the pointer null, and a buffer that was made is released so
        // that TearDown finds no reference left.
        EXPECT_EQ(buffer != nullptr, c.result == ds_ok) << c.name;
        if (buffer)
            buffer->release();
    }
}

TEST_F(openal_dsound_test, a_lock_past_the_end_of_the_ring_wraps_to_its_start)
{
    buffer_t* buffer = make_ring(0, 0, 1000);
    // Offsets run from 0 to 999. 30 bytes from 990 leave 10 up to the end and 20 from the start,
    // while 100 from 900 end exactly at the edge and need no second part. Offset 1000 is already
    // outside, and 1001 bytes are more than the ring holds.
    struct case_t {
        uint32_t offset;
        uint32_t bytes;
        uint32_t first;
        uint32_t second;
        result_t result;
    } cases[] = {
        {0, 1000, 1000, 0, ds_ok}, {900, 100, 100, 0, ds_ok},  {990, 30, 10, 20, ds_ok},
        {1000, 2, 0, 0, ds_error_invalid_parameter},             {0, 1001, 0, 0, ds_error_invalid_parameter},
    };
    for (const case_t& c : cases) {
        void* first = nullptr;
        void* second = nullptr;
        uint32_t first_bytes = 0;
        uint32_t second_bytes = 0;
        EXPECT_EQ(buffer->lock(c.offset, c.bytes, &first, &first_bytes, &second, &second_bytes), c.result)
            << c.offset;
        // A refused lock opens no region, so there is nothing to unlock, and the lock after the
        // loop still succeeds.
        if (c.result != ds_ok)
            continue;
        EXPECT_EQ(first_bytes, c.first) << c.offset;
        EXPECT_EQ(second_bytes, c.second) << c.offset;
        EXPECT_EQ(second != nullptr, c.second > 0) << c.offset;
        // Marks written through the lock land in the ring at its unlock.
        std::memset(first, 0x11, first_bytes);
        if (second)
            std::memset(second, 0x22, second_bytes);
        EXPECT_EQ(buffer->unlock(first, first_bytes, second, second_bytes), ds_ok);
    }
    // Memory that no lock handed out is not taken back.
    uint8_t outside[4];
    EXPECT_EQ(buffer->unlock(outside, 4, nullptr, 0), ds_error_invalid_parameter);

    // The last lock ran from 990 round to 20: the second part is the ring's start.
    void* first = nullptr;
    void* second = nullptr;
    uint32_t first_bytes = 0;
    uint32_t second_bytes = 0;
    // Covers 980 to 999 and then 0 to 39, so head[10] is ring byte 990 and tail[19] is ring byte
    // 19. Both sides of each edge of the earlier writes can be seen in one lock.
    ASSERT_EQ(buffer->lock(980, 60, &first, &first_bytes, &second, &second_bytes), ds_ok);
    ASSERT_EQ(first_bytes, 20u);
    ASSERT_EQ(second_bytes, 40u);
    const auto* head = static_cast<const uint8_t*>(first);
    const auto* tail = static_cast<const uint8_t*>(second);
    EXPECT_EQ(head[9], 0x11);
    EXPECT_EQ(head[10], 0x11) << "990, from the first part";
    EXPECT_EQ(tail[19], 0x22) << "19, from the second part";
    EXPECT_EQ(tail[20], 0x11) << "20, from the lock of the whole ring";
    EXPECT_EQ(buffer->lock(0, 4, &first, &first_bytes, &second, &second_bytes), ds_error_invalid_call)
        << "one region at a time";
    // Closes the region opened at 980, which the refused lock left open. That lock was handed the
    // same variables, so the lengths are given as numbers here.
    EXPECT_EQ(buffer->unlock(first, 20, second, 40), ds_ok);
    buffer->release();
}

// The play cursor is what the mix consumed; a single play stops at the
// ring's end with the cursor back at its start, a looping one goes round.
TEST_F(openal_dsound_test, the_play_cursor_follows_what_was_mixed)
{
    // Both rings hold 44100 bytes, 22050 mono samples, so each rendered frame at the normal
    // frequency consumes 2 bytes.
    buffer_t* once = make_ring();
    buffer_t* round = make_ring();
    EXPECT_EQ(once->play(0), ds_ok);
    EXPECT_EQ(round->play(play_looping), ds_ok);
    render(rate / 10);
    // 4410 frames at 2 bytes each put both cursors at 8820.
    EXPECT_EQ(cursor(once), rate / 10 * 2);
    EXPECT_EQ(cursor(round), rate / 10 * 2);
    EXPECT_EQ(once->stop(), ds_ok);
    render(rate / 10);
    EXPECT_EQ(cursor(once), rate / 10 * 2) << "a stopped buffer keeps its place";
    EXPECT_EQ(once->play(0), ds_ok);
    // Play resumed at 8820 with 17640 frames left, so 22050 frames run past the end: the single
    // play stops and its cursor returns to 0.
    render(rate / 2);
    EXPECT_FALSE(playing(once));
    EXPECT_EQ(cursor(once), 0u);
    EXPECT_TRUE(playing(round));
    // Two short renders brought it to 17640, and the half second adds 44100 bytes, exactly one
    // turn, so it is at 17640 again.
    EXPECT_EQ(cursor(round), (rate / 10 * 2 + rate / 10 * 2 + rate) % rate);
    // An odd byte would split a 16-bit sample, so the position is rounded down to a block.
    EXPECT_EQ(round->set_current_position(1001), ds_ok);
    EXPECT_EQ(cursor(round), 1000u) << "whole blocks";
    EXPECT_EQ(round->set_frequency(rate * 2), ds_ok);
    render(rate / 20);
    // 2205 frames consume 4410 samples at double speed, 8820 bytes, which takes the cursor from
    // 1000 to 9820 without a wrap.
    EXPECT_EQ(cursor(round), 1000 + rate / 20 * 2 * 2) << "twice the frequency, twice as fast";
    once->release();
    round->release();
}

TEST_F(openal_dsound_test, volume_and_duplicates_shape_what_is_heard)
{
    buffer_t* ring = make_ring();
    ASSERT_EQ(ring->play(play_looping), ds_ok);
    // The level at the initial volume is the yardstick for the later measurements, so none of them
    // depends on an absolute loudness.
    const float full = rms(render(rate / 10), 0);
    EXPECT_GT(full, 0.05f);
    // Volume is in hundredths of a decibel: -6.02 dB is a factor of 10^(-6.02/20), very nearly one
    // half.
    ASSERT_EQ(ring->set_volume(-602), ds_ok);
    // This render is thrown away so that the frames around the change of volume stay out of the
    // measurement. The silent case below needs it most, being compared with exactly 0.
    render(256);
    EXPECT_NEAR(rms(render(rate / 10), 0), full / 2, full * 0.01f);
    ASSERT_EQ(ring->set_volume(volume_silent), ds_ok);
    render(256);
    EXPECT_EQ(rms(render(rate / 10), 0), 0.0f);
    // 0 is the loudest setting, since volume can only attenuate.
    EXPECT_EQ(ring->set_volume(1), ds_error_invalid_parameter);

    // A duplicate plays the same ring with its own settings.
    buffer_t* copy = nullptr;
    ASSERT_EQ(sound_->duplicate_sound_buffer(ring, &copy), ds_ok);
    ASSERT_EQ(copy->set_volume(0), ds_ok);
    ASSERT_EQ(copy->play(play_looping), ds_ok);
    // The original is still looping, but at silence, so all that is heard comes from the copy, and
    // its level must match the first measurement.
    EXPECT_NEAR(rms(render(rate / 10), 0), full, full * 0.01f);
    copy->release();
    ring->release();
}

TEST_F(openal_dsound_test, mixing_is_the_same_on_every_run)
{
    std::vector<float> runs[2];
    // Both runs use the same sound object with a fresh ring each, so the first must leave nothing
    // behind that shows in the second.
    for (std::vector<float>& run : runs) {
        buffer_t* ring = make_ring();
        ring->play(play_looping);
        run = render(rate / 5);
        ring->release();
    }
    // Compared float for float with no tolerance.
    EXPECT_EQ(runs[0], runs[1]);
}

TEST_F(openal_dsound_test, the_outputs_are_listed_after_the_default_one)
{
    std::vector<std::string> names;
    // A null id marks the default output. Returning true asks for the next entry; the context
    // pointer carries the list, because a lambda that captures could not become a plain function
    // pointer.
    auto collect = [](const void* id, const char* description, const char*, void* context) {
        auto* list = static_cast<std::vector<std::string>*>(context);
        list->push_back(std::string(description) + (id ? "" : " (default)"));
        return true;
    };
    // The unary plus turns the lambda into a function pointer, which can then be cast to the void*
    // the call takes.
    ASSERT_EQ(platform_dsound_enumerate(reinterpret_cast<void*>(+collect), &names), ds_ok);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names[0], "Default output (default)");
    EXPECT_EQ(platform_dsound_enumerate(nullptr, nullptr), ds_error_invalid_parameter);
    // Returning false ends the listing, so the count stays at 1 however many outputs there are.
    auto first_only = [](const void*, const char*, const char*, void* context) {
        ++*static_cast<int*>(context);
        return false;
    };
    int calls = 0;
    platform_dsound_enumerate(reinterpret_cast<void*>(+first_only), &calls);
    EXPECT_EQ(calls, 1);
}

// On a real output (OpenAL's null driver, which mixes as time passes) the
// sound object's own thread feeds the sources from the rings: a buffer left
// alone for about a second, as through a long frame, plays on through it
// instead of stopping once its short queue ran dry.
TEST(openal_dsound_feeder_threads, a_buffer_left_alone_plays_on_from_its_ring)
{
    // The final 0 keeps a driver list already set in the environment. The call has to come before
    // the first use of OpenAL in the process, which may be this test when it runs alone.
    setenv("ALSOFT_DRIVERS", "null", 0);
    void* made = nullptr;
    // No device is named, so the default output opens instead of the memory one the fixture uses,
    // where nothing would move without a render call.
    ASSERT_EQ(platform_dsound_create(nullptr, &made, nullptr), ds_ok);
    auto* sound = static_cast<sound_t*>(made);
    const wave_format_t format = pcm(1, rate);
    buffer_description_t description;
    description.flags = buffer_control_volume | buffer_control_frequency;
    // Two seconds of sound, 176400 bytes, so a single play is still well short of its end after
    // the sleep.
    description.bytes = 2 * rate * format.block_align;
    description.format = &format;
    buffer_t* buffer = nullptr;
    ASSERT_EQ(sound->create_sound_buffer(description, &buffer), ds_ok);
    ASSERT_EQ(buffer->play(0), ds_ok);

    // Nothing touches the buffer meanwhile, so any refill of its queue has to come from the feeder
    // thread.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    uint32_t cursor = 0;
    uint32_t status = 0;
    ASSERT_EQ(buffer->get_current_position(&cursor, nullptr), ds_ok);
    ASSERT_EQ(buffer->get_status(&status), ds_ok);
    // The source's own queue holds a tenth of a second; without a feeder
    // that is all it plays.
    EXPECT_GT(cursor, rate * format.block_align * 3 / 10);
    EXPECT_TRUE(status & status_playing) << "two seconds in the ring";
    buffer->release();
    // No primary buffer was made here, so once the one buffer is released this is the last
    // reference.
    EXPECT_EQ(sound->release(), 0u);
}

}  // namespace
}  // namespace zarel::openal_dsound_tests
