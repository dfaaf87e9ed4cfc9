// The main menu's map controller. Stand-in: the menu screens, the menu's
// background drive and its music come with the game's screens; until then
// the menu shows nothing and the window clears behind it.
#pragma once

#include <cstdint>

#include "game/management/base_ctrl.h"

namespace zarel {

class profile_manager_t;

class menu_ctrl_u : public base_ctrl_u {
    ZL_UNIT_CLASS_CUSTOM(menu_ctrl_u, base_ctrl_u)

    menu_ctrl_u() = default;
    void destroy_attributes() override;
    unit_base_t* clone() const override;

    // Brings up the main menu; the flag says the menu returns from mode 2,
    // which no mode of the game is. Counted, as there is nothing to show.
    void start_menu(bool from_mode_2);
    // The player's profile of the last game ("g_profile") made active, so
    // that the menu and a "game" from it run that profile's career.
    static void start_from_profile(profile_manager_t& profiles);

    uint32_t menu_starts = 0;
    bool last_start_from_mode_2 = false;
};

}  // namespace zarel
