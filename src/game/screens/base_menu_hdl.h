// The handler base of the menu pages (the main menu and the jobs page): the
// menu controller opens a page through it without knowing which page it is.
#pragma once

#include "ui/ui_handler.h"

namespace zarel {

class base_menu_hdl_u : public ui::handler_u {
    ZL_UNIT_CLASS(base_menu_hdl_u, ui::handler_u)

    // Stand-in: shows the page's window at once; the slide and fade come
    // with the game's screens.
    virtual void open();
};

}  // namespace zarel
