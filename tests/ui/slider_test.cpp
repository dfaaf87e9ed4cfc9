// The slider: stepping by keys and wheel, the value's rounding, the dynamic
// handle's length, dragging with the pointer captured, paging toward the
// pointer, a handle that has no room to move, its looks, and a slider read
// from a UI script.
//
// The looks are image tags of a missing material: each lays out one item of
// the size it names, without any font. The horizontal slider is 220 x 20 with
// a 20-unit handle (travel 200, two units a value over 0..100); the vertical
// one is 20 x 300 with the same handle (travel 280, 2.8 units a value).
#include "ui/slider.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <filesystem>
#include <limits>

#include "input/input_manager.h"
#include "render/canvas.h"
#include "render/zml_bin_buffer.h"
#include "support/native_root.h"
#include "support/temp_folder.h"
#include "ufs/fs.h"
#include "ufs/native_device.h"
#include "ui/look_templates.h"
#include "ui/template_manager.h"
#include "ui/template_value.h"
#include "ui/ui_input_classifier.h"
#include "ui/ui_test_tree.h"
#include "zlcore/units/unit_naming.h"

namespace zarel::test {
namespace {

using namespace ui;

// Notes the slider messages that pass through it: (code, value of message 2).
class value_group_u : public group_u {
    // The custom form of the class macro leaves destroy_attributes and clone to be written by hand
    // below.
    ZL_UNIT_CLASS_CUSTOM(value_group_u, group_u)
    void destroy_attributes() override { group_u::destroy_attributes(); }
    unit_base_t* clone() const override { return nullptr; }
    // The parameter is read as an int32_t for UI_MSG_CLICKED alone; the two drag messages are
    // noted with 0, so their parameter is never touched. The message then goes on to group_u,
    // which keeps the group's normal handling intact.
    bool on_message(view_u* sender, int32_t code, const void* parameter) override
    {
        if (code == UI_MSG_CLICKED || code == UI_MSG_DRAG_STARTED || code == UI_MSG_DRAG_ENDED)
            events.emplace_back(code, code == UI_MSG_CLICKED ? *static_cast<const int32_t*>(parameter) : 0);
        return group_u::on_message(sender, code, parameter);
    }
    // Picks the reported values out of the notes in order and drops the drag messages, for the
    // tests that care about values and not about the frame around them.
    std::vector<int32_t> clicked_values() const
    {
        std::vector<int32_t> out;
        for (const auto& [code, value] : events)
            if (code == UI_MSG_CLICKED)
                out.push_back(value);
        return out;
    }
    // Kept in order of arrival, so a test can compare the whole sequence, as the drag test does.
    std::vector<std::pair<int32_t, int32_t>> events;
};
ZL_UNIT_ATTRIBUTES(value_group_u, "test::value_group")

constexpr ui_rect_t horizontal_rect{100, 320, 200, 180};
// The order is left, right, top, bottom with y growing upward: 500 to 520 is a width of 20, 400
// down to 100 a height of 300.
constexpr ui_rect_t vertical_rect{500, 520, 400, 100};
// The length is fixed by the text, whatever area the look is laid out in, so travel can be worked
// out by hand.
constexpr const char* handle_20 = "<img src=/none.mat width=20 height=20>";
// Fills whatever area it is laid out in.
constexpr const char* filling = "<img src=/none.mat xscale=repeat yscale=repeat>";

using events_t = std::vector<std::pair<int32_t, int32_t>>;

// A test calls put_slider, sets the slider's keys, then calls start; after that it drives the
// slider by send or on_input and reads the outcome from the slider and from group_. Keys that
// shape the layout, such as margin, must be set before start, which lays the looks out.
class ui_slider : public ui_tree_test {
protected:
    void SetUp() override
    {
        ui_tree_test::SetUp();
        canvas_init();
    }
    // The tree goes before the canvas, the reverse of SetUp, so no view outlives the canvas it was
    // laid out with.
    void TearDown() override
    {
        ui_tree_test::TearDown();
        canvas_shutdown();
    }
    // A slider with the same text for its four handle looks, inside a group
    // that notes its messages; the window is not loaded yet.
    slider_u* put_slider(const ui_rect_t& r, const char* handle = handle_20)
    {
        // The group spans 1024 x 768, far beyond the slider, so a pointer that leaves the slider
        // is still over the group.
        group_ = put(make<value_group_u>(0, 1024, 768, 0));
        slider_u* slider = put(make<slider_u>(r.left, r.right, r.top, r.bottom, 7), group_);
        // One text in all four looks keeps the handle's size the same in every state; a change of
        // state then cannot shift the numbers a test expects.
        for (string_dyn_t* text : {&slider->n_zml, &slider->s_zml, &slider->p_zml, &slider->d_zml})
            text->assign_cstr(handle);
        return slider;
    }
    // Loads the window and lays the looks out with the slider at the value.
    void start(slider_u* slider, int32_t value)
    {
        load();
        // The value is set after loading and before the update, so the handle is already laid out
        // at its place when the first pointer event arrives.
        slider->set_position(value, false);
        window()->update();
        // Whatever loading and positioning reported is thrown away; the tests compare complete
        // lists and must see just what they caused themselves.
        group_->events.clear();
    }
    // Goes in at the window, so finding the view under the pointer and the capture take part; a
    // test that calls slider->on_input skips both.
    void send(ui_event_t event) { window()->on_input(event); }
    static ui_event_t wheel(bool down)
    {
        // The wheel is a pointer event with the last argument set; the pressed flag carries the
        // direction, true for down.
        ui_event_t event = pointer(0, 0, 0, down, true);
        return event;
    }
    // Frames of 0.1 s until paging ends (at most 100).
    void page_until_done(slider_u* slider)
    {
        // The bound keeps a slider that never stops paging from hanging the test. With a step at
        // every second frame, 100 frames leave room for about 50 steps, and the longest list
        // expected here has nine.
        for (int frame = 0; frame < 100 && slider->paging; ++frame) {
            advance(0.1);
            window()->update();
        }
    }

    // Set by put_slider and owned by the window's tree; start and the message checks need it, so
    // put_slider has to come first.
    value_group_u* group_ = nullptr;
};

// A step is reported even when the value cannot move: RIGHT at 100 stays at 100 and still sends
// UI_MSG_CLICKED with 100. Events meant for the other orientation, and key presses as opposed to
// releases, change nothing and send nothing.
TEST_F(ui_slider, keys_and_wheel_step_by_tick_within_the_range_and_always_report)
{
    struct case_t {
        const char* what;
        bool vertical;
        int32_t min, max, start;
        uint32_t tick;
        ui_event_t event;
        int32_t value;
        // Stands for two things at once: that one message with the value was sent, and that the
        // event was used up.
        bool reported;
    };
    // The end of the range cuts a step short: 95 + 10 would be 105 and gives 100. With the minimum
    // 10 above the maximum 9 the value rests at the minimum for either direction.
    const case_t cases[] = {
        {"RIGHT at 50", false, 0, 100, 50, 1, key(UI_KEY_RIGHT, false), 51, true},
        {"RIGHT at the maximum", false, 0, 100, 100, 1, key(UI_KEY_RIGHT, false), 100, true},
        {"LEFT at the minimum", false, 0, 100, 0, 1, key(UI_KEY_LEFT, false), 0, true},
        {"a tick of 10", false, 0, 100, 50, 10, key(UI_KEY_RIGHT, false), 60, true},
        {"a tick past the end", false, 0, 100, 95, 10, key(UI_KEY_RIGHT, false), 100, true},
        {"min equal to max", false, 5, 5, 5, 1, key(UI_KEY_RIGHT, false), 5, true},
        {"min equal to max, LEFT", false, 5, 5, 5, 1, key(UI_KEY_LEFT, false), 5, true},
        {"min above max", false, 10, 9, 10, 1, key(UI_KEY_RIGHT, false), 10, true},
        {"min above max, LEFT", false, 10, 9, 10, 1, key(UI_KEY_LEFT, false), 10, true},
        {"a vertical slider grows downward", true, 0, 100, 50, 1, key(UI_KEY_DOWN, false), 51, true},
        {"UP on a vertical slider", true, 0, 100, 50, 1, key(UI_KEY_UP, false), 49, true},
        {"the wheel down", true, 0, 100, 50, 1, wheel(true), 51, true},
        {"the wheel up", true, 0, 100, 50, 1, wheel(false), 49, true},
        {"LEFT on a vertical slider", true, 0, 100, 50, 1, key(UI_KEY_LEFT, false), 49, true},
        {"DOWN on a horizontal slider", false, 0, 100, 50, 1, key(UI_KEY_DOWN, false), 50, false},
        {"the wheel on a horizontal slider", false, 0, 100, 50, 1, wheel(true), 50, false},
        {"RIGHT pressed, not released", false, 0, 100, 50, 1, key(UI_KEY_RIGHT, true), 50, false},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        // gtest runs SetUp and TearDown once for the whole test, so the loop ends the current
        // round and begins a new one for each case. The final TearDown by gtest then pairs with
        // the last SetUp made here.
        TearDown();
        SetUp();
        slider_u* slider = put_slider(c.vertical ? vertical_rect : horizontal_rect);
        slider->min_value = c.min;
        slider->max_value = c.max;
        slider->tick = c.tick;
        start(slider, c.start);
        // Nothing sets the orientation by hand: it follows from the rectangle, 220 x 20 lying and
        // 20 x 300 standing.
        ASSERT_EQ(slider->vertical, c.vertical);
        // Without this the slider ignores the event, as the next test shows.
        slider->selected = true;
        // The slider marks an event it has used by setting its type to none, so it gets a copy and
        // the table stays as written.
        ui_event_t event = c.event;
        slider->on_input(event);
        EXPECT_EQ(slider->get_value(), c.value);
        EXPECT_EQ(group_->clicked_values(), c.reported ? std::vector<int32_t>{c.value} : std::vector<int32_t>{});
        EXPECT_EQ(event.type == UI_EVENT_NONE, c.reported);
        // An empty or reversed range leaves nothing to divide by; the ratio must come out as a
        // plain 0, not as NaN or infinity.
        if (c.min >= c.max) {
            EXPECT_EQ(slider->ratio, 0.0f);
        }
    }
}

// The event is handed straight to the slider, so it is the slider's own check of selected that
// refuses it, not the window's choice of a receiver.
TEST_F(ui_slider, an_unselected_slider_takes_no_step)
{
    slider_u* slider = put_slider(horizontal_rect);
    start(slider, 50);
    ui_event_t event = key(UI_KEY_RIGHT, false);
    slider->on_input(event);
    EXPECT_EQ(slider->get_value(), 50);
    EXPECT_TRUE(group_->events.empty());
}

TEST_F(ui_slider, the_value_rounds_the_ratio_to_the_nearest_position_and_positions_are_held_to_the_range)
{
    struct case_t {
        int32_t min, max, set, value;
        float ratio;
    };
    // The position is held to the range first and then turned into a ratio: 0 in -10..10 is 10 of
    // 20, thus 0.5. In 0..3 the position 1 gives 1/3, which has no exact float and must still read
    // back as 1. The last case spans 4294967295 steps, more than an int32_t holds, so the
    // difference has to be taken in a wider type.
    const case_t cases[] = {
        {0, 100, 51, 51, 0.51f},  {0, 100, 150, 100, 1.0f}, {0, 100, -5, 0, 0.0f},
        {-10, 10, 0, 0, 0.5f},    {0, 3, 1, 1, 1.0f / 3},   {5, 5, 7, 5, 0.0f},
        {10, 9, 9, 10, 0.0f},     {-2147483647 - 1, 2147483647, 2147483647, 2147483647, 1.0f},
    };
    slider_u* slider = put_slider(horizontal_rect);
    load();
    for (const case_t& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " set " << c.set);
        slider->min_value = c.min;
        slider->max_value = c.max;
        // Read after the new range is in place, because the value is worked out from the ratio and
        // the range. Entering -10..10 with the ratio 0 left by the case before, both this and the
        // return of set_position are -10.
        const int32_t before = slider->get_value();
        EXPECT_EQ(slider->set_position(c.set, false), before);
        EXPECT_FLOAT_EQ(slider->ratio, c.ratio);
        EXPECT_EQ(slider->get_value(), c.value);
    }
    // Halfway between two positions rounds up.
    slider->min_value = 0;
    slider->max_value = 4;
    // 0.125 x 4 is exactly 0.5, as 0.125 has an exact binary form, so this truly tests the halfway
    // point; 0.12 x 4 is 0.48 and falls to 0.
    slider->ratio = 0.125f;
    EXPECT_EQ(slider->get_value(), 1);
    slider->ratio = 0.12f;
    EXPECT_EQ(slider->get_value(), 0);
}

// The length is the track's length over the count of positions, maximum less minimum plus one: 180
// over 0..8 is 180 / 9 = 20. The minimal size then acts as a floor, and a range without positions
// counts as one position that fills the track.
TEST_F(ui_slider, a_dynamic_handle_divides_the_length_among_the_positions)
{
    struct case_t {
        const char* what;
        ui_rect_t rect;
        int32_t min, max;
        uint32_t minimal;
        int32_t length;
    };
    // Both rectangles are 180 long on their own axis, which is why one travel formula serves all
    // the cases below.
    constexpr ui_rect_t wide{100, 280, 200, 180};
    constexpr ui_rect_t tall{500, 520, 400, 220};
    // With 1001 positions on 180 units the share is under one unit, and the minimal size of 8 is
    // what remains.
    const case_t cases[] = {
        {"9 positions on 180", wide, 0, 8, 0, 20},
        {"the minimal size wins", wide, 0, 8, 30, 30},
        {"a vertical slider", tall, 0, 8, 0, 20},
        {"one position", wide, 5, 5, 0, 180},
        // No position at all would divide by zero.
        {"the maximum one below the minimum", wide, 5, 4, 0, 180},
        {"the maximum far below the minimum", wide, 10, 0, 0, 180},
        {"more positions than units", wide, 0, 1000, 8, 8},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        // The look must stretch to the area it is given; an image of fixed width would be measured
        // at its own size and hide the computed length.
        slider_u* slider = put_slider(c.rect, filling);
        slider->dynamic_handle = true;
        slider->min_value = c.min;
        slider->max_value = c.max;
        slider->minimal_handle_size = c.minimal;
        start(slider, c.min);
        EXPECT_EQ(slider->dynamic_handle_length(), c.length);
        // This is the rectangle measured from the laid-out look, so the check covers the path from
        // the computed length to the handle on screen.
        const ui_rect_t& h = slider->handle_base;
        EXPECT_FLOAT_EQ(slider->vertical ? h.top - h.bottom : h.right - h.left, float(c.length));
        // What the handle does not fill is its travel; when it fills the track, the travel is 0.
        EXPECT_EQ(slider->travel, 180 - c.length);
    }
}

// Without action_on_drag a single UI_MSG_CLICKED comes at the release, between the two drag
// messages. With it the value is also reported at the press, ahead of UI_MSG_DRAG_STARTED, and at
// the move.
TEST_F(ui_slider, a_drag_reports_at_its_start_and_its_end_and_while_moving_only_with_action_on_drag)
{
    struct case_t {
        bool action_on_drag;
        events_t events;
    };
    // In the second list the value 50 appears twice on purpose: once for the move and once for the
    // release at the same point.
    const case_t cases[] = {
        {false, {{UI_MSG_DRAG_STARTED, 0}, {UI_MSG_CLICKED, 50}, {UI_MSG_DRAG_ENDED, 0}}},
        {true,
         {{UI_MSG_CLICKED, 0},
          {UI_MSG_DRAG_STARTED, 0},
          {UI_MSG_CLICKED, 50},
          {UI_MSG_CLICKED, 50},
          {UI_MSG_DRAG_ENDED, 0}}},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.action_on_drag);
        TearDown();
        SetUp();
        slider_u* slider = put_slider(horizontal_rect);
        slider->action_on_drag = c.action_on_drag;
        start(slider, 0);
        // The handle lies over 100..120 at the value 0.
        send(pointer(110, 190, 1, true));
        EXPECT_TRUE(slider->dragging);
        // The capture is what lets the later move at y 600, far above the slider's top at 200,
        // still reach it.
        EXPECT_EQ(window()->capture_top(), slider);
        EXPECT_TRUE(slider->pass_flags & 2);
        // The look on display changes at an update, not at the event, so the check of
        // displayed_look has to wait for this call.
        window()->update();
        EXPECT_EQ(slider->displayed_look, SLIDER_LOOK_DRAGGED);
        // Its left edge follows the pointer less half its width: 200 is the
        // middle of the travel. Outside the slider the capture still feeds it.
        send(pointer(210, 600));
        EXPECT_EQ(slider->get_value(), 50);
        send(pointer(210, 600, 1, false));
        EXPECT_EQ(group_->events, c.events);
        EXPECT_FALSE(slider->dragging);
        // A capture left behind would keep sending the pointer to this slider after the button is
        // up, so its depth must be back at 0.
        EXPECT_EQ(window()->capture_depth(), 0u);
        EXPECT_FALSE(slider->pass_flags & 2);
    }
}

TEST_F(ui_slider, a_drag_holds_the_handle_at_the_ends_of_its_travel)
{
    slider_u* slider = put_slider(vertical_rect);
    // Set before start, since the margin takes part in the travel worked out there.
    slider->margin = 10;
    start(slider, 0);
    // Travel 300 - 20 - 2 x 10 = 260; the handle starts 10 below the top.
    ASSERT_EQ(slider->travel, 260);
    // At the value 0 the handle covers 390 down to 370, so 380 is its middle and the press begins
    // a drag without a jump.
    send(pointer(510, 380, 1, true));
    ASSERT_TRUE(slider->dragging);
    // The handle's top would lie at 60, which is 330 below its starting place; that is past the
    // travel of 260, so the ratio is held at 1.
    send(pointer(510, 50));
    EXPECT_EQ(slider->get_value(), 100);
    // Above the slider the same sum turns negative and is held at 0.
    send(pointer(510, 700));
    EXPECT_EQ(slider->get_value(), 0);
    // The handle's top 10 + 130 below the slider's top is the middle.
    send(pointer(510, 400 - 140 - 10));
    EXPECT_EQ(slider->get_value(), 50);
}

// Paging goes by whole ticks while a tick does not carry the handle past the pointer. The last
// step is shortened to the largest one that still covers the pointer; if no step covers it, a tick
// is taken and paging ends on the far side.
TEST_F(ui_slider, holding_the_button_on_the_track_pages_toward_the_pointer_until_the_handle_covers_it)
{
    struct case_t {
        const char* what;
        ui_rect_t rect;
        const char* handle;
        int32_t max;
        uint32_t tick;
        int32_t start;
        float x, y;
        // The complete list of reports, one for each step, so a step too many or a repeated value
        // fails as well as a wrong end.
        std::vector<int32_t> values;
    };
    // The horizontal case to 250 needs no short step: at 70 the handle covers 240 to 260. For the
    // tick of four billion, 100 + 2v = 250 gives 75, the furthest value whose handle still covers
    // the pointer.
    const case_t cases[] = {
        // The handle's top at the value v is 400 - 2.8 v: from 20 a step of 10
        // would pass the pointer, 9 is the largest that still covers it.
        {"a vertical slider toward the minimum", vertical_rect, handle_20, 100, 10, 100, 510, 350,
         {90, 80, 70, 60, 50, 40, 30, 20, 11}},
        // Its bottom is 380 - 2.8 v: it covers 150 from 83 to 89.
        {"a vertical slider toward the maximum", vertical_rect, handle_20, 100, 10, 0, 510, 150,
         {10, 20, 30, 40, 50, 60, 70, 80, 89}},
        {"a horizontal slider toward the maximum", horizontal_rect, handle_20, 100, 10, 0, 250, 190,
         {10, 20, 30, 40, 50, 60, 70}},
        // A 10-unit handle with 21 units a value: the pointer at 216 lies in
        // the gap between the handle at 5 (205..215) and at 6 (226..236).
        {"a step over the pointer ends paging", horizontal_rect, "<img src=/none.mat width=10 height=20>", 10, 1,
         0, 216, 190, {1, 2, 3, 4, 5, 6}},
        // A tick from a file may be huge: the steps are searched, not walked.
        // The largest step whose handle covers 250 puts its left edge there.
        {"a tick of four billion", horizontal_rect, handle_20, 100, 4000000000u, 0, 250, 190, {75}},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        slider_u* slider = put_slider(c.rect, c.handle);
        // The range and the tick go in before start, which places the handle by them.
        slider->max_value = c.max;
        slider->tick = c.tick;
        start(slider, c.start);
        send(pointer(c.x, c.y, 1, true));
        // A press beside the handle starts paging and must not start a drag as well; the two
        // states exclude each other here.
        ASSERT_TRUE(slider->paging);
        ASSERT_FALSE(slider->dragging);
        window()->update();  // the first step comes at once
        EXPECT_EQ(slider->get_value(), c.values.front());
        page_until_done(slider);
        EXPECT_EQ(group_->clicked_values(), c.values);
        EXPECT_FALSE(slider->paging);
    }
}

TEST_F(ui_slider, paging_steps_every_fifteen_hundredths_and_stops_at_the_release_or_when_the_pointer_leaves)
{
    slider_u* slider = put_slider(vertical_rect);
    slider->tick = 10;
    start(slider, 100);
    send(pointer(510, 350, 1, true));
    window()->update();
    EXPECT_EQ(slider->get_value(), 90);
    // One tenth is short of the interval of 0.15 s, so the value stays at 90; the second tenth
    // makes 0.2 s and the next step is due.
    advance(0.1);
    window()->update();
    EXPECT_EQ(slider->get_value(), 90);
    advance(0.1);
    window()->update();
    EXPECT_EQ(slider->get_value(), 80);

    send(pointer(510, 350, 1, false));
    EXPECT_FALSE(slider->paging);

    send(pointer(510, 350, 1, true));
    ASSERT_TRUE(slider->paging);
    // The slider ends at x 520, so 900 is well outside. A drag goes on when the pointer leaves;
    // paging stops.
    send(pointer(900, 350));
    EXPECT_FALSE(slider->paging);
}

// With no travel there is no ratio to derive from a pointer position, since that would divide by
// zero or by a negative length. The slider must then keep the value it had.
TEST_F(ui_slider, a_handle_without_room_to_move_keeps_the_value_whatever_the_pointer_does)
{
    struct case_t {
        const char* what;
        const char* handle;
        int32_t margin;
    };
    // The three travels are 220 - 220 = 0, 220 - 240 = -20 and 220 - 20 - 2 x 110 = -20.
    const case_t cases[] = {
        {"as long as its track", "<img src=/none.mat width=220 height=20>", 0},
        {"longer than its track", "<img src=/none.mat width=240 height=20>", 0},
        {"margins wider than the room", handle_20, 110},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        slider_u* slider = put_slider(horizontal_rect, c.handle);
        slider->margin = c.margin;
        start(slider, 30);
        EXPECT_LE(slider->travel, 0);
        const ui_rect_t at_0 = slider->handle_rect_at(0);
        const ui_rect_t at_1 = slider->handle_rect_at(1);
        // Both ends of the range put the handle at the same place, so it does not run backward
        // when the travel is negative.
        EXPECT_EQ(at_0.left, at_1.left);
        // A drag from the handle's middle, and a press on the track's far end.
        const float middle = (at_0.left + at_0.right) / 2;
        send(pointer(middle, 190, 1, true));
        send(pointer(middle + 100, 190));
        send(pointer(middle + 100, 190, 1, false));
        // The right edge is 320, so 319 is the last whole unit inside the slider.
        send(pointer(319, 190, 1, true));
        page_until_done(slider);
        send(pointer(319, 190, 1, false));
        EXPECT_EQ(slider->get_value(), 30);
        // Reports are allowed here, as a press or a release may send one, but they must carry the
        // unchanged value.
        for (int32_t value : group_->clicked_values())
            EXPECT_EQ(value, 30);
    }
}

// Keys come from files: every number the slider computes with them stays in
// range (the sanitizers watch the conversions) and the value in the range.
TEST_F(ui_slider, extreme_keys_and_rectangles_keep_the_value_in_its_range)
{
    struct case_t {
        const char* what;
        ui_rect_t rect;
        int32_t margin;
        uint32_t tick, minimal;
        bool dynamic;
    };
    // Near the top of the float range: the width from -3e38 to 3e38 is 6e38, which overflows to
    // infinity.
    const float huge = 3e38f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The lowest int32_t is written as -2147483647 - 1 because 2147483648 does not fit an int
    // before the minus is applied. Doubling such a margin, or adding the largest tick to a value,
    // overflows 32 bits.
    const case_t cases[] = {
        {"the lowest margin, the largest tick and handle", horizontal_rect, -2147483647 - 1, 4294967295u,
         4294967295u, true},
        {"the highest margin, no tick", vertical_rect, 2147483647, 0, 0, false},
        {"a rectangle across the float range", {-huge, huge, huge, -huge}, 0, 10, 0, true},
        {"a rectangle of NaN", {nan, nan, nan, nan}, 3, 10, 0, true},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        slider_u* slider = put_slider(c.rect, filling);
        slider->margin = c.margin;
        slider->tick = c.tick;
        slider->minimal_handle_size = c.minimal;
        slider->dynamic_handle = c.dynamic;
        // Makes pointer moves report too, so the value is worked out at more points of the
        // sequence below.
        slider->action_on_drag = true;
        start(slider, 40);
        // The points fall on the horizontal and on the vertical rectangle in turn, so whichever a
        // case uses gets a press on it; the update after each event lets paging take a step.
        for (const ui_event_t& event : {pointer(110, 190, 1, true), pointer(600, 300), pointer(600, 300, 1, false),
                                        pointer(510, 150, 1, true), pointer(300, 190, 1, true)}) {
            send(event);
            advance(0.1);
            window()->update();
        }
        slider->selected = true;
        ui_event_t step = key(UI_KEY_RIGHT, false);
        slider->on_input(step);
        // Which value comes out is left open; what must hold is the range 0..100, which a NaN
        // turned into an integer would easily break.
        EXPECT_GE(slider->get_value(), 0);
        EXPECT_LE(slider->get_value(), 100);
    }
}

TEST_F(ui_slider, the_handle_is_measured_from_the_looks_that_lay_out_something)
{
    // All four handle looks start out empty and a single one is filled, so three of them lay out
    // nothing.
    slider_u* slider = put_slider(horizontal_rect, "");
    slider->n_zml.assign_cstr(handle_20);
    slider->n_background.assign_cstr("<img src=/none.mat width=200 height=20>");
    start(slider, 0);
    // Empty looks do not pull the handle to the origin.
    EXPECT_EQ(slider->handle_base.left, 100);
    EXPECT_EQ(slider->handle_base.right, 120);
    // The track look, not the rectangle, gives the track's length.
    EXPECT_EQ(slider->travel, 180);
}

TEST_F(ui_slider, the_layer_holds_the_track_and_the_handle_except_the_dragged_handle)
{
    slider_u* slider = put_slider(horizontal_rect);
    // A track look adds a second batch beside the handle's, so the count tells whether one or both
    // are in the layer.
    slider->n_background.assign_cstr("<img src=/none.mat width=220 height=20>");
    start(slider, 0);
    // Each look its last compile took starts a batch of its own: its first
    // item names its material.
    const auto looks_in_layer = [this] {
        // The layer's records are filled by this pass, so it runs anew before each count.
        window()->geometry_pass(nullptr);
        return window()->layer_records().at(0)->buffer->batch_count();
    };
    EXPECT_EQ(looks_in_layer(), 2u);
    send(pointer(110, 190, 1, true));
    window()->update();
    // While dragged, the handle is kept out of the layer and the track alone remains; at the
    // release it comes back.
    EXPECT_EQ(looks_in_layer(), 1u);
    send(pointer(110, 190, 1, false));
    window()->update();
    EXPECT_EQ(looks_in_layer(), 2u);
}

// After hiding, -1 stands for no look. On showing again the look is chosen from the state of that
// moment, so a slider disabled in between comes back as disabled.
TEST_F(ui_slider, a_hidden_slider_hands_no_look_and_shows_its_state_again)
{
    slider_u* slider = put_slider(horizontal_rect);
    start(slider, 0);
    EXPECT_EQ(slider->displayed_look, SLIDER_LOOK_NORMAL);
    slider->set_visible(false);
    window()->update();
    EXPECT_EQ(slider->displayed_look, -1);
    slider->set_visible(true);
    slider->set_enabled(false);
    window()->update();
    EXPECT_EQ(slider->displayed_look, SLIDER_LOOK_DISABLED);
}

// ---- the shipped look templates ----

class ui_slider_templates : public ui_slider {
protected:
    // Adds the shipped templates to the slider fixture. The types must be registered and the root
    // device set before the manager reads its files.
    void SetUp() override
    {
        ui_slider::SetUp();
        register_template_unit_types(1);
        fs_startup();
        // The build stages the sample data two levels above the program.
        root_ = std::make_unique<native_device_t>(
            fs_io_system(), (std::filesystem::path(TROVIK_EXE).parent_path() / "../../data/base").string());
        fs_set_root_device(root_.get());
        owner_ptr_ret_t<template_manager_u> made = create_default_unit<template_manager_u>();
        manager_.adopt(made);
        manager_->load_ui_templates();
    }
    void TearDown() override
    {
        // The manager owns the templates and goes while their types are still registered; the
        // device goes once it is no longer the root.
        manager_.reset();
        fs_set_root_device(nullptr);
        root_.reset();
        fs_shutdown();
        register_template_unit_types(2);
        ui_slider::TearDown();
    }
    // The slider's looks filled from the template's texts of its orientation.
    static void fill(slider_u* slider, const slider_template_u& look, bool vertical)
    {
        // A slider has no caption, so the placeholders are filled from an empty value and the
        // markup around them is what stays.
        const char* value = "";
        format_template_value(slider->n_zml, value, (vertical ? look.n_zml_vert : look.n_zml_horiz).c_str());
        format_template_value(slider->s_zml, value, (vertical ? look.s_zml_vert : look.s_zml_horiz).c_str());
        format_template_value(slider->p_zml, value, (vertical ? look.p_zml_vert : look.p_zml_horiz).c_str());
        format_template_value(slider->d_zml, value, (vertical ? look.d_zml_vert : look.d_zml_horiz).c_str());
        format_template_value(slider->n_background, value,
                              (vertical ? look.n_background_vert : look.n_background_horiz).c_str());
        format_template_value(slider->d_background, value,
                              (vertical ? look.d_background_vert : look.d_background_horiz).c_str());
        // The margin belongs to the orientation like the texts do, so it has to be taken with them
        // and before start.
        slider->margin = vertical ? look.margin_vert : look.margin_horiz;
    }

    std::unique_ptr<native_device_t> root_;
    owner_ptr_t<template_manager_u> manager_;
};

TEST_F(ui_slider_templates, the_value_slider_look_leaves_its_handle_room_and_the_scroll_bar_look_fills_its_handle)
{
    struct case_t {
        const char* look;
        ui_rect_t rect;
        bool dynamic;
        int32_t travel;
    };
    // For the plain look the margin counts at both ends: 220 - 16 - 2 x 4 = 196. For the scroll
    // bar, 220 / 9 and 300 / 9 are cut to 24 and 33.
    const case_t cases[] = {
        // A 16-unit handle within margins of 4.
        {"look.slider.std", horizontal_rect, false, 220 - 16 - 8},
        {"look.slider.std", vertical_rect, false, 300 - 16 - 8},
        // 0..8 on 220: a handle of 24.
        {"look.slider.scroll", horizontal_rect, true, 220 - 24},
        {"look.slider.scroll", vertical_rect, true, 300 - 33},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(testing::Message() << c.look << (c.rect.top - c.rect.bottom > 20 ? " vertical" : ""));
        TearDown();
        SetUp();
        // Looked up after SetUp in each round, as TearDown has destroyed the manager and with it
        // the templates of the round before.
        const auto* look = dynamic_cast<const slider_template_u*>(find_unit_by_name(c.look));
        ASSERT_NE(look, nullptr);
        slider_u* slider = put_slider(c.rect);
        // The same test of height against width decides the orientation here as in the slider, so
        // the texts match the way it lies.
        fill(slider, *look, c.rect.top - c.rect.bottom > c.rect.right - c.rect.left);
        slider->dynamic_handle = c.dynamic;
        // The range 0..8 has nine positions, which sets the dynamic handle's length; for the plain
        // look it has no bearing on the travel.
        slider->max_value = 8;
        start(slider, 0);
        EXPECT_EQ(slider->travel, c.travel);
    }
}

// ---- read from a UI script ----

class ui_slider_script : public testing::Test {
protected:
    // Stands on testing::Test and not on the widget tree, since the window here comes from a file
    // and brings its own children.
    void SetUp() override
    {
        ASSERT_TRUE(acquire_default_unit_system());
        register_ui_unit_types(1);
        input_init();
    }
    void TearDown() override
    {
        // The manager is built with the fixture, before SetUp, and would otherwise live until the
        // fixture is destroyed, after the unit system has been released.
        manager_.reset();
        register_ui_unit_types(2);
        release_default_unit_system();
    }

    test::native_root_t root_;
    test::temp_folder_t folder_;
    std::unique_ptr<window_manager_t> manager_ = std::make_unique<window_manager_t>();
};

TEST_F(ui_slider_script, a_script_sets_the_keys_and_leaves_the_range_to_the_owner)
{
    const std::string path = folder_ / "slider.kul";
    // The window names .s before the file defines it, so the link is resolved once the later unit
    // has been read. The keys differ from zero or false, so a key that is skipped shows up.
    write_text_file(path, "KulNunit {\nui::window : .w {\n my_children[]: .s\n}\n"
                          "ui::slider : .s {\n coords_r: 300\n coords_t: 20\n n_zml: \"<img src=/a.mat>\"\n"
                          " action_on_drag: true\n tick: 5\n margin: 3\n dynamic_handle: true\n"
                          " minimal_handle_size: 12\n}\n}\n");
    owner_ptr_t<window_u> window;
    window.move_assign(load_ui_script("w", "test", 0, path.c_str()));
    ASSERT_TRUE(window.get());
    ASSERT_EQ(window->my_children.count(), 1u);
    auto* slider = dynamic_cast<slider_u*>(window->my_children.at(0));
    ASSERT_TRUE(slider);
    EXPECT_STREQ(slider->n_zml.c_str(), "<img src=/a.mat>");
    EXPECT_TRUE(slider->action_on_drag);
    EXPECT_EQ(slider->tick, 5u);
    EXPECT_EQ(slider->margin, 3);
    EXPECT_TRUE(slider->dynamic_handle);
    EXPECT_EQ(slider->minimal_handle_size, 12u);
    // The script has no key for the range, so these are the values a slider starts with; code that
    // owns the slider sets others.
    EXPECT_EQ(slider->min_value, 0);
    EXPECT_EQ(slider->max_value, 100);
}

}  // namespace
}  // namespace zarel::test
