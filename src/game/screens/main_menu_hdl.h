// The main menu over the menu's scene: continue the career, the profiles,
// the options, the credits and quit (asked first), three web pages, the
// version and the driver's name. The profile, options and credits windows
// open one at a time as its sub-windows; without an active profile the
// profile window opens by itself.
#pragma once

#include <cstdint>

#include "game/screens/base_menu_hdl.h"

namespace zarel {

class main_menu_hdl_u : public base_menu_hdl_u {
    ZL_UNIT_CLASS(main_menu_hdl_u, base_menu_hdl_u)

    static constexpr uint32_t panel_view = 10;
    static constexpr uint32_t continue_button = 100;
    static constexpr uint32_t profiles_button = 200;
    static constexpr uint32_t options_button = 300;
    static constexpr uint32_t credits_button = 400;
    static constexpr uint32_t quit_button = 500;
    static constexpr uint32_t version_view = 1000;
    static constexpr uint32_t driver_view = 1010;
    static constexpr uint32_t first_link = 2000;
    static constexpr const char* version_text = "1.0";
    // The developer's, the publisher's and the game's pages, in the order of
    // views 2000-2002.
    static constexpr const char* web_pages[3] = {"https://trovik.org/team", "https://trovik.org/publisher",
                                                 "https://trovik.org/"};
    // The answer to "quit?".
    static constexpr int32_t quit_action = 0;

    void attached() override;
    void detached() override;
    void shown() override;
    void hidden() override;
    // After the base's step, unless a sub-window shows: the quit question,
    // else the release of the entry that was chosen.
    void step(float dt) override;
    bool on_event(ui::view_u* sender, int32_t code, const void* parameter) override;
    // The player said yes to quitting.
    void on_confirmed(int32_t action) override;
    void on_declined(int32_t action) override;

    owner_ptr_t<ui::window_u> options_window;
    owner_ptr_t<ui::window_u> credits_window;
    owner_ptr_t<ui::window_u> profile_window;
    bool ask_quit = false;
    bool continue_requested = false;

private:
    // The menu closes; once hidden the career goes on.
    void continue_career();
    void ask_quit_question();
};

}  // namespace zarel
