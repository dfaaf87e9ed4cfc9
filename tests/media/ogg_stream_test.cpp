#include "media/ogg_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "render/resource_unit.h"
#include "support/temp_folder.h"
#include "support/test_video.h"
#include "system/log_capture.h"
#include "ufs/file.h"
#include "ufs/fs.h"
#include "ufs/native_device.h"

namespace zarel {
namespace {

// An image record over its own pixels.
struct plane_t {
    plane_t(uint32_t width, uint32_t height) : bytes(size_t(width) * height, 0xEE)
    {
        record.width = uint16_t(width);
        record.height = uint16_t(height);
        record.depth = 0;
        record.mip_count = 1;
        record.format = hbmp_l8;
        record.pixels = bytes.data();
    }
    int at(uint32_t x, uint32_t y) const { return bytes[size_t(y) * record.width + x]; }

    std::vector<uint8_t> bytes;
    image_record_t record{};
};

// Decoded values may differ from the encoded ones by a quantisation step;
// larger pictures get a little more ripple next to their edges.
constexpr int tolerance = 2;
constexpr int large_tolerance = 6;

// The temporary folder as the root of the file system.
class ogg_stream_test : public testing::Test {
protected:
    void SetUp() override
    {
        fs_startup();
        root_ = std::make_unique<native_device_t>(fs_io_system(), folder_.path());
        fs_set_root_device(root_.get());
    }
    void TearDown() override
    {
        fs_set_root_device(nullptr);
        root_.reset();
        fs_shutdown();
    }
    std::unique_ptr<ogg_stream_t> open(const std::string& name)
    {
        auto stream = std::make_unique<ogg_stream_t>();
        EXPECT_TRUE(stream->ogg_decoder_init(fs_open_read(("/" + name).c_str()))) << name;
        return stream;
    }
    void make_clip(const std::string& name, int width, int height, int frames, int fps, const char* mode = "")
    {
        ASSERT_TRUE(test::make_test_video(folder_ / name, width, height, frames, fps, mode));
    }
    // Every sample of the picture's planes against picture k of the clip.
    static void expect_picture(ogg_stream_t& stream, int k, uint32_t width, uint32_t height,
                               int allowed = tolerance)
    {
        plane_t y(width, height), u(width / 2, height / 2), v(width / 2, height / 2);
        ASSERT_TRUE(stream.picture_to_planes(&y.record, &u.record, &v.record));
        int worst = 0;
        for (uint32_t row = 0; row < height; ++row)
            for (uint32_t column = 0; column < width; ++column)
                worst = std::max(worst, std::abs(y.at(column, row) - test::clip_y(k, column, row, width, height)));
        for (uint32_t row = 0; row < height / 2; ++row)
            for (uint32_t column = 0; column < width / 2; ++column)
                worst = std::max({worst, std::abs(u.at(column, row) - test::clip_u(k)),
                                  std::abs(v.at(column, row) - test::clip_v(k))});
        EXPECT_LE(worst, allowed) << "picture " << k;
    }

    test::temp_folder_t folder_;
    std::unique_ptr<native_device_t> root_;
};

// Each advance stops at the first picture whose end time reaches the play
// time; an earlier time keeps the picture.
TEST_F(ogg_stream_test, a_clip_decodes_picture_by_picture)
{
    make_clip("clip.ogv", 64, 48, 4, 10);
    auto stream = open("clip.ogv");
    EXPECT_EQ(stream->theora_header_count(), 3);
    uint32_t width = 0, height = 0;
    EXPECT_TRUE(stream->picture_size(width, height));
    EXPECT_EQ(width, 64u);
    EXPECT_EQ(height, 48u);
    plane_t y(64, 48), u(32, 24), v(32, 24);
    EXPECT_FALSE(stream->picture_to_planes(&y.record, &u.record, &v.record)) << "no picture yet";
    EXPECT_LT(stream->picture_time(), 0.0);

    struct step_t {
        float time;
        int picture;
    };
    const step_t steps[] = {
        {0.0f, 0}, {0.05f, 0}, {0.1f, 0}, {0.15f, 1}, {0.35f, 3}, {0.2f, 3}, {0.4f, 3},
    };
    for (const step_t& step : steps) {
        SCOPED_TRACE(step.time);
        stream->advance(step.time);
        EXPECT_NEAR(stream->picture_time(), (step.picture + 1) * 0.1, 1e-9);
        expect_picture(*stream, step.picture, 64, 48);
    }
    EXPECT_FALSE(stream->picture_to_planes(&y.record, nullptr, &v.record));
}

// The picture is cut out of the decoder's frame, which is padded to whole
// blocks: a 641 x 481 picture comes in a 656 x 496 frame.
TEST_F(ogg_stream_test, odd_pictures_give_half_size_chroma_planes)
{
    make_clip("odd.ogv", 641, 481, 1, 25);
    auto stream = open("odd.ogv");
    uint32_t width = 0, height = 0;
    stream->picture_size(width, height);
    EXPECT_EQ(width, 641u);
    EXPECT_EQ(height, 481u);
    stream->advance(0.0f);
    expect_picture(*stream, 0, 641, 481, large_tolerance);

    // Records smaller than the picture take what fits and nothing more.
    plane_t y(10, 4), u(3, 2), v(3, 2);
    ASSERT_TRUE(stream->picture_to_planes(&y.record, &u.record, &v.record));
    EXPECT_NEAR(y.at(9, 3), 40, tolerance);
    EXPECT_NEAR(u.at(2, 1), 100, tolerance);
}

// Past the end the file is read again from its start at the next call, the
// picture times going on from where they were.
TEST_F(ogg_stream_test, advancing_past_the_end_starts_the_clip_again)
{
    make_clip("clip.ogv", 64, 48, 4, 10);
    auto stream = open("clip.ogv");
    stream->advance(0.35f);
    expect_picture(*stream, 3, 64, 48);
    stream->advance(5.0f);
    EXPECT_NEAR(stream->picture_time(), 0.4, 1e-9);
    expect_picture(*stream, 3, 64, 48);
    stream->advance(0.45f);
    EXPECT_NEAR(stream->picture_time(), 0.5, 1e-9);
    expect_picture(*stream, 0, 64, 48);
    stream->advance(0.65f);
    expect_picture(*stream, 2, 64, 48);
}

// BT.601 integer conversion with clamping, pixels as B, G, R, A.
TEST_F(ogg_stream_test, pictures_convert_to_pixels)
{
    make_clip("clip.ogv", 64, 48, 1, 10);
    auto stream = open("clip.ogv");
    std::vector<uint32_t> pixels(64 * 48);
    EXPECT_FALSE(stream->picture_to_pixels(pixels.data()));
    stream->advance(0.0f);
    ASSERT_TRUE(stream->picture_to_pixels(pixels.data()));
    // Y 40, U 100, V 150: blue below zero is cut to 0.
    const uint8_t* top_left = reinterpret_cast<const uint8_t*>(&pixels[0]);
    EXPECT_NEAR(top_left[0], 0, 1);
    EXPECT_NEAR(top_left[1], 21, 3);
    EXPECT_NEAR(top_left[2], 63, 3);
    EXPECT_EQ(top_left[3], 255);
    // Y 160 at the bottom right.
    const uint8_t* bottom_right = reinterpret_cast<const uint8_t*>(&pixels[64 * 48 - 1]);
    EXPECT_NEAR(bottom_right[1], (298 * 160 - 4768 + 2800 - 4576 + 128) >> 8, 3);
}

// B, G, R of a sample by the integer BT.601 form, clamped.
std::array<int, 3> bt601(int y, int u, int v)
{
    const int c = 298 * (y - 16);
    const int d = u - 128;
    const int e = v - 128;
    auto cut = [](int value) { return std::clamp(value >> 8, 0, 255); };
    return {cut(c + 516 * d + 128), cut(c - 100 * d - 208 * e + 128), cut(c + 409 * e + 128)};
}

// Video black and white (Y 16 and 235, neutral chroma) are the darkest and
// brightest pixels, whatever the chroma layout.
TEST_F(ogg_stream_test, video_black_and_white_give_black_and_white_pixels)
{
    const struct {
        const char* words;
        int value;
    } cases[] = {
        {"420 flat=16,128,128", 0},
        {"420 flat=235,128,128", 255},
        {"422 flat=16,128,128", 0},
        {"422 flat=235,128,128", 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        make_clip("flat.ogv", 32, 16, 1, 10, c.words);
        auto stream = open("flat.ogv");
        stream->advance(0.0f);
        std::vector<uint32_t> pixels(32 * 16);
        ASSERT_TRUE(stream->picture_to_pixels(pixels.data()));
        for (uint32_t pixel : pixels)
            ASSERT_EQ(pixel, 0xFF000000u | uint32_t(c.value) * 0x010101u);
    }
}

// 4:2:2 chroma has the picture's height: each pixel takes the chroma of its
// own row (rows taken by the width ratio would show the upper half's chroma
// in the lower half), and the chroma planes come out at half the width and
// the full height.
TEST_F(ogg_stream_test, a_422_clip_takes_each_pixels_chroma_from_its_own_row)
{
    make_clip("422.ogv", 64, 48, 2, 10, "422");
    auto stream = open("422.ogv");
    uint32_t chroma_width = 0, chroma_height = 0;
    EXPECT_TRUE(stream->chroma_size(chroma_width, chroma_height));
    EXPECT_EQ(chroma_width, 32u);
    EXPECT_EQ(chroma_height, 48u);
    for (int k : {0, 1}) {
        SCOPED_TRACE(k);
        stream->advance(0.15f * float(k));
        plane_t y(64, 48), u(32, 48), v(32, 48);
        ASSERT_TRUE(stream->picture_to_planes(&y.record, &u.record, &v.record));
        std::vector<uint32_t> pixels(64 * 48);
        ASSERT_TRUE(stream->picture_to_pixels(pixels.data()));
        int worst_plane = 0;
        int worst_pixel = 0;
        for (uint32_t row = 0; row < 48; ++row) {
            const int expected_u = test::clip_u_422(k, row, 48);
            const int expected_v = test::clip_v_422(k, row, 48);
            for (uint32_t column = 0; column < 32; ++column)
                worst_plane = std::max({worst_plane, std::abs(u.at(column, row) - expected_u),
                                        std::abs(v.at(column, row) - expected_v)});
            for (uint32_t column = 0; column < 64; ++column) {
                const auto expected = bt601(test::clip_y(k, column, row, 64, 48), expected_u, expected_v);
                const auto* bytes = reinterpret_cast<const uint8_t*>(&pixels[row * 64 + column]);
                for (int i = 0; i < 3; ++i)
                    worst_pixel = std::max(worst_pixel, std::abs(bytes[i] - expected[i]));
            }
        }
        EXPECT_LE(worst_plane, tolerance);
        // A step of Y, U or V moves a channel by up to two.
        EXPECT_LE(worst_pixel, 3 * tolerance);
    }
}

// Files the decoder cannot play fail the set-up with a logged reason and
// leave a stream that answers no picture and survives being advanced.
TEST_F(ogg_stream_test, unplayable_files_fail_cleanly)
{
    make_clip("good.ogv", 64, 48, 2, 10);
    make_clip("plain.ogv", 64, 48, 1, 10, "plain");
    make_clip("broken.ogv", 64, 48, 1, 10, "broken");
    make_clip("huge.ogv", 64, 16, 2, 10, "huge");
    std::ifstream in(folder_ / "good.ogv", std::ios::binary);
    const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    folder_.put("cut.ogv", good.substr(0, 200));
    folder_.put("text.ogv", "This is not an Ogg file at all.\n");
    folder_.put("empty.ogv", "");

    struct case_t {
        const char* name;
        const char* message;
    };
    const case_t cases[] = {
        {"/plain.ogv", "holds no Theora video stream"},
        {"/text.ogv", "holds no Theora video stream"},
        {"/empty.ogv", "holds no Theora video stream"},
        {"/cut.ogv", "ends inside its Theora headers"},
        {"/broken.ogv", "Theora init_2 failure"},
        {"/huge.ogv", "a 1048560x16 frame is larger than the 4096x4096 a video may have"},
        {"/missing.ogv", "No video file to decode"},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        auto stream = std::make_unique<ogg_stream_t>();
        bool ok = true;
        const std::string log = captured_log([&] { ok = stream->ogg_decoder_init(fs_open_read(c.name)); });
        EXPECT_FALSE(ok);
        EXPECT_NE(log.find(c.message), std::string::npos) << log;
        uint32_t width = 7, height = 7;
        stream->picture_size(width, height);
        EXPECT_EQ(width, 0u);
        EXPECT_EQ(height, 0u);
        stream->advance(1.0f);
        plane_t y(4, 4), u(2, 2), v(2, 2);
        EXPECT_FALSE(stream->picture_to_planes(&y.record, &u.record, &v.record));
    }
}

}  // namespace
}  // namespace zarel
