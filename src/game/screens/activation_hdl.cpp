/*
 * Takes its window from the slide that attached() sets up through to handing the paused drive back
 * in hidden(). A close click or ESC in on_event() only asks the base to close, so the pause hold
 * and the HUD wait until the window is really hidden.
 */
#include "game/screens/activation_hdl.h"

#include "game/actors/game_actor.h"
#include "game/game_proc.h"
#include "game/management/game_ctrl.h"
#include "game/screens/base_menu_hdl.h"
#include "game/screens/menu_screen_parts.h"
#include "game/screens/pause_menu_hdl.h"
#include "ui/ui_event.h"
#include "ui/window_manager.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(activation_hdl_u, "activation_hdl")

namespace {
constexpr uint16_t activation_key_escape = 1;
}  // namespace

void activation_hdl_u::attached() { animate_from_below(*this, panel_view); }

void activation_hdl_u::hidden()
{
    base_menu_hdl_u::hidden();
    release_pause_hold();
    game_ctrl_u* drive = running_drive();
    game_actor_u* actor = drive ? drive->actor.get() : nullptr;
    if (actor && actor->hud && actor->hud->hud_window)
        ui::show_window(actor->hud->hud_window.get(), 0);
}

bool activation_hdl_u::on_event(ui::view_u* sender, int32_t code, const void* parameter)
{
    const bool escape = code == ui::UI_MSG_KEY_DOWN && parameter &&
                        static_cast<const ui::ui_key_message_t*>(parameter)->key == activation_key_escape;
    const bool closed = code == ui::UI_MSG_CLICKED && sender && sender->id == close_button;
    if (!escape && !closed)
        return false;
    // While the delay runs, ESC counts as handled without closing again, whereas a click is passed
    // on as unhandled.
    if (key_delay > 0.0f)
        return escape;
    key_delay = key_repeat_delay;
    play_click_sound();
    close();
    return true;
}

}  // namespace zarel
