// The window a map item's activation opens over the paused drive (a service
// or a job offer): its panel (10) slides in from below with a title (100)
// and what the place offers (200); close (1000) or ESC leaves it, and the
// drive goes on with its HUD.
#pragma once

#include <cstdint>

#include "game/screens/base_menu_hdl.h"

namespace zarel {

class activation_hdl_u : public base_menu_hdl_u {
    ZL_UNIT_CLASS(activation_hdl_u, base_menu_hdl_u)

    static constexpr uint32_t panel_view = 10;
    static constexpr uint32_t title_view = 100;
    static constexpr uint32_t text_view = 200;
    static constexpr uint32_t close_button = 1000;

    void attached() override;
    // The HUD raised the pause as it opened the window; the drive cannot
    // run the HUD while paused, so the window gives the drive back itself.
    void hidden() override;
    bool on_event(ui::view_u* sender, int32_t code, const void* parameter) override;
};

}  // namespace zarel
