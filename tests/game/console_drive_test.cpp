// The developer console in the whole program: started with "g_console" 1 it
// has its console window, which the grave key opens; keys typed into its
// input line through the input stand-in run as the game's commands (the
// preview drive starts), TAB completes a variable's name, and the lines
// typed are kept in the home folder's history, which the next start recalls
// with UP.
#include <SDL.h>

#include <gtest/gtest.h>

#include <string>

#include "game/game_proc.h"
#include "platform/native_window.h"
#include "support/game_loop_steps.h"
#include "support/game_program.h"
#include "support/sdl_events.h"
#include "support/temp_folder.h"
#include "system/oswindow.h"
#include "ui/console_window.h"
#include "ui/history_line.h"
#include "ui/window_manager.h"

namespace zarel {
namespace {

using test::step_until;

// One key pressed and let go, a frame for each.
void tap(uint32_t window, SDL_Scancode key, bool shifted = false)
{
    if (shifted)
        test::push_sdl_key(window, true, SDL_SCANCODE_LSHIFT);
    test::push_sdl_key(window, true, key);
    step_until([] { return false; }, 1);
    test::push_sdl_key(window, false, key);
    if (shifted)
        test::push_sdl_key(window, false, SDL_SCANCODE_LSHIFT);
    step_until([] { return false; }, 1);
}

// Lower-case letters, digits, blanks and '_', as a player types them.
void type(uint32_t window, const std::string& text)
{
    for (char c : text) {
        if (c >= 'a' && c <= 'z')
            tap(window, SDL_Scancode(SDL_SCANCODE_A + (c - 'a')));
        else if (c >= '1' && c <= '9')
            tap(window, SDL_Scancode(SDL_SCANCODE_1 + (c - '1')));
        else if (c == '0')
            tap(window, SDL_SCANCODE_0);
        else if (c == ' ')
            tap(window, SDL_SCANCODE_SPACE);
        else if (c == '_')
            tap(window, SDL_SCANCODE_MINUS, true);
        else
            ADD_FAILURE() << "no key for '" << c << "'";
    }
}

ui::historyline_u* console_line(const game_proc_t* game)
{
    ui::window_u* console = game && game->console ? game->console->window.get() : nullptr;
    return console ? dynamic_cast<ui::historyline_u*>(console->find_view_by_id(ui::console_input_line_id, true))
                   : nullptr;
}

// The grave key opens the console; true once it shows with its line ready.
bool open_console(game_proc_t* game, uint32_t window)
{
    tap(window, SDL_SCANCODE_GRAVE);
    ui::window_u* console = game->console ? game->console->window.get() : nullptr;
    return console && step_until([&] { return ui::window_shown(console); }, 20) &&
           console->active_view() == console_line(game);
}

TEST(console_drive, typed_lines_run_complete_and_come_back_at_the_next_start)
{
    test::expect_drive_in_child([] {
        test::game_program_t program;
        game_proc_t* game = program.start({"-env", "g_detail_veg=0", "g_console=1"});
        ASSERT_NE(game, nullptr);
        ASSERT_TRUE(step_until([&] { return game->game_mode == GAME_MODE_menu; }, 200));
        ASSERT_TRUE(game->console && game->console->window);
        EXPECT_EQ(ui::find_window("system_02", "console"), game->console->window.get());
        const uint32_t window = platform_window_id(render_window()->handle);
        ASSERT_TRUE(open_console(game, window));
        ui::historyline_u* line = console_line(game);
        ASSERT_NE(line, nullptr);

        type(window, "preview sample");
        EXPECT_EQ(line->get_text(), "preview sample");
        tap(window, SDL_SCANCODE_RETURN);
        EXPECT_EQ(line->get_text(), "");
        ASSERT_TRUE(step_until([&] { return test::drive(game) != nullptr; }, 400));
        EXPECT_EQ(game->game_mode, GAME_MODE_preview);

        // The drive's screens leave the console where it was: still open,
        // its line still taking the keys.
        ASSERT_TRUE(ui::window_shown(game->console->window.get()));
        type(window, "g_ti");
        tap(window, SDL_SCANCODE_TAB);
        EXPECT_EQ(line->get_text(), "g_time ");
        EXPECT_EQ(game->console->window->active_view(), line);
        for (int i = 0; i < 7; ++i)
            tap(window, SDL_SCANCODE_BACKSPACE);
        EXPECT_EQ(line->get_text(), "");

        type(window, "quit");
        tap(window, SDL_SCANCODE_RETURN);
        program.stop();
        const std::string history =
            test::read_text_file(program.home().path() + "/Documents/Trovik/.history.kul");
        const size_t first = history.find("\"preview sample\"");
        EXPECT_NE(first, std::string::npos) << history;
        EXPECT_NE(history.find("quit", first), std::string::npos) << history;

        game = program.start({"-env", "g_detail_veg=0", "g_console=1"});
        ASSERT_NE(game, nullptr);
        ASSERT_TRUE(step_until([&] { return game->game_mode == GAME_MODE_menu; }, 200));
        const uint32_t again = platform_window_id(render_window()->handle);
        ASSERT_TRUE(open_console(game, again));
        line = console_line(game);
        ASSERT_NE(line, nullptr);
        tap(again, SDL_SCANCODE_UP);
        EXPECT_EQ(line->get_text(), "quit");
        tap(again, SDL_SCANCODE_UP);
        EXPECT_EQ(line->get_text(), "preview sample");
        program.stop();
    });
}

}  // namespace
}  // namespace zarel
