// The window manager: showing, hiding and finding windows, the order of the
// visible list's update, draw and input steps, the event ring, the sixteen
// pointer slots and the sizes a screen change recomputes.
#include "ui/ui_script.h"
#include "ui/window_manager.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "input/input_events.h"
#include "input/input_manager.h"
#include "input/input_triggers.h"
#include "render/render_context.h"
#include "support/native_root.h"
#include "support/null_render_context.h"
#include "support/temp_folder.h"
#include "ui/ui_view.h"
#include "zlcore/units/unit_system.h"

namespace zarel {
namespace {

std::vector<std::string>& trace()
{
    static std::vector<std::string> lines;
    return lines;
}

// The x of every pointer event delivered, in order.
std::vector<float>& pointer_xs()
{
    static std::vector<float> xs;
    return xs;
}

// Writes "<name>:<step>" for each step the manager runs on it; a gamepad
// event as ":pad" with its four direction bytes. One named "eater" consumes
// what it hears.
class traced_window_u : public ui::window_u {
    ZL_UNIT_CLASS(traced_window_u, ui::window_u)

    void update() override { trace().push_back(std::string(window_name.c_str()) + ":update"); }
    void geometry_pass(render_pipeline_t*) override { trace().push_back(std::string(window_name.c_str()) + ":draw"); }
    void on_input(ui::ui_event_t& event) override
    {
        std::string line = window_name.c_str();
        if (event.type == ui::UI_EVENT_KEY) {
            line += ":key";
        } else if (event.type == ui::UI_EVENT_GAMEPAD) {
            line += ":pad";
            for (uint8_t d : event.gamepad.directions)
                line += char('0' + d);
        } else {
            line += ":pointer";
            pointer_xs().push_back(event.pointer.x);
        }
        trace().push_back(line);
        if (std::string(window_name.c_str()) == "eater")
            event.consume();
    }
};

// Remembers the view, projection and clears the manager asks for.
struct recording_context_t : test::null_render_context_t {
    void set_view(const r_view_t& view) override { views.push_back(view); }
    void set_projection(const mat4_t& projection) override { projections.push_back(projection); }
    mat4_t get_projection() override { return projections.empty() ? mat4_t{} : projections.back(); }
    void clear(bool color, bool depth, bool stencil) override
    {
        clears.push_back(std::string(color ? "c" : "") + (depth ? "d" : "") + (stencil ? "s" : ""));
    }
    std::vector<r_view_t> views;
    std::vector<mat4_t> projections;
    std::vector<std::string> clears;
};

}  // namespace

ZL_UNIT_ATTRIBUTES(traced_window_u, "traced_window")

namespace {

class window_manager_test : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(acquire_default_unit_system());
        register_ui_unit_types(1);
        input_init();
        trace().clear();
        pointer_xs().clear();
        ui::ui_set_reference_size(1024, 768);
        ui::ui_set_screen_size(1024, 768);
    }
    void TearDown() override
    {
        windows_.clear();
        manager_.reset();
        register_ui_unit_types(2);
        release_default_unit_system();
    }

    ui::window_u* window(const char* name, const char* window_class = "", uint32_t flags = 0)
    {
        owner_ptr_ret_t<traced_window_u> made = create_default_unit<traced_window_u>();
        made.get()->window_name.assign_cstr(name);
        made.get()->window_class.assign_cstr(window_class);
        made.get()->show_flags = flags;
        made.get()->init_after_load();
        manager_->adopt_hidden(made.get());
        windows_.emplace_back();
        windows_.back().adopt(made);
        return windows_.back().get();
    }
    std::vector<std::string> names(const std::vector<ui::window_u*>& list) const
    {
        std::vector<std::string> out;
        for (const ui::window_u* w : list)
            out.emplace_back(w->window_name.c_str());
        return out;
    }
    std::vector<std::string> take_trace()
    {
        std::vector<std::string> out;
        out.swap(trace());
        return out;
    }
    void pointer_event(float x = 5.0f)
    {
        ui::ui_event_t event;
        event.type = ui::UI_EVENT_POINTER;
        event.pointer.x = x;
        manager_->push_event(event);
    }

    std::unique_ptr<ui::window_manager_t> manager_ = std::make_unique<ui::window_manager_t>();
    std::vector<owner_ptr_t<ui::window_u>> windows_;
    test::recording_handler_t log_;
};

TEST_F(window_manager_test, is_the_named_ui_process)
{
    EXPECT_STREQ(manager_->name(), "__ui::process");
    EXPECT_EQ(ui::get_window_manager(), manager_.get());
    manager_.reset();
    EXPECT_EQ(ui::get_window_manager(), nullptr);
}

TEST_F(window_manager_test, show_hide_and_find)
{
    ui::window_u* menu_a = window("a", "menu");
    ui::window_u* menu_b = window("b", "menu");
    ui::window_u* back = window("back", "background", ui::UI_SHOW_BOTTOMMOST);
    ui::window_u* top = window("top", "", ui::UI_SHOW_TOPMOST);
    const int32_t gate = input_game_gate();

    EXPECT_FALSE(ui::show_window(menu_a));
    EXPECT_TRUE(ui::show_window(menu_a));  // already visible
    EXPECT_FALSE(ui::show_window(back));
    EXPECT_FALSE(ui::show_window(top));
    EXPECT_EQ(names(manager_->visible_windows()), (std::vector<std::string>{"top", "a", "back"}));
    EXPECT_EQ(manager_->focus_window(), top);
    EXPECT_EQ(input_game_gate(), gate - 3);

    // Another of class "menu" replaces the first, below the topmost one, and
    // leaves the focus with the topmost window.
    ui::show_window(menu_b);
    EXPECT_EQ(names(manager_->visible_windows()), (std::vector<std::string>{"top", "b", "back"}));
    EXPECT_EQ(names(manager_->hidden_windows()), (std::vector<std::string>{"a"}));
    EXPECT_EQ(manager_->focus_window(), top);
    EXPECT_TRUE(menu_b->visible && menu_b->enabled);

    struct case_t {
        const char* window_class;
        const char* name;
        bool visible_only;
        ui::window_u* found;
    };
    const case_t cases[] = {
        {"menu", "", false, menu_a},  // the hidden list first
        {"menu", "", true, menu_b},   {"", "back", false, back},
        {"", "", true, top},          {"menu", "back", false, nullptr},
        {nullptr, "b", false, menu_b},
    };
    for (const case_t& c : cases)
        EXPECT_EQ(ui::find_window(c.window_class, c.name, c.visible_only), c.found) << c.name;

    // Hiding the focus window gives the focus to the top window that takes it.
    EXPECT_TRUE(ui::hide_window(top));
    EXPECT_FALSE(ui::hide_window(top));
    EXPECT_EQ(manager_->focus_window(), menu_b);
    EXPECT_EQ(input_game_gate(), gate - 2);

    // A window destroyed while shown leaves the list and gives its lock back.
    windows_[1].reset();
    EXPECT_EQ(names(manager_->visible_windows()), (std::vector<std::string>{"back"}));
    EXPECT_EQ(input_game_gate(), gate - 1);
    ui::hide_window(back);
    EXPECT_EQ(input_game_gate(), gate);

    // Centred on the reference area.
    menu_a->set_coords({0.0f, 200.0f, 100.0f, 0.0f});
    ui::show_window(menu_a, ui::UI_SHOW_CENTRED);
    EXPECT_EQ(menu_a->coords_l, 412.0f);
    EXPECT_EQ(menu_a->coords_b, 334.0f);
}

TEST_F(window_manager_test, steps_walk_the_visible_list_in_order)
{
    ui::window_u* bottom = window("bottom");
    ui::window_u* middle = window("middle");
    ui::window_u* top = window("top");
    ui::window_u* hidden = window("hidden");
    (void)hidden;
    ui::show_window(bottom);
    ui::show_window(middle);
    ui::show_window(top);
    take_trace();

    manager_->update();
    manager_->draw();
    EXPECT_EQ(take_trace(), (std::vector<std::string>{"bottom:update", "middle:update", "top:update",
                                                      "bottom:draw", "middle:draw", "top:draw"}));

    // Pointer events from the top down; key events to the focus window only.
    pointer_event();
    ui::ui_event_t key;
    key.type = ui::UI_EVENT_KEY;
    manager_->push_event(key);
    manager_->dispatch_input();
    EXPECT_EQ(take_trace(), (std::vector<std::string>{"top:pointer", "middle:pointer", "bottom:pointer", "top:key"}));

    // A modal window blocks the ones below except event filters; a window
    // that takes no focus gets no pointer events.
    middle->show_flags = ui::UI_SHOW_MODAL;
    bottom->show_flags = ui::UI_SHOW_EVENT_FILTER;
    top->show_flags = ui::UI_SHOW_NO_FOCUS;
    pointer_event();
    manager_->push_event(key);
    manager_->dispatch_input();
    EXPECT_EQ(take_trace(),
              (std::vector<std::string>{"middle:pointer", "bottom:pointer", "top:key", "bottom:key"}));

    // Nothing runs once the process stops.
    manager_->state = PROCESS_STOPPING;
    manager_->update();
    manager_->draw();
    manager_->input();
    EXPECT_TRUE(take_trace().empty());
}

TEST_F(window_manager_test, input_collects_the_pointer_and_the_key_records)
{
    window("w");
    ui::show_window(manager_->find_window("", "w", false));
    take_trace();
    input_key_queue_t& queue = input_key_queue();
    queue.count = 0;
    queue.read_position = 0;
    keycode_t record;
    record.kind = KEYCODE_KEYBOARD;
    record.down = 1;
    input_push_key(record);
    manager_->input();
    // The pointer moved from (-1, -1) to the centre, then the key.
    EXPECT_EQ(take_trace(), (std::vector<std::string>{"w:pointer", "w:key"}));
    float x = 0.0f;
    float y = 0.0f;
    manager_->last_pointer_position(x, y);
    EXPECT_EQ(x, 512.0f);
    EXPECT_EQ(y, 384.0f);
    EXPECT_EQ(queue.read_position, queue.count);
    // Nothing new: nothing delivered.
    manager_->input();
    EXPECT_TRUE(take_trace().empty());
}

// A full ring drops its oldest event: of 300 appended before one dispatch
// the newest 255 arrive, in order (a ring whose write position runs onto its
// read position would deliver none of the backlog).
TEST_F(window_manager_test, a_full_ring_keeps_its_newest_255_events)
{
    window("w");
    ui::show_window(manager_->find_window("", "w", false));
    for (const int appended : {300, 255, 256}) {
        take_trace();
        pointer_xs().clear();
        for (int i = 0; i < appended; ++i)
            pointer_event(float(i));
        manager_->dispatch_input();
        const std::vector<float>& xs = pointer_xs();
        ASSERT_EQ(xs.size(), 255u) << appended;
        EXPECT_EQ(xs.front(), float(appended - 255)) << appended;
        EXPECT_EQ(xs.back(), float(appended - 1)) << appended;
        // Read once, gone.
        manager_->dispatch_input();
        EXPECT_EQ(pointer_xs().size(), 255u);
    }
}

TEST_F(window_manager_test, pointer_slots)
{
    test::native_root_t root;
    test::temp_folder_t folder;
    const std::string script = folder / "pointer.kul";
    test::write_text_file(script, "KulNunit { ui::window : .p { coords_r: 32 coords_t: 32 } }\n");
    const std::string missing = folder / "missing.kul";

    // The index is printed unsigned.
    for (const auto& [index, printed] : {std::pair<int32_t, const char*>{-1, "4294967295"}, {16, "16"}, {1000, "1000"}}) {
        EXPECT_FALSE(ui::p_insert(script.c_str(), index));
        EXPECT_TRUE(log_.has(std::string("Wrong pinter index passed to p_insert ! (") + printed + ")", LOG_ERROR))
            << index;
    }
    EXPECT_FALSE(ui::p_insert(missing.c_str(), 3));
    // A pointer script is checked as any UI script is.
    std::string deep = "KulNunit { ui::window : .p { my_children[]: .g1 }\n";
    for (uint32_t i = 1; i <= ui::ui_script_max_depth + 1; ++i)
        deep += "ui::group : .g" + std::to_string(i) + " { my_children[]: .g" + std::to_string(i + 1) + " }\n";
    deep += "ui::view : .g" + std::to_string(ui::ui_script_max_depth + 2) + " { }\n}\n";
    const std::string deep_script = folder / "deep.kul";
    test::write_text_file(deep_script, deep);
    EXPECT_FALSE(ui::p_insert(deep_script.c_str(), 4));
    EXPECT_TRUE(log_.has_prefix("[ui] The pointer script '"));
    EXPECT_EQ(manager_->pointer_count(), 0);
    EXPECT_TRUE(ui::p_insert(script.c_str(), 0));
    EXPECT_TRUE(ui::p_insert(script.c_str(), 15));
    EXPECT_EQ(manager_->pointer_count(), 16);
    EXPECT_FALSE(manager_->pointer_window(15)->visible);

    // Selected, the pointer window is centred on the pointer and shown.
    pointer_event(100.0f);
    manager_->dispatch_input();
    ui::select_pointer(15);
    ui::window_u* pointer = manager_->pointer_window(15);
    EXPECT_EQ(manager_->active_pointer(), 15);
    EXPECT_TRUE(pointer->visible);
    EXPECT_EQ(pointer->coords_l, -17.0f);  // the last position is (-1, -1)
    pointer_event(100.0f);
    manager_->dispatch_input();
    EXPECT_EQ(pointer->coords_l, 84.0f);

    struct case_t {
        int32_t index;
        int32_t active;
    };
    for (const case_t& c : {case_t{0, 0}, {3, -1}, {16, -1}, {15, 15}, {-1, -1}}) {
        ui::select_pointer(c.index);
        EXPECT_EQ(manager_->active_pointer(), c.active) << c.index;
    }
    EXPECT_FALSE(pointer->visible);

    ui::select_pointer(15);
    EXPECT_TRUE(ui::remove_pointer(15));
    EXPECT_EQ(manager_->active_pointer(), -1);
    EXPECT_EQ(manager_->pointer_count(), 1);
    EXPECT_FALSE(ui::remove_pointer(15));
    EXPECT_FALSE(ui::remove_pointer(7));
    EXPECT_TRUE(ui::remove_pointer(0));
    EXPECT_EQ(manager_->pointer_count(), 0);
}

// A wider screen widens a keep-aspect window's canvas once the views are
// reset; the reference size refuses zero.
TEST_F(window_manager_test, reset_all_views_recomputes_keep_aspect)
{
    ui::window_u* centred = window("c");
    centred->keep_aspect = ui::UI_KEEP_ASPECT_CENTER;
    centred->init_after_load();
    EXPECT_EQ(centred->reference_width, 1024u);
    ui::ui_set_screen_size(1920, 1080);
    const uint32_t resets = ui::view_reset_count();
    ui::reset_all_views();
    EXPECT_EQ(ui::view_reset_count(), resets + 1);
    EXPECT_EQ(centred->reference_width, 1365u);
    EXPECT_EQ(centred->horizontal_offset, 170.0f);
    EXPECT_FLOAT_EQ(centred->horizontal_scale, 1365.0f / 1024.0f);

    ui::ui_set_reference_size(0, 768);
    EXPECT_TRUE(log_.has("[ui] Reference size 0x768 refused, keeping 1024x768.", LOG_ERROR));
    EXPECT_EQ(ui::ui_globals().reference_width, 1024u);
    ui::ui_set_reference_size(1280, 720);
    EXPECT_FLOAT_EQ(ui::ui_globals().reference_aspect, 1280.0f / 720.0f);
    ui::ui_set_reference_size(1024, 768);
}

// Where show_window puts a window and who gets the focus: a topmost window
// shown while another topmost one that takes the focus is up goes below it
// and leaves the focus there; only topmost windows without the focus
// passed over let the new one take it. A modal window goes over them all.
TEST_F(window_manager_test, insertion_order_and_the_focus_rule)
{
    constexpr uint32_t t = ui::UI_SHOW_TOPMOST;
    constexpr uint32_t f = ui::UI_SHOW_NO_FOCUS;
    constexpr uint32_t b = ui::UI_SHOW_BOTTOMMOST;
    constexpr uint32_t m = ui::UI_SHOW_MODAL;
    struct shown_t {
        const char* name;
        uint32_t flags;
        uint32_t show_flags;
    };
    struct case_t {
        const char* what;
        std::vector<shown_t> shown;  // in this order
        std::vector<std::string> visible;
        const char* focus;
    };
    const case_t cases[] = {
        {"topmost below a focus-taking topmost", {{"t1", t, 0}, {"t2", t, 0}}, {"t1", "t2"}, "t1"},
        {"topmost below a topmost without focus", {{"t1", t | f, 0}, {"t2", t, 0}}, {"t1", "t2"}, "t2"},
        // A modal question goes over every window and takes the focus; a
        // later topmost window goes below it.
        {"modal over a focus-taking topmost", {{"t1", t, 0}, {"m", m | t, 0}}, {"m", "t1"}, "m"},
        {"modal over modal", {{"m1", m | t, 0}, {"m2", m, 0}}, {"m2", "m1"}, "m2"},
        {"topmost below a modal", {{"m", m | t, 0}, {"t2", t, 0}}, {"m", "t2"}, "m"},
        {"a modal without focus leaves it", {{"t1", t, 0}, {"m", m | f, 0}}, {"m", "t1"}, "t1"},
        {"plain below every topmost", {{"t1", t, 0}, {"p", 0, 0}}, {"t1", "p"}, "t1"},
        {"plain on top of plain", {{"p1", 0, 0}, {"p2", 0, 0}}, {"p2", "p1"}, "p2"},
        {"a window without focus never takes it", {{"p1", 0, 0}, {"p2", f, 0}}, {"p2", "p1"}, "p1"},
        // Right below the lowest window that is not bottommost.
        {"bottommost below the rest", {{"p", 0, 0}, {"b1", b, 0}, {"b2", b, 0}}, {"p", "b2", "b1"}, "p"},
        {"bottommost alone", {{"b1", b, 0}}, {"b1"}, nullptr},
        {"shown as bottommost by argument", {{"p", 0, 0}, {"q", 0, ui::UI_SHOW_AS_BOTTOMMOST}}, {"p", "q"}, "p"},
        {"every window bottommost: at the top", {{"b1", b, 0}, {"q", 0, ui::UI_SHOW_AS_BOTTOMMOST}}, {"q", "b1"},
         nullptr},
    };
    for (const case_t& c : cases) {
        manager_ = std::make_unique<ui::window_manager_t>();
        windows_.clear();
        for (const shown_t& s : c.shown)
            ui::show_window(window(s.name, "", s.flags), s.show_flags);
        EXPECT_EQ(names(manager_->visible_windows()), c.visible) << c.what;
        const ui::window_u* focus = manager_->focus_window();
        EXPECT_STREQ(focus ? focus->window_name.c_str() : nullptr, c.focus) << c.what;
    }
}

// The game's input lock: 1 with nothing shown, one lower for every shown
// window without 'l'.
TEST_F(window_manager_test, the_input_lock_counts_shown_windows)
{
    ui::window_u* a = window("a");
    ui::window_u* b = window("b");
    ui::window_u* free_input = window("l", "", ui::UI_SHOW_NO_INPUT_LOCK);
    EXPECT_EQ(input_game_gate(), 1);
    ui::show_window(a);
    ui::show_window(b);
    ui::show_window(free_input);
    EXPECT_EQ(input_game_gate(), -1);
    ui::hide_window(a);
    EXPECT_EQ(input_game_gate(), 0);  // still locked
    ui::hide_window(b);
    ui::hide_window(free_input);
    EXPECT_EQ(input_game_gate(), 1);
}

// A window with 'f' is updated and drawn but hears no input unless it is
// also an event filter ('e'); hiding the focus window when only such
// windows remain leaves no focus.
TEST_F(window_manager_test, windows_without_focus_draw_but_hear_only_as_filters)
{
    ui::window_u* focus = window("focus");
    ui::window_u* quiet = window("quiet", "", ui::UI_SHOW_NO_FOCUS);
    ui::window_u* filter = window("filter", "", ui::UI_SHOW_NO_FOCUS | ui::UI_SHOW_EVENT_FILTER);
    ui::show_window(focus);
    ui::show_window(quiet);
    ui::show_window(filter);
    EXPECT_EQ(manager_->focus_window(), focus);
    take_trace();
    manager_->draw();
    pointer_event();
    ui::ui_event_t key;
    key.type = ui::UI_EVENT_KEY;
    manager_->push_event(key);
    manager_->dispatch_input();
    EXPECT_EQ(take_trace(), (std::vector<std::string>{"focus:draw", "quiet:draw", "filter:draw", "filter:pointer",
                                                      "focus:pointer", "filter:key", "focus:key"}));

    ui::hide_window(focus);
    EXPECT_EQ(manager_->focus_window(), nullptr);
    manager_->push_event(key);
    manager_->dispatch_input();
    EXPECT_EQ(take_trace(), (std::vector<std::string>{"filter:key"}));
}

// A consumed event passes the windows below without effect: not even the
// focus window or a filter below hears it.
TEST_F(window_manager_test, a_consumed_event_reaches_no_window_below)
{
    ui::window_u* filter = window("filter", "", ui::UI_SHOW_EVENT_FILTER);
    ui::window_u* focus = window("focus");
    ui::window_u* eater = window("eater", "", ui::UI_SHOW_NO_FOCUS | ui::UI_SHOW_EVENT_FILTER);
    ui::show_window(filter);
    ui::show_window(focus);
    ui::show_window(eater);
    take_trace();
    pointer_event();
    ui::ui_event_t key;
    key.type = ui::UI_EVENT_KEY;
    manager_->push_event(key);
    manager_->dispatch_input();
    EXPECT_EQ(take_trace(), (std::vector<std::string>{"eater:pointer", "eater:key"}));
}

// A window whose view holds the pointer blocks the windows below it as a
// modal one does; the filter below still hears the event.
TEST_F(window_manager_test, a_capture_below_the_capture_window_blocks)
{
    ui::window_u* filter = window("filter", "", ui::UI_SHOW_EVENT_FILTER);
    ui::window_u* plain = window("plain");
    ui::window_u* capturing = window("capturing");
    ui::window_u* top = window("top");
    for (ui::window_u* w : {filter, plain, capturing, top})
        ui::show_window(w);
    // The manager's capture window is another: its own capture does not route.
    capturing->capture_pointer(capturing, true, false);
    ASSERT_EQ(manager_->capture_window(), capturing);
    EXPECT_TRUE(manager_->set_capture_window(nullptr));
    EXPECT_FALSE(manager_->set_capture_window(nullptr));
    take_trace();
    pointer_event();
    manager_->dispatch_input();
    EXPECT_EQ(take_trace(), (std::vector<std::string>{"top:pointer", "capturing:pointer", "filter:pointer"}));

    // With a capture window only it hears the pointer, as inside.
    EXPECT_TRUE(manager_->set_capture_window(top));
    EXPECT_FALSE(manager_->set_capture_window(plain));
    pointer_event();
    manager_->dispatch_input();
    EXPECT_EQ(take_trace(), (std::vector<std::string>{"top:pointer"}));
    capturing->capture_pointer(capturing, false, false);
}

// Gamepad directions are reported once, on the record that sets them.
TEST_F(window_manager_test, gamepad_directions_are_edge_triggered)
{
    ui::show_window(window("w"));
    input_key_queue_t& queue = input_key_queue();
    struct record_t {
        uint8_t left, right, up, down;
        const char* heard;
    };
    const record_t records[] = {
        {0, 0, 1, 0, "w:pad0010"},  // up goes down
        {0, 0, 1, 0, "w:pad0000"},  // held
        {1, 0, 1, 0, "w:pad1000"},  // left joins
        {0, 0, 0, 0, "w:pad0000"},  // released
        {0, 0, 1, 1, "w:pad0011"},  // again
    };
    for (const record_t& r : records) {
        queue.count = 0;
        queue.read_position = 0;
        keycode_t record;
        record.kind = KEYCODE_JOYSTICK;
        record.data.joystick.hat_left = r.left;
        record.data.joystick.hat_right = r.right;
        record.data.joystick.hat_up = r.up;
        record.data.joystick.hat_down = r.down;
        input_push_key(record);
        take_trace();
        manager_->collect_input();
        manager_->dispatch_input();
        std::vector<std::string> heard = take_trace();
        // The first step also moves the pointer from (-1, -1).
        std::erase(heard, "w:pointer");
        EXPECT_EQ(heard, (std::vector<std::string>{r.heard})) << r.heard;
    }
}

// Drawing sets the pointer area as the viewport, loads the reference
// projection and clears depth only; render_window draws one hidden window
// alone over a cleared viewport and hides it again.
TEST_F(window_manager_test, drawing_sets_the_view_projection_and_clears)
{
    recording_context_t context;
    r_context_t* before = current_render_context();
    set_current_render_context(&context);
    ui::ui_set_screen_size(1280, 720);
    ui::window_u* shown = window("shown");
    ui::window_u* alone = window("alone");
    ui::show_window(shown);
    take_trace();

    manager_->draw();
    ASSERT_EQ(context.views.size(), 1u);
    EXPECT_EQ(context.views[0].left, 0.0f);
    EXPECT_EQ(context.views[0].right, 1280.0f);
    EXPECT_EQ(context.views[0].top, 720.0f);
    EXPECT_EQ(context.views[0].bottom, 0.0f);
    EXPECT_EQ(context.views[0].max_depth, 1.0f);
    ASSERT_EQ(context.projections.size(), 1u);
    // The reference area's corners map to the clip space's.
    const mat4_t& p = context.projections[0];
    EXPECT_FLOAT_EQ(p[0] * 1024.0f + p[3], 1.0f);
    EXPECT_FLOAT_EQ(p[5] * 768.0f + p[7], 1.0f);
    EXPECT_FLOAT_EQ(p[3], -1.0f);
    EXPECT_EQ(context.clears, (std::vector<std::string>{"d"}));
    EXPECT_EQ(take_trace(), (std::vector<std::string>{"shown:draw"}));

    const mat4_t projection = ui::ui_reference_projection(64, 32);
    manager_->render_window(alone, {0.0f, 64.0f, 32.0f, 0.0f}, nullptr, projection);
    EXPECT_EQ(context.views.back().right, 64.0f);
    EXPECT_EQ(context.clears.back(), "cd");
    EXPECT_EQ(take_trace(), (std::vector<std::string>{"alone:update", "alone:draw"}));
    EXPECT_FALSE(alone->visible);
    EXPECT_EQ(names(manager_->visible_windows()), (std::vector<std::string>{"shown"}));
    EXPECT_EQ(input_game_gate(), 0);
    set_current_render_context(before);
}

// A viewport inside a larger render window (the game's letterbox): the UI
// draws into it and the pointer, which the input system measures over the
// whole window, lands in it, so that a pixel of the area's edge is the
// reference area's edge and the bars lie outside it. A full-window area maps
// as the plain formula does, bit for bit.
TEST_F(window_manager_test, the_pointer_area_inside_a_window_takes_the_draw_and_the_pointer)
{
    recording_context_t context;
    r_context_t* before = current_render_context();
    set_current_render_context(&context);
    struct case_t {
        uint32_t window_width, window_height;
        rect_t area;
        float pixel_x, pixel_y;  // y from the bottom
        float x, y;
    } const cases[] = {
        {1280, 1024, {0.0f, 1280.0f, 992.0f, 32.0f}, 0.0f, 32.0f, 0.0f, 0.0f},
        {1280, 1024, {0.0f, 1280.0f, 992.0f, 32.0f}, 1280.0f, 992.0f, 1024.0f, 768.0f},
        {1280, 1024, {0.0f, 1280.0f, 992.0f, 32.0f}, 640.0f, 512.0f, 512.0f, 384.0f},
        {1280, 1024, {0.0f, 1280.0f, 992.0f, 32.0f}, 320.0f, 16.0f, 256.0f, -12.8f},  // in the bottom bar
        {1600, 900, {0.0f, 1600.0f, 900.0f, 0.0f}, 400.0f, 225.0f, 256.0f, 192.0f},
        {1000, 800, {100.0f, 900.0f, 700.0f, 100.0f}, 500.0f, 400.0f, 512.0f, 384.0f},  // bars on four sides
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(std::to_string(c.window_width) + "x" + std::to_string(c.window_height) + " at " +
                     std::to_string(c.pixel_x) + "," + std::to_string(c.pixel_y));
        ui::ui_set_screen_size(uint32_t(c.area.width()), uint32_t(c.area.height()));
        ui::ui_set_pointer_area(c.area, c.window_width, c.window_height);
        context.views.clear();
        manager_->draw();
        ASSERT_EQ(context.views.size(), 1u);
        EXPECT_EQ(context.views[0].left, c.area.left);
        EXPECT_EQ(context.views[0].right, c.area.right);
        EXPECT_EQ(context.views[0].top, c.area.top);
        EXPECT_EQ(context.views[0].bottom, c.area.bottom);

        input_trigger(TRIGGER_CURSOR_X).value = 2.0f * c.pixel_x / float(c.window_width) - 1.0f;
        input_trigger(TRIGGER_CURSOR_Y).value = 2.0f * c.pixel_y / float(c.window_height) - 1.0f;
        manager_->collect_input();
        float x = 0.0f, y = 0.0f;
        manager_->last_pointer_position(x, y);
        EXPECT_NEAR(x, c.x, 1e-3f);
        EXPECT_NEAR(y, c.y, 1e-3f);
    }

    // The whole window maps as (p + 1) x 0.5 x reference size, to the bit.
    ui::ui_set_screen_size(1280, 720);
    input_trigger(TRIGGER_CURSOR_X).value = 0.3f;
    input_trigger(TRIGGER_CURSOR_Y).value = -0.7f;
    manager_->collect_input();
    float x = 0.0f, y = 0.0f;
    manager_->last_pointer_position(x, y);
    EXPECT_EQ(x, (0.3f + 1.0f) * 0.5f * 1024.0f);
    EXPECT_EQ(y, (-0.7f + 1.0f) * 0.5f * 768.0f);

    // An area without height, or with a NaN side, would divide by nothing.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const rect_t& bad : {rect_t{0.0f, 1280.0f, 32.0f, 32.0f}, rect_t{0.0f, nan, 992.0f, 32.0f}}) {
        log_.messages.clear();
        ui::ui_set_pointer_area(bad, 1280, 1024);
        EXPECT_EQ(log_.messages.size(), 1u);
        EXPECT_EQ(manager_->pointer_area().right, 1280.0f);
        EXPECT_EQ(manager_->pointer_area().top, 720.0f);
    }
    ui::ui_set_pointer_area({0.0f, 1280.0f, 720.0f, 0.0f}, 0, 720);
    EXPECT_TRUE(log_.has("[ui] Pointer area [left=0.00 right=1280.00 bottom=0.00 top=720.00] in a 0x720 window "
                         "refused.",
                         LOG_ERROR));
    set_current_render_context(before);
}

// On a screen wider than the reference a centred keep-aspect window draws
// through the projection of its wider canvas (1365 x 768 at 16:9), so its
// offset centres it instead of stretching it off centre, and the manager's
// projection is back afterwards.
TEST_F(window_manager_test, a_keep_aspect_window_draws_through_its_wider_canvas)
{
    recording_context_t context;
    r_context_t* before = current_render_context();
    set_current_render_context(&context);
    ui::ui_set_screen_size(1280, 720);
    owner_ptr_ret_t<ui::window_u> made = create_default_unit<ui::window_u>();
    made.get()->keep_aspect = ui::UI_KEEP_ASPECT_CENTER;
    made.get()->init_after_load();
    ASSERT_TRUE(made.get()->aspect_corrected);
    EXPECT_EQ(made.get()->horizontal_offset, 170.0f);
    windows_.emplace_back();
    windows_.back().adopt(made);

    context.projections = {ui::ui_reference_projection(1024, 768)};
    windows_.back().get()->geometry_pass(nullptr);
    ASSERT_EQ(context.projections.size(), 3u);
    EXPECT_FLOAT_EQ(context.projections[1][0] * 1365.0f + context.projections[1][3], 1.0f);
    EXPECT_FLOAT_EQ(context.projections[2][0], context.projections[0][0]);
    set_current_render_context(before);
}

// The screens' look-up: name first, null texts match anything.
TEST_F(window_manager_test, ui_find_window_takes_the_name_first)
{
    ui::window_u* menu = window("main", "menu");
    ui::show_window(menu);
    struct case_t {
        const char* name;
        const char* window_class;
        bool visible_only;
        ui::window_u* found;
    };
    const case_t cases[] = {
        {"main", "menu", true, menu}, {nullptr, "menu", false, menu}, {"main", nullptr, true, menu},
        {nullptr, nullptr, true, menu}, {"menu", "main", false, nullptr},
    };
    for (const case_t& c : cases)
        EXPECT_EQ(ui::ui_find_window(c.name, c.window_class, c.visible_only), c.found)
            << (c.name ? c.name : "null") << " " << (c.window_class ? c.window_class : "null");
}

// The manager passes over a plain window the pointer event cannot concern;
// one the pointer is leaving, or whose view lies outside its rectangle under
// the pointer, still hears it.
TEST_F(window_manager_test, a_plain_window_hears_every_pointer_that_concerns_it)
{
    owner_ptr_ret_t<ui::window_u> made = create_default_unit<ui::window_u>();
    ui::window_u* plain = made.get();
    plain->set_coords({0.0f, 100.0f, 100.0f, 0.0f});
    owner_ptr_ret_t<ui::view_u> inner = create_default_unit<ui::view_u>();
    ui::view_u* inside = inner.get();
    inside->set_coords({10.0f, 50.0f, 50.0f, 10.0f});
    plain->append_child(std::move(inner));
    owner_ptr_ret_t<ui::view_u> outer = create_default_unit<ui::view_u>();
    ui::view_u* beyond = outer.get();
    beyond->set_coords({300.0f, 340.0f, 340.0f, 300.0f});  // outside the window's rectangle
    plain->append_child(std::move(outer));
    plain->init_after_load();
    manager_->adopt_hidden(plain);
    windows_.emplace_back();
    windows_.back().adopt(made);
    ui::show_window(plain);

    struct case_t {
        float x, y;
        bool window_inside;
        const ui::view_u* pointed;
    };
    const case_t cases[] = {
        {20.0f, 20.0f, true, inside}, {500.0f, 500.0f, false, nullptr}, {310.0f, 310.0f, false, beyond},
        {600.0f, 20.0f, false, nullptr}, {100.5f, 5.0f, true, nullptr},  // floored onto the right edge
    };
    for (const case_t& c : cases) {
        ui::ui_event_t event;
        event.type = ui::UI_EVENT_POINTER;
        event.pointer.x = c.x;
        event.pointer.y = c.y;
        manager_->push_event(event);
        manager_->dispatch_input();
        EXPECT_EQ(plain->pointer_inside, c.window_inside) << c.x;
        EXPECT_EQ(plain->pointer_view(), c.pointed) << c.x;
        EXPECT_EQ(inside->pointer_inside, c.pointed == inside) << c.x;
        EXPECT_EQ(beyond->pointer_inside, c.pointed == beyond) << c.x;
    }
}

}  // namespace
}  // namespace zarel
