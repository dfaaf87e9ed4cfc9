// The bug note over the packed "/ui/bugreport.kul": the note line's exact
// form, notes appended one per line, ESC leaving without a note, and a home
// that cannot take the file.
#include "game/screens/bug_report_hdl.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "game/game_proc.h"
#include "support/menu_screens_fixture.h"
#include "ui/input_line.h"
#include "ui/text_view.h"

namespace zarel {
namespace {

// 3 March 2024, 14:05.
std::tm noted_time()
{
    std::tm t{};
    t.tm_year = 124;
    t.tm_mon = 2;
    t.tm_mday = 3;
    t.tm_hour = 14;
    t.tm_min = 5;
    return t;
}

class bug_report_test : public test::menu_screens_fixture {
protected:
    bug_report_test() : menu_screens_fixture({&bug_report_hdl_u::descriptor}) {}

    // The note opened at the camera (10, 2, -35) looking along -z.
    bug_report_hdl_u* open_note()
    {
        bug_report_hdl_u* note = load_screen<bug_report_hdl_u>("/ui/bugreport.kul", "bugreport", "system_04", 1);
        if (!note)
            return nullptr;
        note->position = {10.0f, 2.0f, -35.0f};
        note->clock = &noted_time;
        ui::show_window(screen_.get(), 0x20000000);
        return note;
    }
    void type(const char* text)
    {
        auto* line = dynamic_cast<ui::inputline_u*>(screen_->find_view_by_id(bug_report_input_line, false));
        ASSERT_NE(line, nullptr);
        line->set_text(text);
    }
    std::string notes() const { return test::read_text_file(folder_ / "bugs.txt"); }
};

TEST(bug_note_line, holds_the_note_time_direction_and_position)
{
    EXPECT_EQ(bug_note_line("note", noted_time(), {0.0f, 0.0f, -1.0f}, {10.0f, 2.0f, -35.0f}),
              " note ; [03/03/2024  14:05] (dir:0:0:-1);10;2;-35\r\n");
    EXPECT_EQ(bug_note_line("", noted_time(), {0.5f, 0.0f, 0.25f}, {0.0f, -1.5f, 1e6f}),
              "  ; [03/03/2024  14:05] (dir:0.5:0:0.25);0;-1.5;1e+06\r\n");
}

// Each accepted note is one more line, from the accept button or the line's
// own ENTER; the window shows the position and hides after each, and the
// pause counters come back.
TEST_F(bug_report_test, accepted_notes_are_appended_one_line_each)
{
    const int32_t before = game_->pause_counts[PAUSE_physics];
    ASSERT_NE(open_note(), nullptr);
    EXPECT_EQ(game_->pause_counts[PAUSE_physics], before + 1);
    EXPECT_EQ(game_->pause_counts[PAUSE_world_render], 0);
    auto* position = dynamic_cast<ui::text_u*>(screen_->find_view_by_id(bug_report_position_view, false));
    ASSERT_NE(position, nullptr);
    EXPECT_STREQ(position->text.c_str(), "Position : < 10 2 -35 >");
    type("note");
    EXPECT_TRUE(click(screen_.get(), bug_report_accept_button));
    EXPECT_FALSE(ui::window_shown(screen_.get()));
    EXPECT_EQ(game_->pause_counts[PAUSE_physics], before);

    ui::show_window(screen_.get(), 0x20000000);
    type("second");
    EXPECT_TRUE(click(screen_.get(), bug_report_input_line));
    EXPECT_EQ(notes(), " note ; [03/03/2024  14:05] (dir:0:0:-1);10;2;-35\r\n"
                       " second ; [03/03/2024  14:05] (dir:0:0:-1);10;2;-35\r\n");
}

// ESC and the cancel button leave without a note.
TEST_F(bug_report_test, escape_and_cancel_leave_without_a_note)
{
    ASSERT_NE(open_note(), nullptr);
    type("never");
    const ui::ui_key_message_t escape{1, 0};
    EXPECT_TRUE(screen_->handler()->on_event(screen_.get(), ui::UI_MSG_KEY_UP, &escape));
    EXPECT_FALSE(ui::window_shown(screen_.get()));
    ui::show_window(screen_.get(), 0x20000000);
    EXPECT_TRUE(click(screen_.get(), bug_report_cancel_button));
    EXPECT_FALSE(std::filesystem::exists(folder_ / "bugs.txt"));
    EXPECT_EQ(game_->pause_counts[PAUSE_physics], 0);
}

// A home where the file cannot be opened: the error, no note, and the
// window still hides.
TEST_F(bug_report_test, a_home_that_cannot_take_the_file_is_reported)
{
    std::filesystem::create_directories(folder_ / "bugs.txt");
    ASSERT_NE(open_note(), nullptr);
    type("lost");
    log_.messages.clear();
    EXPECT_TRUE(click(screen_.get(), bug_report_accept_button));
    EXPECT_TRUE(log_.has("BUGREPORT: cannot open '/home/bugs.txt' file", LOG_ERROR));
    EXPECT_FALSE(ui::window_shown(screen_.get()));
}

}  // namespace
}  // namespace zarel
