#include "game/screens/base_menu_hdl.h"

#include "ui/ui_view.h"
#include "ui/window_manager.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(base_menu_hdl_u, "base_menu_hdl")

void base_menu_hdl_u::open()
{
    if (ui::window_u* window = window_link.get())
        ui::show_window(window, 0);
}

}  // namespace zarel
