#include "game/screens/base_menu_hdl.h"

#include "ui/ui_view.h"
#include "ui/window_manager.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(base_menu_hdl_u, "base_menu_hdl")

void base_menu_hdl_u::open()
{
    ui::window_u* window = window_link.get();
    if (!window)
        return;
    ui::show_window(window, 0);
    // A page lies below every dialog (shown bottommost), where the manager
    // gives it no focus of its own: the player's keys go to the page opened,
    // unless a shown window (the console opened during the load) has them.
    ui::window_manager_t* manager = ui::get_window_manager();
    if (!manager)
        return;
    const ui::window_u* held = manager->focus_window();
    if (!held || held == window || !held->is_live() || !held->is_visible())
        manager->set_focus(window);
}

}  // namespace zarel
