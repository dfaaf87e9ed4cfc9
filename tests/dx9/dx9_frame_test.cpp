// Frame operations of the Direct3D 9 context: views, clears, the clip plane,
// the projection correction, gamma, presentation and reading pixels back.
#include "dx9_world.h"

#include <limits>

#include "render/render_device.h"

namespace zarel {
namespace {

using test::dx9_world_test;

// Views in engine pixels (y up) on the 64 x 32 screen, and the viewport and
// scissor rectangle the device gets (y down).
TEST_F(dx9_world_test, views_widen_to_whole_pixels_inside_the_screen)
{
    start();
    struct case_t {
        r_view_t view;
        d3d9::viewport_t viewport;
    };
    // Arguments follow the engine's order left, right, top, bottom, with top above bottom because
    // y points up. The depth range 0.25 to 0.75 differs from the usual 0 to 1, so a viewport that
    // ignored the view's own range would fail below.
    auto view = [](float left, float right, float top, float bottom) {
        r_view_t made;
        made.left = left;
        made.right = right;
        made.top = top;
        made.bottom = bottom;
        made.min_depth = 0.25f;
        made.max_depth = 0.75f;
        return made;
    };
    auto viewport = [](uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
        d3d9::viewport_t made;
        made.x = x;
        made.y = y;
        made.width = w;
        made.height = h;
        made.min_z = 0.25f;
        made.max_z = 0.75f;
        return made;
    };
    // Left and bottom round down, right and top round up, then the edges are cut to the screen and
    // y is flipped. In the second case x runs from 10 to 21, so the width is 11; y runs from 4 to
    // 31, so the height is 27 and the device's top row is 32 - 31 = 1.
    const case_t cases[] = {
        {view(0, 64, 32, 0), viewport(0, 0, 64, 32)},
        {view(10.5f, 20.2f, 30.1f, 4.9f), viewport(10, 1, 11, 27)},
        {view(-8, 8, 40, 16), viewport(0, 0, 8, 16)},
        // Wholly off the screen: one pixel at the origin (the bottom row).
        {view(100, 200, 100, 50), viewport(0, 31, 1, 1)},
    };
    for (const case_t& c : cases) {
        context_.set_view(c.view);
        const d3d9::viewport_t& got = device_state().viewport;
        EXPECT_EQ(got.x, c.viewport.x);
        EXPECT_EQ(got.y, c.viewport.y);
        EXPECT_EQ(got.width, c.viewport.width);
        EXPECT_EQ(got.height, c.viewport.height);
        EXPECT_EQ(got.min_z, 0.25f);
        EXPECT_EQ(got.max_z, 0.75f);
        EXPECT_EQ(device_state().render_states[d3d9::render_state_scissor_test_enable], 0u);
    }
    r_view_t cut = view(0, 64, 32, 0);
    cut.scissor = 1;
    // With y flipped, the top becomes 32 - 30 = 2 and the bottom 32 - 8 = 24. The right edge of
    // 100 lies past the screen on purpose.
    cut.scissor_rect = {4, 100, 30, 8};  // left, right, top, bottom
    cut.mirrored = 1;
    context_.set_view(cut);
    EXPECT_EQ(device_state().render_states[d3d9::render_state_scissor_test_enable], 1u);
    const d3d9::rect_t& scissor = device_state().scissor;
    EXPECT_EQ(scissor.left, 4);
    EXPECT_EQ(scissor.top, 2);
    EXPECT_EQ(scissor.right, 64) << "cut to the screen";
    EXPECT_EQ(scissor.bottom, 24);
    EXPECT_TRUE(context_.view_mirrored);
}

TEST_F(dx9_world_test, clear_colours_pack_as_argb_and_clears_reach_the_pixels_read_back)
{
    start();
    const float orange[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    context_.set_clear_color(orange);
    // The layout is alpha, red, green, blue from the top byte down. 0.5 x 255 = 127.5 is truncated
    // to 7F, not rounded to 80.
    EXPECT_EQ(context_.clear_color(), 0xFFFF7F00u);
    // Out of range and no number at all: the low byte of the truncation, 0.
    const float wild[4] = {2.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), 1e30f};
    context_.set_clear_color(wild);
    // Red: 2 x 255 = 510 = 0x1FE, low byte FE. Green: -255 ends in the byte 01. Blue, which is not
    // a number, gives 00. The expected top byte is FF even for a fourth component of 1e30.
    EXPECT_EQ(context_.clear_color(), 0xFFFE0100u);

    const float blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    context_.set_clear_color(blue);
    context_.set_clear_depth(0.5f);
    // The stencil argument clears nothing: the depth buffer has no stencil.
    context_.clear(true, true, true);
    // Colour and depth go to the device in a single clear.
    EXPECT_EQ(device_state().clears, 1u);
    // A clear reaches only the current viewport, so the second one must touch just these 2 x 2
    // pixels at the bottom left and leave the rest blue.
    r_view_t corner;
    corner.right = 2;
    corner.top = 2;
    context_.set_view(corner);
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    context_.set_clear_color(green);
    context_.clear(true, false, false);

    std::vector<uint8_t> pixels(size_t(width) * height * 3);
    context_.read_pixels(pixels.data(), r_rect_t{0, int32_t(width), int32_t(height), 0});
    // The buffer holds three bytes per pixel, red first, with the top row first. A y that points
    // up is therefore turned round: pixel (0, 0) is in row 31 and starts at byte 31 x 64 x 3 =
    // 5952.
    auto rgb = [&](uint32_t x, uint32_t y_up) {
        const uint8_t* p = &pixels[(size_t(height - 1 - y_up) * width + x) * 3];
        return std::vector<uint8_t>{p[0], p[1], p[2]};
    };
    EXPECT_EQ(rgb(0, 0), (std::vector<uint8_t>{0, 255, 0})) << "the view at the bottom left";
    EXPECT_EQ(rgb(1, 1), (std::vector<uint8_t>{0, 255, 0}));
    EXPECT_EQ(rgb(2, 0), (std::vector<uint8_t>{0, 0, 255}));
    EXPECT_EQ(rgb(63, 31), (std::vector<uint8_t>{0, 0, 255}));
    // A rectangle away from the origin reads its own pixels.
    uint8_t one[3] = {};
    // The rectangle is left, right, top, bottom, so this is the single pixel (1, 1) inside the
    // green corner. The next one is pixel (5, 5), outside it and still blue.
    context_.read_pixels(one, r_rect_t{1, 2, 2, 1});
    EXPECT_EQ(one[1], 255);
    context_.read_pixels(one, r_rect_t{5, 6, 6, 5});
    EXPECT_EQ(one[2], 255);
}

// The front end's captures read through read_pixels, from a back buffer that
// is multisampled here.
TEST_F(dx9_world_test, captures_read_a_multisampled_back_buffer)
{
    // Set before start(), because the sample count is part of the parameters the device is created
    // with.
    context_.multisample_count = 4;
    start();
    EXPECT_EQ(device_state().parameters.multisample_type, 4u);
    EXPECT_EQ(device_state().render_states[d3d9::render_state_multisample_antialias], 1u);
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    context_.set_clear_color(red);
    context_.clear(true, false, false);
    // A lambda without captures can reach a static but not a local. The static outlives the test
    // body, hence the clear before use.
    static std::vector<uint8_t> captured;
    captured.clear();
    ASSERT_TRUE(add_capture_request([](const capture_image_t& image) {
        captured.assign(image.pixels, image.pixels + size_t(image.width) * image.height * 3);
    }));
    // The queued request gets its image here, so the clear has to come first.
    run_capture_requests();
    ASSERT_EQ(captured.size(), size_t(width) * height * 3);
    EXPECT_EQ(captured[0], 255);
    EXPECT_EQ(captured[1], 0);
    EXPECT_EQ(captured.back(), 0);

    // A step that fails ends the copy without a word.
    runtime_.script().fail(d3d9::call_get_render_target_data);
    // Two pixels of one row take 6 bytes. The filler 7 shows that a failed copy writes nothing at
    // all to the caller's buffer.
    std::vector<uint8_t> untouched(6, 7);
    test::recording_handler_t log;
    context_.read_pixels(untouched.data(), r_rect_t{0, 2, 1, 0});
    EXPECT_EQ(untouched, std::vector<uint8_t>(6, 7));
    EXPECT_TRUE(log.messages.empty());
}

TEST_F(dx9_world_test, scenes_clears_and_presents_report_what_the_device_refuses)
{
    start();
    test::recording_handler_t log;
    // No scene is open yet, so the device refuses this call without a scripted failure. The pair
    // that follows is accepted, and only that one counts in scenes_ended.
    context_.end_scene();
    EXPECT_TRUE(log.has("[dx9] EndScene failed! [0x8a5e0001]", 3));
    context_.begin_scene();
    context_.end_scene();
    EXPECT_EQ(device_state().scenes_ended, 1u);
    runtime_.script().fail(d3d9::call_clear);
    context_.clear(true, false, false);
    EXPECT_TRUE(log.has("[dx9] Clear failed! [0x8a5e0001]", 3));
    // Present is reported without the error code that the other messages carry, and with 1 instead
    // of 3 as the second argument of has().
    runtime_.script().fail(d3d9::call_present, d3d9::error_driver_internal);
    context_.present();
    EXPECT_TRUE(log.has("[dx9] Present failed.", 1));
    runtime_.script().fail(d3d9::call_set_viewport);
    r_view_t view;
    view.right = 8;
    view.top = 8;
    context_.set_view(view);
    EXPECT_TRUE(log.has("[dx9] SetViewport failed! [0x8a5e0001]", 3));
}

TEST_F(dx9_world_test, gamma_is_set_in_full_screen_only)
{
    d3d9::software_adapter_t adapter = d3d9::software_default_adapter();
    adapter.display_modes = false;
    // The only mode has the size of the test screen, which lets mode_init(0) below go full screen.
    // The adapter must be scripted before start().
    adapter.modes = {{width, height, 60, d3d9::format_x8r8g8b8}};
    runtime_.script().adapters = {adapter};
    start();
    context_.set_gamma(1.0f);
    EXPECT_EQ(device_state().gamma_sets, 0u) << "a window leaves the desktop's ramp alone";
    ASSERT_TRUE(context_.mode_init(0));
    context_.set_gamma(1.0f);
    ASSERT_EQ(device_state().gamma_sets, 1u);
    const d3d9::gamma_ramp_t& ramp = device_state().gamma;
    for (int i = 0; i < 256; ++i) {
        // Gamma 1 is the straight line over 16 bits: 255 x 257 = 65535, so the last entry reaches
        // the full range.
        EXPECT_EQ(ramp.red[i], 257 * i) << i;
        EXPECT_EQ(ramp.green[i], ramp.red[i]);
        EXPECT_EQ(ramp.blue[i], ramp.red[i]);
    }
    context_.set_gamma(2.0f);
    EXPECT_GT(device_state().gamma.red[64], 257 * 64) << "brighter mid-tones";
}

// P x D x F: half a pixel, depth 0..1, and y flipped into a texture.
TEST_F(dx9_world_test, the_projection_is_corrected_for_the_device)
{
    start();
    mat4_t projection{};
    // Sixteen different values make a transposed matrix or a product in the wrong order show up in
    // the sums below.
    for (int i = 0; i < 16; ++i)
        projection[i] = float(i + 1);
    context_.set_projection(projection);
    EXPECT_EQ(context_.get_projection(), projection);
    mat4_t correction = context_.get_correction_matrix();
    EXPECT_FLOAT_EQ(correction.at(0, 0), 1.0f);
    // Clip space is 2 units wide over 64 pixels, so half a pixel is 1/64, here to the left; the
    // next offset is 1/32 upwards. Being in the last column, both are scaled by w and survive the
    // perspective divide.
    EXPECT_FLOAT_EQ(correction.at(0, 3), -1.0f / width);
    EXPECT_FLOAT_EQ(correction.at(1, 1), 1.0f);
    EXPECT_FLOAT_EQ(correction.at(1, 3), 1.0f / height);
    // z' = 0.5 z + 0.5 w takes z = -w to 0 and leaves z = w at w, which turns a depth range of
    // -1..1 into 0..1.
    EXPECT_FLOAT_EQ(correction.at(2, 2), 0.5f);
    EXPECT_FLOAT_EQ(correction.at(2, 3), 0.5f);
    const mat4_t corrected = context_.get_corrected_projection();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += correction.at(r, k) * projection.at(k, c);
            EXPECT_FLOAT_EQ(corrected.at(r, c), sum) << r << c;
        }
    context_.set_render_to_texture(true);
    correction = context_.get_correction_matrix();
    EXPECT_FLOAT_EQ(correction.at(1, 1), -1.0f);
    // The half-pixel offset must follow the new size: a matrix kept from the 64-pixel screen would
    // still give -1/64.
    context_.set_screen_size(128, 64);
    EXPECT_FLOAT_EQ(context_.get_correction_matrix().at(0, 3), -1.0f / 128);
}

TEST_F(dx9_world_test, the_clip_plane_is_kept_for_the_uniform_submission)
{
    start();
    const float plane[4] = {0.0f, 1.0f, 0.0f, -2.0f};
    context_.set_clip_plane(0, plane);
    // The state is a bit mask with one bit per plane, so plane 0 alone gives 1. The context keeps
    // the coefficients and its own enabled flag beside it, and disabling must reset both the mask
    // and the flag.
    EXPECT_EQ(device_state().render_states[d3d9::render_state_clip_plane_enable], 1u);
    EXPECT_TRUE(context_.clip_plane_enabled());
    EXPECT_EQ(context_.clip_plane()[3], -2.0f);
    context_.disable_clip_plane(0);
    EXPECT_EQ(device_state().render_states[d3d9::render_state_clip_plane_enable], 0u);
    EXPECT_FALSE(context_.clip_plane_enabled());
}

}  // namespace
}  // namespace zarel
