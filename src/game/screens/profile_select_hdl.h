// The profile screen: the player's profiles by driver name, a name dialog
// inside the window to create or rename one, deletion after a question, and
// the switch to the chosen profile once the screen has hidden. The main menu
// opens it as its sub-window, and by itself while no profile is active.
//
// A driver's name is the player's text: the screen shows a copy made safe
// for the mark-up (shown_text.h), and compares and stores the name itself.
#pragma once

#include <cstdint>
#include <string>

#include "game/screens/base_menu_hdl.h"

namespace zarel {

class profile_manager_t;

class profile_select_hdl_u : public base_menu_hdl_u {
    ZL_UNIT_CLASS(profile_select_hdl_u, base_menu_hdl_u)

    // The views of "/ui/profile.kul".
    static constexpr uint32_t panel_view = 10;
    static constexpr uint32_t ok_button = 100;
    static constexpr uint32_t cancel_button = 110;
    static constexpr uint32_t name_input = 120;
    static constexpr uint32_t name_dialog = 130;
    static constexpr uint32_t name_title = 140;
    static constexpr uint32_t new_button = 200;
    static constexpr uint32_t delete_button = 210;
    static constexpr uint32_t rename_button = 220;
    static constexpr uint32_t profile_list = 300;
    static constexpr uint32_t select_button = 310;
    static constexpr uint32_t back_button = 320;
    // Covers the whole screen while no profile is active, so that nothing
    // behind the screen can be clicked.
    static constexpr uint32_t cover_view = 330;
    // The main menu's driver line.
    static constexpr uint32_t driver_label_view = 1010;
    static constexpr int32_t delete_action = 0;

    // The panel (view 10) slides in from above.
    void attached() override;
    void shown() override;
    void hidden() override;
    bool on_event(ui::view_u* sender, int32_t code, const void* parameter) override;
    // The answer to the delete question.
    void on_confirmed(int32_t action) override;

    void show_name_dialog(bool show);
    // The rows sorted by name, each carrying its profile's id.
    void fill_profile_list();
    void focus_name_input();
    // ENTER and OK: the typed name in the dialog, else the chosen row.
    void confirm();
    bool has_selection();
    // The profile becomes active, and the career goes on with it.
    void switch_to_profile(uint32_t id);
    void ask_delete();
    void on_escape();

    // The main menu's driver line for the active profile; nothing without
    // the main menu window or the game process.
    static void update_driver_label();

    bool creating = false;
    // Hiding keeps the active profile unless the player chose one.
    bool keep_profile = true;

private:
    // The game process's, or null.
    profile_manager_t* profiles() const;
    // The profile id of the selected row, 0 without one.
    uint32_t selected_id() const;
    void enable_delete();
};

// "@@ui_driver@@: <name>|ff61b6e7" for the active profile, the name made
// safe for the label's look; an empty name when none is active or the id is
// not listed.
std::string driver_label_value(const profile_manager_t& profiles);

}  // namespace zarel
