// A player's steps through the menus of the whole program started headless:
// the menu the game process runs, the shown windows, clicks as the player's,
// and the drive a "game" brings, taken through its warm-up.
#pragma once

#include <cstdint>

#include "game/game_proc.h"
#include "game/management/game_ctrl.h"
#include "game/management/menu_ctrl.h"
#include "support/game_loop_steps.h"
#include "ui/button.h"
#include "ui/ui_event.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"

namespace zarel::test {

// The game process's menu, null while it drives or has none.
inline menu_ctrl_u* menu_of(game_proc_t* game)
{
    return game ? dynamic_cast<menu_ctrl_u*>(game->active_controller.get()) : nullptr;
}

inline ui::window_u* shown_window(const char* name, const char* window_class)
{
    return ui::ui_find_window(name, window_class, true);
}

// A click as the player's on the window's view, as its handler receives it:
// a radio or check button is checked first. False when there was no such
// view or handler to take it (a handler may leave a click it acted on
// unconsumed).
inline bool click(ui::window_u* window, uint32_t id)
{
    ui::view_u* view = window ? window->find_view_by_id(id, false) : nullptr;
    if (!view || !window->handler())
        return false;
    auto* button = dynamic_cast<ui::button_u*>(view);
    if (button && button->button_type != ui::UI_BUTTON_NORMAL)
        button->checked = true;
    window->handler()->on_event(view, ui::UI_MSG_CLICKED, button ? &button->checked : nullptr);
    return true;
}

// The same on the shown window of that name and class.
inline bool click(const char* name, const char* window_class, uint32_t id)
{
    return click(shown_window(name, window_class), id);
}

// The drive "game" brings, through its warm-up at eight times the clock;
// null when it did not come or did not warm up.
inline game_ctrl_u* next_drive(game_proc_t* game)
{
    if (!step_until([&] { return drive(game) != nullptr && drive(game)->warming; }, 400))
        return nullptr;
    game_ctrl_u* controller = drive(game);
    game->time_scale = 8.0f;
    const bool warmed = step_until([&] { return !controller->warming; }, 20000);
    game->time_scale = 1.0f;
    return warmed ? controller : nullptr;
}

}  // namespace zarel::test
