// The main menu's page: drive on (the player's drive again, or the offers
// when there is none), the offers, and quit.
#pragma once

#include "game/screens/base_menu_hdl.h"

namespace zarel {

class main_menu_hdl_u : public base_menu_hdl_u {
    ZL_UNIT_CLASS(main_menu_hdl_u, base_menu_hdl_u)

    // The ids of the entries of the page's button row.
    static constexpr uint32_t drive_button = 1;
    static constexpr uint32_t jobs_button = 2;
    static constexpr uint32_t quit_button = 3;

    // The answer to "quit?".
    static constexpr int32_t quit_action = 1;

    bool on_event(ui::view_u* sender, int32_t code, const void* parameter) override;
    // The player said yes to quitting.
    void on_confirmed(int32_t action) override;
};

}  // namespace zarel
