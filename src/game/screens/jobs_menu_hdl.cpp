#include "game/screens/jobs_menu_hdl.h"

#include "game/game_proc.h"
#include "game/job_manager.h"
#include "game/screens/missions_hdl.h"
#include "ui/ui_event.h"
#include "ui/ui_input_classifier.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(jobs_menu_hdl_u, "jobs_menu_hdl")

void jobs_menu_hdl_u::attached()
{
    // A script that fails to load is logged by the loader; the frame then
    // shows without a page.
    owner_ptr_ret_t<ui::window_u> page = load_ui_script("jobs_page", "missions", 0, offers_script);
    offers_page.adopt(page);
}

void jobs_menu_hdl_u::detached() { offers_page.reset(); }

base_menu_hdl_u* jobs_menu_hdl_u::page_handler() const
{
    ui::window_u* page = offers_page.get();
    return page ? dynamic_cast<base_menu_hdl_u*>(page->handler()) : nullptr;
}

void jobs_menu_hdl_u::shown()
{
    base_menu_hdl_u::shown();
    return_to_main = false;
    ui::window_u* page = offers_page.get();
    if (!page)
        return;
    // Cancel and restart act on a running job and back returns to the pause
    // menu: in the main menu's jobs window there is neither.
    const game_proc_t* game = game_process();
    const bool running = game && game->job_manager && game->job_manager->active_job;
    const bool paused_drive = ui::ui_find_window("menu", "pause", false) != nullptr;
    for (const auto& [id, on] : {std::pair{missions_hdl_u::cancel_button, running},
                                 std::pair{missions_hdl_u::restart_button, running},
                                 std::pair{missions_hdl_u::back_button, paused_drive}})
        if (ui::view_u* view = page->find_view_by_id(id, false))
            view->set_visible(on);
    if (!ui::window_shown(page)) {
        if (base_menu_hdl_u* handler = page_handler())
            handler->open();
        else
            ui::show_window(page, 0);
    }
}

void jobs_menu_hdl_u::hidden()
{
    base_menu_hdl_u::hidden();
    if (ui::window_u* page = offers_page.get(); page && ui::window_shown(page))
        ui::hide_window(page);
    if (!return_to_main)
        return;
    return_to_main = false;
    if (ui::window_u* main = ui::ui_find_window("menu", "main", false))
        if (auto* menu = dynamic_cast<base_menu_hdl_u*>(main->handler()))
            menu->open();
}

void jobs_menu_hdl_u::open()
{
    base_menu_hdl_u::open();
    // The frame takes the keys from its page, which took them as it opened:
    // Escape leaves the whole window.
    ui::window_manager_t* manager = ui::get_window_manager();
    if (ui::window_u* window = window_link.get();
        manager && window && ui::window_shown(window) && !focus_kept_on_top(*manager))
        manager->set_focus(window);
}

void jobs_menu_hdl_u::close()
{
    if (base_menu_hdl_u* handler = page_handler(); handler && ui::window_shown(offers_page.get()))
        handler->close();
    base_menu_hdl_u::close();
}

void jobs_menu_hdl_u::back_to_main_page()
{
    return_to_main = true;
    close();
}

bool jobs_menu_hdl_u::on_event(ui::view_u* sender, int32_t code, const void* parameter)
{
    // Escape leaves on its release as the widgets read it, so that the main
    // page opened does not see the key again.
    if (code == ui::UI_MSG_KEY_UP && parameter) {
        const auto& key = *static_cast<const ui::ui_key_message_t*>(parameter);
        if (key.key != ui::UI_KEY_ESCAPE || key.modifiers != 0)
            return false;
        back_to_main_page();
        return true;
    }
    if (code == ui::UI_MSG_CLICKED && sender && sender->id == back_button) {
        back_to_main_page();
        return true;
    }
    return false;
}

}  // namespace zarel
