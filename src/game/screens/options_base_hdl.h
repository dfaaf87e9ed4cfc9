// The base of the options window's pages: each page slides in from above
// with the window, clears the pending keys when shown and hidden, and may
// refuse to be left while it waits for an input.
#pragma once

#include <cstdint>

#include "game/screens/base_menu_hdl.h"

namespace zarel {

class options_base_hdl_u : public base_menu_hdl_u {
    ZL_UNIT_CLASS(options_base_hdl_u, base_menu_hdl_u)

    // The panel that slides in with the options window.
    static constexpr uint32_t panel_view = 10;

    void attached() override;
    void shown() override;
    void hidden() override;
    bool on_event(ui::view_u* sender, int32_t code, const void* parameter) override;

    // Whether the page may be left now; a page waiting for an input ends the
    // wait and answers false.
    virtual bool can_leave() { return true; }
};

// While a page waits for an input it takes the keys from the options frame,
// which holds them otherwise (its ESC leaves the window); letting go gives
// them back to the frame while it shows.
void hold_page_keys(base_menu_hdl_u& page, bool hold);

// The page's panel slides in from above and rests where the script put it.
void animate_from_above(base_menu_hdl_u& screen, uint32_t view_id);

// Saves the settings of save group 0 to "/home/config.cfg" and, with a
// profile manager, the active profile: every option page does so when it
// hides, changed or not.
void save_option_settings();

}  // namespace zarel
