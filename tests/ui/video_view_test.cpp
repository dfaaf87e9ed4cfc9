// Video views: the quad narrowed to the reference proportions on wide
// screens, the opacity in the material, the stream kept, replaced or given
// up as `video_stream` changes, and the mask drawn before the video over
// the same quad, through prototypes that read the quad from the view.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "media/video_texture.h"
#include "render/canvas.h"
#include "render/render_pipeline.h"
#include "support/test_video.h"
#include "ui/ui_resource_test.h"
#include "ui/video_view.h"
#include "ui/window_manager.h"

namespace zarel::test {
namespace video_view_suite {

using namespace ui;

// Plays generated clips through a video view and checks its quad, its material, its stream
// handling and what it hands to the renderer. The fixture puts a real material loader in place,
// writes the clips and a mask material, and start builds and loads the view from the given fields.
// Tests then change a field, call refresh or reset_state so that the view takes it up, and read
// the result back. The pipeline below keeps the prototypes in the order they were added, which
// shows both the drawing order and that nothing was drawn.
struct recording_pipeline_t : render_pipeline_t {
    void add(r_proto_t* proto) override { added.push_back(proto); }
    void flush() override {}
    void draw() override {}
    std::vector<r_proto_t*> added;
};

// Real materials for the mask (the UI fixture's stand-ins carry no unit of
// the material class), and two clips of the generator.
class ui_video : public ui_resource_test {
protected:
    void SetUp() override
    {
        ui_resource_test::SetUp();
        // The fixture's own loader has to leave before the real one for .mat files is registered,
        // so that /m.mat is loaded as a real material.
        server_->manager().unregister_loader(material_loader_.get());
        real_materials_ = std::make_unique<extension_loader_t>(".mat", &material_u::descriptor);
        server_->manager().register_loader(real_materials_.get());
        write("/m.mat", "material : \"dry.tex.over.fx\"\n{\n}\n");
        // Both clips are made with the same settings, so a switch between them can only be noticed
        // by the name of the stream.
        ASSERT_TRUE(make_test_video(folder_ / "a.ogv", 32, 24, 4, 10));
        ASSERT_TRUE(make_test_video(folder_ / "b.ogv", 32, 24, 4, 10));
        ASSERT_TRUE(make_test_video(folder_ / "broken.ogv", 32, 24, 4, 10, "broken"));
    }
    // The order matters: the window goes first and releases what its views use, the flush runs
    // while the real loader is still registered, and the fixture's loader is put back before the
    // base class tears down.
    void TearDown() override
    {
        window_.reset();
        server_->manager().flush(nullptr);
        server_->manager().unregister_loader(real_materials_.get());
        server_->manager().register_loader(material_loader_.get());
        ui_resource_test::TearDown();
    }
    // A video 800 units wide (112..912, 600 down to 200).
    video_u* start(const char* stream = "", int32_t aspect = UI_VIDEO_ASPECT_NONE, const char* mask = "")
    {
        video_ = put(make<video_u>(112, 912, 600, 200, 30, 1));
        // The fields are set before load, so the first build already sees the stream, the aspect
        // and the mask.
        video_->video_stream.assign_cstr(stream);
        video_->keep_aspect = aspect;
        video_->mask.assign_cstr(mask);
        load();
        return video_;
    }
    // Assigning the name alone is not enough; the refresh makes the view compare and open the
    // stream.
    void change_stream(const char* stream)
    {
        video_->video_stream.assign_cstr(stream);
        video_->refresh(4);
    }
    // The opacity travels in the x of the material's first auxiliary colour. The view must have a
    // video material, since the pointer is not checked here.
    float material_opacity() const
    {
        const auto* material = static_cast<const material_t*>(video_->video_material()->data);
        return material->colours[material_colour_aux0].x;
    }

    video_u* video_ = nullptr;
    // Owns the loader while the manager is given a bare pointer, so it must be unregistered before
    // this is destroyed.
    std::unique_ptr<resource_loader_t> real_materials_;
};

// 1920 x 1080 against the 4:3 reference: t = 1080 x 4/3 / 1920 = 0.75 and
// an 800-unit video loses 200 units; 1024 x 1024 (t = 4/3) gains 266.67.
TEST_F(ui_video, the_quad_keeps_the_reference_proportions)
{
    struct case_t {
        uint32_t width, height;
        int32_t aspect;
        float x0, x1;
    };
    // Of the 200 units lost, centring takes 100 from each side (212 to 812), left moves only the
    // right edge and right only the left one. 1280 x 1024 gives t = 1.07 but keeps the full width,
    // unlike 1024 x 1024, which gains 133.33 on each side.
    const case_t cases[] = {
        {1920, 1080, UI_VIDEO_ASPECT_NONE, 112, 912},   {1920, 1080, UI_VIDEO_ASPECT_CENTER, 212, 812},
        {1920, 1080, UI_VIDEO_ASPECT_LEFT, 112, 712},   {1920, 1080, UI_VIDEO_ASPECT_RIGHT, 312, 912},
        {1024, 768, UI_VIDEO_ASPECT_CENTER, 112, 912},  {1280, 1024, UI_VIDEO_ASPECT_CENTER, 112, 912},
        {1024, 1024, UI_VIDEO_ASPECT_CENTER, 112 - 133.3333f, 912 + 133.3333f},
    };
    start();
    for (const case_t& c : cases) {
        ui_set_screen_size(c.width, c.height);
        video_->keep_aspect = c.aspect;
        video_->reset_state(ui_reset_screen_size);
        const std::vector<pct_vertex_t>& v = video_->vertices();
        ASSERT_EQ(v.size(), 4u);
        // The corners run top left, top right, bottom left, bottom right, and the second texture
        // coordinate grows downwards, from 0 at 600 to 1 at 200.
        const float expected[4][4] = {{c.x0, 600, 0, 0}, {c.x1, 600, 1, 0}, {c.x0, 200, 0, 1}, {c.x1, 200, 1, 1}};
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(v[i].position[0], expected[i][0], 1e-3) << c.width << "x" << c.height << " " << c.aspect;
            EXPECT_EQ(v[i].position[1], expected[i][1]);
            EXPECT_EQ(v[i].position[2], 0.0f);
            EXPECT_EQ(v[i].tex_coord[0], expected[i][2]);
            EXPECT_EQ(v[i].tex_coord[1], expected[i][3]);
            // The vertices stay opaque white, because the opacity is carried by the material.
            EXPECT_EQ(v[i].color, 0xFFFFFFFFu);
        }
    }
}

TEST(ui_video_opacity, percent_is_held_to_zero_to_one)
{
    // NaN compares false with both bounds, so a simple clamp could let it through; it has to come
    // out as fully opaque.
    const std::pair<float, float> cases[] = {{150, 1}, {-20, 0}, {50, 0.5f}, {100, 1}, {0, 0},
                                             {std::numeric_limits<float>::quiet_NaN(), 1},
                                             {std::numeric_limits<float>::infinity(), 1}};
    for (const auto& [percent, a] : cases)
        EXPECT_FLOAT_EQ(video_u::clamped_opacity(percent), a) << percent;
}

TEST_F(ui_video, the_stream_plays_through_the_yuv_material)
{
    start("/a.ogv");
    ASSERT_NE(video_->video(), nullptr);
    c_item_t* item = video_->video_material();
    ASSERT_NE(item, nullptr);
    const auto* material = static_cast<const material_t*>(item->data);
    // Slot and name must agree for each plane; swapped planes would still draw, but in wrong
    // colours.
    c_item_t* const planes[3] = {video_->video()->y_texture(), video_->video()->u_texture(),
                                 video_->video()->v_texture()};
    const char* const names[3] = {"y_plane", "u_plane", "v_plane"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(material->textures[i].get(), planes[i]);
        EXPECT_STREQ(material->texture_names[i].c_str(), names[i]);
    }
    EXPECT_FLOAT_EQ(material_opacity(), 1.0f);
    EXPECT_EQ(video_->video_proto()->material, item);
    EXPECT_EQ(video_->video_proto()->packets, canvas_get_camera_packet());
    // The prototypes read the view's quad and the six indices.
    const buffer_range_t vertices = video_->video_proto()->vertex_refs.at(0).range();
    // Comparing addresses shows that the prototype reads the view's own vertices and not a copy,
    // so a new quad needs no second update.
    EXPECT_EQ(vertices.data, video_->vertices().data());
    EXPECT_EQ(vertices.count, 4u);
    const buffer_range_t indices = video_->video_proto()->index_refs.at(0).range();
    ASSERT_EQ(indices.count, 6u);
    const auto* index = static_cast<const uint16_t*>(indices.data);
    // Two triangles share the diagonal between corners 1 and 2 and are wound the same way.
    EXPECT_EQ(std::vector<uint16_t>(index, index + 6), (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
}

TEST_F(ui_video, only_another_existing_stream_restarts_the_video)
{
    start("/a.ogv");
    ASSERT_NE(video_->video(), nullptr);
    // Moves the clip off zero, so that any restart shows as a time of 0.
    video_->video()->update(0.25f);
    video_->opacity = 150.0f;
    video_->refresh(4);
    EXPECT_FLOAT_EQ(video_->video()->time(), 0.25f) << "restarted by the opacity";
    EXPECT_FLOAT_EQ(material_opacity(), 1.0f);
    video_->opacity = -20.0f;
    video_->refresh(4);
    EXPECT_FLOAT_EQ(material_opacity(), 0.0f);

    // Neither an empty name nor a missing file may stop the running clip; it goes on at 0.25.
    for (const char* kept : {"", "/missing.ogv"}) {
        change_stream(kept);
        ASSERT_NE(video_->video(), nullptr) << kept;
        EXPECT_FLOAT_EQ(video_->video()->time(), 0.25f) << kept;
    }
    change_stream("/b.ogv");
    ASSERT_NE(video_->video(), nullptr);
    EXPECT_FLOAT_EQ(video_->video()->time(), 0.0f);
}

// A failed open leaves both the video and its material null, and the geometry pass must cope with
// that by adding nothing.
TEST_F(ui_video, a_stream_that_does_not_open_draws_no_video)
{
    start("/broken.ogv");
    EXPECT_EQ(video_->video(), nullptr);
    EXPECT_EQ(video_->video_material(), nullptr);
    recording_pipeline_t pipeline;
    video_->geometry_pass(&pipeline);
    EXPECT_TRUE(pipeline.added.empty());
    // The next rebuild tries again.
    change_stream("/a.ogv");
    EXPECT_NE(video_->video(), nullptr);
}

TEST_F(ui_video, the_mask_is_drawn_first_over_the_same_quad)
{
    start("/a.ogv", UI_VIDEO_ASPECT_NONE, "/m.mat");
    ASSERT_NE(video_->mask_material(), nullptr);
    recording_pipeline_t pipeline;
    video_->geometry_pass(&pipeline);
    ASSERT_EQ(pipeline.added.size(), 2u);
    EXPECT_EQ(pipeline.added[0], video_->mask_proto());
    EXPECT_EQ(pipeline.added[1], video_->video_proto());
    // The mask prototype points at the same vertices as the video, so the two cannot drift apart
    // when the quad changes.
    EXPECT_EQ(video_->mask_proto()->vertex_refs.at(0).range().data, video_->vertices().data());
    EXPECT_EQ(video_->mask_proto()->material, video_->mask_material());

    // A mask with no file behind it is dropped; a hidden view draws nothing.
    video_->mask.assign_cstr("/none.mat");
    video_->refresh(4);
    EXPECT_EQ(video_->mask_material(), nullptr);
    recording_pipeline_t without_mask;
    video_->geometry_pass(&without_mask);
    EXPECT_EQ(without_mask.added, (std::vector<r_proto_t*>{video_->video_proto()}));
    // The stream is still loaded at this point, so the empty list is due to the visibility alone.
    video_->set_visible(false);
    recording_pipeline_t hidden;
    video_->geometry_pass(&hidden);
    EXPECT_TRUE(hidden.added.empty());
}

}  // namespace video_view_suite
}  // namespace zarel::test
