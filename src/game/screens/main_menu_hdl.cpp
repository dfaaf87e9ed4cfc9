#include "game/screens/main_menu_hdl.h"

#include "game/management/menu_ctrl.h"
#include "system/console.h"
#include "ui/ui_event.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(main_menu_hdl_u, "main_menu_hdl")

namespace {

menu_ctrl_u* current_menu() { return dynamic_cast<menu_ctrl_u*>(core_ctrl_u::current()); }

// The offers' page in place of this one.
void open_jobs_page()
{
    if (ui::window_u* jobs = ui::ui_find_window("menu", "jobs", false))
        if (auto* page = dynamic_cast<base_menu_hdl_u*>(jobs->handler()))
            page->open();
}

}  // namespace

bool main_menu_hdl_u::on_event(ui::view_u* sender, int32_t code, const void*)
{
    if (code != ui::UI_MSG_CLICKED || !sender)
        return false;
    ui::window_u* window = window_link.get();
    switch (sender->id) {
    case drive_button:
        if (window)
            ui::hide_window(window);
        if (menu_ctrl_u* menu = current_menu())
            menu->play();
        return true;
    case jobs_button:
        if (window)
            ui::hide_window(window);
        open_jobs_page();
        return true;
    case quit_button:
        ask_confirmation("@@ui_wanna_quit@@", quit_action);
        return true;
    default:
        return false;
    }
}

void main_menu_hdl_u::on_confirmed(int32_t action)
{
    if (action == quit_action)
        post_command(command_queue_game, "quit");
}

}  // namespace zarel
