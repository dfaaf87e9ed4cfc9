#include "sound/sound_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sound/sound_device.h"
#include "sound/sound_ogg.h"
#include "sound_test_support.h"
#include "support/temp_folder.h"
#include "ufs/file.h"
#include "ufs/fs.h"
#include "ufs/native_device.h"

namespace zarel {
namespace {

using sound::ogg_streamer_t;

// A sample without a device: what the buffer itself does.
struct plain_sample_t : sound::buffer_t {
    sound_channel_t* create_channel(uint32_t) override { return nullptr; }
    void destroy_channel(sound_channel_t*) override {}
    bool ready() override { return true; }
};

std::vector<uint8_t> decode(ogg_streamer_t& streamer, uint64_t position, uint32_t count)
{
    std::vector<uint8_t> out(count, 0xEE);
    streamer.request(out.data(), position, count);
    streamer.fill();
    out.resize(streamer.filled());
    return out;
}

std::vector<uint8_t> slice(const std::vector<uint8_t>& bytes, size_t from, size_t count)
{
    return std::vector<uint8_t>(bytes.begin() + std::ptrdiff_t(from), bytes.begin() + std::ptrdiff_t(from + count));
}

// The whole sound, decoded from its start by a streamer of its own.
std::vector<uint8_t> whole_sound(const char* path)
{
    plain_sample_t sample;
    EXPECT_TRUE(sample.open(path, 0));
    return decode(*sample.streamer, 0, uint32_t(sample.format.total_bytes));
}

// A file in memory whose reads fail past a point, once that is set.
class short_read_file_t final : public file_t {
public:
    explicit short_read_file_t(std::vector<uint8_t> bytes)
        : file_t("/failing.ogg"), bytes_(std::move(bytes)), readable_(bytes_.size())
    {
    }
    void fail_past(uint64_t position) { readable_ = position; }
    bool stat(fs_stat_t& out) override
    {
        out.type = FS_ENTRY_FILE;
        out.size = bytes_.size();
        return true;
    }
    bool read(void* destination, uint64_t count) override
    {
        const uint64_t at = get_position();
        if (at + count > readable_ || at + count > bytes_.size())
            return false;
        std::memcpy(destination, bytes_.data() + at, count);
        set_position(at + count);
        return true;
    }

private:
    std::vector<uint8_t> bytes_;
    uint64_t readable_;
};

// The file's Ogg pages as byte ranges: 27 header bytes, the segment table,
// then the body its lacing values add up to.
std::vector<std::pair<size_t, size_t>> ogg_pages(const std::vector<uint8_t>& bytes)
{
    std::vector<std::pair<size_t, size_t>> pages;
    for (size_t at = 0; at + 27 <= bytes.size();) {
        const size_t segments = bytes[at + 26];
        size_t body = 0;
        for (size_t i = 0; i < segments; ++i)
            body += bytes[at + 27 + i];
        const size_t length = 27 + segments + body;
        pages.emplace_back(at, length);
        at += length;
    }
    return pages;
}

class sound_buffer_test : public test::sound_files_test {};

TEST_F(sound_buffer_test, a_mono_second_at_22050_hz_opens_with_its_format_and_length)
{
    plain_sample_t sample;
    ASSERT_TRUE(sample.open("/mono_1s.ogg", SOUND_STREAMED));
    EXPECT_EQ(sample.raw_format, 1u);
    EXPECT_EQ(sample.format.kind, 1u);
    EXPECT_EQ(sample.format.channels, 1u);
    EXPECT_EQ(sample.format.samples_per_second, 22050u);
    EXPECT_EQ(sample.format.bits_per_sample, 16u);
    EXPECT_EQ(sample.format.block_align, 2u);
    EXPECT_EQ(sample.format.total_frames, 22050u);
    EXPECT_EQ(sample.format.total_bytes, 44100u);
    EXPECT_EQ(sample.total_to_play, 44100u);
    EXPECT_EQ(sample.decoded, 0u);
    EXPECT_EQ(sample.name, "/mono_1s.ogg");
    EXPECT_EQ(sample.flags, uint32_t(SOUND_STREAMED));
    ASSERT_TRUE(sample.streamer && sample.streamer->is_open());
    EXPECT_EQ(whole_sound("/music.ogg").size(), 66150u * 4);
}

// The generator's noise mode: the samples change sign about every other
// frame, where its tone of a few hundred Hz does so a few times in a hundred.
TEST_F(sound_buffer_test, the_noise_sound_is_no_tone)
{
    const auto sign_changes = [](const std::vector<uint8_t>& bytes) {
        size_t changes = 0;
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
            const int16_t before = int16_t(bytes[i - 2] | (bytes[i - 1] << 8));
            const int16_t now = int16_t(bytes[i] | (bytes[i + 1] << 8));
            changes += (before < 0) != (now < 0);
        }
        return double(changes) / double(bytes.size() / 2);
    };
    const std::vector<uint8_t> noise = whole_sound("/noise.ogg");
    ASSERT_EQ(noise.size(), 11025u * 2);
    EXPECT_GT(sign_changes(noise), 0.3);
    EXPECT_LT(sign_changes(whole_sound("/mono_1s.ogg")), 0.1);
}

TEST_F(sound_buffer_test, files_without_an_ogg_vorbis_sound_are_refused)
{
    struct case_t {
        const char* path;
        const char* message;
    } cases[] = {
        {"/not_ogg.ogg", "[/not_ogg.ogg] [ogg] File format not recognised."},
        {"/missing.ogg", nullptr},
    };
    for (const case_t& c : cases) {
        test::recording_handler_t log;
        plain_sample_t sample;
        EXPECT_FALSE(sample.open(c.path, 0)) << c.path;
        EXPECT_FALSE(sample.streamer) << c.path;
        if (c.message) {
            EXPECT_TRUE(log.has(c.message, 3)) << c.path;
        } else {
            for (const auto& message : log.messages)
                EXPECT_EQ(message.first.find("[ogg]"), std::string::npos) << message.first;
        }
    }
}

// A looped half second filled a quarter second (whole blocks) at a time:
// the third fill runs over the end and goes on from the start.
TEST_F(sound_buffer_test, a_looped_sound_wraps_to_its_start_inside_a_fill_without_a_gap)
{
    const std::vector<uint8_t> whole = whole_sound("/loop_half.ogg");
    ASSERT_EQ(whole.size(), 22050u);
    plain_sample_t sample;
    ASSERT_TRUE(sample.open("/loop_half.ogg", SOUND_LOOPED));
    const uint32_t quarter = 22050 * 2 / 4 / 2 * 2;
    EXPECT_EQ(decode(*sample.streamer, 0, quarter), slice(whole, 0, quarter));
    EXPECT_EQ(decode(*sample.streamer, quarter, quarter), slice(whole, quarter, quarter));
    std::vector<uint8_t> wrapped = slice(whole, 2 * quarter, 22050 - 2 * quarter);
    const std::vector<uint8_t> start = slice(whole, 0, quarter - wrapped.size());
    wrapped.insert(wrapped.end(), start.begin(), start.end());
    EXPECT_EQ(decode(*sample.streamer, 2 * quarter, quarter), wrapped);
    EXPECT_EQ(sample.streamer->decoder_position(), start.size());
    EXPECT_FALSE(sample.streamer->failed());
}

// A fill longer than a looped sound (0.1 s) goes round it as often as it
// needs, from the start or from the middle, and the next fill goes on from
// where it ended.
TEST_F(sound_buffer_test, a_fill_longer_than_the_sound_goes_round_it_as_often_as_it_needs)
{
    const std::vector<uint8_t> whole = whole_sound("/tone_44k.ogg");
    ASSERT_EQ(whole.size(), 8820u);
    auto repeated = [&](size_t from, size_t count) {
        std::vector<uint8_t> out;
        for (size_t i = 0; i < count; ++i)
            out.push_back(whole[(from + i) % whole.size()]);
        return out;
    };
    for (uint32_t start : {0u, 2000u}) {
        test::recording_handler_t log;
        plain_sample_t sample;
        ASSERT_TRUE(sample.open("/tone_44k.ogg", SOUND_LOOPED | SOUND_STREAMED));
        const uint32_t count = 30870;  // three and a half times the sound
        EXPECT_EQ(decode(*sample.streamer, start, count), repeated(start, count)) << start;
        EXPECT_EQ(sample.streamer->decoder_position(), (start + count) % whole.size()) << start;
        EXPECT_EQ(decode(*sample.streamer, (start + count) % 8820, 8820), repeated(start + count, 8820)) << start;
        EXPECT_FALSE(sample.streamer->failed()) << start;
        EXPECT_FALSE(log.has_prefix("[ogg]")) << start;
    }
}

// A chained file plays whole when every link has the first one's channels
// and rate; one whose links change them is refused, not played at the
// wrong speed.
TEST_F(sound_buffer_test, chained_files_play_only_when_their_links_keep_the_format)
{
    test::recording_handler_t log;
    plain_sample_t same;
    ASSERT_TRUE(same.open("/chained_same.ogg", 0));
    EXPECT_EQ(same.format.channels, 1u);
    EXPECT_EQ(same.format.samples_per_second, 22050u);
    EXPECT_EQ(same.format.total_frames, 22050u);
    EXPECT_EQ(whole_sound("/chained_same.ogg").size(), 44100u);
    EXPECT_TRUE(log.messages.empty());

    plain_sample_t changing;
    EXPECT_FALSE(changing.open("/chained_changing.ogg", 0));
    EXPECT_FALSE(changing.streamer);
    EXPECT_TRUE(log.has("[/chained_changing.ogg] [ogg] The links of this chained stream differ in channels or rate.", 3));
}

// A streamer that cannot seek still decodes where it stands: asking for that
// position never seeks. Any other position needs a seek, which fails.
TEST_F(sound_buffer_test, decoding_at_the_decoders_position_does_not_seek)
{
    const std::vector<uint8_t> whole = whole_sound("/mono_1s.ogg");
    ogg_streamer_t streamer(fs_open_read("/mono_1s.ogg"), false);
    ASSERT_TRUE(streamer.is_open());
    EXPECT_EQ(decode(streamer, 0, 4000), slice(whole, 0, 4000));
    EXPECT_EQ(decode(streamer, 4000, 4000), slice(whole, 4000, 4000));

    test::recording_handler_t log;
    EXPECT_TRUE(decode(streamer, 100, 4000).empty());
    EXPECT_TRUE(log.has_prefix("[ogg] Seek error, code "));
    EXPECT_TRUE(streamer.failed());
}

// Positions are bytes of decoded sound: a seek lands on the frame the
// position names, not on that byte of the compressed file.
TEST_F(sound_buffer_test, a_seek_to_the_middle_lands_on_the_sample_asked_for)
{
    const std::vector<uint8_t> whole = whole_sound("/mono_1s.ogg");
    for (uint32_t position : {20000u, 30002u, 2u}) {
        ogg_streamer_t streamer(fs_open_read("/mono_1s.ogg"));
        ASSERT_TRUE(streamer.is_open());
        EXPECT_EQ(decode(streamer, position, 4000), slice(whole, position, 4000)) << position;
        EXPECT_EQ(streamer.decoder_position(), position + 4000) << position;
    }
}

TEST_F(sound_buffer_test, a_truncated_file_plays_the_pages_it_holds)
{
    const std::vector<uint8_t> full = whole_sound("/mono_1s.ogg");
    plain_sample_t sample;
    ASSERT_TRUE(sample.open("/truncated.ogg", 0));
    ASSERT_GT(sample.format.total_frames, 0u);
    ASSERT_LT(sample.format.total_frames, 22050u);
    const uint32_t length = uint32_t(sample.format.total_bytes);
    EXPECT_EQ(decode(*sample.streamer, 0, length), slice(full, 0, length));
    EXPECT_FALSE(sample.streamer->failed());
}

// After a hole in the pages or a read that fails the stream cannot go on:
// the fill stops short, and no later fill writes anything.
TEST_F(sound_buffer_test, a_stream_that_cannot_go_on_stops_short_for_good)
{
    // Three seconds: more than the decoder reads ahead while it opens.
    const std::vector<uint8_t> bytes = test::sound_file_bytes("long_mono.ogg");
    const auto pages = ogg_pages(bytes);
    ASSERT_GT(pages.size(), 40u);
    const std::pair<size_t, size_t> middle = pages[pages.size() / 2];
    std::vector<uint8_t> holed = bytes;
    holed.erase(holed.begin() + std::ptrdiff_t(middle.first),
                holed.begin() + std::ptrdiff_t(middle.first + middle.second));

    struct case_t {
        const char* name;
        std::vector<uint8_t> bytes;
        uint64_t readable;
        const char* extra_message;
    } cases[] = {
        {"hole", holed, holed.size(), nullptr},
        {"failed read", bytes, middle.first + 20,
         "[ogg] Not sure how this can be, the file reported data available, yet read failed."},
    };
    const uint32_t whole = 66150 * 2;
    for (const case_t& c : cases) {
        test::recording_handler_t log;
        auto file = std::make_unique<short_read_file_t>(c.bytes);
        short_read_file_t* failing = file.get();
        ogg_streamer_t streamer(std::move(file));
        ASSERT_TRUE(streamer.is_open()) << c.name;
        // Opening read the file's end: only reads after it fail.
        failing->fail_past(c.readable);
        const std::vector<uint8_t> got = decode(streamer, 0, whole);
        EXPECT_GT(got.size(), 0u) << c.name;
        EXPECT_LT(got.size(), whole) << c.name;
        EXPECT_TRUE(streamer.failed()) << c.name;
        EXPECT_TRUE(log.has("[ogg] Unexpected return value while decoding stream. Refusing to continue. (/failing.ogg)",
                            3))
            << c.name;
        if (c.extra_message) {
            EXPECT_TRUE(log.has(c.extra_message, 3)) << c.name;
        }
        EXPECT_TRUE(decode(streamer, got.size(), 100).empty()) << c.name;
    }
}

// The build stages data/base with the menu sound our tool makes two levels
// above the program, where it packs it from.
TEST(sound_buffer, the_data_carries_the_menu_sound)
{
    fs_startup();
    auto root = std::make_unique<native_device_t>(
        fs_io_system(), (std::filesystem::path(TROVIK_EXE).parent_path() / "../../data/base").string());
    fs_set_root_device(root.get());
    {
        plain_sample_t sample;
        ASSERT_TRUE(sample.open("/sound/ui/menu_click.ogg", 0));
        EXPECT_EQ(sample.format.channels, 1u);
        EXPECT_EQ(sample.format.samples_per_second, 22050u);
        EXPECT_EQ(sample.format.total_frames, 3300u);
    }
    fs_set_root_device(nullptr);
    root.reset();
    fs_shutdown();
}

TEST(sound_buffer, silence_is_128_for_8_bit_samples_and_0_otherwise)
{
    for (uint16_t bits : {uint16_t(8), uint16_t(16)}) {
        plain_sample_t sample;
        sample.format.kind = sound::sound_format_pcm;
        sample.format.bits_per_sample = bits;
        std::vector<uint8_t> bytes(7, 0x55);
        sample.generate_silence(bytes.data(), 6);
        for (size_t i = 0; i < 6; ++i)
            EXPECT_EQ(bytes[i], bits == 8 ? 128 : 0) << bits;
        EXPECT_EQ(bytes[6], 0x55) << bits;
    }
}

TEST(sound_buffer_death, unknown_formats_are_broken_contracts)
{
    plain_sample_t sample;
    EXPECT_DEATH(sample.generate_silence(nullptr, 0), "\\[snd\\] Unable to generate unknown silence data");
    EXPECT_DEATH(sample.init_metadata(nullptr), "\\[sound::buffer_t\\] invalid raw_format specified");
}

}  // namespace
}  // namespace zarel
