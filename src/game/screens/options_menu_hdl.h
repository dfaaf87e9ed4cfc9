// The options window, shared by the main menu and the pause menu: a frame
// with five tabs over five pages (display, keyboard, controller, audio,
// gameplay), each a window of its own named "option_page". The window
// reopens on the page it was closed on.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "game/screens/base_menu_hdl.h"

namespace zarel {

// A sub-window that only closes: on ESC or its back button.
class closing_sub_window_hdl_u : public base_menu_hdl_u {
    ZL_UNIT_CLASS(closing_sub_window_hdl_u, base_menu_hdl_u)

    static constexpr uint32_t panel_view = 10;
    static constexpr uint32_t back_button = 90;

    void attached() override;
    bool on_event(ui::view_u* sender, int32_t code, const void* parameter) override;
};

struct option_page_row_t {
    uint32_t tab_id;
    const char* window_class;
    const char* script;
};

class options_menu_hdl_u : public base_menu_hdl_u {
    ZL_UNIT_CLASS(options_menu_hdl_u, base_menu_hdl_u)

    static constexpr uint32_t panel_view = 10;
    static constexpr uint32_t back_button = 200;
    static constexpr uint32_t display_page = 0;
    static constexpr uint32_t keyboard_page = 1;
    static constexpr uint32_t controller_page = 2;
    static constexpr uint32_t audio_page = 3;
    static constexpr uint32_t gameplay_page = 4;
    static constexpr uint32_t page_count = 5;
    static constexpr option_page_row_t option_page_table[page_count] = {
        {100, "display", "/ui/options/display.kul"},   {110, "keyboard", "/ui/options/keyboard.kul"},
        {120, "controller", "/ui/options/controller.kul"}, {130, "audio", "/ui/options/audio.kul"},
        {140, "gameplay", "/ui/options/gameplay.kul"},
    };

    void attached() override;
    void detached() override;
    void hidden() override;
    void open() override;
    void close() override;
    bool on_event(ui::view_u* sender, int32_t code, const void* parameter) override;

    void show_controller_page();
    void show_keyboard_page();

    // The page's handler while its window lives; null for a page whose
    // script did not load.
    base_menu_hdl_u* page_handler(uint32_t index) const;

    std::array<owner_ptr_t<ui::window_u>, page_count> pages;
    link_ptr_t<ui::window_u> current_page;

private:
    // Makes the page current and shows it at once, hiding the one before.
    void show_page(uint32_t index);
    // Checks the page's tab (and clears its radio group).
    void check_tab(uint32_t index);
};

// The controller drop list (view 200) of a controls page: keyboard only
// (data 1), keyboard and mouse (0), and each joystick that has a name
// (n + 2); the current choice is chosen without the page hearing of it.
void fill_controller_list(base_menu_hdl_u& page);
// A row's choice: the mouse setting and the selected joystick; a running
// drive's player re-reads its controls. -1 changes nothing.
void apply_controller_choice(int32_t data);
// The current controller's name: the keyboard, the mouse or the joystick.
void describe_controller(std::string& text);
// The handler of the options window, shown or hidden; null without one.
options_menu_hdl_u* find_options_handler();

}  // namespace zarel

namespace zarel {

// A running drive's player re-reads the control settings.
void reload_player_controls();

}  // namespace zarel
