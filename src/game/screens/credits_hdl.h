// The credits window of the main menu.
//
// Stand-in: a panel with a back button; the rolling credits come with their
// own screen. It shows through the base's open and closes on ESC or back.
#pragma once

#include "game/screens/options_menu_hdl.h"

namespace zarel {

class credits_hdl_u : public closing_sub_window_hdl_u {
    ZL_UNIT_CLASS(credits_hdl_u, closing_sub_window_hdl_u)
};

}  // namespace zarel
