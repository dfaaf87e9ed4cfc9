// The colour picker: the sextants of the colour conversion, the bar and
// field laid out in the rectangle (overlapping in a narrow view) with the
// quads of their index lists, picks at the edges, the cursor's contrast,
// and a drag that leaves the field.
#include "game/screens/widgets/ui_color_picker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "ui/ui_event.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

class color_picker : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(acquire_default_unit_system()); }
    void TearDown() override
    {
        picker_.reset();
        run_deferred_unit_destruction();
        release_default_unit_system();
    }
    // The picker over (l..r, t down to b), laid out and coloured as init
    // does it, without materials.
    ui_color_picker_u* make(float l, float r, float t, float b)
    {
        picker_.move_assign(create_default_unit<ui_color_picker_u>());
        picker_->set_coords({l, r, t, b});
        picker_->build_layout();
        picker_->color_hue_bar();
        picker_->color_sat_field(picker_->hue);
        return picker_.get();
    }
    void pointer(int32_t code, float x, float y)
    {
        const ui::ui_pointer_message_t message{code == ui::UI_MSG_POINTER_MOVED ? 0u : 1u, 0, x, y};
        picker_->on_message(picker_.get(), code, &message);
    }

    owner_ptr_t<ui_color_picker_u> picker_;
};

TEST(color_picker_conversion, each_sextant_and_the_ends_of_the_circle)
{
    struct case_t {
        float h, s, v;
        float r, g, b;
    };
    // f = 0.5 in every sextant: t = q = 0.5 at s = 1.
    const case_t cases[] = {
        {0.5f, 1, 1, 1, 0.5f, 0},   {1.5f, 1, 1, 0.5f, 1, 0},   {2.5f, 1, 1, 0, 1, 0.5f},
        {3.5f, 1, 1, 0, 0.5f, 1},   {4.5f, 1, 1, 0.5f, 0, 1},   {5.5f, 1, 1, 1, 0, 0.5f},
        {6.0f, 1, 1, 1, 0, 0},      {0.0f, 1, 1, 1, 0, 0},      {-1.0f, 1, 0.25f, 0.25f, 0.25f, 0.25f},
        {2.0f, 0, 0.5f, 0.5f, 0.5f, 0.5f},
    };
    for (const case_t& c : cases) {
        float r = -7, g = -7, b = -7;
        ui_color_picker_u::hsv_to_rgb(c.h, c.s, c.v, r, g, b);
        EXPECT_FLOAT_EQ(r, c.r) << c.h;
        EXPECT_FLOAT_EQ(g, c.g) << c.h;
        EXPECT_FLOAT_EQ(b, c.b) << c.h;
    }
    // No sextant: the outputs stay as they were.
    for (float h : {7.5f, -0.5f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        float r = -7, g = -7, b = -7;
        ui_color_picker_u::hsv_to_rgb(h, 1, 1, r, g, b);
        EXPECT_EQ(r, -7.0f) << h;
        EXPECT_EQ(g + b, -14.0f) << h;
    }
}

TEST_F(color_picker, bar_and_field_fill_their_edges_and_their_quads_cover_the_grids)
{
    ui_color_picker_u* p = make(100, 300, 228, 100);
    EXPECT_EQ(p->hue_rect.left, 268.0f);
    EXPECT_EQ(p->sat_rect.right, 164.0f);
    EXPECT_EQ(p->hue_bar_vertices[0].position[1], 100.0f);
    EXPECT_EQ(p->hue_bar_vertices[127].position[1], 228.0f);
    EXPECT_EQ(p->hue_bar_vertices[128].position[0], 300.0f);
    EXPECT_EQ(p->sat_field_vertices[31 * 32 + 31].position[0], 164.0f);
    EXPECT_EQ(p->sat_field_vertices[31 * 32 + 31].position[1], 228.0f);
    // Row 0 is red, the field's corner of full saturation and value is the hue.
    EXPECT_EQ(p->hue_bar_vertices[0].color, 0xFF0000FFu);
    EXPECT_EQ(p->hue_bar_vertices[128].color, 0xFF0000FFu);
    EXPECT_EQ(p->sat_field_vertices[0].color, 0xFF000000u);

    // Each quad of both lists is two triangles over one grid cell: the
    // vertices (n, n + 1, n + w, n + w + 1) and every cell once.
    struct grid_t {
        const uint16_t* indices;
        size_t count;
        uint32_t row;
        uint32_t cells;
    };
    for (const grid_t& grid : {grid_t{p->hue_bar_indices.data(), p->hue_bar_indices.size(), 128, 127},
                               grid_t{p->sat_field_indices.data(), p->sat_field_indices.size(), 32, 31 * 31}}) {
        ASSERT_EQ(grid.count, size_t(grid.cells) * 6);
        std::set<uint32_t> cells;
        for (size_t q = 0; q < grid.count; q += 6) {
            const uint16_t* i = grid.indices + q;
            const uint32_t n = i[2];
            EXPECT_EQ(std::set<uint32_t>(i, i + 6), (std::set<uint32_t>{n, n + 1, n + grid.row, n + grid.row + 1}));
            EXPECT_EQ(i[3], n);
            cells.insert(n);
        }
        EXPECT_EQ(cells.size(), grid.cells);
    }
}

// A view narrower than both: the bar starts at the left edge, the field
// ends at the right one, and a press where they overlap picks the hue.
TEST_F(color_picker, a_narrow_view_overlaps_bar_and_field_and_the_bar_wins)
{
    ui_color_picker_u* p = make(10, 30, 130, 10);
    EXPECT_EQ(p->hue_rect.left, 10.0f);
    EXPECT_EQ(p->sat_rect.right, 30.0f);
    pointer(ui::UI_MSG_POINTER_DOWN, 20, 70);
    EXPECT_EQ(p->drag, 1);
    EXPECT_FLOAT_EQ(p->hue, 3.0f);
    EXPECT_EQ(p->saturation, 0.0f);
    EXPECT_TRUE(p->changed);
    pointer(ui::UI_MSG_POINTER_UP, 20, 70);
    EXPECT_EQ(p->drag, 0);
}

TEST_F(color_picker, the_top_of_the_bar_is_hue_6_shown_red)
{
    ui_color_picker_u* p = make(0, 200, 128, 0);
    pointer(ui::UI_MSG_POINTER_DOWN, 190, 128);
    EXPECT_FLOAT_EQ(p->hue, 6.0f);
    p->saturation = 1.0f;
    p->value = 1.0f;
    EXPECT_EQ(p->current_color(), 0xFF0000FFu);
    EXPECT_EQ(p->sat_field_vertices[31 * 32 + 31].color & 0xFF, 247u);
}

// Over a light colour the field cursor is black, otherwise white.
TEST_F(color_picker, the_cursor_turns_black_over_white_and_stays_white_at_half_value)
{
    ui_color_picker_u* p = make(0, 200, 128, 0);
    struct case_t {
        float s, v;
        uint32_t cursor;
    };
    for (const case_t& c : {case_t{0, 1, 0xFF000000u}, case_t{0, 0.5f, 0xFFFFFFFFu}, case_t{1, 0.5f, 0xFFFFFFFFu}}) {
        p->saturation = c.s;
        p->value = c.v;
        p->set_cursor_contrast();
        for (const pct_vertex_t& corner : p->sat_cursor_quad)
            EXPECT_EQ(corner.color, c.cursor) << c.s << " " << c.v;
    }
}

TEST_F(color_picker, a_drag_from_the_field_into_the_bar_changes_only_inside_the_field)
{
    ui_color_picker_u* p = make(0, 200, 128, 0);
    pointer(ui::UI_MSG_POINTER_DOWN, 32, 64);
    ASSERT_EQ(p->drag, 2);
    EXPECT_FLOAT_EQ(p->saturation, 0.5f);
    EXPECT_FLOAT_EQ(p->value, 0.5f);
    pointer(ui::UI_MSG_POINTER_MOVED, 64, 128);
    EXPECT_FLOAT_EQ(p->saturation, 1.0f);
    EXPECT_FLOAT_EQ(p->value, 1.0f);
    pointer(ui::UI_MSG_POINTER_MOVED, 190, 32);
    EXPECT_FLOAT_EQ(p->saturation, 1.0f);
    EXPECT_FLOAT_EQ(p->hue, 3.0f);
    // A second press while dragging starts nothing.
    pointer(ui::UI_MSG_POINTER_DOWN, 190, 32);
    EXPECT_FLOAT_EQ(p->hue, 3.0f);
    p->reset_state(ui::ui_reset_capture);
    EXPECT_EQ(p->drag, 0);
}

}  // namespace
}  // namespace zarel
