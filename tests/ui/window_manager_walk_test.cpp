// The manager's input walk keeps what it reads of each shown window beside
// its copy of the visible list. These tests change a window in the middle of
// a dispatch (from a handler, between two events) or between two dispatches
// and check that the next event is delivered as the window now stands:
// moved, resized, hidden, destroyed, modal, capturing, focused.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "input/input_manager.h"
#include "support/native_root.h"
#include "support/temp_folder.h"
#include "ui/ui_handler.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"
#include "zlcore/units/unit_system.h"

namespace zarel::walk_test {
namespace {

std::vector<std::string>& trace()
{
    static std::vector<std::string> lines;
    return lines;
}

// Run by the acting window at the first event it hears, then dropped.
std::function<void()>& pending_action()
{
    static std::function<void()> action;
    return action;
}

// Writes "<window>:down", "<window>:left" and "<window>:key" for the
// messages of plain windows.
class walk_trace_handler_u : public ui::handler_u {
    ZL_UNIT_CLASS(walk_trace_handler_u, ui::handler_u)

    bool on_event(ui::view_u* sender, int32_t code, const void*) override
    {
        const char* what = code == ui::UI_MSG_POINTER_DOWN   ? "down"
                           : code == ui::UI_MSG_POINTER_LEFT ? "left"
                           : code == ui::UI_MSG_KEY_DOWN     ? "key"
                                                             : nullptr;
        if (what)
            trace().push_back(std::string(sender->get_window()->window_name.c_str()) + ":" + what);
        return false;
    }
};

// Bottommost, without focus and an event filter: it hears every event
// after the windows above and runs the pending action there, between that
// event and the next.
class acting_window_u : public ui::window_u {
    ZL_UNIT_CLASS(acting_window_u, ui::window_u)

    void on_input(ui::ui_event_t&) override
    {
        if (std::function<void()> action = std::move(pending_action())) {
            pending_action() = nullptr;
            action();
        }
    }
};

}  // namespace

ZL_UNIT_ATTRIBUTES(walk_trace_handler_u, "test::walk_trace_handler")
ZL_UNIT_ATTRIBUTES(acting_window_u, "test::acting_window")

namespace {

// Two points of the reference area and the windows over them, top first:
// A covers both, B only the second, C only the first; D, at the bottom,
// neither (the pointer never entered it, so the walk passes it by its
// rectangle alone). M, hidden, is a modal window away from both.
constexpr float first_x = 50.0f;
constexpr float second_x = 250.0f;
constexpr float point_y = 50.0f;

class window_manager_walk_test : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(acquire_default_unit_system());
        register_ui_unit_types(1);
        input_init();
        ui::ui_set_reference_size(1024, 768);
        ui::ui_set_screen_size(1024, 768);
        manager_ = std::make_unique<ui::window_manager_t>();
        trace().clear();
        pending_action() = nullptr;
        d_ = plain("D", {600.0f, 700.0f, 100.0f, 0.0f});
        c_ = plain("C", {0.0f, 100.0f, 100.0f, 0.0f});
        b_ = plain("B", {200.0f, 300.0f, 100.0f, 0.0f});
        a_ = plain("A", {0.0f, 300.0f, 100.0f, 0.0f});
        m_ = plain("M", {400.0f, 500.0f, 100.0f, 0.0f}, ui::UI_SHOW_MODAL);
        for (ui::window_u* w : {d_, c_, b_, a_})
            ui::show_window(w);
        owner_ptr_ret_t<acting_window_u> actor = create_default_unit<acting_window_u>();
        actor.get()->show_flags = ui::UI_SHOW_BOTTOMMOST | ui::UI_SHOW_NO_FOCUS | ui::UI_SHOW_EVENT_FILTER;
        actor.get()->init_after_load();
        keep(actor.get());
        windows_.back().adopt(actor);
        ui::show_window(windows_.back().get());
    }
    void TearDown() override
    {
        pending_action() = nullptr;
        windows_.clear();
        manager_.reset();
        register_ui_unit_types(2);
        release_default_unit_system();
    }

    ui::window_u* plain(const char* name, const ui::ui_rect_t& rect, uint32_t flags = 0)
    {
        owner_ptr_ret_t<ui::window_u> made = create_default_unit<ui::window_u>();
        ui::window_u* window = made.get();
        window->window_name.assign_cstr(name);
        window->show_flags = flags;
        window->set_coords(rect);
        window->window_handler.move_assign(create_default_unit<walk_trace_handler_u>());
        window->init_after_load();
        keep(window);
        windows_.back().adopt(made);
        return window;
    }
public:
    void keep(ui::window_u* window)
    {
        manager_->adopt_hidden(window);
        windows_.emplace_back();
    }
    void destroy(const ui::window_u* window)
    {
        for (owner_ptr_t<ui::window_u>& owner : windows_)
            if (owner.get() == window)
                owner.reset();
    }
    void press(float x)
    {
        ui::ui_event_t event;
        event.type = ui::UI_EVENT_POINTER;
        event.pointer.x = x;
        event.pointer.y = point_y;
        event.pointer.buttons = 1;
        event.pointer.pressed = true;
        manager_->push_event(event);
    }
    void move(float x)
    {
        ui::ui_event_t event;
        event.type = ui::UI_EVENT_POINTER;
        event.pointer.x = x;
        event.pointer.y = point_y;
        manager_->push_event(event);
    }
    void key()
    {
        ui::ui_event_t event;
        event.set_key(30, true, 0);
        manager_->push_event(event);
    }

    std::unique_ptr<ui::window_manager_t> manager_;
    std::vector<owner_ptr_t<ui::window_u>> windows_;
    ui::window_u* a_ = nullptr;
    ui::window_u* b_ = nullptr;
    ui::window_u* c_ = nullptr;
    ui::window_u* d_ = nullptr;
    ui::window_u* m_ = nullptr;
};

TEST_F(window_manager_walk_test, the_walk_follows_windows_changed_between_two_events)
{
    using lines = std::vector<std::string>;
    struct case_t {
        const char* what;
        std::function<void(window_manager_walk_test&)> change;
        bool key_second;        // the second event is a key, not a press at second_x
        bool own_dispatches;    // each event dispatched alone; else both at once
        lines second;           // what the second event delivers
    };
    const case_t cases[] = {
        {"unchanged", [](auto&) {}, false, false, {"A:down", "B:down", "C:left"}},
        {"C moved under the pointer", [](auto& t) { t.c_->move_to(200.0f, 0.0f); }, false, false,
         {"A:down", "B:down", "C:down"}},
        {"D moved under the pointer", [](auto& t) { t.d_->move_to(200.0f, 0.0f); }, false, false,
         {"A:down", "B:down", "C:left", "D:down"}},
        {"B moved away", [](auto& t) { t.b_->move_to(600.0f, 400.0f); }, false, false, {"A:down", "C:left"}},
        {"D grown", [](auto& t) { t.d_->set_coords_and_area({200.0f, 700.0f, 100.0f, 0.0f}); }, false, false,
         {"A:down", "B:down", "C:left", "D:down"}},
        {"B shrunk", [](auto& t) { t.b_->set_coords_and_area({200.0f, 240.0f, 100.0f, 0.0f}); }, false, false,
         {"A:down", "C:left"}},
        {"A hidden", [](auto& t) { ui::hide_window(t.a_); }, false, false, {"B:down", "C:left"}},
        {"A destroyed", [](auto& t) { t.destroy(t.a_); }, false, false, {"B:down", "C:left"}},
        // Shown above A, away from the pointer: it blocks every window below.
        {"modal M shown", [](auto& t) { ui::show_window(t.m_); }, false, false, {}},
        // B's own capture blocks what lies below it.
        {"B capturing",
         [](auto& t) {
             t.b_->capture_pointer(t.b_, true, false);
             t.manager_->set_capture_window(nullptr);
         },
         false, false, {"A:down", "B:down"}},
        // Only it hears the pointer, although it is outside.
        {"C the capture window", [](auto& t) { t.manager_->set_capture_window(t.c_); }, false, false, {"C:left"}},
        {"unchanged focus", [](auto&) {}, true, false, {"A:key"}},
        {"focus to C", [](auto& t) { t.manager_->set_focus(t.c_); }, true, false, {"C:key"}},
        {"focus window hidden", [](auto& t) { ui::hide_window(t.a_); }, true, false, {"B:key"}},
        // Fields set directly, not through the window: seen at the next dispatch.
        {"D's rectangle set between dispatches",
         [](auto& t) {
             t.d_->coords_l = t.d_->area_l = 200.0f;
             t.d_->coords_r = t.d_->area_r = 300.0f;
         },
         false, true, {"A:down", "B:down", "C:left", "D:down"}},
        {"B made modal between dispatches", [](auto& t) { t.b_->show_flags = ui::UI_SHOW_MODAL; }, false, true,
         {"A:down", "B:down"}},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        // Puts the windows over the first point in their after-press state.
        press(first_x);
        manager_->dispatch_input();
        ASSERT_EQ(trace(), (lines{"A:down", "C:down"}));
        trace().clear();

        pending_action() = [&c, this] { c.change(*this); };
        press(first_x);
        if (c.own_dispatches) {
            manager_->dispatch_input();
            ASSERT_EQ(trace(), (lines{"A:down", "C:down"}));
            trace().clear();
        }
        if (c.key_second)
            key();
        else
            press(second_x);
        manager_->dispatch_input();
        lines delivered = trace();
        if (!c.own_dispatches) {
            // The first event still reaches the windows as they stood.
            ASSERT_GE(delivered.size(), 2u);
            EXPECT_EQ(lines(delivered.begin(), delivered.begin() + 2), (lines{"A:down", "C:down"}));
            delivered.erase(delivered.begin(), delivered.begin() + 2);
        }
        EXPECT_EQ(delivered, c.second);
    }
}

// The active cursor follows every move. Outside the visible list its moves
// change no window the walk holds; shown as a window too, it must be found
// where it moved to.
TEST_F(window_manager_walk_test, the_walk_follows_windows_while_the_cursor_moves)
{
    using lines = std::vector<std::string>;
    struct case_t {
        const char* what;
        bool cursor_shown;
        bool move_c_first;      // the acting window moves C under second_x at the first event
        lines delivered;        // by a move to second_x and a press there
    };
    const case_t cases[] = {
        {"cursor alone", false, false, {"A:down", "B:down"}},
        {"cursor alone, C moved", false, true, {"A:down", "B:down", "C:down"}},
        {"cursor shown", true, false, {"P:down", "A:down", "B:down"}},
        {"cursor shown, C moved", true, true, {"P:down", "A:down", "B:down", "C:down"}},
    };
    test::native_root_t root;
    test::temp_folder_t folder;
    const std::string script = folder / "arrow.kul";
    test::write_text_file(script, "KulNunit { ui::window : .p { coords_r: 32 coords_t: 32 } }\n");
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        ASSERT_TRUE(manager_->p_insert(script.c_str(), 0));
        manager_->select_pointer(0);
        ui::window_u* cursor = manager_->pointer_window(0);
        ASSERT_NE(cursor, nullptr);
        cursor->window_name.assign_cstr("P");
        cursor->window_handler.move_assign(create_default_unit<walk_trace_handler_u>());
        // Selecting made it visible; hidden through the manager, it can be shown in its list.
        if (c.cursor_shown) {
            ui::hide_window(cursor);
            ui::show_window(cursor);
        }
        move(first_x);
        manager_->dispatch_input();
        if (c.move_c_first)
            pending_action() = [this] { c_->move_to(200.0f, 0.0f); };
        press(first_x);
        // Dragged over with a button held the cursor stays behind, so that
        // the pointer is no longer inside it.
        press(second_x);
        manager_->dispatch_input();
        trace().clear();
        // Not the dispatch's first event, which finds every slot filled anew.
        key();
        move(second_x);
        press(second_x);
        manager_->dispatch_input();
        lines downs;
        for (const std::string& line : trace())
            if (line.ends_with(":down"))
                downs.push_back(line);
        EXPECT_EQ(downs, c.delivered);
        EXPECT_EQ(cursor->coords_l, second_x - 16.0f);
        if (c.cursor_shown)
            ui::hide_window(cursor);
    }
}

}  // namespace
}  // namespace zarel::walk_test
