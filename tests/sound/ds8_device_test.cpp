/*
 * Drives the ds8 sound device against a fake DirectSound whose clock moves only when a test
 * advances it, so that volumes, ring contents and end times can be checked exactly. A sound is
 * acquired as a sample, the sample makes a channel, and the device's update then decodes into the
 * sample's ring and passes the channel's settings on to its buffer. 3D settings wait for a commit.
 * The device fixture makes its device on first use, so console variables and failures must be set
 * before that. The module fixture runs the scheduler instead, because there a guard process
 * decides when the device goes away.
 */
#include "sound/ds8_device.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "sound/sound_ogg.h"
#include "sound/sound_system.h"
#include "sound/ds8_module.h"
#include "sound_test_support.h"
#include "support/fake_dsound.h"
#include "support/temp_folder.h"
#include "system/cvar.h"
#include "system/hw_device.h"
#include "system/memory_server.h"
#include "system/process.h"
#include "zlcore/math/quat.h"

namespace zarel {
namespace {

TEST(ds8_device, gains_become_hundredths_of_a_decibel)
{
    // The volume is 2000 times the decimal logarithm of the gain: 0.5 gives -602 and 0.001 gives
    // -6000. The result stays within -10000 and 0, so a gain of 2 is no louder than 1. Zero,
    // negative and NaN gains have no usable logarithm and must come out as silence.
    struct case_t {
        float gain;
        int32_t volume;
    } cases[] = {{1.0f, 0}, {0.5f, -602}, {0.001f, -6000}, {0.00001f, -10000}, {0.0f, -10000}, {-1.0f, -10000},
                 {2.0f, 0}, {NAN, -10000}};
    for (const case_t& c : cases)
        EXPECT_EQ(ds8_volume_from_gain(c.gain), c.volume) << c.gain;
}

// Min 6, max 666 and rolloff 1: the output attenuates up to 333 m, the
// software fade takes over from there to silence at 666 m.
TEST(ds8_device, the_software_fade_runs_from_the_mid_distance_to_the_max)
{
    EXPECT_FLOAT_EQ(ds8_mid_distance(6.0f, 666.0f, 1.0f), 333.0f);
    // Between 333 and 666 the gain falls in a straight line: at 499.5 it is (666 - 499.5) / (666 -
    // 333) = 0.5. Up to 333 it stays 1, since the output does its own attenuation there, and past
    // 666 it stays 0 instead of going negative.
    struct case_t {
        float distance;
        float gain;
    } cases[] = {{0.0f, 1.0f}, {300.0f, 1.0f}, {333.0f, 1.0f}, {499.5f, 0.5f}, {666.0f, 0.0f}, {1000.0f, 0.0f}};
    for (const case_t& c : cases)
        EXPECT_FLOAT_EQ(ds8_distance_gain(c.distance, 6.0f, 666.0f, 1.0f), c.gain) << c.distance;
    // A mid distance below the min one: the fade spans min to max.
    EXPECT_FLOAT_EQ(ds8_distance_gain(10.0f, 6.0f, 14.0f, 0.1f), 0.5f);
    // With min and max equal the fade has no length to divide by; a distance beyond both is plain
    // silence.
    EXPECT_FLOAT_EQ(ds8_distance_gain(10.0f, 6.0f, 6.0f, 0.1f), 0.0f);
}

// The fake output is declared before the device and so outlives it; the device still calls into it
// while it shuts down.
class ds8_device_test : public test::sound_files_test {
protected:
    void SetUp() override
    {
        sound_files_test::SetUp();
        sound_register_cvars(1);
        ds8_register_cvars(1);
    }
    void TearDown() override
    {
        // The device goes first, while the variables it has linked and the files its samples read
        // from are still there. The rest is undone in the reverse order of SetUp.
        device_.reset();
        ds8_register_cvars(2);
        sound_register_cvars(2);
        sound_files_test::TearDown();
    }
    // Makes and starts the device on the first call and hands out the same one afterwards. A test
    // that wants init to see a changed variable has to set it before calling this, start() or
    // frame().
    ds8_device_t& device()
    {
        if (!device_) {
            device_ = std::make_unique<ds8_device_t>();
            EXPECT_TRUE(device_->init());
        }
        return *device_;
    }

    struct playing_t {
        sound::buffer_t* sample = nullptr;
        ds8_channel_t* channel = nullptr;
        test::fake_buffer_t* buffer = nullptr;
    };
    // A channel asked to play, as the sound system leaves it.
    playing_t start(const char* name, uint32_t flags)
    {
        playing_t made;
        made.sample = device().acquire_sample(name, flags);
        // A failed step leaves the remaining pointers null, which is why the tests assert on the
        // channel before they use the buffer.
        if (!made.sample)
            return made;
        made.channel = static_cast<ds8_channel_t*>(made.sample->create_channel(flags));
        if (!made.channel)
            return made;
        made.channel->play_flag = true;
        made.channel->changed = true;
        // Creating the channel duplicates the sample's buffer, and that duplicate is the newest
        // one in the fake. It has to be fetched here, before another sound makes a newer one.
        made.buffer = fake_.last_buffer();
        return made;
    }
    // One frame: the device's update, then that much time heard.
    void frame(double seconds)
    {
        // The update comes first, so what it writes and starts is already heard in the same frame.
        // With zero seconds this is an update alone, and no cursor moves.
        device().update();
        fake_.advance(seconds);
    }

    test::fake_dsound_t fake_;
    std::unique_ptr<ds8_device_t> device_;
};

TEST_F(ds8_device_test, init_opens_the_output_with_the_devices_mix_format_and_links_the_generic_variables)
{
    // Set before the first device() call, because init takes the mix format from it. Two channels
    // of 16 bits make a block of 4 bytes, and 22050 blocks a second make 88200 bytes.
    cvar_set_value(find_cvar("ds8_mix_rate"), "22050");
    test::recording_handler_t log;
    ds8_device_t& ds8 = device();
    EXPECT_EQ(ds8.state, uint32_t(HW_DEVICE_RUNNING));
    EXPECT_TRUE(log.has("[ds8] Available device : Fake output (fake.drv).", 0));
    EXPECT_TRUE(log.has("[ds8] Initialization OK.", 0));
    EXPECT_EQ(fake_.cooperative_level, uint32_t(dsound::cooperative_priority));
    EXPECT_EQ(fake_.mix_format.samples_per_second, 22050u);
    EXPECT_EQ(fake_.mix_format.channels, 2u);
    EXPECT_EQ(fake_.mix_format.bits_per_sample, 16u);
    EXPECT_EQ(fake_.mix_format.block_align, 4u);
    EXPECT_EQ(fake_.mix_format.bytes_per_second, 88200u);

    // While the device runs, s_mix_rate stands for ds8_mix_rate: it shows the same value and
    // passes a new one on. After the shutdown the link is gone, so the 11025 set below stays with
    // the generic variable and the device's own keeps 48000.
    cvar_t* generic = find_cvar("s_mix_rate");
    EXPECT_STREQ(cvar_value_string(generic), "22050");
    ASSERT_TRUE(cvar_set_value(generic, "48000"));
    EXPECT_STREQ(cvar_value_string(find_cvar("ds8_mix_rate")), "48000");

    ds8.shutdown();
    EXPECT_EQ(ds8.state, uint32_t(HW_DEVICE_SHUT_DOWN));
    EXPECT_EQ(fake_.live_sound_objects, 0u);
    ASSERT_TRUE(cvar_set_value(generic, "11025"));
    EXPECT_STREQ(cvar_value_string(find_cvar("ds8_mix_rate")), "48000");
}

TEST_F(ds8_device_test, a_failing_step_fails_the_init_and_leaves_nothing_open)
{
    // The steps are in the order init takes them, so each row has one more thing to undo than the
    // row before. The null call stands for an entry point that was never loaded, which no failure
    // in the fake can express.
    struct case_t {
        const char* call;
        const char* message;
    } cases[] = {
        {nullptr, "[ds8] DirectSound interfaces not present."},
        {"create", "[ds8] Error creating DirectSound [0x8a5d0003]"},
        {"cooperative", "[ds8] Error setting cooperative level [0x8a5d0003]"},
        {"primary", "[ds8] Error creating primary buffer [0x8a5d0003]"},
        {"set_format", "[ds8] Error setting primary buffer format [0x8a5d0003]"},
        {"get_listener", "[ds8] Error querying 3D listener [0x8a5d0003]"},
    };
    for (const case_t& c : cases) {
        fake_.failures.clear();
        // The entry point is global. It is put back right after init, before the checks, so that
        // the next row finds it again.
        const DirectSoundCreate8_t installed = dl_DirectSoundCreate8;
        if (c.call)
            fake_.failures[c.call] = dsound::ds_error_no_driver;
        else
            dl_DirectSoundCreate8 = nullptr;
        test::recording_handler_t log;
        ds8_device_t ds8;
        EXPECT_FALSE(ds8.init()) << c.message;
        dl_DirectSoundCreate8 = installed;
        EXPECT_TRUE(log.has(c.message, 3)) << c.message;
        EXPECT_EQ(ds8.state, uint32_t(HW_DEVICE_SHUT_DOWN)) << c.message;
        EXPECT_EQ(fake_.live_sound_objects, 0u) << c.message;
        // A failed init must not leave the generic variable linked to the ds8 one, or a later
        // change would reach a device that never started.
        EXPECT_EQ(find_cvar("s_mix_rate")->chain_next, nullptr) << c.message;
    }
}

// Detection makes one sound object and keeps it for the start that follows,
// which makes none of its own; the end drops it, and so does a device that
// never starts.
TEST_F(ds8_device_test, detection_keeps_its_sound_object_for_the_start)
{
    ds8_device_t ds8;
    EXPECT_TRUE(ds8.detect());
    // sound_objects counts what was ever made and live_sound_objects what is still held. The pair
    // tells an object that was reused from one that was dropped and made anew.
    EXPECT_EQ(fake_.sound_objects, 1u);
    EXPECT_EQ(fake_.live_sound_objects, 1u);
    EXPECT_TRUE(ds8.init());
    EXPECT_EQ(fake_.sound_objects, 1u);
    ds8.shutdown();
    EXPECT_EQ(fake_.live_sound_objects, 0u);
    // The shutdown dropped the object kept from detection, so this start has to make its own and
    // the total goes to 2.
    EXPECT_TRUE(ds8.init());
    EXPECT_EQ(fake_.sound_objects, 2u);
    ds8.shutdown();
    {
        ds8_device_t unused;
        EXPECT_TRUE(unused.detect());
        // Detecting twice must not pile up objects: one is live afterwards, and the destructor
        // drops it although init was never called.
        EXPECT_TRUE(unused.detect());
        EXPECT_EQ(fake_.live_sound_objects, 1u);
    }
    EXPECT_EQ(fake_.live_sound_objects, 0u);
    // Nothing is kept from before at this point, so detect has to create an object and meets the
    // failure.
    fake_.failures["create"] = dsound::ds_error_no_driver;
    EXPECT_FALSE(ds8.detect());
    const DirectSoundCreate8_t installed = dl_DirectSoundCreate8;
    dl_DirectSoundCreate8 = nullptr;
    EXPECT_FALSE(ds8.detect());
    dl_DirectSoundCreate8 = installed;
}

// The listener goes over in the output's left-handed frame, deferred until
// the commit; turned upside down it swaps left and right.
TEST_F(ds8_device_test, the_listener_is_deferred_with_z_turned_round)
{
    for (const char* reverse : {"0", "1"}) {
        ds8_device_t& ds8 = device();
        cvar_set_value(&sound_reverse_stereo_cvar(), reverse);
        // The quaternion has its real part first: cosine and sine of 45 degrees about y make a
        // turn of 90 degrees. The view along -z becomes -x, which turning z round leaves as it is,
        // so front.x is -1 in both passes.
        const float half = std::sqrt(0.5f);
        ds8.listener.position = {1.0f, 2.0f, 3.0f};
        ds8.listener.velocity = {0.0f, 0.0f, 4.0f};
        ds8.listener.orientation = {half, 0.0f, half, 0.0f};  // a quarter turn to the left
        ds8.listener.rolloff_factor = 2.0f;
        ds8.set_listener();
        EXPECT_FLOAT_EQ(fake_.listener.position.z, 0.0f) << "applied before the commit";
        ds8.commit();
        const dsound::listener_params_t& l = fake_.listener;
        EXPECT_FLOAT_EQ(l.position.x, 1.0f);
        EXPECT_FLOAT_EQ(l.position.z, -3.0f);
        EXPECT_FLOAT_EQ(l.velocity.z, -4.0f);
        EXPECT_NEAR(l.front.x, -1.0f, 1e-6f);
        EXPECT_NEAR(l.front.z, 0.0f, 1e-6f);
        EXPECT_NEAR(l.top.y, reverse[0] == '1' ? -1.0f : 1.0f, 1e-6f);
        EXPECT_FLOAT_EQ(l.rolloff_factor, 2.0f);
        // The device and the fake live through both passes. Without this reset the second pass
        // would find the first one's position and the check before the commit would fail.
        fake_.listener = dsound::listener_params_t();
    }
}

TEST_F(ds8_device_test, non_streamed_sounds_share_samples_of_one_kind_and_streamed_ones_never)
{
    // Looping does not make a sample of another kind, while 3D and streaming do. Two streamed
    // sounds stay apart even with equal flags, since each needs its own place in the file.
    struct case_t {
        uint32_t first;
        uint32_t second;
        bool shared;
    } cases[] = {
        {0, 0, true},
        {SOUND_LOOPED, 0, true},
        {SOUND_3D, SOUND_3D, true},
        {SOUND_STREAMED, SOUND_STREAMED, false},
        {0, SOUND_STREAMED, false},
        {0, SOUND_3D, false},
    };
    for (const case_t& c : cases) {
        ds8_device_t& ds8 = device();
        sound::buffer_t* first = ds8.acquire_sample("/mono_1s.ogg", c.first);
        sound::buffer_t* second = ds8.acquire_sample("/mono_1s.ogg", c.second);
        ASSERT_TRUE(first && second);
        EXPECT_EQ(first == second, c.shared) << c.first << " " << c.second;
        EXPECT_EQ(ds8.samples().size(), c.shared ? 1u : 2u);
        // One sample is left here in either case: the shared one is still held by the second
        // acquire, and of two separate ones only the first is gone. The list must be empty only
        // after the second release.
        ds8.release_sample(first);
        EXPECT_EQ(ds8.samples().size(), 1u);
        ds8.release_sample(second);
        EXPECT_TRUE(ds8.samples().empty());
    }
}

TEST_F(ds8_device_test, samples_that_cannot_be_made_say_why)
{
    struct case_t {
        const char* name;
        uint32_t flags;
        const char* message;
    } cases[] = {
        {"/music.ogg", SOUND_3D, "[ds8] Error creating sound buffer - stereo 3D sounds not supported (/music.ogg)."},
        {"/missing.ogg", 0, "[ds8] Error opening sound file (/missing.ogg)!"},
        {"/not_ogg.ogg", 0, "[ds8] Error opening sound file (/not_ogg.ogg)!"},
    };
    for (const case_t& c : cases) {
        test::recording_handler_t log;
        EXPECT_EQ(device().acquire_sample(c.name, c.flags), nullptr) << c.name;
        EXPECT_TRUE(log.has(c.message, 3)) << c.name;
        EXPECT_TRUE(device().samples().empty());
    }
    // The file opens this time and the failure comes from the output, so the message ends with the
    // output's error code.
    fake_.failures["buffer"] = dsound::ds_error_out_of_memory;
    test::recording_handler_t log;
    EXPECT_EQ(device().acquire_sample("/mono_1s.ogg", 0), nullptr);
    EXPECT_TRUE(log.has("[ds8] Error creating sound buffer (/mono_1s.ogg) [0x8a5d0004]", 3));
}

// Rings: a second of a streamed sound, ten of streamed music, the whole of
// anything else; a quarter second (whole blocks) written a frame.
TEST_F(ds8_device_test, rings_are_sized_by_kind_and_filled_a_quarter_second_a_frame)
{
    // /mono_1s.ogg has 44100 bytes a second; a quarter is 11025, cut to 11024 to keep whole 2-byte
    // blocks. /music.ogg is stereo at 176400 bytes a second, which gives 1764000 for ten seconds
    // and 264600 for its whole length. The looped tone has only 8820 bytes, less than a quarter
    // second, so the ring limits the write.
    struct case_t {
        const char* name;
        uint32_t flags;
        uint32_t size;
        uint32_t chunk;
    } cases[] = {
        {"/mono_1s.ogg", SOUND_STREAMED, 44100, 11024},
        {"/music.ogg", SOUND_STREAMED | SOUND_MUSIC, 1764000, 44100},
        {"/music.ogg", 0, 264600, 44100},
        {"/tone_44k.ogg", SOUND_LOOPED | SOUND_3D, 8820, 8820},
    };
    for (const case_t& c : cases) {
        playing_t sound = start(c.name, c.flags);
        ASSERT_TRUE(sound.channel) << c.name;
        EXPECT_EQ(sound.sample->buffer_size, c.size) << c.name;
        frame(0.0);
        // The decoder writes through the sample's own buffer. The duplicate shares that memory,
        // which is why other tests can read the ring through it, but it must never be locked
        // itself.
        ASSERT_EQ(sound.buffer->locks.size(), 0u) << "the channel's duplicate is never locked";
        auto* ds8 = static_cast<ds8_sample_t*>(sound.sample);
        EXPECT_EQ(ds8->write_position, c.chunk) << c.name;
        EXPECT_EQ(ds8->decoded, c.chunk) << c.name;
        // Ready means more than a quarter of the ring is filled. The first row just misses it,
        // with 11024 against 11025, and only the tone, filled in one go, passes after a single
        // frame.
        EXPECT_EQ(ds8->ready(), c.chunk > c.size / 4) << c.name;
        sound.sample->destroy_channel(sound.channel);
        device().release_sample(sound.sample);
    }
}

TEST_F(ds8_device_test, channel_parameters_become_volume_frequency_and_3d_settings)
{
    playing_t sound = start("/tone_44k.ogg", SOUND_3D | SOUND_LOOPED);
    ASSERT_TRUE(sound.channel);
    sound.channel->position = {0.0f, 0.0f, -499.5f};
    sound.channel->min_distance = 6.0f;
    sound.channel->max_distance = 666.0f;
    sound.channel->volume = 0.5f;
    frame(0.0);
    // The channel's gain of 0.5 and the software fade of 0.5 at 499.5 m multiply to 0.25, which is
    // -1204 hundredths of a decibel.
    EXPECT_EQ(sound.buffer->volume, -1204);
    EXPECT_EQ(sound.buffer->frequency, 44100u);
    EXPECT_FLOAT_EQ(sound.buffer->pending_3d.position.z, 499.5f);
    EXPECT_FLOAT_EQ(sound.buffer->pending_3d.min_distance, 6.0f);
    // The output is given the mid distance instead of the channel's 666, because the fade covers
    // the rest of the way.
    EXPECT_FLOAT_EQ(sound.buffer->pending_3d.max_distance, 333.0f);
    EXPECT_EQ(sound.buffer->pending_3d.inside_cone_angle, 360u);
    EXPECT_FLOAT_EQ(sound.buffer->pending_3d.cone_orientation.x, 1.0f);
    // params_3d is what is in effect and pending_3d what waits: until the commit the old maximum
    // must still apply.
    EXPECT_FLOAT_EQ(sound.buffer->params_3d.max_distance, dsound::buffer_3d_params_t().max_distance);
    device().commit();
    EXPECT_FLOAT_EQ(sound.buffer->params_3d.max_distance, 333.0f);

    // The frequency is 44100 times the pitch, kept within 100 and 100000: a pitch of 0.001 asks
    // for 44.1 and gets 100, a pitch of 3 asks for 132300 and gets 100000. NaN ends at the
    // minimum, and each limit reached is reported.
    struct case_t {
        float pitch;
        uint32_t frequency;
        const char* warning;
    } cases[] = {
        {1.0f, 44100, nullptr},
        {0.001f, 100, "[ds8] set_freqency - value below minimum (44.1) (/tone_44k.ogg)"},
        {3.0f, 100000, "[ds8] set_freqency - value above maximum (132300.0) (/tone_44k.ogg)"},
        {NAN, 100, "[ds8] set_freqency - value below minimum (nan) (/tone_44k.ogg)"},
    };
    for (const case_t& c : cases) {
        test::recording_handler_t log;
        sound.channel->pitch = c.pitch;
        sound.channel->changed = true;
        frame(0.0);
        EXPECT_EQ(sound.buffer->frequency, c.frequency) << c.pitch;
        if (c.warning)
            EXPECT_TRUE(log.has(c.warning, 1)) << c.pitch;
        else
            EXPECT_FALSE(log.has_prefix("[ds8] set_freqency")) << c.pitch;
    }
}

// The clock hears a third of a second a frame while the decoder writes a
// quarter: the channel pauses once a quarter of the ring or less is ready,
// waits while the ring fills, and goes on. What it heard before the pause
// still counts: it ends once the sound's length was heard in all.
TEST_F(ds8_device_test, a_streamed_sound_pauses_while_its_decoder_falls_behind_and_ends_on_time)
{
    playing_t sound = start("/long_mono.ogg", SOUND_STREAMED);
    ASSERT_TRUE(sound.channel);
    uint32_t pauses = 0;
    uint32_t frames = 0;
    uint64_t heard = 0;
    bool was_playing = false;
    // The limit of 200 frames only keeps a channel that never ends from hanging the test.
    while (sound.channel->play_flag && frames < 200) {
        const uint32_t before = sound.buffer->cursor;
        const bool playing = sound.buffer->playing;
        frame(1.0 / 3.0);
        // The cursor wraps at the ring's 44100 bytes: from 40000 to 10600 is 10600 + 44100 - 40000
        // = 14700 bytes, a third of a second. Frames in which the buffer only starts are left out,
        // so the sum can fall short and is checked only against an upper bound.
        if (playing)
            heard += (sound.buffer->cursor + 44100 - before) % 44100;
        // A buffer that stops while play_flag is still set is waiting for data; at the sound's end
        // the flag is cleared too, and that is no pause.
        if (was_playing && !sound.buffer->playing && sound.channel->play_flag)
            ++pauses;
        was_playing = sound.buffer->playing;
        ++frames;
    }
    EXPECT_FALSE(sound.channel->play_flag);
    EXPECT_GE(pauses, 1u);
    EXPECT_GT(sound.buffer->plays, 1u);
    const uint64_t length = 66150 * 2;
    EXPECT_GE(sound.channel->bytes_played, length);
    // The end is noticed in an update, so up to one frame of 14700 bytes and one block may be
    // heard beyond the 132300 of the sound.
    EXPECT_LT(sound.channel->bytes_played, length + 44100 / 3 + 2);
    EXPECT_LT(heard, length + 44100 / 3 + 2);
}

// The truncated sound holds fewer frames than a second: the rest of the
// streamed ring is silence, and the channel ends once those frames were heard.
TEST_F(ds8_device_test, a_truncated_sound_ends_in_silence)
{
    playing_t sound = start("/truncated.ogg", SOUND_STREAMED);
    ASSERT_TRUE(sound.channel);
    const uint64_t length = sound.sample->total_to_play;
    ASSERT_LT(length, 44100u);
    // A fill writes 11024 bytes, so four reach 44096 of the ring's 44100 and a fifth frame is
    // needed. With no time passing, nothing is heard while the ring fills.
    for (int i = 0; i < 5; ++i)
        frame(0.0);
    const std::vector<uint8_t> tail = sound.buffer->bytes_at(uint32_t(length), 44100 - uint32_t(length) - 2);
    EXPECT_EQ(tail, std::vector<uint8_t>(tail.size(), 0));
    for (int i = 0; i < 20 && sound.channel->play_flag; ++i)
        frame(0.1);
    EXPECT_FALSE(sound.channel->play_flag);
    // One frame of 0.1 s is 4410 bytes, the most the end may be noticed late, plus a block.
    EXPECT_LT(sound.channel->bytes_played, length + 4410 + 2);
}

// A looped streamed sound shorter than the quarter second a fill asks for
// (0.1 s here): each fill goes round it as often as it needs, and it plays
// on for as long as it is wanted.
TEST_F(ds8_device_test, a_short_looped_stream_keeps_looping)
{
    test::recording_handler_t log;
    playing_t sound = start("/tone_44k.ogg", SOUND_STREAMED | SOUND_LOOPED);
    ASSERT_TRUE(sound.channel);
    frame(0.0);
    // A fill here is 22050 bytes and a pass 8820, so one fill holds two and a half passes. The
    // three comparisons below check both whole passes and the half.
    const uint32_t pass = 4410 * 2;
    const std::vector<uint8_t> first = sound.buffer->bytes_at(0, pass);
    EXPECT_NE(first, std::vector<uint8_t>(pass, 0));
    EXPECT_EQ(sound.buffer->bytes_at(pass, pass), first);
    EXPECT_EQ(sound.buffer->bytes_at(2 * pass, pass / 2), std::vector<uint8_t>(first.begin(), first.begin() + pass / 2));
    for (int i = 0; i < 30; ++i)
        frame(0.1);
    auto* sample = static_cast<ds8_sample_t*>(sound.sample);
    EXPECT_TRUE(sound.channel->play_flag);
    EXPECT_TRUE(sound.buffer->playing);
    EXPECT_FALSE(sample->ended);
    // Three seconds are 264600 bytes; with a ring of one second taken off, 176400 remain, which is
    // twenty passes of the sound.
    EXPECT_GT(sample->decoded, uint64_t(3 * 44100 * 2 - 44100 * 2));
    EXPECT_FALSE(log.has_prefix("[ogg]"));
}

// A decoder that cannot go on ends the sample where it stopped, even a
// looped one: the rest of the fill is silence.
TEST_F(ds8_device_test, a_broken_stream_ends_its_sample_with_silence)
{
    playing_t sound = start("/loop_half.ogg", SOUND_LOOPED);
    ASSERT_TRUE(sound.channel);
    // The streamer is swapped before the first frame, since acquiring the sample has decoded
    // nothing yet. That way the fill fails at its very first byte.
    auto* sample = static_cast<ds8_sample_t*>(sound.sample);
    test::recording_handler_t log;
    // A streamer over a file that is no sound: it never decodes a byte.
    sample->streamer = std::make_unique<sound::ogg_streamer_t>(fs_open_read("/not_ogg.ogg"));
    frame(0.0);
    EXPECT_TRUE(sample->ended);
    // The length to play is cut to what was decoded, here nothing, and this is what lets a looped
    // channel end at all.
    EXPECT_EQ(sample->total_to_play, 0u);
    EXPECT_TRUE(log.has("[ogg] Streamer - file not recognised.", 3));
    const std::vector<uint8_t> ring = sound.buffer->bytes_at(0, 11024);
    EXPECT_EQ(ring, std::vector<uint8_t>(11024, 0));
    for (int i = 0; i < 4; ++i)
        frame(0.05);
    EXPECT_FALSE(sound.channel->play_flag);
}

TEST_F(ds8_device_test, suspending_stops_the_channels_and_resuming_plays_them_on)
{
    playing_t sound = start("/loop_half.ogg", SOUND_LOOPED);
    ASSERT_TRUE(sound.channel);
    frame(0.0);
    frame(0.1);
    ASSERT_TRUE(sound.buffer->playing);
    // No time passes between the suspend and the last check, so the cursor must be the very same:
    // resuming goes on from there instead of starting over.
    const uint32_t cursor = sound.buffer->cursor;
    device().suspend();
    EXPECT_EQ(device().state, uint32_t(HW_DEVICE_SUSPENDED));
    EXPECT_FALSE(sound.buffer->playing);
    // The flag keeps the wish to play while the buffer is stopped; without it the device could not
    // tell which channels to play on.
    EXPECT_TRUE(sound.channel->play_flag);
    device().resume();
    EXPECT_EQ(device().state, uint32_t(HW_DEVICE_RUNNING));
    frame(0.0);
    EXPECT_TRUE(sound.buffer->playing);
    EXPECT_EQ(sound.buffer->cursor, cursor);
}

class ds8_module_test : public testing::Test {
protected:
    void SetUp() override
    {
        reset_process_list();
        spawn_process(new memory_server_t(256u << 10));
        sound_register_cvars(1);
    }
    void TearDown() override
    {
        // Processes end over several ticks, so the scheduler runs until none is left, for 30
        // frames at most, before the list is reset.
        signal_all_processes();
        for (int frame = 0; frame < 30 && scheduler_tick() != 0; ++frame) {
        }
        reset_process_list();
        sound_register_cvars(2);
    }
};

TEST_F(ds8_module_test, the_module_keeps_the_device_in_the_table_until_its_guard_stops)
{
    // An output that cannot be created still gets its device into the table, marked as not
    // detected. Selecting it then fails and no device is current.
    for (bool present : {true, false}) {
        test::fake_dsound_t fake;
        if (!present)
            fake.failures["create"] = dsound::ds_error_no_driver;
        test::recording_handler_t log;
        const uint32_t devices = hw_device_count();
        ASSERT_TRUE(get_ds8_module().init());
        ds8_device_t* ds8 = sound::ds8_device();
        ASSERT_NE(ds8, nullptr);
        EXPECT_EQ(hw_device_count(), devices + 1);
        EXPECT_EQ(ds8->detected, present);
        EXPECT_EQ(log.has("[hw] device ds8 not detected...", 1), !present);
        EXPECT_NE(find_cvar("ds8_mix_rate"), nullptr);

        EXPECT_EQ(sound_select_named_device(), present);
        EXPECT_EQ(sound_current_device(), present ? ds8 : nullptr);
        EXPECT_TRUE(log.has(present ? "[snd] select device (ds8)" : "[snd] select device = NULL", 0));

        // A running device holds its guard.
        vprocess* guard = find_process("__dl_guard");
        // The signal asks every process to stop. With a device running, the guard stays in the
        // stopping state and the device stays in the table; without one, both are gone within the
        // five ticks.
        signal_all_processes();
        for (int frame = 0; frame < 5; ++frame)
            scheduler_tick();
        EXPECT_EQ(sound::ds8_device() != nullptr, present);
        // Only in this case is the guard sure to be alive still, so its state is read nowhere
        // else.
        if (present) {
            EXPECT_EQ(guard->state, uint32_t(PROCESS_STOPPING));
        }
        // Shutting the device down releases the guard, which takes the device out of the table in
        // the ticks that follow.
        sound_shutdown_devices();
        for (int frame = 0; frame < 5; ++frame)
            scheduler_tick();
        EXPECT_EQ(sound::ds8_device(), nullptr);
        EXPECT_EQ(hw_device_count(), devices);
        EXPECT_TRUE(get_ds8_module().shutdown());
        EXPECT_EQ(find_cvar("ds8_mix_rate"), nullptr);
        // The signal stopped the memory server along with the rest, so the next round needs a
        // fresh list and a server of its own.
        reset_process_list();
        spawn_process(new memory_server_t(256u << 10));
    }
}

}  // namespace
}  // namespace zarel
