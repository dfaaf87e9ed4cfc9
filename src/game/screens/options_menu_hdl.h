// The options window, shared by the main menu and the pause menu.
//
// Stand-in: a panel with a back button; its pages come with the options
// screens. It shows through the base's open and closes on ESC or back.
#pragma once

#include <cstdint>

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

class options_menu_hdl_u : public closing_sub_window_hdl_u {
    ZL_UNIT_CLASS(options_menu_hdl_u, closing_sub_window_hdl_u)
};

}  // namespace zarel
