#include "media/video_texture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "render/resource_unit.h"
#include "render/texture_object.h"
#include "support/temp_folder.h"
#include "support/test_video.h"
#include "system/memory_server.h"
#include "system/resource_item.h"
#include "ufs/fs.h"
#include "ufs/native_device.h"

namespace zarel {
namespace {

// Video textures over clips of the temporary folder, with a memory server
// for their plane items.
class video_texture_test : public testing::Test {
protected:
    void SetUp() override
    {
        fs_startup();
        root_ = std::make_unique<native_device_t>(fs_io_system(), folder_.path());
        fs_set_root_device(root_.get());
        server_ = std::make_unique<memory_server_t>(4u << 20);
        ASSERT_TRUE(test::make_test_video(folder_ / "clip.ogv", 64, 48, 4, 10));
    }
    void TearDown() override
    {
        dynamic_texture_list().clear();
        server_.reset();
        fs_set_root_device(nullptr);
        root_.reset();
        fs_shutdown();
    }
    static const image_record_t& record(c_item_t* texture)
    {
        return *static_cast<const image_record_t*>(video_texture_t::plane_texture_image(texture)->data);
    }
    // The four corners of the Y plane and the last sample of U and the first
    // of V against picture k of the clip.
    static void expect_picture(const video_texture_t& video, int k)
    {
        const image_record_t& y = record(video.y_texture());
        const image_record_t& u = record(video.u_texture());
        const image_record_t& v = record(video.v_texture());
        for (uint32_t row : {0u, uint32_t(y.height) - 1})
            for (uint32_t column : {0u, uint32_t(y.width) - 1})
                EXPECT_NEAR(y.pixels[row * y.width + column], test::clip_y(k, column, row, y.width, y.height), 2)
                    << column << ", " << row;
        // The last chroma row of a 4:2:2 clip belongs to its lower half.
        const int last_u = u.height == y.height ? test::clip_u_422(k, y.height - 1u, y.height) : test::clip_u(k);
        EXPECT_NEAR(u.pixels[u.width * u.height - 1], last_u, 2);
        EXPECT_NEAR(v.pixels[0], test::clip_v(k), 2);
    }
    static void clear_changed(const video_texture_t& video)
    {
        for (c_item_t* t : {video.y_texture(), video.u_texture(), video.v_texture()}) {
            t->flags &= ~item_pixels_changed;
            video_texture_t::plane_texture_image(t)->flags &= ~item_pixels_changed;
        }
    }
    static void expect_changed(const video_texture_t& video)
    {
        for (c_item_t* t : {video.y_texture(), video.u_texture(), video.v_texture()}) {
            EXPECT_TRUE(t->has_flag(item_pixels_changed));
            EXPECT_TRUE(video_texture_t::plane_texture_image(t)->has_flag(item_pixels_changed));
            EXPECT_EQ(t->fix_count, 0) << "left locked";
        }
    }

    test::temp_folder_t folder_;
    std::unique_ptr<native_device_t> root_;
    std::unique_ptr<memory_server_t> server_;
};

// Luminance at the picture's size, chroma at the chroma samples under it
// (half of it rounded up for 4:2:0, half the width for 4:2:2), each a pinned
// 8-bit image that is never evicted.
TEST_F(video_texture_test, planes_follow_the_picture_size)
{
    ASSERT_TRUE(test::make_test_video(folder_ / "odd.ogv", 641, 481, 1, 10));
    ASSERT_TRUE(test::make_test_video(folder_ / "422.ogv", 64, 48, 1, 10, "422"));
    struct case_t {
        const char* name;
        uint16_t width, height, chroma_width, chroma_height;
    };
    const case_t cases[] = {{"/clip.ogv", 64, 48, 32, 24}, {"/odd.ogv", 641, 481, 321, 241}, {"/422.ogv", 64, 48, 32, 48}};
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        video_texture_t video(c.name);
        ASSERT_NE(video.y_texture(), nullptr);
        const struct {
            c_item_t* texture;
            uint16_t width, height;
        } planes[] = {{video.y_texture(), c.width, c.height},
                      {video.u_texture(), c.chroma_width, c.chroma_height},
                      {video.v_texture(), c.chroma_width, c.chroma_height}};
        for (const auto& p : planes) {
            // A sampled 2D luminance texture object, linear without mips,
            // repeated, whose first image is the plane.
            ASSERT_NE(p.texture->data, nullptr);
            const auto& object = *static_cast<const texobj_data_t*>(p.texture->data);
            EXPECT_EQ(object.header.map_type, tobj_map_2d);
            EXPECT_EQ(object.format, int32_t(hbmp_l8));
            EXPECT_EQ(object.width, p.width);
            EXPECT_EQ(object.height, p.height);
            EXPECT_EQ(object.depth, 1u);
            EXPECT_EQ(object.header.min_filter, tobj_filter_linear);
            EXPECT_EQ(object.header.mag_filter, tobj_filter_linear);
            EXPECT_EQ(object.header.mip_filter, tobj_filter_none);
            EXPECT_EQ(object.header.address_u, tobj_address_repeat);
            EXPECT_EQ(object.header.address_v, tobj_address_repeat);
            EXPECT_EQ(object.header.usage, tobj_usage_sampled);
            EXPECT_NE(object.images[0], p.texture);
            EXPECT_EQ(p.texture->get_unit()->get_descriptor(), &r_texobj_u::descriptor);
            EXPECT_FALSE(p.texture->has_flag(item_pixels_changed));
            const image_record_t& r = record(p.texture);
            EXPECT_EQ(r.width, p.width);
            EXPECT_EQ(r.height, p.height);
            EXPECT_EQ(r.format, int32_t(hbmp_l8));
            EXPECT_EQ(r.mip_count, 1);
            c_item_t* image = video_texture_t::plane_texture_image(p.texture);
            EXPECT_TRUE(image->has_flag(item_lru_disallowed));
            EXPECT_FALSE(image->has_flag(item_in_lru));
            EXPECT_GE(image->data_size, sizeof(image_record_t) + size_t(p.width) * p.height);
        }
        video.update(0.0f);
        expect_picture(video, 0);
        expect_changed(video);
    }
}

// Both videos move on every frame in the order they were made; the second
// keeps playing once the first is gone.
TEST_F(video_texture_test, two_videos_advance_and_the_second_survives_the_first)
{
    auto first = std::make_unique<video_texture_t>("/clip.ogv");
    auto second = std::make_unique<video_texture_t>("/clip.ogv");
    ASSERT_EQ(dynamic_texture_list().count(), 2u);
    EXPECT_EQ(dynamic_texture_list()[0], first.get());
    EXPECT_EQ(dynamic_texture_list()[1], second.get());

    dynamic_textures_update(0.15f);
    expect_picture(*first, 1);
    expect_picture(*second, 1);

    first.reset();
    ASSERT_EQ(dynamic_texture_list().count(), 1u);
    EXPECT_EQ(dynamic_texture_list()[0], second.get());
    dynamic_textures_update(0.1f);
    EXPECT_FLOAT_EQ(second->time(), 0.25f);
    expect_picture(*second, 2);
    second.reset();
    EXPECT_EQ(dynamic_texture_list().count(), 0u);
}

// A zero frame time keeps the picture, copies it again and still marks every
// plane changed.
TEST_F(video_texture_test, a_zero_frame_time_copies_the_same_picture_again)
{
    video_texture_t video("/clip.ogv");
    video.update(0.15f);
    expect_changed(video);
    clear_changed(video);
    // Spoil the copy so that only a fresh copy restores it.
    const image_record_t& y = record(video.y_texture());
    y.pixels[0] = 0;
    video.update(0.0f);
    expect_changed(video);
    expect_picture(video, 1);
}

// A file the decoder cannot play gives a video without planes that still
// takes part in the frame updates.
TEST_F(video_texture_test, an_unplayable_file_gives_no_planes)
{
    folder_.put("text.ogv", "not a video");
    ASSERT_TRUE(test::make_test_video(folder_ / "huge.ogv", 64, 16, 1, 10, "huge"));
    for (const char* name : {"/text.ogv", "/missing.ogv", "/huge.ogv"}) {
        SCOPED_TRACE(name);
        video_texture_t video(name);
        EXPECT_EQ(video.y_texture(), nullptr);
        EXPECT_EQ(video.u_texture(), nullptr);
        EXPECT_EQ(video.v_texture(), nullptr);
        ASSERT_EQ(dynamic_texture_list().count(), 1u);
        dynamic_textures_update(0.1f);
        EXPECT_FLOAT_EQ(video.time(), 0.1f);
    }
    EXPECT_EQ(dynamic_texture_list().count(), 0u);
}

// The clip the build packs into base.vkp, read from the staged data two
// levels above the program.
TEST(video_sample_data, the_test_card_plays)
{
    const std::string staged = (std::filesystem::path(TROVIK_EXE).parent_path() / "../../data/base").string();
    fs_startup();
    auto root = std::make_unique<native_device_t>(fs_io_system(), staged);
    fs_set_root_device(root.get());
    auto server = std::make_unique<memory_server_t>(1u << 20);
    {
        video_texture_t video("/video/test_card.ogv");
        ASSERT_NE(video.y_texture(), nullptr);
        video.update(0.25f);
        const auto& y = *static_cast<const image_record_t*>(video_texture_t::plane_texture_image(video.y_texture())->data);
        EXPECT_EQ(y.width, 64);
        EXPECT_EQ(y.height, 48);
        EXPECT_NEAR(y.pixels[0], test::clip_y(2, 0, 0, 64, 48), 2);
    }
    dynamic_texture_list().clear();
    server.reset();
    fs_set_root_device(nullptr);
    root.reset();
    fs_shutdown();
}

}  // namespace
}  // namespace zarel
