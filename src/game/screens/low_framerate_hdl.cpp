#include "game/screens/low_framerate_hdl.h"

#include "system/cvar.h"
#include "ui/ui_event.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(low_framerate_hdl_u, "low_framerate_hdl")

void low_framerate_hdl_u::open()
{
    if (ui::window_u* window = window_link.get())
        ui::show_window(window);
}

bool low_framerate_hdl_u::on_event(ui::view_u* sender, int32_t code, const void* parameter)
{
    if (code != ui::UI_MSG_CLICKED || !sender)
        return false;
    switch (sender->id) {
    case low_framerate_ignore_toggle:
        if (cvar_t* ignore = find_cvar("g_ignore_low_fps"); ignore && parameter)
            cvar_set_value(ignore, *static_cast<const bool*>(parameter) ? "1" : "0");
        return true;
    case low_framerate_lower_button:
    case low_framerate_close_button:
    case low_framerate_done_button:
        if (ui::window_u* window = window_link.get())
            ui::hide_window(window);
        return true;
    default:
        return false;
    }
}

}  // namespace zarel
