// A key bound through the options window in the whole program started
// headless: a profile made on the profile screen, the options opened from
// the main menu on the display page, the keyboard page's first row bound to
// F by the key itself, the window left by back; the next start reads the
// binding back from the profile's "controls.def".
#include <SDL.h>

#include <gtest/gtest.h>

#include "game/game_proc.h"
#include "game/management/menu_ctrl.h"
#include "game/screens/controls_kbd_hdl.h"
#include "game/screens/main_menu_hdl.h"
#include "game/screens/options_menu_hdl.h"
#include "game/screens/profile_select_hdl.h"
#include "input/input_triggers.h"
#include "platform/native_window.h"
#include "support/game_loop_steps.h"
#include "support/game_program.h"
#include "support/menu_chain_steps.h"
#include "support/sdl_events.h"
#include "system/cvar.h"
#include "system/frame_clock.h"
#include "system/oswindow.h"
#include "ui/input_line.h"
#include "ui/list.h"
#include "ui/window_manager.h"

namespace zarel {
namespace {

using test::click;
using test::shown_window;
using test::step_until;

constexpr uint32_t options_chain_key_f = 33;

void options_chain_tap(SDL_Scancode key)
{
    const uint32_t window = platform_window_id(render_window()->handle);
    test::push_sdl_key(window, true, key);
    step_until([] { return false; }, 1);
    test::push_sdl_key(window, false, key);
    step_until([] { return false; }, 1);
}

bool f_accelerates()
{
    const input_trigger_t& f = input_trigger(options_chain_key_f);
    return f.impulse == &input_impulse(100) && f.binding_id == 1;
}

class options_chain : public testing::Test {
protected:
    void bind_and_restart();

    test::game_program_t program_;
};

using options_chain_death = options_chain;

TEST_F(options_chain_death, a_key_bound_on_the_keyboard_page_comes_back_at_the_next_start)
{
    test::expect_drive_in_child([this] { bind_and_restart(); });
}

void options_chain::bind_and_restart()
{
    frame_clock_set_fixed_step(0.05);
    game_proc_t* game = program_.start({"-env", "g_lang=en", "g_detail_veg=0"});
    ASSERT_NE(game, nullptr);
    ASSERT_TRUE(step_until([] { return shown_window("profile", "profile") != nullptr; }, 400));
    ui::window_u* profiles = shown_window("profile", "profile");
    auto* name = dynamic_cast<ui::inputline_u*>(profiles->find_view_by_id(profile_select_hdl_u::name_input, false));
    ASSERT_NE(name, nullptr);
    name->set_text("Tester");
    ASSERT_TRUE(click(profiles, profile_select_hdl_u::ok_button));
    ASSERT_TRUE(click(profiles, profile_select_hdl_u::ok_button));
    ASSERT_TRUE(step_until([&] { return game->profile_manager.active_profile_id != 0; }, 40));
    ASSERT_TRUE(step_until([&] { return !game->loading_screen_shown() && shown_window("menu", "main"); }, 400));
    EXPECT_FALSE(f_accelerates());

    // The options open on the display page; the keyboard tab shows its page.
    ASSERT_TRUE(click("menu", "main", main_menu_hdl_u::options_button));
    ASSERT_TRUE(step_until([] { return shown_window("options", "options") != nullptr; }, 40));
    test::game_seconds(*game, 0.5f);
    EXPECT_NE(shown_window("option_page", "display"), nullptr);
    ASSERT_TRUE(click("options", "options", 110));
    ui::window_u* keys = shown_window("option_page", "keyboard");
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(shown_window("option_page", "display"), nullptr);
    auto* page = dynamic_cast<controls_kbd_hdl_u*>(keys->handler());
    auto* list = dynamic_cast<ui::list_u*>(keys->find_view_by_id(controls_kbd_hdl_u::binding_list, false));
    ASSERT_TRUE(page && list);

    // The first row waits for its key; F is it.
    ASSERT_TRUE(list->select_item(0, true));
    ASSERT_TRUE(page->capturing);
    options_chain_tap(SDL_SCANCODE_F);
    EXPECT_FALSE(page->capturing);
    EXPECT_TRUE(f_accelerates());

    // Back leaves the window; the page stores the bindings as it hides.
    ASSERT_TRUE(click("options", "options", options_menu_hdl_u::back_button));
    ASSERT_TRUE(step_until([] { return shown_window("options", "options") == nullptr; }, 60));
    EXPECT_EQ(shown_window("option_page", "keyboard"), nullptr);
    ASSERT_NE(shown_window("menu", "main"), nullptr);
    program_.stop();

    game = program_.start({"-env", "g_lang=en", "g_detail_veg=0"});
    ASSERT_NE(game, nullptr);
    ASSERT_TRUE(step_until([&] { return game->profile_manager.active_profile_id != 0 && shown_window("menu", "main"); },
                           400));
    EXPECT_TRUE(f_accelerates());
}

}  // namespace
}  // namespace zarel
