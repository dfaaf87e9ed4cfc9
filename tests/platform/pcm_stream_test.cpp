// The PCM stream on the OpenAL stand-in's memory output: what is queued is
// mixed with the sound object's buffers, as far as the test renders.
#include "platform/pcm_stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/dsound.h"

// A namespace of its own keeps the using-directive out of the other files
// compiled in the same batch.
namespace zarel::pcm_stream_tests {
namespace {

using namespace dsound;

class pcm_stream_test : public testing::Test {
protected:
    void SetUp() override
    {
        setenv("ALSOFT_DRIVERS", "null", 0);
        void* made = nullptr;
        ASSERT_EQ(platform_dsound_create(platform_dsound_memory_device(), &made, nullptr), ds_ok);
        sound_ = static_cast<sound_t*>(made);
    }
    void TearDown() override
    {
        if (sound_) {
            EXPECT_EQ(sound_->release(), 0u) << "every stream gave its reference back";
        }
    }

    // Root mean square of a rendering of the given frames.
    float hear(uint32_t frames)
    {
        std::vector<float> out(size_t(frames) * 2);
        EXPECT_TRUE(platform_dsound_render(sound_, out.data(), frames));
        double sum = 0.0;
        for (float sample : out)
            sum += double(sample) * sample;
        return float(std::sqrt(sum / double(out.size())));
    }
    // A square wave of a tenth of a second.
    static std::vector<int16_t> piece(uint32_t channels, uint32_t rate)
    {
        std::vector<int16_t> samples(size_t(rate / 10) * channels);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = (i / channels / 50) % 2 ? 8000 : -8000;
        return samples;
    }

    sound_t* sound_ = nullptr;
};

TEST_F(pcm_stream_test, queued_pieces_are_heard_while_the_stream_plays)
{
    pcm_stream_t stream(sound_);
    ASSERT_TRUE(stream.audible());
    const std::vector<int16_t> stereo = piece(2, 44100);
    ASSERT_TRUE(stream.queue(stereo.data(), 4410, 2, 44100));
    EXPECT_EQ(hear(1024), 0.0f) << "not asked to play yet";
    stream.play();
    EXPECT_GT(hear(1024), 0.1f);
    stream.pause();
    EXPECT_EQ(hear(1024), 0.0f);
    stream.play();
    EXPECT_GT(hear(1024), 0.1f);
    // Played out, the source stops; the next piece starts it again.
    hear(4410);
    EXPECT_EQ(stream.frames_played(), 4410u);
    EXPECT_EQ(hear(1024), 0.0f);
    ASSERT_TRUE(stream.queue(stereo.data(), 4410, 2, 44100));
    EXPECT_GT(hear(1024), 0.1f);
    // A gain change is ramped over the first render after it.
    stream.set_volume(volume_silent);
    hear(512);
    EXPECT_EQ(hear(512), 0.0f);
    stream.set_volume(volume_full);
    EXPECT_GT(hear(1024), 0.1f);
    stream.stop();
    EXPECT_EQ(hear(1024), 0.0f);
    EXPECT_EQ(stream.frames_queued(), 8820u);
}

// A piece of another format starts a new queue; pieces the queue cannot
// take while two seconds wait unheard, or of a shape OpenAL cannot play,
// are refused.
TEST_F(pcm_stream_test, the_queue_takes_one_format_and_two_seconds_at_most)
{
    pcm_stream_t stream(sound_);
    stream.play();
    const std::vector<int16_t> stereo = piece(2, 44100);
    const std::vector<int16_t> mono = piece(1, 22050);
    ASSERT_TRUE(stream.queue(stereo.data(), 4410, 2, 44100));
    ASSERT_TRUE(stream.queue(mono.data(), 2205, 1, 22050));
    EXPECT_GT(hear(1024), 0.05f);
    hear(2205 * 2);
    EXPECT_EQ(stream.frames_played(), 2205u) << "the stereo piece was dropped for the mono one";

    uint32_t taken = 0;
    while (stream.queue(mono.data(), 2205, 1, 22050) && taken < 100)
        ++taken;
    EXPECT_EQ(taken, 20u);
    hear(4410);
    EXPECT_TRUE(stream.queue(mono.data(), 2205, 1, 22050)) << "room again once some was heard";

    EXPECT_FALSE(stream.queue(mono.data(), 100, 3, 22050));
    EXPECT_FALSE(stream.queue(mono.data(), 100, 1, 50));
    EXPECT_FALSE(stream.queue(nullptr, 100, 1, 22050));
}

// Without an output of the stand-in the stream takes its pieces and drops
// them.
TEST_F(pcm_stream_test, without_an_output_pieces_are_dropped)
{
    pcm_stream_t stream(nullptr);
    EXPECT_FALSE(stream.audible());
    const std::vector<int16_t> mono = piece(1, 22050);
    stream.play();
    EXPECT_TRUE(stream.queue(mono.data(), 2205, 1, 22050));
    EXPECT_EQ(stream.frames_queued(), 0u);
    EXPECT_EQ(stream.frames_taken(), 2205u);
    stream.stop();
}

}  // namespace
}  // namespace zarel::pcm_stream_tests
