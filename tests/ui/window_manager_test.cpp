// The window manager: showing, hiding and finding windows, the order of the
// visible list's update, draw and input steps, the event ring, the sixteen
// pointer slots and the sizes a screen change recomputes.
#include "ui/window_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/input_events.h"
#include "input/input_manager.h"
#include "support/native_root.h"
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

// Writes "<name>:<step>" for each step the manager runs on it.
class traced_window_u : public ui::window_u {
    ZL_UNIT_CLASS(traced_window_u, ui::window_u)

    void update() override { trace().push_back(std::string(window_name.c_str()) + ":update"); }
    void geometry_pass(render_pipeline_t*) override { trace().push_back(std::string(window_name.c_str()) + ":draw"); }
    void on_input(ui::ui_event_t& event) override
    {
        trace().push_back(std::string(window_name.c_str()) + (event.type == ui::UI_EVENT_KEY ? ":key" : ":pointer"));
    }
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

TEST_F(window_manager_test, the_ring_keeps_the_last_256_events)
{
    window("w");
    ui::show_window(manager_->find_window("", "w", false));
    take_trace();
    for (int i = 0; i < 258; ++i)
        pointer_event(float(i));
    manager_->dispatch_input();
    EXPECT_EQ(take_trace().size(), 2u);
}

TEST_F(window_manager_test, pointer_slots)
{
    test::native_root_t root;
    test::temp_folder_t folder;
    const std::string script = folder / "pointer.kul";
    test::write_text_file(script, "KulNunit { ui::window : .p { coords_r: 32 coords_t: 32 } }\n");
    const std::string missing = folder / "missing.kul";

    for (int32_t index : {-1, 16, 1000}) {
        EXPECT_FALSE(ui::p_insert(script.c_str(), index));
        EXPECT_TRUE(log_.has("Wrong pinter index passed to p_insert ! (" + std::to_string(index) + ")", LOG_ERROR));
    }
    EXPECT_FALSE(ui::p_insert(missing.c_str(), 3));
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

}  // namespace
}  // namespace zarel
