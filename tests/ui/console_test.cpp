// The console window and its handler: opened only with "g_console", the
// version line and the mini console when attached, the mini console giving
// way while the console shows, the focus on the input line, typed lines to
// the game's queue, the log scrolled while a page key is held, and the
// mini console's frame-rate line.
#include "ui/console_window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/built_archive.h"
#include "system/common_proc.h"
#include "system/console.h"
#include "system/cvar.h"
#include "system/log.h"
#include "system/message_history.h"
#include "ufs/fs.h"
#include "ufs/zip_device.h"
#include "ui/history_line.h"
#include "ui/log_view.h"
#include "ui/text_view.h"
#include "ui/ui_input_classifier.h"
#include "ui/ui_resource_test.h"
#include "ui/window_manager.h"

namespace zarel::test {
namespace {

using namespace ui;

constexpr uint16_t page_up = 201;
constexpr uint16_t page_down = 209;

// The shipped scripts' shape: the log above the input line (the only tab
// stop) and the version beside it; the mini console's three texts.
const char* const console_script = R"(KulNunit {
ui::window : .w {
 coords_r: 1024
 coords_t: 768
 coords_b: 384
 window_handler: .h
 my_children[]: .log
 my_children[]: .line
 my_children[]: .version
}
ui::consolehdl : .h {
}
ui::logview : .log {
 id: 2
 coords_r: 1024
 coords_t: 768
 coords_b: 432
}
ui::historyline : .line {
 id: 1
 tab: 0
 coords_r: 760
 coords_t: 424
 coords_b: 400
}
ui::text : .version {
 id: 99
 coords_l: 768
 coords_r: 1024
 coords_t: 424
 coords_b: 400
}
}
)";

const char* const minicon_script = R"(KulNunit {
ui::window : .w {
 coords_l: 824
 coords_r: 1024
 coords_t: 768
 coords_b: 696
 my_children[]: .fps
 my_children[]: .tc
 my_children[]: .dc
}
ui::text : .fps {
 id: 1000
}
ui::text : .tc {
 id: 1001
}
ui::text : .dc {
 id: 1002
}
}
)";

class console_window_test : public ui_resource_test {
protected:
    void SetUp() override
    {
        ui_resource_test::SetUp();
        write(console_script_path, console_script);
        write(minicon_script_path, minicon_script);
        write("/home/.keep", "");
        register_common_cvars(1);
        ui_register_console(1);
        ASSERT_TRUE(register_command_queue(&queue_));
        record_.version = "1.0";
        record_.revision = "29478";
        set_console_record(&record_);
    }
    void TearDown() override
    {
        record_.window.reset();
        set_console_record(nullptr);
        manager_.reset();
        unregister_command_queue(&queue_);
        ui_register_console(2);
        register_common_cvars(2);
        ui_resource_test::TearDown();
    }

    static void set(const char* name, const char* value) { cvar_set_value(find_cvar(name), value); }

    // The console opened as the game opens it, with the mini console wanted
    // or not.
    consolehdl_u* open(const char* minicon = "0")
    {
        set("g_console", "1");
        set("g_minicon", minicon);
        EXPECT_TRUE(ui_open_console(record_));
        window_u* console = record_.window.get();
        return console ? dynamic_cast<consolehdl_u*>(console->handler()) : nullptr;
    }
    window_u* console() const { return record_.window.get(); }
    template <typename T>
    T* view(const window_u* window, uint32_t id) const
    {
        return dynamic_cast<T*>(window->find_view_by_id(id, true));
    }
    logview_u* log() const { return view<logview_u>(console(), console_log_view_id); }
    void send(uint16_t code, bool pressed, uint8_t modifiers = 0)
    {
        ui_event_t event = key(code, pressed, modifiers);
        console()->on_input(event);
    }
    // A frame of that many seconds: the handler's update alone, so that the
    // log view does not yet hold the offset to its messages.
    static void frame(consolehdl_u& handler, double seconds)
    {
        advance(seconds);
        handler.update();
    }

    console_record_t record_;
    command_queue_t queue_;
    std::unique_ptr<window_manager_t> manager_ = std::make_unique<window_manager_t>();
};

TEST_F(console_window_test, without_g_console_neither_window_is_loaded)
{
    set("g_console", "0");
    set("g_minicon", "1");
    EXPECT_TRUE(ui_open_console(record_));
    EXPECT_EQ(record_.window.get(), nullptr);
    EXPECT_EQ(find_window("", "", false), nullptr);
}

TEST_F(console_window_test, attached_writes_the_version_and_loads_the_mini_console)
{
    consolehdl_u* handler = open("1");
    ASSERT_NE(handler, nullptr);
    EXPECT_STREQ(console()->window_name.c_str(), "console");
    EXPECT_STREQ(console()->window_class.c_str(), "system_02");
    EXPECT_EQ(console()->show_flags, 0x9u);
    EXPECT_FALSE(window_shown(console()));
    EXPECT_STREQ(view<text_u>(console(), 99)->text.c_str(), "<align hstyle=right>ver. 1.0 (29478)</align>");

    window_u* mini = handler->mini_console();
    ASSERT_NE(mini, nullptr);
    EXPECT_EQ(find_window("system_03", "minicon", true), mini);
    EXPECT_EQ(mini->show_flags, 0x2Cu);

    // Opened again, the console replaces the first and its mini console.
    consolehdl_u* again = open("1");
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, handler);
    EXPECT_EQ(manager_->visible_windows().size(), 1u);
    EXPECT_EQ(find_window("system_03", "minicon", true), again->mini_console());
}

TEST_F(console_window_test, a_mini_console_with_the_console_handler_loads_no_mini_console_of_its_own)
{
    std::string looping = minicon_script;
    looping.replace(looping.find(" my_children[]: .fps"), 0, " window_handler: .h\n");
    looping.replace(looping.find("ui::text : .fps"), 0, "ui::consolehdl : .h {\n}\n");
    write(minicon_script_path, looping);
    recording_handler_t log;
    consolehdl_u* handler = open("1");
    ASSERT_NE(handler, nullptr);
    window_u* mini = handler->mini_console();
    ASSERT_NE(mini, nullptr);
    auto* inner = dynamic_cast<consolehdl_u*>(mini->handler());
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->mini_console(), nullptr);
    EXPECT_EQ(log.above_info().size(), 1u);
}

TEST_F(console_window_test, the_console_and_the_mini_console_take_turns)
{
    for (const char* minicon : {"0", "1"}) {
        SCOPED_TRACE(minicon);
        consolehdl_u* handler = open(minicon);
        ASSERT_NE(handler, nullptr);
        window_u* mini = handler->mini_console();
        const bool wanted = minicon[0] == '1';
        EXPECT_EQ(window_shown(mini), wanted);

        log()->offset = 7;
        show_window(console());
        EXPECT_FALSE(window_shown(mini));
        EXPECT_EQ(log()->offset, 0);
        view_u* line = console()->find_view_by_id(console_input_line_id, true);
        EXPECT_EQ(manager_->focus_window(), console());
        EXPECT_TRUE(line->selected);
        EXPECT_EQ(console()->active_view(), line);

        hide_window(console());
        EXPECT_EQ(window_shown(mini), wanted);
    }
}

TEST_F(console_window_test, enter_posts_the_line_to_the_games_queue_and_tab_completes_in_place)
{
    open();
    show_window(console());
    auto* line = view<historyline_u>(console(), console_input_line_id);
    ASSERT_NE(line, nullptr);

    // The line is the window's only tab stop: TAB completes and the focus
    // stays on it.
    line->set_text("g_mini");
    send(UI_KEY_TAB, true);
    send(UI_KEY_TAB, false);
    EXPECT_EQ(line->get_text(), "g_minicon ");
    EXPECT_TRUE(line->selected);
    EXPECT_EQ(console()->active_view(), line);

    line->set_text("preview sample");
    send(UI_KEY_ENTER, true);
    send(UI_KEY_ENTER, false);
    ASSERT_EQ(queue_.lines.size(), 1u);
    EXPECT_EQ(queue_.lines.front(), "preview sample");
    EXPECT_EQ(line->get_text(), "");
    EXPECT_EQ(line->history().back(), "preview sample");
}

TEST_F(console_window_test, a_held_page_key_scrolls_the_log_every_twentieth_of_a_second)
{
    create_log_file_handler("");
    for (int i = 0; i < 40; ++i)
        log_info("line %d", i);
    consolehdl_u* handler = open();
    ASSERT_NE(handler, nullptr);
    show_window(console());

    // Frames of 0.02 s: a step at the first frame after the press, then
    // whenever 0.05 s have run down (the third frame after each step). A
    // control key steps by the whole history.
    constexpr int32_t whole = 0;
    struct case_t {
        uint16_t key;
        uint8_t modifiers;
        int32_t start;
        int32_t step;
    };
    const case_t cases[] = {
        {page_up, 0, 0, 2},       {page_up, 0x1, 0, 5},        {page_up, 0x2, 0, 5},
        {page_up, 0x10, 0, whole}, {page_up, 0x21, 0, whole},   {page_down, 0, 30, -2},
        {page_down, 0x2, 30, -5},  {page_down, 0x20, 500, -whole},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " with modifiers " << int(c.modifiers));
        const auto messages = int32_t(current_message_history()->count());
        const int32_t step = c.step != whole ? c.step : c.key == page_up ? messages : -messages;
        log()->offset = c.start;
        send(c.key, true, c.modifiers);
        EXPECT_TRUE(handler->scrolling());
        EXPECT_EQ(log()->offset, c.start);
        for (int32_t steps : {1, 1, 1, 2, 2, 2, 3}) {
            frame(*handler, 0.02);
            EXPECT_EQ(log()->offset, c.start + steps * step);
        }
        send(c.key, false, c.modifiers);
        EXPECT_FALSE(handler->scrolling());
        for (int i = 0; i < 10; ++i)
            frame(*handler, 0.02);
        EXPECT_EQ(log()->offset, c.start + 3 * step);
    }

    // A tap (press and release in one input step) still scrolls one step.
    log()->offset = 0;
    send(page_up, true);
    send(page_up, false);
    for (int i = 0; i < 10; ++i)
        frame(*handler, 0.02);
    EXPECT_EQ(log()->offset, 2);

    // Scrolled down past the newest line, the log stays at it; hidden while
    // a page key is held, the console stops scrolling (the key's release
    // goes elsewhere).
    log()->offset = 3;
    send(page_down, true, 0x1);
    frame(*handler, 0.02);
    EXPECT_EQ(log()->offset, 0);
    hide_window(console());
    EXPECT_FALSE(handler->scrolling());
    show_window(console());
    log()->offset = 10;
    for (int i = 0; i < 10; ++i)
        frame(*handler, 0.02);
    EXPECT_EQ(log()->offset, 10);
    record_.window.reset();
    destroy_log_file_handler();
}

TEST_F(console_window_test, other_keys_and_other_senders_are_left_alone)
{
    consolehdl_u* handler = open();
    ASSERT_NE(handler, nullptr);
    const ui_key_message_t home{199, 0};
    EXPECT_FALSE(handler->on_event(console(), UI_MSG_KEY_DOWN, &home));
    const ui_key_message_t up{page_up, 0};
    EXPECT_FALSE(handler->on_event(log(), UI_MSG_KEY_DOWN, &up));
    EXPECT_FALSE(handler->scrolling());
    EXPECT_FALSE(handler->on_event(log(), UI_MSG_CLICKED, nullptr));
    EXPECT_TRUE(queue_.lines.empty());
}

TEST_F(console_window_test, the_fps_line_shows_the_rate_and_counters_only_with_g_fps)
{
    consolehdl_u* handler = open();
    ASSERT_NE(handler, nullptr);
    window_u* mini = handler->mini_console();
    struct case_t {
        const char* g_fps;
        float frame_time;
        const char* fps;
        const char* tc;
        const char* dc;
    };
    const case_t cases[] = {
        {"1", 0.02f, "fps: 50.0 ", "tc:1234", "dc:56"},
        {"0", 0.02f, "", "", ""},
        {"1", 0.004f, "fps: 250.0", "tc:1234", "dc:56"},
        {"-1", 0.02f, "", "", ""},
        // No time passed: no rate rather than an infinite one.
        {"1", 0.0f, "fps: 0.0  ", "tc:1234", "dc:56"},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(testing::Message() << c.g_fps << " " << c.frame_time);
        set("g_fps", c.g_fps);
        handler->update_fps_line(c.frame_time, 1234, 56);
        EXPECT_STREQ(view<text_u>(mini, 1000)->text.c_str(), c.fps);
        EXPECT_STREQ(view<text_u>(mini, 1001)->text.c_str(), c.tc);
        EXPECT_STREQ(view<text_u>(mini, 1002)->text.c_str(), c.dc);
    }
    set("g_fps", "0");
}

// The scripts our tool writes: the console's views of the right classes, its
// line the only tab stop, the mini console's three texts, both inside the
// reference screen.
TEST(console_sample_scripts, load_from_base_vkp)
{
    ASSERT_TRUE(acquire_default_unit_system());
    register_ui_unit_types(1);
    fs_startup();
    const std::string archive = test::built_base_archive_path();
    std::unique_ptr<zip_device_t> base = create_zipfs_device(archive.c_str());
    ASSERT_TRUE(base && base->valid) << archive;
    fs_set_root_device(base.get());
    {
        owner_ptr_t<window_u> console;
        console.move_assign(load_ui_script("console", "system_02", console_show_flags, console_script_path));
        ASSERT_TRUE(console);
        auto* handler = dynamic_cast<consolehdl_u*>(console->handler());
        ASSERT_NE(handler, nullptr);
        EXPECT_NE(dynamic_cast<historyline_u*>(console->find_view_by_id(console_input_line_id, true)), nullptr);
        EXPECT_NE(dynamic_cast<logview_u*>(console->find_view_by_id(console_log_view_id, true)), nullptr);
        EXPECT_NE(dynamic_cast<text_u*>(console->find_view_by_id(console_version_id, true)), nullptr);
        ASSERT_EQ(console->tab_list().size(), 1u);
        EXPECT_EQ(console->tab_list().front()->id, console_input_line_id);
        window_u* mini = handler->mini_console();
        ASSERT_NE(mini, nullptr);
        for (uint32_t id : {minicon_fps_id, minicon_tc_id, minicon_dc_id})
            EXPECT_NE(dynamic_cast<text_u*>(mini->find_view_by_id(id, true)), nullptr) << id;
        for (const window_u* window : {console.get(), mini}) {
            const ui_rect_t area = window->coords();
            EXPECT_TRUE(area.left >= 0 && area.right <= 1024 && area.bottom >= 0 && area.top <= 768);
        }
    }
    fs_set_root_device(nullptr);
    base.reset();
    fs_shutdown();
    register_ui_unit_types(2);
    release_default_unit_system();
}

}  // namespace
}  // namespace zarel::test
