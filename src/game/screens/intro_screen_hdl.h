// The intro's handler. Stand-in: there are no intro screens yet, so the intro
// is over one frame after its start; it reports both moments to the menu.
#pragma once

#include <cstdint>

#include "ui/ui_handler.h"

namespace zarel {

class menu_ctrl_u;

class intro_screen_hdl_u : public ui::handler_u {
    ZL_UNIT_CLASS(intro_screen_hdl_u, ui::handler_u)

    static constexpr const char* data_path = "/def/intro_data.kul";

    // The intro's screens, once the game has a class for them.
    void load_data();
    // Shows the window and reports the first screen (0); false without a
    // window to show.
    bool start();
    // A frame after the start, the end of the intro (-1).
    void update() override;

    // The controller the reports go to, set by the menu that loads the
    // intro; none once that menu is gone.
    link_ptr_t<menu_ctrl_u> menu;
    bool running = false;
    bool first_frame = false;

private:
    void report(int32_t event);
};

}  // namespace zarel
