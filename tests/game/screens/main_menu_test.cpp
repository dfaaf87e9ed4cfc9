// The main menu over its sample script: the quit question asked once and
// only when the box is free, its answers; the options and credits opening
// one at a time as sub-windows and closing on ESC; the version and the
// driver line; the profile window without a profile; the web pages.
#include "game/screens/main_menu_hdl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/screens/credits_hdl.h"
#include "game/screens/profile_select_hdl.h"
#include "game/screens/options_menu_hdl.h"
#include "platform/desktop_open.h"
#include "support/menu_screens_fixture.h"
#include "ui/template_value.h"
#include "ui/text_common.h"
#include "ui/text_view.h"

namespace zarel {
namespace {

constexpr uint16_t main_menu_test_esc = 1;
constexpr uint16_t main_menu_test_enter = 28;

class main_menu_test : public test::menu_screens_fixture {
protected:
    main_menu_test()
        : menu_screens_fixture({&main_menu_hdl_u::descriptor, &closing_sub_window_hdl_u::descriptor,
                                &options_menu_hdl_u::descriptor, &credits_hdl_u::descriptor,
                                &profile_select_hdl_u::descriptor})
    {
    }
    // The menu with an active profile, opened and settled.
    main_menu_hdl_u* open_menu()
    {
        if (game_->profile_manager.active_profile_id == 0)
            add_active_profile(1, "Anna");
        main_menu_hdl_u* menu = load_screen<main_menu_hdl_u>("/ui/main_menu.kul", "menu", "main", 16);
        if (!menu)
            return nullptr;
        // Sub-windows go on closing after the menu let go of them.
        for (ui::window_u* sub : {menu->options_window.get(), menu->credits_window.get()})
            if (auto* handler = sub ? dynamic_cast<base_menu_hdl_u*>(sub->handler()) : nullptr)
                also_stepped.push_back(handler);
        menu->open();
        frames(*menu, 0.4f);
        return menu;
    }
    ui::window_u* window() const { return screen_.get(); }
};

// ESC twice within 0.5 s asks once (the second is not even taken); the
// answers: Yes posts "quit", No releases the quit button and puts the
// highlight back on the panel.
TEST_F(main_menu_test, esc_asks_the_quit_question_once_and_the_answer_is_acted_on)
{
    main_menu_hdl_u* menu = open_menu();
    ASSERT_NE(menu, nullptr);
    struct case_t {
        uint32_t button;  // the box's button chosen
        bool quits;
    };
    for (const case_t c : {case_t{msgbox_hdl_u::third_button, false}, case_t{msgbox_hdl_u::first_button, true}}) {
        game_->command_queue().lines.clear();
        EXPECT_TRUE(key(window(), main_menu_test_esc));
        frames(*menu, 0.2f);
        EXPECT_FALSE(key(window(), main_menu_test_esc));
        frames(*menu, 0.1f);
        EXPECT_TRUE(menu->confirm_pending);
        EXPECT_EQ(box_->msgbox_kind, msgbox_hdl_u::kind_yes_no);
        EXPECT_FALSE(log_.has_prefix("[menu] The message box is busy"));
        // Quit chosen while the question is up asks nothing more.
        click(window(), main_menu_hdl_u::quit_button);
        frames(*menu, 0.1f);
        answer_box(c.button);
        frames(*menu, 0.5f);
        EXPECT_FALSE(menu->confirm_pending);
        EXPECT_EQ(posted(), c.quits ? std::deque<std::string>{"quit"} : std::deque<std::string>{}) << c.button;
        if (!c.quits) {
            EXPECT_FALSE(checked(window(), main_menu_hdl_u::quit_button));
            EXPECT_EQ(window()->selected_view(), window()->find_view_by_id(main_menu_hdl_u::panel_view, false));
        }
    }
}

// With another screen's box on screen the quit question is not asked and
// not waited for: the quit button is released at once and that box's
// first answer quits nothing.
TEST_F(main_menu_test, a_quit_refused_by_a_busy_box_releases_the_button_and_never_quits)
{
    main_menu_hdl_u* menu = open_menu();
    ASSERT_NE(menu, nullptr);
    put_other_box();
    click(window(), main_menu_hdl_u::quit_button);
    frames(*menu, 0.02f);
    EXPECT_FALSE(menu->confirm_pending);
    EXPECT_FALSE(checked(window(), main_menu_hdl_u::quit_button));
    EXPECT_TRUE(log_.has_prefix("[menu] The message box is busy"));
    answer_box(msgbox_hdl_u::first_button);
    frames(*menu, 0.5f);
    EXPECT_TRUE(posted().empty());
}

// Options, then credits: the credits open only once the options have slid
// away, never both at once; ESC reaches the open one, which closes, and
// the menu then releases the credits entry without asking to quit.
TEST_F(main_menu_test, options_and_credits_open_one_at_a_time_and_esc_closes_the_open_one)
{
    main_menu_hdl_u* menu = open_menu();
    ASSERT_NE(menu, nullptr);
    ui::window_u* options = menu->options_window.get();
    ui::window_u* credits = menu->credits_window.get();
    ASSERT_TRUE(options && credits);
    EXPECT_STREQ(options->window_name.c_str(), "options");
    EXPECT_STREQ(credits->window_class.c_str(), "credits");
    EXPECT_EQ(options->show_flags, ui::UI_SHOW_EVENT_FILTER);

    click(window(), main_menu_hdl_u::options_button);
    frames(*menu, 0.4f);
    EXPECT_TRUE(ui::window_shown(options));
    EXPECT_TRUE(checked(window(), main_menu_hdl_u::options_button));
    click(window(), main_menu_hdl_u::credits_button);
    bool both = false;
    for (int i = 0; i < 80; ++i) {
        frames(*menu, 0.01f);
        both = both || (ui::window_shown(options) && ui::window_shown(credits));
    }
    EXPECT_FALSE(both);
    EXPECT_FALSE(ui::window_shown(options));
    ASSERT_TRUE(ui::window_shown(credits));
    EXPECT_EQ(menu->sub_window.get(), credits);

    // ESC presses the credits' back button (0.2 s) before they slide away.
    EXPECT_TRUE(key(credits, main_menu_test_esc));
    frames(*menu, 0.6f);
    EXPECT_FALSE(ui::window_shown(credits));
    EXPECT_FALSE(checked(window(), main_menu_hdl_u::credits_button));
    EXPECT_EQ(menu->sub_window.get(), nullptr);
    EXPECT_FALSE(menu->confirm_pending);
    EXPECT_TRUE(ui::window_shown(window()));

    // The back button closes it too.
    click(window(), main_menu_hdl_u::options_button);
    frames(*menu, 0.4f);
    ASSERT_TRUE(ui::window_shown(options));
    click(options, options_menu_hdl_u::back_button);
    frames(*menu, 0.8f);
    EXPECT_FALSE(ui::window_shown(options));
}

// ENTER closes an open sub-window and the menu, once; the menu then hides
// with the career to go on.
TEST_F(main_menu_test, enter_closes_the_sub_window_and_the_menu_to_continue)
{
    main_menu_hdl_u* menu = open_menu();
    ASSERT_NE(menu, nullptr);
    click(window(), main_menu_hdl_u::options_button);
    frames(*menu, 0.4f);
    ASSERT_TRUE(ui::window_shown(menu->options_window.get()));
    EXPECT_TRUE(key(window(), main_menu_test_enter));
    EXPECT_FALSE(key(window(), main_menu_test_enter));
    frames(*menu, 0.4f);
    EXPECT_TRUE(menu->continue_requested);
    EXPECT_FALSE(ui::window_shown(menu->options_window.get()));
    EXPECT_FALSE(ui::window_shown(window()));
}

// The version, and the driver line of the active profile with its name as
// the profile screen shows it: whatever mark-up or bars it holds, the value
// keeps its two parts.
TEST_F(main_menu_test, the_version_and_the_driver_line_of_the_active_profile)
{
    add_active_profile(2, "Jo|\"Big\" <b>");
    main_menu_hdl_u* menu = open_menu();
    ASSERT_NE(menu, nullptr);
    const auto* version = dynamic_cast<const ui::text_u*>(window()->find_view_by_id(main_menu_hdl_u::version_view, false));
    const auto* driver =
        dynamic_cast<const ui::text_common_u*>(window()->find_view_by_id(main_menu_hdl_u::driver_view, false));
    ASSERT_TRUE(version && driver);
    EXPECT_STREQ(version->text.c_str(), "1.0");
    EXPECT_EQ(std::string(driver->get_value()), driver_label_value(game_->profile_manager));
    const std::vector<std::string> parts = ui::split_at_bar(driver->get_value());
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[1], "ff61b6e7");
    EXPECT_EQ(menu->sub_window.get(), nullptr);
}

// Shown without an active profile, the menu opens the profile window by
// itself, as its sub-window.
TEST_F(main_menu_test, without_an_active_profile_the_profile_window_opens)
{
    main_menu_hdl_u* menu = load_screen<main_menu_hdl_u>("/ui/main_menu.kul", "menu", "main", 16);
    ASSERT_NE(menu, nullptr);
    ui::window_u* profiles = menu->profile_window.get();
    ASSERT_NE(profiles, nullptr);
    EXPECT_STREQ(profiles->window_name.c_str(), "profile");
    EXPECT_STREQ(profiles->window_class.c_str(), "profile");
    menu->open();
    frames(*menu, 0.1f);
    EXPECT_TRUE(ui::window_shown(profiles));
    EXPECT_EQ(menu->sub_window.get(), profiles);
}

// Each web page is one of our https addresses the desktop opener takes.
TEST(main_menu_pages, the_three_web_pages_are_https_addresses_the_opener_takes)
{
    for (const char* page : main_menu_hdl_u::web_pages) {
        std::string error;
        EXPECT_EQ(std::string(page).rfind("https://", 0), 0u) << page;
        EXPECT_EQ(desktop_open_url_arguments(page, error).size(), 2u) << page << ": " << error;
    }
}

}  // namespace
}  // namespace zarel
