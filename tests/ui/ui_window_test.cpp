// Groups and windows: finding views by id, fitting, the draw and tab lists,
// the keep-aspect canvas, captures, the window's own messages, dirty layers
// and the binding to the screen handler.
#include <gtest/gtest.h>

#include "ui/ui_test_tree.h"

namespace zarel::test {
namespace {

using namespace ui;

// Builds small view trees inside one window and checks how the window and its groups find, order,
// lay out and route input to them. The numbers given to make run left, right, top, bottom, id,
// layer and tab value, and the trailing ones may be left off. The tests put views into the tree,
// call load, then drive the window by direct calls or by events passed to on_input. Results are
// read from the window's lists, from the views' fields and from the messages and hooks the handler
// has recorded.
class ui_window : public ui_tree_test {};

TEST_F(ui_window, find_view_by_id_takes_the_group_first_then_children_depth_first)
{
    window()->id = 1;
    group_u* group = put(make<group_u>(0, 100, 100, 0, 5));
    // This view sits one level deeper than the other view with id 3 but in an earlier branch. A
    // breadth-first search would return the sibling instead, so the case pins the depth-first
    // order.
    view_u* first_three = put(make(0, 10, 10, 0, 3), group);
    put(make(0, 10, 10, 0, 3));
    group_u* shared = put(make<group_u>(0, 100, 100, 0, 7));
    // The child shares id 7 with its own group, so the search must test a group before it goes
    // down into it.
    put(make(0, 10, 10, 0, 7), shared);
    load();
    struct case_t {
        uint32_t id;
        const view_u* found;
    };
    const case_t cases[] = {
        {1, window()}, {5, group}, {3, first_three}, {7, shared}, {9, nullptr},
    };
    for (const case_t& c : cases)
        EXPECT_EQ(window()->find_view_by_id(c.id, true), c.found) << c.id;
}

// A group that generates children hides the one with id 42 from a checked search.
class hiding_group_u : public group_u {
    ZL_UNIT_CLASS_CUSTOM(hiding_group_u, group_u)
    void destroy_attributes() override { group_u::destroy_attributes(); }
    unit_base_t* clone() const override { return nullptr; }
    // Only a search whose second argument is true takes this answer into account; the unchecked
    // search still returns the child.
    bool shows_child(const view_u* child) const override { return child->id != 42; }
};
ZL_UNIT_ATTRIBUTES(hiding_group_u, "test::hiding_group")

TEST_F(ui_window, check_shown_drops_a_match_its_group_does_not_show)
{
    hiding_group_u* list = put(make<hiding_group_u>(0, 100, 100, 0));
    view_u* generated = put(make(0, 10, 10, 0, 42), list);
    load();
    // Finding the view unchecked proves that it is in the tree, so the null from the checked
    // search can only come from shows_child.
    EXPECT_EQ(list->find_view_by_id(42, false), generated);
    EXPECT_EQ(list->find_view_by_id(42, true), nullptr);
}

// The fitted rectangle is the union of the children: left min(10, 40) = 10, right max(50, 90) =
// 90, top max(60, 30) = 60 and bottom min(20, 5) = 5. The group's own starting rectangle plays no
// part in it.
TEST_F(ui_window, a_fitting_group_wraps_its_children_and_keeps_its_rectangle_without_them)
{
    group_u* fitted = put(make<group_u>(0, 1, 1, 0));
    fitted->fitting = true;
    put(make(10, 50, 60, 20), fitted);
    put(make(40, 90, 30, 5), fitted);
    // It is only 0.05 wide. Were it counted, the right edge would become 500.05, the top 900 and
    // the bottom 0.
    put(make(500, 500.05f, 900, 0), fitted);  // a sliver never widens the union
    group_u* empty = put(make<group_u>(7, 17, 27, 3));
    empty->fitting = true;
    load();
    // A group is told that its children changed, and the refit is complete once update has
    // returned, which is why layout_dirty is read only after that.
    fitted->child_changed();
    empty->child_changed();
    window()->update();
    EXPECT_EQ(fitted->coords_l, 10);
    EXPECT_EQ(fitted->coords_r, 90);
    EXPECT_EQ(fitted->coords_t, 60);
    EXPECT_EQ(fitted->coords_b, 5);
    EXPECT_EQ(fitted->area_r, 90);
    EXPECT_FALSE(fitted->layout_dirty);
    EXPECT_EQ(empty->coords_l, 7);
    EXPECT_EQ(empty->coords_t, 27);
}

// Layers run from low to high across the whole tree, whatever the nesting: inside is a child of
// the layer 1 group, yet it is listed with top in layer 2.
TEST_F(ui_window, the_draw_list_runs_by_layer_and_a_later_view_draws_first_in_its_layer)
{
    view_u* top = put(make(0, 10, 10, 0, 0, 2));
    view_u* low = put(make(0, 10, 10, 0, 0, 0));
    group_u* group = put(make<group_u>(0, 10, 10, 0, 0, 1));
    view_u* inside = put(make(0, 10, 10, 0, 0, 2), group);
    load();
    EXPECT_EQ(window()->draw_list(), (std::vector<view_u*>{low, group, top, inside}));
    // There is one record for each layer in use, here 0, 1 and 2.
    EXPECT_EQ(window()->layer_records().size(), 3u);

    owner_ptr_ret_t<view_u> made_a = make(0, 10, 10, 0, 0, 1);
    owner_ptr_ret_t<view_u> made_b = make(0, 10, 10, 0, 0, 1);
    // The raw pointers are taken first because add_view receives ownership through the move, and
    // the views are still compared afterwards.
    view_u* a = made_a.get();
    view_u* b = made_b.get();
    // A null group puts the view directly into the window, so a stays when the group is removed
    // later. Each added view goes to the front of its layer's run: a lands before group, then b
    // before a, even though b is group's own child.
    window()->add_view(nullptr, std::move(made_a));
    window()->add_view(group, std::move(made_b));
    EXPECT_EQ(window()->draw_list(), (std::vector<view_u*>{low, b, a, group, top, inside}));
    EXPECT_EQ(b->get_window(), window());

    // Taking the group out takes its subtree, and the record of a run left empty.
    owner_ptr_ret_t<view_u> taken = window()->remove_view(group);
    EXPECT_EQ(taken.get(), group);
    EXPECT_EQ(window()->draw_list(), (std::vector<view_u*>{low, a, top}));
    // With group and b gone, a is the last view of layer 1, so its removal must erase the layer's
    // record as well.
    owner_ptr_ret_t<view_u> last_of_layer = window()->remove_view(a);
    EXPECT_EQ(window()->layer_records().count(1), 0u);
    // All the views here have id 0, the window included, so the search ends at the window itself.
    EXPECT_EQ(window()->find_view_by_id(0, false), window());
}

// A hidden view keeps its place in the tab list and is passed over only when a stop is looked for,
// so showing or hiding a view need not reorder the list.
TEST_F(ui_window, tab_wraps_to_the_first_stop_and_a_sole_stop_has_no_next)
{
    view_u* second = put(make(0, 10, 10, 0, 0, 0, 2));
    view_u* first = put(make(0, 10, 10, 0, 0, 0, 1));
    view_u* hidden = put(make(0, 10, 10, 0, 0, 0, 3));
    view_u* third = put(make(0, 10, 10, 0, 0, 0, 4));
    view_u* also_one = put(make(0, 10, 10, 0, 0, 0, 1));
    hidden->visible = false;
    load();
    EXPECT_EQ(window()->tab_list(), (std::vector<view_u*>{first, also_one, second, hidden, third}))
        << "equal tab values keep the script's order";
    struct case_t {
        view_u* from;
        view_u* next;
        view_u* previous;
    };
    // From first the next stop is second, past also_one, which shares tab value 1; going back from
    // second reaches also_one, the later of the two. A null start gives the first stop forwards
    // and the last one backwards.
    const case_t cases[] = {
        {nullptr, first, third}, {first, second, third}, {second, third, also_one}, {third, first, second},
    };
    for (const case_t& c : cases) {
        EXPECT_EQ(window()->next_tab_stop(c.from), c.next);
        EXPECT_EQ(window()->previous_tab_stop(c.from), c.previous);
    }
    // Only third is left visible. The answer must then be null, not third itself.
    for (view_u* v : {first, second, also_one})
        v->set_visible(false);
    EXPECT_EQ(window()->next_tab_stop(third), nullptr);
    EXPECT_EQ(window()->previous_tab_stop(third), nullptr);
}

// A view set by the handler wins over the tab list, even when it is the view the search started
// from. With a null override the list decides, so a leads to b.
TEST_F(ui_window, the_handler_is_asked_for_the_tab_order_first)
{
    view_u* a = put(make(0, 10, 10, 0, 0, 0, 1));
    view_u* b = put(make(0, 10, 10, 0, 0, 0, 2));
    view_u* outside_order = put(make(0, 10, 10, 0));
    load();
    handler()->next_override = a;
    EXPECT_EQ(window()->next_tab_stop(a), a) << "an override is taken as it is";
    EXPECT_EQ(window()->next_tab_stop(outside_order), a);
    // Both calls above must have asked the handler, including the one for the view without a tab
    // value.
    EXPECT_EQ(handler()->tab_questions, 2);
    handler()->next_override = nullptr;
    EXPECT_EQ(window()->next_tab_stop(a), b);
}

// At 1920 x 1080 the 768-unit height gives 768 x 1920 / 1080 = 1365.33, cut to 1365. The extra 341
// units become the offset: half of them, cut to 170, when centred, all when right, none when left.
TEST_F(ui_window, keep_aspect_widens_the_canvas_on_wide_screens_only)
{
    struct case_t {
        int32_t mode;
        uint32_t screen_w, screen_h;
        uint32_t width;
        float offset;
        float scale;
    };
    const case_t cases[] = {
        {UI_KEEP_ASPECT_CENTER, 1920, 1080, 1365, 170, 1365.0f / 1024.0f},
        {UI_KEEP_ASPECT_RIGHT, 1920, 1080, 1365, 341, 1365.0f / 1024.0f},
        {UI_KEEP_ASPECT_LEFT, 1920, 1080, 1365, 0, 1365.0f / 1024.0f},
        {UI_KEEP_ASPECT_NONE, 1920, 1080, 1024, 0, 1},
        {UI_KEEP_ASPECT_CENTER, 1600, 1200, 1024, 0, 1},
        {UI_KEEP_ASPECT_CENTER, 1280, 1024, 1024, 0, 1},  // narrower than 4:3
    };
    load();
    for (const case_t& c : cases) {
        ui_set_screen_size(c.screen_w, c.screen_h);
        window()->keep_aspect = c.mode;
        // The reset recomputes width, offset and scale from the screen size and mode set just
        // above.
        window()->reset_state(ui_reset_screen_size);
        EXPECT_EQ(window()->reference_width, c.width) << c.mode << " " << c.screen_w;
        EXPECT_EQ(window()->horizontal_offset, c.offset);
        EXPECT_FLOAT_EQ(window()->horizontal_scale, c.scale);
        EXPECT_EQ(window()->aspect_corrected, c.width != 1024);
    }
    // Pointer x comes in reference units and is mapped into the wide canvas.
    ui_set_screen_size(1920, 1080);
    window()->keep_aspect = UI_KEEP_ASPECT_CENTER;
    window()->reset_state(ui_reset_screen_size);
    // This view is put after load, so init_after_load runs again before the event is sent.
    view_u* v = put(make(0, 10, 10, 0));
    window()->init_after_load();
    ui_event_t e = pointer(200, 5);  // floor(200 x 1365/1024 - 170) = 96: outside
    window()->on_input(e);
    EXPECT_TRUE(codes_from(v).empty());
    EXPECT_EQ(e.pointer.x, 200) << "the caller's x is put back";
    // The view's own left edge is 0, so the absolute one is the canvas offset alone.
    EXPECT_EQ(v->absolute_rect().left, 170);
}

TEST_F(ui_window, hiding_a_window_pops_every_capture_and_tells_the_handler)
{
    // The manager must exist before the captures are made; capture_pointer reaches it without
    // being handed it.
    window_manager_t manager;
    group_u* group = put(make<group_u>(0, 100, 100, 0));
    view_u* slider = put(make(0, 50, 50, 0), group);
    load();
    window()->capture_pointer(group, true, false);
    window()->capture_pointer(slider, true, true);
    EXPECT_EQ(manager.capture_window(), window());
    EXPECT_EQ(window()->capture_top(), slider);
    // Loading has already recorded the attached and shown hooks; clearing them leaves just what
    // hiding the window adds.
    handler()->hooks.clear();
    window()->set_visible(false);
    EXPECT_EQ(window()->capture_depth(), 0u);
    EXPECT_EQ(manager.capture_window(), nullptr);
    EXPECT_FALSE(window()->capture_exclusive);
    EXPECT_EQ(handler()->hooks, std::vector<int32_t>{UI_MSG_WINDOW_HIDDEN});
}

// The removed view is held in taken, so it is still alive when its parent link is checked.
TEST_F(ui_window, removing_the_capture_top_ends_its_capture)
{
    window_manager_t manager;
    view_u* slider = put(make(0, 50, 50, 0));
    load();
    window()->capture_pointer(slider, true, true);
    owner_ptr_ret_t<view_u> taken = window()->remove_view(slider);
    EXPECT_EQ(window()->capture_top(), nullptr);
    EXPECT_EQ(manager.capture_window(), nullptr);
    EXPECT_EQ(taken.get()->my_parent.get(), nullptr);
}

TEST_F(ui_window, the_window_double_click_comes_at_the_third_event_and_a_view_at_the_fourth)
{
    view_u* v = put(make(0, 100, 100, 0));
    load();
    for (bool pressed : {true, false, true, false}) {
        // Steps of 0.05 put the two presses 0.1 apart, close enough to count as a double click.
        advance(0.05);
        ui_event_t e = pointer(500, 500, 1, pressed);  // over the window only
        window()->on_input(e);
    }
    std::vector<int32_t> window_clicks;
    // The range drops the other messages the window gets from the same events.
    for (int32_t code : codes_from(window()))
        if (code >= UI_MSG_POINTER_DOWN && code <= UI_MSG_DOUBLE_CLICK)
            window_clicks.push_back(code);
    // Four events give five codes: the second press sends 12 and then 14, ahead of the last
    // release.
    EXPECT_EQ(window_clicks, (std::vector<int32_t>{12, 13, 12, 14, 13}));
    EXPECT_TRUE(codes_from(v).empty());
}

// The view named over covers item from a higher layer, so without the capture it would take the
// press. The second half releases the capture to prove just that.
TEST_F(ui_window, a_capturing_group_gets_the_walk_while_the_pointer_view_stays)
{
    put(make(0, 100, 100, 0, 0, 0));
    group_u* menu = put(make<group_u>(0, 100, 100, 0, 0, 1));
    view_u* item = put(make(0, 100, 100, 0, 0, 2), menu);
    view_u* over = put(make(0, 100, 100, 0, 0, 3));
    load();
    window()->set_pointer_view(item, true);
    window()->capture_pointer(menu, true, false);
    ASSERT_EQ(window()->pointer_view(), item) << "a view inside the capture keeps the pointer";
    // The messages sent while the pointer view and the capture were set up must not mix with those
    // of the press.
    clear_messages();
    ui_event_t press = pointer(50, 50, 1, true);
    window()->on_input(press);
    // A type of NONE marks the event as consumed.
    EXPECT_EQ(press.type, UI_EVENT_NONE);
    EXPECT_TRUE(codes_from(over).empty()) << "the higher view lies outside the capturing group";
    EXPECT_EQ(codes_from(item), (std::vector<int32_t>{UI_MSG_POINTER_ENTERED, UI_MSG_POINTER_MOVED,
                                                      UI_MSG_POINTER_DOWN, UI_MSG_SELECTED}));
    EXPECT_EQ(window()->pointer_view(), item);

    // Without the capture the higher view takes the press.
    window()->capture_pointer(menu, false, false);
    clear_messages();
    ui_event_t again = pointer(50, 50, 1, true);
    window()->on_input(again);
    EXPECT_FALSE(codes_from(over).empty());
}

// The two views lie in different layers because the dirty mark belongs to a layer; in one shared
// layer, refreshing front would lay out back too.
TEST_F(ui_window, only_dirty_layers_are_laid_out_again)
{
    counting_view_u* back = put(make<counting_view_u>(0, 10, 10, 0, 0, 0));
    counting_view_u* front = put(make<counting_view_u>(0, 10, 10, 0, 0, 1));
    load();
    window()->geometry_pass(nullptr);
    EXPECT_EQ(back->markup_passes, 1);
    EXPECT_EQ(front->markup_passes, 1);
    // Nothing has changed since the first pass, so the count must stay at 1.
    window()->geometry_pass(nullptr);
    EXPECT_EQ(back->markup_passes, 1);
    front->refresh(4);
    window()->geometry_pass(nullptr);
    EXPECT_EQ(back->markup_passes, 1);
    EXPECT_EQ(front->markup_passes, 2);
    front->move_to(30, 30);  // a moved view relays its layer out
    window()->geometry_pass(nullptr);
    EXPECT_EQ(front->markup_passes, 3);
    EXPECT_EQ(back->markup_passes, 1);
}

TEST_F(ui_window, the_handler_is_linked_before_any_message_and_its_hooks_follow_the_window)
{
    view_u* v = put(make(0, 100, 100, 0));
    load();
    EXPECT_EQ(handler()->window_link.get(), window());
    EXPECT_EQ(handler()->hooks, (std::vector<int32_t>{UI_MSG_WINDOW_ATTACHED, UI_MSG_WINDOW_SHOWN}));
    ui_event_t e = pointer(50, 50);
    window()->on_input(e);
    // Without this check an empty list would let the loop below pass without testing anything.
    ASSERT_FALSE(handler()->messages.empty());
    for (const ui_message_record_t& m : handler()->messages)
        EXPECT_TRUE(m.linked) << m.code;
    EXPECT_FALSE(codes_from(v).empty());
    window_.reset();
}

TEST_F(ui_window, without_a_handler_keys_stay_for_tab_navigation)
{
    owner_ptr_ret_t<window_u> bare = make<window_u>(0, 1024, 768, 0);
    owner_ptr_ret_t<view_u> made_a = make(0, 10, 10, 0, 0, 0, 1);
    owner_ptr_ret_t<view_u> made_b = make(0, 10, 10, 0, 0, 0, 2);
    view_u* a = made_a.get();
    view_u* b = made_b.get();
    bare.get()->append_child(std::move(made_a));
    bare.get()->append_child(std::move(made_b));
    // The fixture's window is replaced before load, so what gets loaded is the one without a
    // handler.
    window_.move_assign(std::move(bare));
    load();
    a->selected = true;
    a->on_hover_changed(false);
    ui_event_t tab = key(15, true);
    // With no handler to take the key, the window uses it itself: the selection moves from tab
    // value 1 to 2, a loses it and the event is consumed.
    window()->on_input(tab);
    EXPECT_EQ(tab.type, UI_EVENT_NONE);
    EXPECT_EQ(window()->selected_view(), b);
    EXPECT_FALSE(a->selected);
}

}  // namespace
}  // namespace zarel::test
