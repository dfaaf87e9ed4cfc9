// The video effect on llvmpipe: three 8-bit planes of known values drawn
// through "yuv2rgb" give the studio-range BT.601 colours worked out by hand,
// and the opacity the video view writes into the material blends the
// picture over what is already drawn.
#include <cstring>
#include <memory>

#include "gl_shipped_world.h"
#include "media/video_texture.h"
#include "render/material.h"
#include "render/render_pipeline.h"
#include "zlcore/math/mat4_ops.h"

namespace zarel::test {
namespace {

class gl_video_colour_frame : public gl_shipped_world_test {
public:
    void SetUp() override
    {
        gl_shipped_world_test::SetUp();
        canvas_state = canvas_state_t{};
        canvas_state.virtual_width = width;
        canvas_state.virtual_height = height;
        canvas_init();
        canvas_set_area(false, rect_t{0.0f, float(width), float(height), 0.0f}, width, height);
        context_.set_projection(make_ortho_projection(-1.0f, 1.0f, float(width) / 2.0f, float(height) / 2.0f));
        // The shipped test card gives the three plane textures; their pixels
        // are written here, as the decoder writes a picture into them.
        video_ = std::make_unique<video_texture_t>("/video/test_card.ogv");
        ASSERT_NE(video_->y_texture(), nullptr);
        material_ = create_material();
        c_item_t* item = material_.get()->get_item();
        auto* record = static_cast<material_t*>(item->lock_data());
        record->effect.assign(effect_manager_get("yuv2rgb"));
        c_item_t* const planes[3] = {video_->y_texture(), video_->u_texture(), video_->v_texture()};
        const char* const names[3] = {"y_plane", "u_plane", "v_plane"};
        for (uint32_t i = 0; i < 3; ++i) {
            record->textures[i].assign(planes[i]);
            record->texture_names[i].assign_at(mstring_t::all_chars, names[i], 0, 0);
        }
        item->unlock_data();
    }
    void TearDown() override
    {
        material_.reset();
        video_.reset();
        gl_shipped_world_test::TearDown();
        canvas_state = canvas_state_t{};
    }

    static void fill_plane(c_item_t* texture, uint8_t value)
    {
        c_item_t* image = video_texture_t::plane_texture_image(texture);
        ASSERT_NE(image, nullptr);
        auto* record = static_cast<image_record_t*>(image->lock_data());
        ASSERT_NE(record, nullptr);
        std::memset(record->pixels, value, size_t(record->width) * record->height);
        image->flags |= item_pixels_changed;
        image->unlock_data();
        texture->flags |= item_pixels_changed;
    }

    // The whole window drawn with planes of these values at this opacity
    // over the cleared colour; the pixel in its middle.
    std::vector<uint8_t> draw(uint8_t y, uint8_t u, uint8_t v, float opacity, const vec4_t& under)
    {
        fill_plane(video_->y_texture(), y);
        fill_plane(video_->u_texture(), u);
        fill_plane(video_->v_texture(), v);
        c_item_t* item = material_.get()->get_item();
        static_cast<material_t*>(item->lock_data())->colours[material_colour_aux0] = vec4_t{opacity, 0.0f, 0.0f, 0.0f};
        item->unlock_data();
        clear_to(under.x, under.y, under.z);
        render_pipeline_t pipeline;
        canvas_draw_quad(rect_t{0.0f, float(width), float(height), 0.0f}, tex_rect_t{0.0f, 1.0f, 0.0f, 1.0f},
                         &pipeline, item, 0xFFFFFFFFu);
        pipeline.draw();
        pipeline.reset();
        return pixel(width / 2, height / 2);
    }

    std::unique_ptr<video_texture_t> video_;
    resource_tie_t<material_u> material_;
};

// R = 1.164 (Y - 16) + 1.596 (V - 128)
// G = 1.164 (Y - 16) - 0.391 (U - 128) - 0.813 (V - 128)
// B = 1.164 (Y - 16) + 2.018 (U - 128), each clamped to 0..255.
TEST_F(gl_video_colour_frame, known_planes_give_the_colours_worked_out_by_hand)
{
    recording_handler_t log;
    struct case_t {
        uint8_t y, u, v;
        int r, g, b;
    };
    const case_t cases[] = {
        {16, 128, 128, 0, 0, 0},        // studio black
        {235, 128, 128, 255, 255, 255}, // studio white: 254.9
        {126, 128, 128, 128, 128, 128}, // grey: 128.04
        {81, 90, 240, 254, 0, 0},       // red: 254.4, -0.5, -1.0
        {41, 240, 110, 0, 0, 255},      // blue: 0.4, -0.1, 255.1
        {100, 150, 90, 37, 120, 142},   // no channel clamped: 37.1, 120.1, 142.2
        {16, 255, 0, 0, 54, 255},       // clamped both ways: -204.3, 54.4, 256.3
    };
    for (const case_t& c : cases) {
        const std::vector<uint8_t> got = draw(c.y, c.u, c.v, 1.0f, {0.0f, 0.0f, 0.0f, 0.0f});
        SCOPED_TRACE(testing::Message() << "Y " << int(c.y) << " U " << int(c.u) << " V " << int(c.v));
        EXPECT_NEAR(got[0], c.r, 2);
        EXPECT_NEAR(got[1], c.g, 2);
        EXPECT_NEAR(got[2], c.b, 2);
    }
    for (const auto& message : log.messages)
        EXPECT_NE(message.second, LOG_ERROR) << message.first;
}

// The opacity is the picture's alpha: grey 128 at a quarter over a cleared
// (0, 255, 102) gives 0.25 x 128 + 0.75 x under; none leaves the clear
// colour, full hides it.
TEST_F(gl_video_colour_frame, the_opacity_blends_the_picture_over_what_is_drawn)
{
    const vec4_t under{0.0f, 1.0f, 0.4f, 0.0f};
    struct case_t {
        float opacity;
        int r, g, b;
    };
    const case_t cases[] = {
        {0.0f, 0, 255, 102},
        {0.25f, 32, 223, 109},
        {0.5f, 64, 191, 115},
        {1.0f, 128, 128, 128},
    };
    for (const case_t& c : cases) {
        const std::vector<uint8_t> got = draw(126, 128, 128, c.opacity, under);
        SCOPED_TRACE(testing::Message() << "opacity " << c.opacity);
        EXPECT_NEAR(got[0], c.r, 2);
        EXPECT_NEAR(got[1], c.g, 2);
        EXPECT_NEAR(got[2], c.b, 2);
    }
}

}  // namespace
}  // namespace zarel::test
