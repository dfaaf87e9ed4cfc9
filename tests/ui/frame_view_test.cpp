// The frame: its images measured through their materials, the mark-up it
// writes for its size (compared as text), what is laid out from it, and
// what makes it lay out again. The tooltip's shift onto the canvas is here
// too: both keep laid-out items they move rather than lay out again.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "render/canvas.h"
#include "render/zml_layout.h"
#include "ui/frame_view.h"
#include "ui/tooltip.h"
#include "ui/ui_resource_test.h"

namespace zarel::test {
namespace {

using namespace ui;

int frame_layouts = 0;
const char* count_frame_layouts(const char* text)
{
    ++frame_layouts;
    return text;
}

// Left, right, top, bottom of the visible images, in layout order.
std::vector<std::array<float, 4>> image_rects(zml_buffer_t& items)
{
    std::vector<std::array<float, 4>> out;
    items.rewind();
    while (const zml_item_t* item = items.next_item()) {
        if (item->material_index() >= 0 || (item->flags() & zml_item_hidden))
            continue;
        const rect_t r = item->rect();
        out.push_back({r.left, r.right, r.top, r.bottom});
    }
    items.rewind();
    return out;
}

class ui_frame : public ui_resource_test {
protected:
    void SetUp() override
    {
        ui_resource_test::SetUp();
        // Corners 32 x 32 (cells 16 x 16), top and bottom edges 32 x 8
        // (cells 32 x 4), sides 8 x 32 (cells 4 x 32).
        put_material("/c.mat", 32, 32);
        put_material("/h.mat", 32, 8);
        put_material("/v.mat", 8, 32);
        put_material("/i.mat", 16, 16);
        write("/untextured.mat", "");
    }
    void TearDown() override
    {
        zml_set_localize(nullptr);
        ui_resource_test::TearDown();
    }
    // A frame with the four images whose bottom left stands at (100, 300).
    frame_u* put_frame(float width, float height)
    {
        frame_u* frame = put(make<frame_u>(100, 100 + width, 300 + height, 300, 5, 1));
        frame->corner.assign_cstr("/c.mat");
        frame->hline.assign_cstr("/h.mat");
        frame->vline.assign_cstr("/v.mat");
        frame->inside.assign_cstr("/i.mat");
        return frame;
    }
    void count_layouts()
    {
        zml_set_localize(count_frame_layouts);
        text_translation_flag = 1;
        frame_layouts = 0;
    }
};

TEST_F(ui_frame, the_example_frame_writes_its_pieces_and_places_them_at_the_ends)
{
    frame_u* frame = put_frame(200, 100);
    load();
    EXPECT_EQ(frame->corner_image.width, 16u);
    EXPECT_EQ(frame->corner_image.height, 16u);
    EXPECT_EQ(frame->hline_image.width, 32u);
    EXPECT_EQ(frame->hline_image.height, 4u);
    EXPECT_EQ(frame->vline_image.width, 4u);
    EXPECT_EQ(frame->vline_image.height, 32u);
    const std::vector<std::string> expected = {
        "<COLOR VALUE=FFFFFFFF><IMG SRC=/c.mat LEFT=0.5 TOP=0.5 WIDTH=16 HEIGHT=16><RET><OFFSET VSHIFT=84.0>"
        "<IMG SRC=/c.mat LEFT=0.5 BOTTOM=0.5 WIDTH=16 HEIGHT=16><RET><OFFSET HSHIFT=184.0>"
        "<IMG SRC=/c.mat TOP=0.5 RIGHT=0.5 WIDTH=16 HEIGHT=16><RET><OFFSET VSHIFT=84.0 HSHIFT=184.0>"
        "<IMG SRC=/c.mat RIGHT=0.5 BOTTOM=0.5 WIDTH=16 HEIGHT=16>",
        "<COLOR VALUE=FFFFFFFF><OFFSET HSHIFT=4 VSHIFT=4><IMG SRC=/i.mat XSCALE=STRETCH YSCALE=STRETCH "
        "WIDTH=192.0 HEIGHT=92.0>",
        "<COLOR VALUE=FFFFFFFF><OFFSET HSHIFT=16.0><IMG SRC=/h.mat XSCALE=REPEAT TOP=0.5 WIDTH=168.0 HEIGHT=4><RET>"
        "<OFFSET HSHIFT=16.0 VSHIFT=96.0><IMG SRC=/h.mat XSCALE=REPEAT BOTTOM=0.5 WIDTH=168.0 HEIGHT=4>",
        "<COLOR VALUE=FFFFFFFF><OFFSET VSHIFT=16.0><IMG SRC=/v.mat YSCALE=REPEAT LEFT=0.5 WIDTH=4 HEIGHT=68.0><RET>"
        "<OFFSET HSHIFT=196.0 VSHIFT=16.0><IMG SRC=/v.mat YSCALE=REPEAT RIGHT=0.5 WIDTH=4 HEIGHT=68.0>",
    };
    EXPECT_EQ(frame->piece_markup(200, 100, 200, 100), expected);

    window()->update();
    EXPECT_TRUE(frame->built);
    EXPECT_FALSE(frame->dirty);
    EXPECT_TRUE(frame->laid_out);
    const std::vector<std::array<float, 4>> placed = {
        {100, 116, 400, 384}, {100, 116, 316, 300}, {284, 300, 400, 384}, {284, 300, 316, 300},  // corners
        {104, 296, 396, 304},                                                                    // inside
        {116, 284, 400, 396}, {116, 284, 304, 300},                                              // edges
        {100, 104, 384, 316}, {296, 300, 384, 316},                                              // sides
    };
    EXPECT_EQ(image_rects(frame->laid_out_items), placed);

    // The other flags and a tint reach the mark-up as they are.
    frame->color = 0x80FF0000u;
    frame->tile = false;
    frame->inside_tile = true;
    frame->inside_inset = false;
    const std::vector<std::string> pieces = frame->piece_markup(200, 100, 200, 100);
    ASSERT_EQ(pieces.size(), 4u);
    EXPECT_EQ(pieces[1], "<COLOR VALUE=80FF0000><OFFSET HSHIFT=0 VSHIFT=0><IMG SRC=/i.mat XSCALE=REPEAT "
                         "YSCALE=REPEAT WIDTH=200.0 HEIGHT=100.0>");
    EXPECT_NE(pieces[2].find("XSCALE=STRETCH TOP=0.5"), std::string::npos);
    EXPECT_NE(pieces[3].find("YSCALE=STRETCH LEFT=0.5"), std::string::npos);
}

// Pieces longer than the usual printing buffer (each names its image two or
// four times) come out whole: the same pieces, only the paths longer.
TEST_F(ui_frame, long_image_paths_reach_the_pieces_whole)
{
    const std::string folder = "/" + std::string(120, 'd') + "/" + std::string(120, 'e');
    put_material(folder + "/c.mat", 32, 32);
    put_material(folder + "/h.mat", 32, 8);
    put_material(folder + "/v.mat", 8, 32);
    put_material(folder + "/i.mat", 16, 16);
    frame_u* plain = put_frame(200, 100);
    frame_u* deep = put_frame(200, 100);
    deep->corner.assign_cstr((folder + "/c.mat").c_str());
    deep->hline.assign_cstr((folder + "/h.mat").c_str());
    deep->vline.assign_cstr((folder + "/v.mat").c_str());
    deep->inside.assign_cstr((folder + "/i.mat").c_str());
    load();
    std::vector<std::string> expected = plain->piece_markup(200, 100, 200, 100);
    ASSERT_EQ(expected.size(), 4u);
    for (std::string& piece : expected)
        for (size_t at = piece.find("SRC=/"); at != std::string::npos; at = piece.find("SRC=/", at + 1))
            piece.insert(at + 4, folder);
    const std::vector<std::string> pieces = deep->piece_markup(200, 100, 200, 100);
    EXPECT_EQ(pieces, expected);
    EXPECT_GT(pieces[0].size(), 1024u);
}

TEST_F(ui_frame, a_frame_in_screen_pixels_measures_its_size_in_pixels)
{
    ui_set_screen_size(2048, 1536);
    frame_u* frame = put_frame(200, 100);
    frame->p2p_zml = true;
    frame->inside.assign_cstr("");
    load();
    window()->update();
    // 400 x 200 pixels: the shifts and lengths follow, the corners keep
    // their cell size.
    const std::vector<std::string> pieces = frame->piece_markup(400, 200, 200, 100);
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_NE(pieces[0].find("<OFFSET VSHIFT=184.0 HSHIFT=384.0>"), std::string::npos);
    EXPECT_NE(pieces[1].find("WIDTH=368.0"), std::string::npos);
    // The laid-out corners end at the frame's corners in UI units.
    const std::vector<std::array<float, 4>> rects = image_rects(frame->laid_out_items);
    ASSERT_FALSE(rects.empty());
    EXPECT_EQ(rects[0][0], 100);
    EXPECT_EQ(rects[0][2], 400);
    EXPECT_EQ(rects[3][1], 300);
    EXPECT_EQ(rects[3][3], 300);
}

// A missing or unloadable image switches its pieces off; a frame too small
// for two corners has no edges, one whose inset leaves no room no inside.
TEST_F(ui_frame, missing_images_and_small_frames_leave_pieces_out)
{
    struct case_t {
        const char* what;
        float width, height;
        const char* corner;
        const char* hline;
        std::vector<const char*> starts;  // the pieces, by the first image each names
    };
    const case_t cases[] = {
        {"every image", 200, 100, "/c.mat", "/h.mat", {"/c.mat", "/i.mat", "/h.mat", "/v.mat"}},
        {"a missing corner", 200, 100, "/missing.mat", "/h.mat", {"/i.mat", "/h.mat", "/v.mat"}},
        {"an edge material without texture", 200, 100, "/c.mat", "/untextured.mat", {"/c.mat", "/i.mat", "/v.mat"}},
        {"no corner named", 200, 100, "", "/h.mat", {"/i.mat", "/h.mat", "/v.mat"}},
        {"narrower than two corners", 32, 100, "/c.mat", "/h.mat", {"/c.mat", "/i.mat", "/v.mat"}},
        {"lower than two corners", 200, 32, "/c.mat", "/h.mat", {"/c.mat", "/i.mat", "/h.mat"}},
        {"no room for the inset inside", 8, 8, "/c.mat", "/h.mat", {"/c.mat"}},
    };
    std::vector<frame_u*> frames;
    for (const case_t& c : cases) {
        frame_u* frame = put_frame(c.width, c.height);
        frame->corner.assign_cstr(c.corner);
        frame->hline.assign_cstr(c.hline);
        frames.push_back(frame);
    }
    load();
    window()->update();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const case_t& c = cases[i];
        SCOPED_TRACE(c.what);
        std::vector<std::string> names;
        for (const std::string& piece : frames[i]->piece_markup(c.width, c.height, c.width, c.height)) {
            const size_t at = piece.find("SRC=") + 4;
            names.push_back(piece.substr(at, piece.find(' ', at) - at));
        }
        EXPECT_EQ(names, std::vector<std::string>(c.starts.begin(), c.starts.end()));
        EXPECT_TRUE(frames[i]->laid_out);
    }
    // A frame with no image and no text lays nothing out and still builds.
    owner_ptr_ret_t<frame_u> made = make<frame_u>(0, 50, 50, 0, 9, 1);
    frame_u* bare = made.get();
    window()->add_view(nullptr, std::move(made));
    bare->init_after_load();
    window()->update();
    EXPECT_TRUE(bare->built);
    EXPECT_FALSE(bare->laid_out);
    EXPECT_EQ(bare->laid_out_items.item_count, 0u);
}

TEST_F(ui_frame, only_a_new_size_image_or_state_lays_a_built_frame_out_again)
{
    struct case_t {
        const char* what;
        std::function<void(frame_u*)> act;
        int layouts;
    };
    // The frame is its text alone: one layout each time it is built.
    const case_t cases[] = {
        {"a move", [](frame_u* f) { f->move_by(10, -20, 3); }, 0},
        {"a move of the input rectangle only", [](frame_u* f) { f->move_by(5, 5, 1); }, 0},
        {"a new rectangle", [](frame_u* f) { f->set_coords({100, 260, 340, 300}); }, 1},
        {"new images", [](frame_u* f) { f->refresh(4); }, 1},
        {"a new screen size", [](frame_u* f) { f->get_window()->reset_state(ui_reset_screen_size); }, 1},
        {"a cleared window cache", [](frame_u* f) { f->reset_state(ui_reset_window_cache); }, 0},
        {"nothing", [](frame_u*) {}, 0},
    };
    frame_u* frame = put(make<frame_u>(100, 300, 400, 300, 5, 1));
    frame->text.assign_cstr("AB");
    load();
    count_layouts();
    window()->update();
    ASSERT_EQ(frame_layouts, 1);
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        frame_layouts = 0;
        c.act(frame);
        window()->update();
        window()->update();
        EXPECT_EQ(frame_layouts, c.layouts);
    }
}

TEST_F(ui_frame, a_move_translates_the_built_frame_and_recompiles_its_layer)
{
    frame_u* frame = put_frame(200, 100);
    load();
    window()->update();
    window()->geometry_pass(nullptr);
    std::vector<std::array<float, 4>> moved = image_rects(frame->laid_out_items);
    for (std::array<float, 4>& r : moved)
        r = {r[0] + 10, r[1] + 10, r[2] - 20, r[3] - 20};
    count_layouts();
    frame->move_by(10, -20, 3);
    EXPECT_TRUE(window()->layer_records().at(1)->dirty);
    EXPECT_EQ(image_rects(frame->laid_out_items), moved);
    EXPECT_EQ(frame->coords().left, 110);
    EXPECT_EQ(frame->coords().bottom, 280);
    window()->update();
    EXPECT_EQ(frame_layouts, 0);
    // A frame not built yet moves its rectangle and is laid out there.
    frame->refresh(1);
    frame->move_by(-10, 20, 3);
    window()->update();
    EXPECT_EQ(image_rects(frame->laid_out_items)[0], (std::array<float, 4>{100, 116, 400, 384}));
}

TEST_F(ui_frame, a_hidden_frame_adds_nothing_and_showing_it_again_lays_nothing_out)
{
    frame_u* frame = put_frame(200, 100);
    load();
    window()->update();
    count_layouts();
    frame->set_visible(false);
    window()->update();
    EXPECT_FALSE(frame->built);
    EXPECT_TRUE(window()->layer_records().at(1)->dirty);
    window()->geometry_pass(nullptr);
    frame->set_visible(true);
    window()->update();
    EXPECT_TRUE(frame->built);
    EXPECT_TRUE(window()->layer_records().at(1)->dirty);
    EXPECT_EQ(frame_layouts, 0);
}

// The tooltip: a text laid out past an edge of the 1024 x 768 canvas is
// shifted back by whole screen pixels; inside, it stands where it was laid
// out.
TEST_F(ui_frame, a_tooltip_is_shifted_back_onto_the_canvas_by_whole_pixels)
{
    put_material("/t.mat", 8, 8);
    struct case_t {
        const char* what;
        float left, top;  // where its 60 x 10 image is laid out
        uint32_t screen_w, screen_h;
        float shift_x, shift_y;
    };
    const case_t cases[] = {
        {"inside", 100, 500, 1024, 768, 0, 0},
        {"30 beyond the right edge", 994, 500, 1024, 768, -30, 0},
        {"past the left edge", -12.5f, 500, 1024, 768, 13, 0},  // 12.5 pixels round to 13
        {"above the top", 100, 790, 1024, 768, 0, -22},
        {"below the bottom", 100, 4, 1024, 768, 0, 6},
        // 1.28 units a pixel: 30 units are 23.4 pixels, taken as 23.
        {"on a smaller screen", 994, 500, 800, 600, -23 * 1.28f, 0},
    };
    load();
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        ui_set_screen_size(c.screen_w, c.screen_h);
        owner_ptr_ret_t<tooltip_u> made = make<tooltip_u>(c.left, c.left + 200, c.top, c.top - 100, 3, 2);
        tooltip_u* tip = made.get();
        tip->text.assign_cstr("<img src=/t.mat width=60 height=10>");
        window()->add_view(nullptr, std::move(made));
        window()->update();
        window()->geometry_pass(nullptr);
        EXPECT_FLOAT_EQ(tip->shift_x, c.shift_x);
        EXPECT_FLOAT_EQ(tip->shift_y, c.shift_y);
        const std::vector<std::array<float, 4>> rects = image_rects(tip->laid_out_items);
        ASSERT_EQ(rects.size(), 1u);
        EXPECT_FLOAT_EQ(rects[0][0], c.left + c.shift_x);
        EXPECT_FLOAT_EQ(rects[0][2], c.top + c.shift_y);
        window()->remove_view(tip);
    }
}

TEST_F(ui_frame, a_tooltip_moved_back_inside_loses_its_shift_and_a_new_layout_starts_unshifted)
{
    put_material("/t.mat", 8, 8);
    tooltip_u* tip = put(make<tooltip_u>(994, 1194, 500, 400, 3, 2));
    tip->text.assign_cstr("<img src=/t.mat width=60 height=10>");
    load();
    window()->update();
    window()->geometry_pass(nullptr);
    ASSERT_EQ(tip->shift_x, -30);
    // Moved 100 to the left, its items move along and need no shift.
    tip->move_by(-100, 0, 3);
    window()->geometry_pass(nullptr);
    EXPECT_EQ(tip->shift_x, 0);
    EXPECT_EQ(image_rects(tip->laid_out_items)[0][0], 894);
    // Shifted again, then laid out anew inside: the fresh items were never
    // shifted, so they stay where the layout put them.
    tip->move_by(100, 0, 3);
    window()->geometry_pass(nullptr);
    ASSERT_EQ(tip->shift_x, -30);
    tip->set_coords({500, 700, 500, 400});
    window()->update();
    window()->geometry_pass(nullptr);
    EXPECT_EQ(tip->shift_x, 0);
    EXPECT_EQ(image_rects(tip->laid_out_items)[0][0], 500);
}

}  // namespace
}  // namespace zarel::test
