// Portals: the embedded window spawned, placed with its top at the portal's
// top and scrolled by whole pixels, its input limited to the portal, its
// messages heard by the outer handler; and the scripts that cannot be
// embedded: missing ones and those that would open inside themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "render/render_pipeline.h"
#include "support/temp_folder.h"
#include "system/log.h"
#include "ui/portal.h"
#include "ui/ui_resource_test.h"
#include "ui/window_manager.h"

namespace zarel::test {
namespace portal_suite {

using namespace ui;

// A window 368 wide and 480 high, taller than the portals below: a button
// near its top (5) and one near its bottom (6).
const char* const inner_script = R"(KulNunit {
ui::window : .w {
 coords_r: 368
 coords_t: 480
 my_children[]: .top
 my_children[]: .bottom
}
ui::button_common : .top {
 id: 5
 coords_l: 8
 coords_r: 360
 coords_t: 420
 coords_b: 380
 value: "top"
}
ui::button_common : .bottom {
 id: 6
 coords_l: 8
 coords_r: 360
 coords_t: 40
 coords_b: 8
 value: "bottom"
}
}
)";

// A window holding one portal that embeds the script at the path.
std::string portal_script(const std::string& child)
{
    return "KulNunit {\nui::window : .w {\n coords_r: 400\n coords_t: 200\n my_children[]: .p\n}\n"
           "ui::portal : .p {\n coords_r: 400\n coords_t: 200\n child_path: \"" +
           child + "\"\n}\n}\n";
}

struct counting_pipeline_t : render_pipeline_t {
    void add(r_proto_t*) override { ++added; }
    void flush() override {}
    void draw() override {}
    int added = 0;
};

class ui_portal : public ui_resource_test {
protected:
    // A portal at (100..300, 400..200) in the test window.
    portal_u* start(const char* child_path = "/inner.kul")
    {
        write("/inner.kul", inner_script);
        portal_ = put(make<portal_u>(100, 300, 400, 200, 40, 1));
        portal_->child_path.assign_cstr(child_path);
        load();
        window()->update();
        return portal_;
    }
    void click_at(float x, float y)
    {
        for (ui_event_t event : {pointer(x, y), pointer(x, y, 1, true), pointer(x, y, 1, false)})
            window()->on_input(event);
    }
    view_u* inner(uint32_t id) const { return portal_->child()->find_view_by_id(id, false); }
    static int lines(const recording_handler_t& log, const std::string& text)
    {
        int count = 0;
        for (const auto& [message, level] : log.messages)
            count += message == text ? 1 : 0;
        return count;
    }

    portal_u* portal_ = nullptr;
};

TEST_F(ui_portal, an_empty_path_embeds_nothing_and_draws_nothing)
{
    start("");
    EXPECT_EQ(portal_->child(), nullptr);
    counting_pipeline_t pipeline;
    portal_->geometry_pass(&pipeline);
    EXPECT_EQ(pipeline.added, 0);
    click_at(200, 300);
    portal_->scroll_to(5, 5);
    EXPECT_EQ(portal_->content_offset_x, 0.0f);
}

TEST_F(ui_portal, the_child_is_placed_top_to_top_shown_and_drawn)
{
    start();
    window_u* child = portal_->child();
    ASSERT_NE(child, nullptr);
    EXPECT_STREQ(child->window_name.c_str(), "slave");
    EXPECT_STREQ(child->window_class.c_str(), "ui_portal");
    EXPECT_TRUE(child->show_flags & UI_SHOW_SELF_MANAGED);
    EXPECT_TRUE(child->is_visible());
    EXPECT_FLOAT_EQ(child->coords_t, 400.0f);
    EXPECT_FLOAT_EQ(child->coords_b, -80.0f);
    EXPECT_FLOAT_EQ(child->coords_l, 100.0f);
    EXPECT_FLOAT_EQ(inner(5)->coords_t, 340.0f);

    counting_pipeline_t pipeline;
    portal_->geometry_pass(&pipeline);
    EXPECT_GT(pipeline.added, 0);
    portal_->set_visible(false);
    counting_pipeline_t hidden;
    portal_->geometry_pass(&hidden);
    EXPECT_EQ(hidden.added, 0);
}

TEST_F(ui_portal, a_moved_portal_lays_its_child_out_again)
{
    start();
    portal_->move_by(20, -50, 3);
    window()->update();
    EXPECT_FLOAT_EQ(portal_->child()->coords_t, 350.0f);
    EXPECT_FLOAT_EQ(portal_->child()->coords_l, 120.0f);
}

// With a screen twice the reference width a pixel is half a unit across.
TEST_F(ui_portal, offsets_snap_to_whole_pixels)
{
    ui_set_screen_size(2048, 768);
    start();
    const std::pair<float, float> cases[] = {{10.3f, 10.5f}, {10.2f, 10.0f}, {10.74f, 10.5f},
                                             {10.76f, 11.0f}, {-3.3f, -3.5f}};
    for (const auto& [wanted, snapped] : cases) {
        portal_->scroll_to(wanted, 7.3f);
        EXPECT_FLOAT_EQ(portal_->content_offset_x, snapped) << wanted;
        EXPECT_FLOAT_EQ(portal_->child()->coords_l, 100.0f + snapped) << wanted;
        EXPECT_FLOAT_EQ(portal_->content_offset_y, 7.0f);
        EXPECT_FLOAT_EQ(portal_->child()->coords_b, 207.0f);
    }
    // A scroll made, the next update keeps it.
    window()->update();
    EXPECT_FLOAT_EQ(portal_->child()->coords_b, 207.0f);
}

TEST_F(ui_portal, only_pointer_events_inside_the_portal_reach_the_child)
{
    start();
    view_u* top = inner(5);
    view_u* bottom = inner(6);
    // Beyond the portal's right edge the top button still lies under the
    // pointer, and the bottom button lies below the portal altogether.
    click_at(400, 320);
    click_at(150, -50);
    EXPECT_TRUE(codes_from(top).empty());
    EXPECT_TRUE(codes_from(bottom).empty());
    click_at(150, 320);
    const std::vector<int32_t> codes = codes_from(top);
    EXPECT_NE(std::find(codes.begin(), codes.end(), UI_MSG_CLICKED), codes.end());
}

TEST_F(ui_portal, destroying_the_portal_destroys_the_child)
{
    start();
    link_ptr_t<window_u> child(portal_->child());
    owner_ptr_ret_t<view_u> taken = window()->remove_view(portal_);
    destroy_unit(taken.take());
    EXPECT_EQ(child.get(), nullptr);
}

// Scripts whose portals name themselves, each other, or nest past the
// bound: each refusal is one line, and the portal stays empty.
TEST_F(ui_portal, scripts_never_open_inside_themselves)
{
    write("/self.kul", portal_script("/self.kul"));
    write("/a.kul", portal_script("/b.kul"));
    write("/b.kul", portal_script("/a.kul"));
    for (int i = 0; i < 6; ++i)
        write("/c" + std::to_string(i) + ".kul", portal_script("/c" + std::to_string(i + 1) + ".kul"));
    struct case_t {
        const char* path;
        int embedded;  // windows inside the loaded one
        const char* refused;
    };
    const case_t cases[] = {
        {"/self.kul", 0, "cannot spawn child '/self.kul'"},
        {"/a.kul", 1, "cannot spawn child '/a.kul'"},
        {"/c0.kul", ui_portal_max_nesting - 1, "cannot spawn child '/c4.kul'"},
    };
    for (const case_t& c : cases) {
        recording_handler_t log;
        owner_ptr_t<window_u> outer(load_ui_script("outer", "test", 0, c.path));
        ASSERT_NE(outer.get(), nullptr) << c.path;
        int embedded = 0;
        auto* portal = static_cast<portal_u*>(outer->my_children.at(0));
        while (portal->child()) {
            ++embedded;
            portal = static_cast<portal_u*>(portal->child()->my_children.at(0));
        }
        EXPECT_EQ(embedded, c.embedded) << c.path;
        EXPECT_EQ(lines(log, c.refused), 1) << c.path;
    }
}

TEST_F(ui_portal, a_script_that_does_not_load_is_reported_once)
{
    recording_handler_t log;
    start("/missing.kul");
    EXPECT_EQ(portal_->child(), nullptr);
    EXPECT_EQ(lines(log, "cannot spawn child '/missing.kul'"), 1);
    window()->update();
    counting_pipeline_t pipeline;
    portal_->geometry_pass(&pipeline);
    EXPECT_EQ(pipeline.added, 0);
}

}  // namespace portal_suite
}  // namespace zarel::test
