#include "game/screens/options_menu_hdl.h"

#include "game/screens/menu_screen_parts.h"
#include "ui/ui_event.h"
#include "ui/ui_view.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(closing_sub_window_hdl_u, "closing_sub_window_hdl")
ZL_UNIT_ATTRIBUTES(options_menu_hdl_u, "options_menu_hdl")

void closing_sub_window_hdl_u::attached() { animate_from_below(*this, panel_view); }

bool closing_sub_window_hdl_u::on_event(ui::view_u* sender, int32_t code, const void* parameter)
{
    constexpr uint16_t escape = 1;
    const bool back = code == ui::UI_MSG_CLICKED && sender && sender->id == back_button;
    const bool key = code == ui::UI_MSG_KEY_DOWN && parameter &&
                     static_cast<const ui::ui_key_message_t*>(parameter)->key == escape;
    if (!back && !key)
        return false;
    if (back)
        play_click_sound();
    close();
    return true;
}

}  // namespace zarel
