// Steps a whole-program test past the job result screen a drive ended on:
// the debriefing or the mission failed screen is answered as a player's
// click answers it, and the main loop runs until the screen has gone.
#pragma once

#include <cstdint>

#include "game/screens/debriefing_hdl.h"
#include "game/screens/mission_failed_hdl.h"
#include "support/game_loop_steps.h"
#include "ui/ui_event.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"

namespace zarel::test {

// The result screen on view, null while neither shows. Both windows are
// named as their class.
inline ui::window_u* shown_result_screen()
{
    if (ui::window_u* window = ui::ui_find_window("debriefing", "debriefing", true))
        return window;
    return ui::ui_find_window("mfailed", "mfailed", true);
}

// Back to the menu (the job booked), or restart; then frames until the
// screen has hidden. False when no result screen shows or it stays past
// the limit of frames.
inline bool finish_debriefing(bool restart = false, int limit = 300)
{
    ui::window_u* window = shown_result_screen();
    ui::handler_u* handler = window ? window->handler() : nullptr;
    if (!handler)
        return false;
    const bool failed = dynamic_cast<mission_failed_hdl_u*>(handler) != nullptr;
    const uint32_t id = restart ? (failed ? mission_failed_hdl_u::restart_button : debriefing_hdl_u::restart_button)
                                : (failed ? mission_failed_hdl_u::menu_button : debriefing_hdl_u::menu_button);
    ui::view_u* button = window->find_view_by_id(id, false);
    if (!button || !handler->on_event(button, ui::UI_MSG_CLICKED, nullptr))
        return false;
    return step_until([] { return shown_result_screen() == nullptr; }, limit);
}

}  // namespace zarel::test
