// The console's history line: recall by key and wheel, completion over the
// console's commands and variables, ENTER filing the line, and the history
// file read when the line comes up and saved safely when it goes. Lines
// stand alone here (no window, no font): the history does not lay anything
// out.
#include "ui/history_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "system/console.h"
#include "system/cvar.h"
#include "ufs/fs.h"
#include "ufs/native_device.h"
#include "ui/ui_input_classifier.h"
#include "ui/ui_test_tree.h"

namespace zarel::test {
namespace {

using namespace ui;

// Each test drives a historyline_u that has no window, over a temporary folder mounted as the root
// device, so the line loads and saves through the file system layer while the test checks the same
// files from outside. make_line() brings a line up, and that reads home/.history.kul; destroying
// the owner pointer writes it back. A test therefore prepares the file before make_line() and
// checks what was saved only after the line's scope has closed. The command function only gives
// registered commands something to point at, since completion needs their names alone.
int32_t history_test_command(command_context_t&) { return -1; }

class history_line_test : public ui_tree_test {
protected:
    void SetUp() override
    {
        ui_tree_test::SetUp();
        fs_startup();
        // The folder has to stand before a line goes, because tests that never call put_history()
        // still save into it.
        std::filesystem::create_directories(folder_ / "home");
        root_ = std::make_unique<native_device_t>(fs_io_system(), folder_.path());
        fs_set_root_device(root_.get());
    }
    // The lines are locals of the tests, so they have saved and gone before this runs. The root
    // device is unset before it is destroyed, so the file system never holds a dangling pointer.
    void TearDown() override
    {
        ui_tree_test::TearDown();
        fs_set_root_device(nullptr);
        root_.reset();
        fs_shutdown();
    }

    // A line as a loaded script brings it up: it reads the history file then.
    static owner_ptr_t<historyline_u> make_line()
    {
        owner_ptr_t<historyline_u> line;
        line.move_assign(create_default_unit<historyline_u>());
        line->set_visible(true);
        line->set_enabled(true);
        // This call triggers the reading, so it comes last. A line that skips it neither reads nor
        // later writes the file.
        line->init_after_load();
        return line;
    }
    // Writes the file by hand in the text form the loader reads. The lines go between the quotes
    // unescaped, so they must hold no quote or backslash; an empty list gives a valid history
    // without items.
    void put_history(const std::vector<std::string>& lines) const
    {
        std::string text = "KulNunit {\nui::history_storage : .h {\n";
        for (const std::string& line : lines)
            text += " item[]: \"" + line + "\"\n";
        folder_.put("home/.history.kul", text + "}\n}\n");
    }
    std::string history_file() const { return read_text_file(folder_ / "home/.history.kul"); }

    static std::vector<std::string> numbered(int from, int to)
    {
        std::vector<std::string> out;
        for (int i = from; i < to; ++i)
            out.push_back("line " + std::to_string(i));
        return out;
    }
    // True when the line consumed the event.
    static bool send(historyline_u& line, ui_event_t event)
    {
        // The event is a copy, because the line marks a consumed event by overwriting its type.
        // The caller's event can be sent again.
        line.on_input(event);
        return event.type == UI_EVENT_NONE;
    }

    // Declared before root_, so the folder outlives the device that stands on it.
    temp_folder_t folder_;
    std::unique_ptr<native_device_t> root_;
};

TEST_F(history_line_test, a_full_history_lets_its_oldest_line_go)
{
    owner_ptr_t<historyline_u> line = make_line();
    for (const std::string& text : numbered(0, 26))
        line->append_history(text);
    EXPECT_EQ(line->history(), numbered(1, 26));
    EXPECT_EQ(line->history_position(), 25);
    EXPECT_EQ(line->previous_history_line(), "line 25");
}

TEST_F(history_line_test, up_and_down_recall_lines_with_the_cursor_at_the_end_and_stop_at_either_end)
{
    owner_ptr_t<historyline_u> line = make_line();
    const ui_event_t up = key(UI_KEY_UP, false);
    const ui_event_t down = key(UI_KEY_DOWN, false);
    // For the wheel the fourth argument is the direction: false recalls like UP, true like DOWN.
    const ui_event_t wheel_up = pointer(0, 0, 0, false, true);
    const ui_event_t wheel_down = pointer(0, 0, 0, true, true);

    // No history: both give an empty text.
    line->set_text("typed");
    EXPECT_TRUE(send(*line.get(), up));
    EXPECT_EQ(line->get_text(), "");
    EXPECT_TRUE(send(*line.get(), down));
    EXPECT_EQ(line->get_text(), "");

    for (const char* text : {"first", "second", "third"})
        line->append_history(text);
    struct step_t {
        ui_event_t event;
        const char* expected;
    };
    // The position starts at 3, past the newest. Three steps back reach "first" at 0, where
    // another UP stays; two steps forward reach "third" at 2, and a further DOWN stays there
    // instead of going on to an empty text.
    const step_t steps[] = {
        {up, "third"},        {up, "second"}, {wheel_up, "first"}, {up, "first"},
        {down, "second"},     {wheel_down, "third"},               {down, "third"},
    };
    for (const step_t& step : steps) {
        EXPECT_TRUE(send(*line.get(), step.event));
        EXPECT_EQ(line->get_text(), step.expected);
        EXPECT_EQ(line->get_cursor(), line->get_text().size()) << step.expected;
    }
    // Pressing UP does not recall.
    send(*line.get(), key(UI_KEY_UP, true));
    // Had the press recalled as well, the text would now be "second".
    EXPECT_EQ(line->get_text(), "third");
}

TEST_F(history_line_test, enter_files_the_line_and_clears_the_input)
{
    owner_ptr_t<historyline_u> line = make_line();
    line->set_text("preview sample");
    EXPECT_TRUE(send(*line.get(), key(UI_KEY_ENTER, false)));
    EXPECT_EQ(line->get_text(), "");
    EXPECT_EQ(line->history(), std::vector<std::string>{"preview sample"});
    EXPECT_EQ(line->history_position(), 1);
    // A message 2 from another view is not this line's ENTER.
    line->on_message(nullptr, UI_MSG_CLICKED, nullptr);
    // The input is empty by now, so a message wrongly taken as ENTER would show up as a second,
    // empty entry.
    EXPECT_EQ(line->history().size(), 1u);
}

TEST_F(history_line_test, tab_completes_over_the_commands_then_the_variables)
{
    // Two commands and a variable share the start "s_", while "g_time_test" stands alone, so the
    // cases can meet several matches, one or none.
    console_command_t restart{"s_restart", history_test_command};
    console_command_t info{"s_info", history_test_command};
    console_command_t other{"g_time_test", history_test_command};
    cvar_t volume = make_cvar("s_sfx_volume", "1", CVAR_FLOAT, 0, 0);
    register_command(&restart, command_queue_game);
    register_command(&info, command_queue_game);
    register_command(&other, command_queue_game);
    cvar_register(&volume, false);

    struct case_t {
        const char* typed;
        const char* expected;
        uint32_t cursor;
        std::vector<std::string> listed;
    };
    // A single match is completed with a blank and the cursor goes behind it: "s_r" becomes
    // "s_restart ", 10 characters. Several matches leave the text, move the cursor to its end and
    // trace a blank line and the names, commands before variables. No match changes nothing.
    const case_t cases[] = {
        {"s_", "s_", 2, {" ", "s_info", "s_restart", "s_sfx_volume"}},
        {"s_r", "s_restart ", 10, {}},
        {"s_sfx", "s_sfx_volume ", 13, {}},
        {"g_time_t", "g_time_test ", 12, {}},
        {"s_restart", "s_restart ", 10, {}},
        {"qq_none", "qq_none", 1, {}},
    };
    owner_ptr_t<historyline_u> line = make_line();
    for (const case_t& c : cases) {
        line->set_text(c.typed);
        // Position 1 is no expected result of a completion, so a cursor that did not move can be
        // told from one that did.
        line->set_cursor(1);
        recording_handler_t log;
        send(*line.get(), key(UI_KEY_TAB, true, 0x01));
        EXPECT_EQ(line->get_text(), c.expected) << c.typed;
        EXPECT_EQ(line->get_cursor(), c.cursor) << c.typed;
        std::vector<std::string> traced;
        for (const auto& [text, level] : log.messages)
            if (level == LOG_TRACE)
                traced.push_back(text);
        EXPECT_EQ(traced, c.listed) << c.typed;
    }

    // The registries hold pointers to these locals, so each must be taken out before the test
    // returns. The checks above are EXPECTs, which let a failing test still get here.
    cvar_unregister(&volume);
    unregister_command(&other);
    unregister_command(&info);
    unregister_command(&restart);
}

TEST_F(history_line_test, the_history_file_is_read_when_the_line_comes_up)
{
    struct case_t {
        const char* what;
        std::vector<std::string> file;
        std::vector<std::string> expected;
    };
    const std::string very_long(5000, 'x');
    const case_t cases[] = {
        {"three lines", {"a", "b", "c"}, {"a", "b", "c"}},
        {"thirty lines keep the newest", numbered(0, 30), numbered(5, 30)},
        {"an empty history", {}, {}},
        {"a very long line", {very_long}, {very_long}},
    };
    for (const case_t& c : cases) {
        put_history(c.file);
        owner_ptr_t<historyline_u> line = make_line();
        EXPECT_EQ(line->history(), c.expected) << c.what;
        EXPECT_EQ(line->history_position(), int32_t(c.expected.size())) << c.what;
    }
}

TEST_F(history_line_test, an_unusable_history_file_starts_an_empty_history_with_the_loaders_message)
{
    struct case_t {
        const char* what;
        const char* bytes;  // null: no file
        const char* logged;
    };
    const case_t cases[] = {
        {"no file", nullptr, nullptr},
        {"not a unit file", "garbage",
         "load_unit_tree() - Failed to load unit tree from file (/home/.history.kul)"},
        {"another class at the root", "KulNunit {\nui::view : .v {\n}\n}\n",
         "load_unit_tree() - Failed to load unit tree from file (/home/.history.kul)"},
    };
    for (const case_t& c : cases) {
        // The file of the previous case is still there and would spoil the case that wants none.
        std::filesystem::remove(folder_ / "home/.history.kul");
        if (c.bytes)
            folder_.put("home/.history.kul", c.bytes);
        // Made before the line, so that it hears what the loading logs.
        recording_handler_t log;
        owner_ptr_t<historyline_u> line = make_line();
        EXPECT_TRUE(line->history().empty()) << c.what;
        EXPECT_EQ(line->history_position(), 0) << c.what;
        if (c.logged)
            EXPECT_TRUE(log.has(c.logged, LOG_ERROR)) << c.what;
        else
            EXPECT_TRUE(log.messages.empty()) << c.what;
    }
}

TEST_F(history_line_test, lines_saved_when_the_line_goes_come_back_in_the_next_one)
{
    // Quotes and the backslash survive only if the writer escapes what the reader unescapes. The
    // empty entry must come back as an entry too.
    const std::vector<std::string> typed = {"preview sample", "say \"hi\" \\ there", std::string(3000, 'y'), ""};
    {
        owner_ptr_t<historyline_u> line = make_line();
        for (const std::string& text : typed)
            line->append_history(text);
    }
    // The save goes through this temporary file, which must not be left behind.
    EXPECT_FALSE(std::filesystem::exists(folder_ / "home/.history.kul.tmp"));
    owner_ptr_t<historyline_u> again = make_line();
    EXPECT_EQ(again->history(), typed);
    EXPECT_TRUE(send(*again.get(), key(UI_KEY_UP, false)));
    // An empty text is also what a fresh line shows, so only the next UP, reaching the 3000
    // characters, proves that the empty entry was recalled.
    EXPECT_EQ(again->get_text(), "");
    EXPECT_TRUE(send(*again.get(), key(UI_KEY_UP, false)));
    EXPECT_EQ(again->get_text().size(), 3000u);
}

TEST_F(history_line_test, a_failed_save_keeps_the_old_file)
{
    put_history({"kept"});
    const std::string before = history_file();
    // The temporary file cannot be made where a folder stands.
    std::filesystem::create_directories(folder_ / "home/.history.kul.tmp");
    {
        // The line loads "kept", adds "lost" and tries to save at the closing brace. The old file
        // may be replaced only once the temporary one is written.
        owner_ptr_t<historyline_u> line = make_line();
        line->append_history("lost");
    }
    EXPECT_EQ(history_file(), before);
}

TEST_F(history_line_test, a_line_that_never_came_up_leaves_the_file_alone)
{
    put_history({"kept"});
    const std::string before = history_file();
    {
        // Without init_after_load() its history is empty, and saving that would wipe out "kept".
        owner_ptr_t<historyline_u> line;
        line.move_assign(create_default_unit<historyline_u>());
    }
    EXPECT_EQ(history_file(), before);
}

}  // namespace
}  // namespace zarel::test
