// The window's pointer walk passes over views the pointer cannot concern.
// These cases are the views it must still reach: a selected view the
// pointer left long ago, classes with an on_input of their own, a view
// moved under the pointer, a disabled group under the wheel, and a walk
// whose tree changes under it.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "ui/ui_pointer_reach.h"
#include "ui/ui_test_tree.h"

namespace zarel::test {
namespace {

using namespace ui;

// Counts every pointer event offered to it, wherever the pointer is.
class input_counting_view_u : public view_u {
    ZL_UNIT_CLASS_CUSTOM(input_counting_view_u, view_u)
    void destroy_attributes() override { view_u::destroy_attributes(); }
    unit_base_t* clone() const override { return nullptr; }
    void on_input(ui_event_t& event) override
    {
        if (event.type == UI_EVENT_POINTER)
            ++offered;
        view_u::on_input(event);
    }
    int offered = 0;
};

// Takes a view out of its window when the pointer enters it.
class removing_view_u : public view_u {
    ZL_UNIT_CLASS_CUSTOM(removing_view_u, view_u)
    void destroy_attributes() override { view_u::destroy_attributes(); }
    unit_base_t* clone() const override { return nullptr; }
    void on_input(ui_event_t& event) override
    {
        view_u::on_input(event);
        if (pointer_inside && victim)
            taken.move_assign(get_window()->remove_view(victim));
    }
    view_u* victim = nullptr;
    owner_ptr_t<view_u> taken;
};

ZL_UNIT_ATTRIBUTES(input_counting_view_u, "test::input_counting_view")
ZL_UNIT_ATTRIBUTES(removing_view_u, "test::removing_view")

class ui_pointer_walk : public ui_tree_test {
protected:
    void SetUp() override
    {
        ui_tree_test::SetUp();
        ui_register_pointer_reach<input_counting_view_u>();
        ui_register_pointer_reach<removing_view_u>();
    }
    // A row of plain views across the top on layer 1, more than one chunk
    // of the walk, and one view at the bottom on layer 0.
    void put_row()
    {
        for (int i = 0; i < 20; ++i)
            row[i] = put(make(float(i) * 50.0f, float(i) * 50.0f + 40.0f, 700, 660, 0, 1, i));
        bottom = put(make(0, 100, 100, 0, 0, 0));
    }
    void move(float x, float y)
    {
        ui_event_t event = pointer(x, y);
        window()->on_input(event);
    }
    view_u* row[20] = {};
    view_u* bottom = nullptr;
};

TEST(ui_pointer_reach, a_class_is_known_by_the_on_input_it_really_has)
{
    ASSERT_TRUE(acquire_default_unit_system());
    register_ui_unit_types(1);
    EXPECT_EQ(ui_pointer_reach_of(&view_u::descriptor), ui_pointer_reach_t::near);
    EXPECT_EQ(ui_pointer_reach_of(&group_u::descriptor), ui_pointer_reach_t::wheel_only);
    EXPECT_EQ(ui_pointer_reach_of(&window_u::descriptor), ui_pointer_reach_t::every_event);
    ui_register_pointer_reach<input_counting_view_u>();
    EXPECT_EQ(ui_pointer_reach_of(&input_counting_view_u::descriptor), ui_pointer_reach_t::every_event);
    EXPECT_EQ(ui_pointer_reach_of(&counting_view_u::descriptor), ui_pointer_reach_t::every_event)
        << "a class never registered is offered everything";
    EXPECT_EQ(ui_pointer_reach_of(nullptr), ui_pointer_reach_t::every_event);
    register_ui_unit_types(2);
    release_default_unit_system();
}

// Selected by a screen, not by the pointer, and not its window's selected
// view (so that no other selection resets it): the next pointer event far
// from it still deselects it, as the unskipped walk would.
TEST_F(ui_pointer_walk, a_view_selected_elsewhere_is_deselected_by_a_pointer_far_away)
{
    put_row();
    view_u* far = row[17];
    far->behaviour_flags = 0;
    load();
    move(50, 50);
    ASSERT_EQ(window()->pointer_view(), bottom);
    far->selected = true;
    far->on_hover_changed(false);
    clear_messages();
    move(10, 10);  // still over the bottom view, far from the row
    EXPECT_EQ(codes_from(far), (std::vector<int32_t>{UI_MSG_DESELECTED}));
    EXPECT_FALSE(far->selected);
    EXPECT_EQ(window()->selected_view(), bottom);
}

// A view that keeps its selection (and is not its window's selected view)
// hears the pointer leave and stays selected while the walk goes on to the
// new pointer view.
TEST_F(ui_pointer_walk, the_pointer_view_and_a_kept_selection_see_the_events)
{
    put_row();
    row[3]->behaviour_flags = UI_BEHAVIOUR_KEEPS_SELECTION;
    load();
    move(170, 680);
    ASSERT_EQ(window()->pointer_view(), row[3]);
    clear_messages();
    move(50, 50);
    EXPECT_EQ(codes_from(row[3]), (std::vector<int32_t>{UI_MSG_POINTER_LEFT}));
    EXPECT_TRUE(row[3]->selected);
    EXPECT_EQ(window()->pointer_view(), bottom);
    clear_messages();
    move(60, 60);
    EXPECT_EQ(codes_from(bottom), (std::vector<int32_t>{UI_MSG_POINTER_MOVED}));
}

// Classes with their own on_input, registered or not, see every event of
// the walk wherever the pointer is.
TEST_F(ui_pointer_walk, a_class_with_its_own_on_input_sees_events_far_from_it)
{
    put_row();
    input_counting_view_u* own = put(make<input_counting_view_u>(900, 1000, 600, 500, 0, 2));
    load();
    move(50, 50);
    move(60, 60);
    EXPECT_EQ(own->offered, 2) << "the walk over layer 2 reaches it above the pointer view";
    EXPECT_EQ(window()->pointer_view(), bottom);
}

// The walk copies the views' rectangles; a view moved under the pointer
// takes the next event there.
TEST_F(ui_pointer_walk, a_view_moved_under_the_pointer_takes_the_next_event)
{
    put_row();
    load();
    move(500, 400);
    ASSERT_EQ(window()->pointer_view(), nullptr);
    row[9]->move_to(480, 380);
    clear_messages();
    move(500, 400);
    EXPECT_EQ(window()->pointer_view(), row[9]);
    EXPECT_EQ(codes_from(row[9]).front(), UI_MSG_POINTER_ENTERED);

    // And one set with its own rectangle.
    row[9]->set_coords({0, 10, 10, 0});
    row[12]->set_coords({490, 520, 420, 390});
    clear_messages();
    move(501, 401);
    EXPECT_EQ(window()->pointer_view(), row[12]);
    EXPECT_EQ(codes_from(row[9]).front(), UI_MSG_POINTER_LEFT);
}

// A disabled group shown above the pointer view stops the wheel there; a
// group is otherwise passed over.
TEST_F(ui_pointer_walk, a_disabled_group_under_the_wheel_still_takes_it)
{
    put_row();
    group_u* greyed = put(make<group_u>(0, 200, 200, 0, 0, 2));
    load();
    move(50, 50);
    ASSERT_EQ(window()->pointer_view(), bottom);
    greyed->set_enabled(false);
    clear_messages();
    ui_event_t wheel = pointer(50, 50, 0, false, true);
    window()->on_input(wheel);
    EXPECT_EQ(codes_from(greyed), (std::vector<int32_t>{UI_MSG_WHEEL_UP}));
    clear_messages();
    move(51, 51);
    EXPECT_TRUE(codes_from(greyed).empty());
}

// A view whose messages take another view out of the window ends the walk:
// what is left of it may name the view that is gone.
TEST_F(ui_pointer_walk, a_tree_changed_under_the_walk_ends_it)
{
    put_row();
    removing_view_u* remover = put(make<removing_view_u>(0, 300, 300, 0, 0, 2));
    load();
    remover->victim = bottom;
    move(50, 50);
    EXPECT_EQ(window()->pointer_view(), remover);
    ASSERT_NE(remover->taken.get(), nullptr);
    const std::vector<view_u*> drawn = window()->draw_list();
    EXPECT_EQ(std::find(drawn.begin(), drawn.end(), bottom), drawn.end());
    // The walk after the change runs on the new list.
    move(170, 680);
    EXPECT_EQ(window()->pointer_view(), row[3]);
}

}  // namespace
}  // namespace zarel::test
