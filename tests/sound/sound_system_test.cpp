/*
 * Runs the sound system frame by frame against a fake output and reads the results from each
 * sound's flags, its channel, the output's counters and the log. A test makes sounds, marks them
 * with play(), then calls frame(), since a request turns into a channel during the frame's update
 * and not in play() itself. Volumes, the listener, the active group and the chosen device are
 * process-wide, so the fixture sets them up before a test and takes them down in reverse. Most
 * cases turn on the difference between a sound that is asked for and one that holds a channel.
 */
#include "sound/sound_system.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sound/ds8_device.h"
#include "sound/ds8_module.h"
#include "sound/sound_unit.h"
#include "sound_test_support.h"
#include "support/fake_dsound.h"
#include "support/temp_folder.h"
#include "system/console.h"
#include "system/cvar.h"
#include "system/process.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

// The sound system over the ds8 device on a fake output whose clock moves
// only as the test says.
class sound_system_test : public test::sound_files_test {
protected:
    void SetUp() override
    {
        // The base fixture roots the file system in the folder of generated sounds, so it comes
        // first here and last in TearDown.
        sound_files_test::SetUp();
        acquire_default_unit_system();
        sound_register_cvars(1);
        ds8_register_cvars(1);
        // Group and listener are global and a test may leave them changed: the one on channel
        // parameters ends with the listener at x = 3. Both are put back before a device is chosen.
        sound_set_active_group(-1);
        sound_set_listener(placement_t(), vec3_t{0.0f, 0.0f, 0.0f});
        device_ = std::make_unique<ds8_device_t>();
        // The fixture sets this mark itself; choosing a device by name refuses a device without
        // it.
        device_->detected = true;
        ASSERT_TRUE(sound_select_device(device_.get()));
    }
    void TearDown() override
    {
        // The system lets go of the device while the sounds still exist; device_ is freed further
        // down, when nothing is selected any more.
        sound_select_device(nullptr);
        // A link reads null once its sound is destroyed, so sounds that ended during the test are
        // not destroyed twice.
        for (link_ptr_t<sound_u>& link : links_)
            if (sound_u* live = link.get())
                destroy_unit(live);
        links_.clear();
        // Destruction is deferred, so it has to be run before the count is checked and before the
        // unit system is released. The count also catches a sound that no link holds.
        run_deferred_unit_destruction();
        EXPECT_EQ(sound_live_count(), 0u);
        device_.reset();
        ds8_register_cvars(2);
        sound_register_cvars(2);
        release_default_unit_system();
        sound_files_test::TearDown();
    }

    // A sound the test holds by a link, destroyed at the end unless it went.
    sound_u* make(const char* name, uint32_t flags, int32_t group = -1)
    {
        sound_u* sound = sound_create(name, flags, group);
        links_.emplace_back(sound);
        return sound;
    }
    // One frame as the main loop runs it: the device, the game's update,
    // the end of the step; then that much time is heard.
    void frame(double seconds = 0.0)
    {
        // The device goes first because its update notices sounds that have run out; sound_update
        // then acts on that in the same frame.
        if (sound_device_t* device = sound_current_device())
            if (device->state == HW_DEVICE_RUNNING)
                device->update();
        sound_update();
        run_deferred_unit_destruction();
        // Time passes after the updates, so an end reached here is seen by the next call. With the
        // default of 0 a frame handles requests and no sound plays on.
        fake_.advance(seconds);
    }
    // Holding a channel and being asked for are separate: a looped sound out of range is requested
    // but not heard.
    static bool heard(const sound_u* sound) { return (sound->flags & SOUND_CHANNEL_HELD) != 0; }
    static bool requested(const sound_u* sound) { return (sound->flags & SOUND_PLAY_REQUESTED) != 0; }

    // Declared before the device, so it is built earlier and destroyed later.
    test::fake_dsound_t fake_;
    std::unique_ptr<ds8_device_t> device_;
    std::vector<link_ptr_t<sound_u>> links_;
};

TEST_F(sound_system_test, a_created_sound_has_the_systems_distances_and_waits_to_be_asked)
{
    sound_u* sound = make("/mono_1s.ogg", SOUND_3D, 7);
    EXPECT_FLOAT_EQ(sound->min_distance, 6.0f);
    EXPECT_FLOAT_EQ(sound->max_distance, 666.0f);
    EXPECT_FLOAT_EQ(sound->volume, 1.0f);
    EXPECT_FLOAT_EQ(sound->pitch, 1.0f);
    EXPECT_EQ(sound->flags, uint32_t(SOUND_3D | SOUND_CHANGED | SOUND_SUSPENDED));
    EXPECT_EQ(sound->group_key, 7);
    EXPECT_EQ(sound->sample_name, "/mono_1s.ogg");
    EXPECT_EQ(sound_live_count(), 1u);
    EXPECT_EQ(sound->reference_count(), 2u) << "the live list and the test's link";
    frame();
    EXPECT_FALSE(heard(sound));
    // Without play() the frame does not even make a buffer for the sample.
    EXPECT_TRUE(fake_.buffers.empty());
}

TEST_F(sound_system_test, a_heard_sound_gets_its_parameters_on_its_channel)
{
    cvar_set_value(find_cvar("s_sfx_volume"), "0.5");
    sound_set_group_volume(1.0f);
    sound_u* sound = make("/tone_44k.ogg", SOUND_3D | SOUND_LOOPED);
    sound->volume_group = sound_find_group(100);
    sound->volume = 0.8f;
    sound->pitch = 0.5f;
    // The distance to the listener at the origin is 5, well within the maximum of 666, so the
    // sound gets a channel.
    sound->set_position({3.0f, 0.0f, 4.0f});
    sound->play();
    frame();
    ASSERT_TRUE(heard(sound));
    sound_channel_t* channel = sound->channel;
    EXPECT_TRUE(channel->play_flag);
    // Sound volume times effects volume times group volume: 0.8 * 0.5 * 1.0 = 0.4. With the group
    // at 0.5 below it becomes 0.2, on the same channel and without another play().
    EXPECT_FLOAT_EQ(channel->volume, 0.4f);
    EXPECT_FLOAT_EQ(channel->pitch, 0.5f);
    EXPECT_FLOAT_EQ(channel->position.z, 4.0f);
    EXPECT_FLOAT_EQ(channel->max_distance, 666.0f);
    EXPECT_EQ(fake_.commits, 1u);

    sound_set_group_volume(0.5f);
    frame();
    EXPECT_FLOAT_EQ(channel->volume, 0.2f);
    sound_set_listener(placement_t{{3.0f, 0.0f, 0.0f}, quat_t()}, vec3_t{0.0f, 0.0f, 0.0f});
    // Moving the listener marks the sound as changed at once; the output learns the new position
    // in the next frame.
    EXPECT_TRUE(sound->flags & SOUND_CHANGED);
    frame();
    EXPECT_FLOAT_EQ(fake_.listener.position.x, 3.0f);
}

// The edge cases of requests: categories, range, groups.
TEST_F(sound_system_test, requests_follow_categories_range_and_the_active_group)
{
    // Disabled effects drop a single sound but keep a looped one waiting.
    {
        cvar_set_value(find_cvar("s_sfx_enabled"), "0");
        sound_u* once = make("/mono_1s.ogg", 0);
        sound_u* looped = make("/loop_half.ogg", SOUND_LOOPED);
        sound_u* music = make("/music.ogg", SOUND_MUSIC);
        for (sound_u* sound : {once, looped, music})
            sound->play();
        frame();
        EXPECT_FALSE(requested(once));
        EXPECT_FALSE(heard(once));
        EXPECT_TRUE(requested(looped));
        EXPECT_FALSE(heard(looped));
        EXPECT_TRUE(heard(music)) << "music is not an effect";
        // Enabling effects brings back the looped sound without a new play(), because its request
        // was kept. The single one lost its request and stays silent.
        cvar_set_value(find_cvar("s_sfx_enabled"), "1");
        frame();
        EXPECT_FALSE(heard(once));
        EXPECT_TRUE(heard(looped));
        // The music was made without SOUND_LOOPED, so disabling its category drops the request
        // just as it does for a single effect.
        cvar_set_value(find_cvar("s_music_enabled"), "0");
        frame();
        EXPECT_FALSE(heard(music));
        EXPECT_FALSE(requested(music));
    }
    // Beyond its max distance a 3D sound is silent until the listener nears.
    {
        sound_u* far = make("/loop_half.ogg", SOUND_3D | SOUND_LOOPED);
        // 1000 away from the listener, beyond the default maximum of 666.
        far->set_position({0.0f, 0.0f, -1000.0f});
        far->play();
        frame();
        EXPECT_FALSE(heard(far));
        EXPECT_TRUE(requested(far));
        // The distance is now 1000 - 400 = 600, inside 666, and the waiting request is enough to
        // start the sound.
        sound_set_listener(placement_t{{0.0f, 0.0f, -400.0f}, quat_t()}, vec3_t{0.0f, 0.0f, 0.0f});
        frame();
        EXPECT_TRUE(heard(far));
        sound_set_listener(placement_t(), vec3_t{0.0f, 0.0f, 0.0f});
        frame();
        EXPECT_FALSE(heard(far));
    }
    // Group 20 suspends every other key but -1; back again, looped ones resume.
    {
        sound_set_active_group(10);
        sound_u* ten = make("/loop_half.ogg", SOUND_LOOPED, 10);
        sound_u* ten_once = make("/long_mono.ogg", 0, 10);
        sound_u* twenty = make("/loop_half.ogg", SOUND_LOOPED, 20);
        sound_u* every = make("/loop_half.ogg", SOUND_LOOPED, -1);
        // The sound is suspended from its creation, before any play() or frame.
        EXPECT_TRUE(twenty->flags & SOUND_SUSPENDED);
        for (sound_u* sound : {ten, ten_once, twenty, every})
            sound->play();
        frame();
        EXPECT_TRUE(heard(ten) && heard(ten_once) && heard(every));
        EXPECT_FALSE(heard(twenty));
        sound_set_active_group(20);
        frame();
        EXPECT_FALSE(heard(ten) || heard(ten_once));
        EXPECT_TRUE(heard(twenty) && heard(every));
        sound_set_active_group(10);
        frame();
        EXPECT_TRUE(heard(ten) && heard(every));
        // No time passes in these frames, so the 3 s sound has not run out: switching groups ended
        // it, and a single sound does not resume.
        EXPECT_FALSE(heard(ten_once) || heard(twenty));
        sound_set_active_group(-1);
    }
}

TEST_F(sound_system_test, owned_sounds_go_in_the_frame_they_end_or_at_once_when_they_cannot_be_heard)
{
    sound_u* sound = sound_play_owned("/tone_44k.ogg", 0, -1);
    ASSERT_NE(sound, nullptr);
    // The link does not keep the sound alive; it turns null when the system destroys it, which is
    // how the test sees the end.
    link_ptr_t<sound_u> link(sound);
    EXPECT_TRUE(requested(sound));
    EXPECT_EQ(sound_owned_count(), 1u);
    frame();
    EXPECT_TRUE(heard(sound));
    // The tone lasts 0.1 s, so 0.2 s runs past its end, but this call's device update came before
    // that time passed.
    frame(0.2);
    EXPECT_NE(link.get(), nullptr) << "the device notices the end in its next update";
    frame();
    EXPECT_EQ(link.get(), nullptr);
    EXPECT_EQ(sound_owned_count(), 0u);

    cvar_set_value(find_cvar("s_sfx_enabled"), "0");
    // A looped sound made by make() would wait here for effects to be enabled; an owned one is
    // destroyed in the first frame instead.
    link = link_ptr_t<sound_u>(sound_play_owned("/tone_44k.ogg", SOUND_LOOPED, -1));
    frame();
    EXPECT_EQ(link.get(), nullptr);
    link = link_ptr_t<sound_u>();
    run_deferred_unit_destruction();
    EXPECT_EQ(sound_live_count(), 0u);
}

// A sound whose sample cannot be made is reported once, not every frame: a
// single play is dropped (an owned one goes with it), a looped one stays
// asked for without its file being opened again. The same file as another
// kind of sample is tried on its own; choosing the device again tries all.
TEST_F(sound_system_test, a_sound_that_cannot_be_opened_is_reported_once)
{
    test::recording_handler_t log;
    // Counts exact matches, so a report repeated in a later frame shows up as 2 or more.
    auto lines = [&log](const std::string& text) {
        size_t count = 0;
        for (const auto& message : log.messages)
            count += message.first == text ? 1 : 0;
        return count;
    };
    sound_u* missing = make("/missing.ogg", 0);
    sound_u* looped = make("/not_ogg.ogg", SOUND_LOOPED);
    // The file is stereo, which the device refuses for a 3D sample although it can be decoded.
    sound_u* stereo_3d = make("/music.ogg", SOUND_3D | SOUND_LOOPED);
    link_ptr_t<sound_u> owned(sound_play_owned("/missing.ogg", 0, -1));
    for (sound_u* sound : {missing, looped, stereo_3d})
        sound->play();
    for (int i = 0; i < 10; ++i)
        frame(0.05);
    // Two sounds ask for this file, the held one and the owned one, yet there is one line: the
    // failure is remembered for the sample, not for each sound.
    EXPECT_EQ(lines("[ds8] Error opening sound file (/missing.ogg)!"), 1u);
    EXPECT_EQ(lines("[ds8] Error opening sound file (/not_ogg.ogg)!"), 1u);
    EXPECT_EQ(lines("[/not_ogg.ogg] [ogg] File format not recognised."), 1u);
    EXPECT_EQ(lines("[ds8] Error creating sound buffer - stereo 3D sounds not supported (/music.ogg)."), 1u);
    EXPECT_FALSE(requested(missing));
    EXPECT_TRUE(requested(looped) && requested(stereo_3d));
    EXPECT_FALSE(heard(looped) || heard(stereo_3d));
    EXPECT_EQ(owned.get(), nullptr);
    EXPECT_EQ(sound_owned_count(), 0u);

    // Asking again for a sample known to fail drops the request without another report.
    missing->play();
    sound_u* plain = make("/music.ogg", SOUND_LOOPED);
    plain->play();
    frame();
    EXPECT_FALSE(requested(missing));
    EXPECT_EQ(lines("[ds8] Error opening sound file (/missing.ogg)!"), 1u);
    EXPECT_TRUE(heard(plain)) << "the same file as a sample of another kind";

    // Selecting the same device again forgets the failures. The looped sound is still asked for,
    // so the next frame tries its file and reports it a second time.
    ASSERT_TRUE(sound_select_device(device_.get()));
    frame();
    EXPECT_EQ(lines("[ds8] Error opening sound file (/not_ogg.ogg)!"), 2u);
    EXPECT_TRUE(requested(looped));
}

TEST_F(sound_system_test, volumes_are_clamped_and_text_that_is_no_number_is_refused)
{
    // The rows depend on their order: a refused text must leave the value stored by the row
    // before, so "loud" still expects 0.25. The & form gives a float's bits in hex, where 3f000000
    // is 0.5.
    struct case_t {
        const char* variable;
        const char* text;
        bool accepted;
        float stored;
    } cases[] = {
        {"s_music_volume", "1.5", true, 1.0f}, {"s_music_volume", "-1", true, 0.0f},
        {"s_music_volume", "0.25f", true, 0.25f}, {"s_music_volume", "loud", false, 0.25f},
        {"s_sfx_volume", "&3f000000", true, 0.5f}, {"s_sfx_volume", "", false, 0.5f},
    };
    // Other tests change these cvars, so finding the defaults here relies on SetUp registering
    // them anew.
    EXPECT_FLOAT_EQ(sound_music_volume(), 0.8f);
    EXPECT_FLOAT_EQ(sound_sfx_volume(), 1.0f);
    for (const case_t& c : cases) {
        EXPECT_EQ(cvar_set_value(find_cvar(c.variable), c.text), c.accepted) << c.text;
        // The third character tells the names apart: 'm' in s_music_volume, 's' in s_sfx_volume.
        const float stored = c.variable[2] == 'm' ? sound_music_volume() : sound_sfx_volume();
        EXPECT_FLOAT_EQ(stored, c.stored) << c.text;
    }
    sound_u* music = make("/music.ogg", SOUND_MUSIC);
    music->play();
    frame();
    ASSERT_TRUE(heard(music));
    cvar_set_value(find_cvar("s_music_volume"), "0.5");
    frame();
    EXPECT_FLOAT_EQ(music->channel->volume, 0.5f);
}

TEST_F(sound_system_test, the_device_is_chosen_by_name_and_restarted_by_s_restart)
{
    sound_u* looped = make("/loop_half.ogg", SOUND_LOOPED);
    looped->play();
    frame();
    ASSERT_TRUE(heard(looped));

    command_context_t context;
    test::recording_handler_t log;
    // The restart takes the channel away but keeps the request and the device object. The second
    // sound object on the output is the proof that the device was really opened again.
    EXPECT_EQ(find_command("s_restart")->handler(context), -2);
    EXPECT_FALSE(heard(looped));
    EXPECT_TRUE(requested(looped));
    EXPECT_EQ(sound_current_device(), device_.get());
    EXPECT_EQ(fake_.sound_objects, 2u);
    frame();
    EXPECT_TRUE(heard(looped)) << "a looped sound comes back on the restarted device";

    cvar_set_value(&sound_device_cvar(), "none");
    EXPECT_EQ(find_command("s_restart")->handler(context), -2);
    EXPECT_EQ(sound_current_device(), nullptr);
    EXPECT_TRUE(log.has("[snd] select device = NULL", 0));
    EXPECT_EQ(device_->state, uint32_t(HW_DEVICE_SHUT_DOWN));
    frame();
    EXPECT_TRUE(requested(looped)) << "without a device looped requests wait";
    EXPECT_FALSE(heard(looped));

    // Lookup by name needs the device in the registered list. "DS8" finds the device that logs
    // itself as ds8, so case does not matter.
    register_hw_device(device_.get());
    cvar_set_value(&sound_device_cvar(), "DS8");
    EXPECT_TRUE(sound_select_named_device());
    EXPECT_TRUE(log.has("[snd] select device (ds8)", 0));
    device_->detected = false;
    EXPECT_FALSE(sound_select_named_device()) << "only a detected device is chosen";
    // The fixture owns the device and frees it in TearDown, so the list must not keep a pointer to
    // it.
    unregister_hw_device(device_.get());
    EXPECT_EQ(find_command("s_info")->handler(context), -2);
}

// The process's end: owned sounds go with it, others are a leak it names.
TEST_F(sound_system_test, the_sound_process_ends_owned_sounds_and_reports_the_others)
{
    reset_process_list();
    sound_init();
    ASSERT_NE(find_process("__snd_proc"), nullptr);
    sound_play_owned("/loop_half.ogg", SOUND_LOOPED, -1);
    sound_u* kept = make("/loop_half.ogg", SOUND_LOOPED);
    kept->play();
    frame();
    ASSERT_TRUE(heard(kept));
    test::recording_handler_t log;
    signal_all_processes();
    // The limit of four ticks makes a process that does not end fail the checks below instead of
    // hanging the test.
    for (int i = 0; i < 4 && scheduler_tick() != 0; ++i) {
    }
    EXPECT_TRUE(log.has("undestroyed sound unit in snd_finish - BUG! (/loop_half.ogg)", 3));
    EXPECT_EQ(sound_owned_count(), 0u);
    // The held sound has left the live list too, though the test never destroyed it: the ending
    // process reports it and clears it away.
    EXPECT_EQ(sound_live_count(), 0u);
    EXPECT_FALSE(heard(kept));
    reset_process_list();
}

}  // namespace
}  // namespace zarel
