// Text of the shipped font on llvmpipe: canvas_draw_text gives the bounds
// of a text laid out in a rectangle and draws nothing; a box of those
// bounds drawn under the same text, laid out and drawn as the UI does,
// holds it exactly. The frame is kept as a reference image.
#include "gl_shipped_world.h"
#include "render/material.h"
#include "render/render_pipeline.h"
#include "render/zml_buffer.h"
#include "render/zml_layout.h"
#include "support/frame_reference.h"
#include "zlcore/math/mat4_ops.h"

namespace zarel::test {
namespace {

class gl_canvas_text_frame_threads : public gl_shipped_world_test {
public:
    static constexpr uint32_t frame_width = 128;
    static constexpr uint32_t frame_height = 64;

    gl_canvas_text_frame_threads()
    {
        window_width_ = frame_width;
        window_height_ = frame_height;
    }

    void SetUp() override
    {
        gl_shipped_world_test::SetUp();
        // One canvas unit a pixel: the canvas is the window.
        canvas_state = canvas_state_t{};
        canvas_state.virtual_width = frame_width;
        canvas_state.virtual_height = frame_height;
        canvas_init();
        context_.set_projection(
            make_ortho_projection(-1.0f, 1.0f, float(frame_width) / 2.0f, float(frame_height) / 2.0f));
    }
    void TearDown() override
    {
        gl_shipped_world_test::TearDown();
        canvas_state = canvas_state_t{};
    }

    // A material of vertex colours over what is drawn.
    c_item_t* colour_material()
    {
        resource_tie_t<material_u> tie = create_material();
        c_item_t* surface = tie.get()->get_item();
        auto* record = static_cast<material_t*>(surface->lock_data());
        record->effect.assign(effect_manager_get("dry.vcol"));
        surface->unlock_data();
        materials_.push_back(tie);
        return surface;
    }
};

constexpr const char* text = "<font face=/font/latin/normal.font>Trovik<br>\\yjob</font>";

TEST_F(gl_canvas_text_frame_threads, the_bounds_of_drawn_text_hold_the_text)
{
    recording_handler_t log;
    const rect_t area{10.0f, 118.0f, 60.0f, 0.0f};
    canvas_set_area(false, rect_t{0.0f, float(frame_width), float(frame_height), 0.0f}, frame_width, frame_height);
    clear_to(0.05f, 0.1f, 0.3f);
    const std::vector<uint8_t> cleared = pixels();
    const rect_t bounds = canvas_draw_text(text, area);
    EXPECT_EQ(pixels(), cleared);
    EXPECT_EQ(canvas_state.item_buffer->item_count, 0u);
    // Two lines from the rectangle's top left, inside it but for the j,
    // which reaches a little left of the pen.
    EXPECT_GE(bounds.left, area.left - 3.0f);
    EXPECT_LT(bounds.left, area.left + 3.0f);
    EXPECT_LE(bounds.top, area.top);
    EXPECT_GT(bounds.top, area.top - 8.0f);
    EXPECT_GT(bounds.top - bounds.bottom, 30.0f);
    EXPECT_LT(bounds.right, area.right);

    {
        render_pipeline_t pipeline;
        canvas_draw_quad(bounds, tex_rect_t{0.0f, 1.0f, 0.0f, 1.0f}, &pipeline, colour_material(),
                         0xFF2080E0u);
        canvas_set_area(false, area, frame_width, frame_height);
        zml_buffer_t& laid_out = *canvas_state.item_buffer;
        zml_layout(laid_out, text);
        zml_draw_and_reset(laid_out, &pipeline, 0.0f, 0.0f);
        laid_out.clear();
        pipeline.draw();
        pipeline.reset();
    }
    expect_frame_matches_reference("canvas_text", pixels(), frame_width, frame_height);
    for (const auto& message : log.messages)
        EXPECT_NE(message.second, LOG_ERROR) << message.first;
}

}  // namespace
}  // namespace zarel::test
