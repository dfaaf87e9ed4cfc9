// The canvas state: snapping to the pixel grid, the text area, the clip and
// its stack, textured quads cut to the clip, and the immediate item buffer.
#include "render/canvas.h"

#include <gtest/gtest.h>

#include "render/zml_buffer.h"
#include "support/temp_folder.h"
#include "system/log.h"

namespace zarel {
namespace {

class canvas_test : public testing::Test {
protected:
    void SetUp() override
    {
        // The canvas state is global and the tests write its fields directly, so each one starts
        // from the defaults.
        canvas_state = canvas_state_t{};
        canvas_colour = 0xFFFFFFFFu;
    }
    // Also runs for tests that never called canvas_init, and a second time after the item buffer
    // test, so shutting down must bear both.
    void TearDown() override { canvas_shutdown(); }

    static rect_t whole_canvas()
    {
        // The order is left, right, top, bottom. The vertical axis points up, so the top is the
        // larger number.
        return rect_t{0.0f, float(canvas_state.virtual_width), float(canvas_state.virtual_height), 0.0f};
    }
    static void expect_rect(const rect_t& r, const rect_t& expected)
    {
        EXPECT_FLOAT_EQ(r.left, expected.left);
        EXPECT_FLOAT_EQ(r.right, expected.right);
        EXPECT_FLOAT_EQ(r.top, expected.top);
        EXPECT_FLOAT_EQ(r.bottom, expected.bottom);
    }
};

TEST_F(canvas_test, snapping_follows_the_reference_grid_outside_pixel_mode)
{
    struct case_t {
        bool pixel_mode;
        float value;
        float snapped_x;
        float snapped_y;
    };
    // 1024 x 768 units on a 2048 x 3072 grid: half units across, quarter
    // units up.
    const case_t cases[] = {
        {false, 10.3f, 10.5f, 10.25f},
        {false, 10.2f, 10.0f, 10.25f},
        {false, 10.1f, 10.0f, 10.0f},
        {true, 10.3f, 10.3f, 10.3f},
        {true, 10.2f, 10.2f, 10.2f},
    };
    for (const case_t& c : cases) {
        // With 2 grid steps per unit across, 10.3 becomes 20.6, rounds to 21 and gives 10.5. With
        // 4 steps up it becomes 41.2, rounds to 41 and gives 10.25. In pixel mode the value comes
        // back unchanged.
        canvas_set_area(c.pixel_mode, rect_t{}, 2048, 3072);
        EXPECT_FLOAT_EQ(canvas_snap_x(c.value), c.snapped_x) << c.pixel_mode << " " << c.value;
        EXPECT_FLOAT_EQ(canvas_snap_y(c.value), c.snapped_y) << c.pixel_mode << " " << c.value;
    }
}

TEST_F(canvas_test, set_area_rounds_to_pixels_in_pixel_mode_and_adds_the_offset)
{
    // The offset is added after the scaling and counts in the units of the result: pixels in pixel
    // mode, so the left edge is 21 + 3 = 24, and canvas units otherwise, so it is 10.25 + 3 =
    // 13.25. Only the horizontal edges move. The second call also shows that the area is not
    // snapped outside pixel mode.
    canvas_state.offset_x = 3.0f;
    const rect_t area{10.25f, 100.0f, 50.1f, 4.9f};
    canvas_set_area(true, area, 2048, 1536);
    EXPECT_TRUE(canvas_state.pixel_mode);
    EXPECT_FLOAT_EQ(canvas_state.pixels_per_unit_x, 2.0f);
    EXPECT_FLOAT_EQ(canvas_state.units_per_pixel_y, 0.5f);
    // 10.25 units are 20.5 pixels, which round up to 21.
    expect_rect(canvas_state.area, rect_t{24.0f, 203.0f, 100.0f, 10.0f});

    canvas_set_area(false, area, 2048, 1536);
    expect_rect(canvas_state.area, rect_t{13.25f, 103.0f, 50.1f, 4.9f});
}

TEST_F(canvas_test, set_area_without_a_size_is_a_broken_contract)
{
    // In this style the child process runs the test again from its start up to the death
    // statement, so it also sees the height set to 0 below.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(canvas_set_area(false, rect_t{}, 0, 768), "canvas_set_area with an empty canvas or reference size");
    canvas_state.virtual_height = 0;
    EXPECT_DEATH(canvas_set_area(false, rect_t{}, 1024, 768), "empty canvas or reference size");
}

TEST(rect_test, classify_extend_and_clip)
{
    const rect_t a{0, 10, 10, 0};
    struct case_t {
        rect_t b;
        int classified;
    };
    // Classifying gives 1 for a rectangle wholly inside, 0 for one that crosses or just touches
    // the edge, and -1 for one apart.
    const case_t cases[] = {
        {{2, 8, 8, 2}, 1},     // inside
        {{0, 10, 10, 0}, 1},   // the same
        {{10, 12, 5, 2}, 0},   // touching the right edge
        {{5, 15, 5, 2}, 0},    // across the right edge
        {{11, 12, 5, 2}, -1},  // beside
        {{2, 8, 20, 11}, -1},  // above
        {{2, 8, -1, -5}, -1},  // below
    };
    for (const case_t& c : cases) {
        EXPECT_EQ(rect_t::classify(a, c.b), c.classified) << c.b.left << "," << c.b.top;
        rect_t clipped = c.b;
        // Clipping succeeds exactly where the rectangles at least touch. On failure the rectangle
        // must keep its values, which the check below samples at its left and top.
        EXPECT_EQ(clipped.clip_to(a), c.classified >= 0);
        if (c.classified < 0) {
            EXPECT_FLOAT_EQ(clipped.left, c.b.left);
            EXPECT_FLOAT_EQ(clipped.top, c.b.top);
        }
    }
    rect_t cut{5, 15, 12, 2};
    ASSERT_TRUE(cut.clip_to(a));
    EXPECT_FLOAT_EQ(cut.right, 10);
    EXPECT_FLOAT_EQ(cut.top, 10);
    EXPECT_FLOAT_EQ(cut.left, 5);

    // A rectangle that is too thin in either direction is ignored, however far it would stretch
    // the bounds. The next one, 8 wide and 19 high, counts and moves only the left and top edges,
    // as the others already lie further out.
    rect_t bounds = a;
    bounds.extend_by(rect_t{1000, 1000.1f, 500, -500});  // 0.1 wide, far away
    bounds.extend_by(rect_t{-50, 50, 3, 2.95f});         // 0.05 high
    EXPECT_FLOAT_EQ(bounds.left, 0);
    EXPECT_FLOAT_EQ(bounds.right, 10);
    EXPECT_FLOAT_EQ(bounds.bottom, 0);
    bounds.extend_by(rect_t{-5, 3, 20, 1});
    EXPECT_FLOAT_EQ(bounds.left, -5);
    EXPECT_FLOAT_EQ(bounds.right, 10);
    EXPECT_FLOAT_EQ(bounds.top, 20);
    EXPECT_FLOAT_EQ(bounds.bottom, 0);
    // Sizes are absolute: the edges are swapped here, 1 - 4 and 2 - 9, and still give 3 and 7.
    EXPECT_FLOAT_EQ(rect_t({4, 1, 2, 9}).width(), 3);
    EXPECT_FLOAT_EQ(rect_t({4, 1, 2, 9}).height(), 7);
}

TEST_F(canvas_test, full_canvas_clip_is_pushed_but_stays_disabled)
{
    // A clip of the whole canvas cuts nothing, so it stays disabled unless the second argument
    // forces it. It still takes a level, so that its restore has something to undo.
    canvas_set_clip(whole_canvas(), false);
    EXPECT_EQ(canvas_state.clip_enabled, 0);
    EXPECT_EQ(canvas_state.clip_non_empty, 1);
    EXPECT_EQ(canvas_state.clip_depth, 1u);

    canvas_set_clip(whole_canvas(), true);
    EXPECT_EQ(canvas_state.clip_enabled, 1);

    // Nested clips intersect with the clip they sit in.
    canvas_set_clip(rect_t{100, 300, 400, 50}, false);
    // The intersection takes the inner edge on each side: left 200, right 300 instead of 2000, top
    // 300, bottom 50 instead of 0.
    canvas_set_clip(rect_t{200, 2000, 300, 0}, false);
    expect_rect(canvas_state.clip, rect_t{200, 300, 300, 50});
    EXPECT_EQ(canvas_state.clip_enabled, 1);
    // This one lies wholly outside the current clip. The result is marked empty but clipping stays
    // enabled, so the two flags have to be read together.
    canvas_set_clip(rect_t{500, 600, 700, 650}, false);
    EXPECT_EQ(canvas_state.clip_non_empty, 0);
    EXPECT_EQ(canvas_state.clip_enabled, 1);

    // Five clips were set, so five restores lead back to depth 0. The third and fourth bring back
    // the same rectangle with different enabled flags, so the flag must be saved with each level
    // and not worked out from the rectangle.
    canvas_restore_clip();
    expect_rect(canvas_state.clip, rect_t{200, 300, 300, 50});
    EXPECT_EQ(canvas_state.clip_non_empty, 1);
    canvas_restore_clip();
    expect_rect(canvas_state.clip, rect_t{100, 300, 400, 50});
    canvas_restore_clip();
    EXPECT_EQ(canvas_state.clip_enabled, 1);  // the forced whole canvas
    canvas_restore_clip();
    EXPECT_EQ(canvas_state.clip_enabled, 0);
    expect_rect(canvas_state.clip, whole_canvas());
    canvas_restore_clip();
    EXPECT_EQ(canvas_state.clip_enabled, 0);
    EXPECT_EQ(canvas_state.clip_depth, 0u);
    canvas_restore_clip();  // unbalanced: nothing to bring back
    EXPECT_EQ(canvas_state.clip_depth, 0u);
}

// Pushes beyond the 16 saved levels are refused and so are their restores;
// every level below gets its own clip back in order.
TEST_F(canvas_test, clip_stack_stays_in_step_past_sixteen_levels)
{
    test::recording_handler_t log;
    // Each level lies inside the one before, such as {1, 999, 699, 1} and then {2, 998, 698, 2}.
    // The intersection is thus the level itself and shows which one is current.
    auto level = [](uint32_t i) { return rect_t{float(i), 1000.0f - float(i), 700.0f - float(i), float(i)}; };
    for (uint32_t i = 1; i <= canvas_clip_stack_size + 3; ++i)
        canvas_set_clip(level(i), false);
    EXPECT_TRUE(log.has("[gfx] clip nesting deeper than 16 levels ignored", LOG_ERROR));
    EXPECT_EQ(canvas_state.clip_depth, canvas_clip_stack_size);
    expect_rect(canvas_state.clip, level(canvas_clip_stack_size));

    // The 3 refused pushes were counted, so their restores only use up that count and level 16
    // stays in place. Without the count, callers that pair their calls would lose an outer clip
    // too early.
    for (int refused = 0; refused < 3; ++refused) {
        canvas_restore_clip();
        expect_rect(canvas_state.clip, level(canvas_clip_stack_size));
    }
    // Stops at 1, because level 1 has no earlier level to compare with and the unsigned counter
    // must not pass below 0. The last restore follows on its own.
    for (uint32_t i = canvas_clip_stack_size - 1; i >= 1; --i) {
        canvas_restore_clip();
        expect_rect(canvas_state.clip, level(i));
        EXPECT_EQ(canvas_state.clip_enabled, 1);
    }
    canvas_restore_clip();
    EXPECT_EQ(canvas_state.clip_enabled, 0);
    EXPECT_EQ(canvas_state.clip_depth, 0u);
}

TEST_F(canvas_test, textured_rect_is_cut_with_its_texture)
{
    const rect_t clip{0, 100, 100, 0};
    struct case_t {
        const char* name;
        rect_t quad;
        bool clip_x;
        bool visible;
        rect_t quad_after;
        tex_rect_t tex_after;
    };
    // The texture loses the same share as the quad. From -10 to 30 the quad is 40 wide and 10 are
    // cut, so s0 becomes 10 / 40 = 0.25. The t values run downwards from the top: cutting the top
    // raises t0 and cutting the bottom lowers t1. Without clip_x only the vertical edges are cut.
    // A quad fully outside keeps both rectangles as they were.
    const case_t cases[] = {
        {"inside", {10, 20, 20, 10}, true, true, {10, 20, 20, 10}, {0, 1, 0, 1}},
        {"outside", {110, 120, 20, 10}, true, false, {110, 120, 20, 10}, {0, 1, 0, 1}},
        {"right half out", {80, 120, 20, 10}, true, true, {80, 100, 20, 10}, {0, 0.5f, 0, 1}},
        {"right half out, x not clipped", {80, 120, 20, 10}, false, true, {80, 120, 20, 10}, {0, 1, 0, 1}},
        {"left quarter out", {-10, 30, 20, 10}, true, true, {0, 30, 20, 10}, {0.25f, 1, 0, 1}},
        {"both sides out", {-50, 150, 20, 10}, true, true, {0, 100, 20, 10}, {0.25f, 0.75f, 0, 1}},
        {"bottom half out", {10, 20, 10, -10}, false, true, {10, 20, 10, 0}, {0, 1, 0, 0.5f}},
        {"top quarter out", {10, 20, 110, 70}, false, true, {10, 20, 100, 70}, {0, 1, 0.25f, 1}},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        rect_t quad = c.quad;
        // Left at its defaults, which must span the whole texture from 0 to 1 for the expected
        // values to hold.
        tex_rect_t tex;
        EXPECT_EQ(clip_textured_rect(quad, clip, tex, c.clip_x), c.visible);
        expect_rect(quad, c.quad_after);
        EXPECT_FLOAT_EQ(tex.s0, c.tex_after.s0);
        EXPECT_FLOAT_EQ(tex.s1, c.tex_after.s1);
        EXPECT_FLOAT_EQ(tex.t0, c.tex_after.t0);
        EXPECT_FLOAT_EQ(tex.t1, c.tex_after.t1);
    }
}

TEST_F(canvas_test, item_buffer_takes_2166_named_items)
{
    // Set beforehand so that the check below proves canvas_init switches clipping off.
    canvas_state.clip_enabled = 1;
    canvas_init();
    zml_buffer_t* buffer = canvas_state.item_buffer;
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->capacity, canvas_item_buffer_size);
    EXPECT_EQ(buffer->used_bytes(), 0u);
    EXPECT_EQ(canvas_state.clip_enabled, 0);
    for (uint32_t i = 0; i < 2166; ++i)
        ASSERT_NE(buffer->add_item("font.latin"), nullptr) << i;
    // 2166 items of 121 bytes make 262086 bytes, and the next named item no longer fits.
    EXPECT_EQ(buffer->used_bytes(), 2166u * 121u);
    EXPECT_EQ(buffer->add_item("font.latin"), nullptr);
    // 58 bytes are left: an item without a name still fits, once.
    EXPECT_NE(buffer->add_item(nullptr), nullptr);
    EXPECT_EQ(buffer->add_item(nullptr), nullptr);
    // Only the 2166 named items and the one without a name count; the two refused ones leave no
    // trace.
    EXPECT_EQ(buffer->item_count, 2167u);

    canvas_shutdown();
    EXPECT_EQ(canvas_state.item_buffer, nullptr);
}

}  // namespace
}  // namespace zarel
