// The whole way of a positioned sound: the ds8 device, the OpenAL stand-in,
// and what its memory output mixes, heard ear by ear.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "platform/dsound.h"
#include "sound/ds8_device.h"
#include "sound/ds8_module.h"
#include "sound/sound_system.h"
#include "sound_test_support.h"
#include "system/dl_library.h"

namespace zarel {
namespace {

class ds8_loopback_test : public test::sound_files_test {
protected:
    void SetUp() override
    {
        // The last argument keeps a driver already chosen in the environment. It has to be set
        // before the output is opened, so that no sound hardware is needed.
        setenv("ALSOFT_DRIVERS", "null", 0);
        sound_files_test::SetUp();
        sound_register_cvars(1);
        ds8_register_cvars(1);
        // The entry points are globals shared with the other tests of the program, so they are
        // kept here and put back in TearDown.
        saved_create_ = dl_DirectSoundCreate8;
        saved_enumerate_ = dl_DirectSoundEnumerateA;
        dl_DirectSoundCreate8 = &dsound::platform_dsound_create;
        dl_DirectSoundEnumerateA = &dsound::platform_dsound_enumerate;
        // Has to come before init, which opens whatever the default device is at that time.
        dsound::platform_dsound_set_default_device(dsound::platform_dsound_memory_device());
        device_ = std::make_unique<ds8_device_t>();
        ASSERT_TRUE(device_->init());
    }
    void TearDown() override
    {
        // The device lets go of its output before the default device and the entry points change
        // under it.
        device_.reset();
        dsound::platform_dsound_set_default_device(nullptr);
        dl_DirectSoundCreate8 = saved_create_;
        dl_DirectSoundEnumerateA = saved_enumerate_;
        ds8_register_cvars(2);
        sound_register_cvars(2);
        sound_files_test::TearDown();
    }

    // Root mean square of the left and the right ear over a tenth of a
    // second, after the mix settled on the new settings.
    std::pair<float, float> hear()
    {
        std::vector<float> out(size_t(4410) * 2);
        // The update hands the channel's settings over and the commit puts the 3D ones into
        // effect; without the commit the render would still use the old position.
        device_->update();
        device_->commit();
        // These 1024 frames are thrown away: the next render writes over them from the start of
        // the same block.
        EXPECT_TRUE(dsound::platform_dsound_render(device_->output(), out.data(), 1024));
        EXPECT_TRUE(dsound::platform_dsound_render(device_->output(), out.data(), 4410));
        double sums[2] = {0.0, 0.0};
        // Left and right samples alternate, so even indices are the left ear and odd ones the
        // right, 4410 of each.
        for (size_t i = 0; i < out.size(); ++i)
            sums[i % 2] += double(out[i]) * out[i];
        return {float(std::sqrt(sums[0] / 4410)), float(std::sqrt(sums[1] / 4410))};
    }

    std::unique_ptr<ds8_device_t> device_;
    DirectSoundCreate8_t saved_create_ = nullptr;
    DirectSoundEnumerateA_t saved_enumerate_ = nullptr;
};

// The listener at the origin looks down -z: x is to its right.
TEST_F(ds8_loopback_test, a_positioned_sound_is_louder_in_the_nearer_ear_and_quieter_with_distance)
{
    sound::buffer_t* sample = device_->acquire_sample("/tone_44k.ogg", SOUND_3D | SOUND_LOOPED);
    ASSERT_NE(sample, nullptr);
    sound_channel_t* channel = sample->create_channel(SOUND_3D | SOUND_LOOPED);
    ASSERT_NE(channel, nullptr);
    channel->play_flag = true;
    channel->min_distance = 6.0f;
    channel->max_distance = 666.0f;

    auto place = [&](float x, float z) {
        channel->position = {x, 0.0f, z};
        channel->changed = true;
        return hear();
    };
    // At 5 m the sound is nearer than the min distance of 6, so the first three places differ in
    // direction only, not in attenuation.
    const auto right = place(5.0f, 0.0f);
    const auto left = place(-5.0f, 0.0f);
    const auto ahead = place(0.0f, -5.0f);
    const auto far_right = place(50.0f, 0.0f);
    const auto beyond = place(700.0f, 0.0f);

    // Makes sure something is heard at all before the ears are compared.
    EXPECT_GT(right.first + right.second, 0.05f);
    EXPECT_GT(right.second, right.first * 1.5f);
    EXPECT_GT(left.first, left.second * 1.5f);
    EXPECT_NEAR(ahead.first, ahead.second, ahead.first * 0.01f);
    EXPECT_NEAR(right.second, left.first, right.second * 0.01f) << "mirror images";
    // With the attenuation of 6 / 50 = 0.12 that a rolloff of 1 gives, the sound at 50 m stays
    // well under the 0.3 asked for.
    EXPECT_LT(far_right.second, right.second * 0.3f);
    EXPECT_GT(far_right.second, far_right.first);
    EXPECT_EQ(beyond.first + beyond.second, 0.0f) << "past the max distance the software fade is silence";

    // The channel belongs to the sample and has to go before the sample is released.
    sample->destroy_channel(channel);
    device_->release_sample(sample);
}

}  // namespace
}  // namespace zarel
