#include "game/screens/jobs_menu_hdl.h"

#include <cstdio>

#include "game/game_proc.h"
#include "game/job_manager.h"
#include "game/management/menu_ctrl.h"
#include "game/world/job_data.h"
#include "ui/button_common.h"
#include "ui/ui_event.h"
#include "ui/ui_input_classifier.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(jobs_menu_hdl_u, "jobs_menu_hdl")

namespace {

ui::view_u* view_of(const ui::window_u* window, uint32_t id)
{
    return window ? window->find_view_by_id(id, false) : nullptr;
}

}  // namespace

std::string jobs_menu_hdl_u::offer_caption(const job_data_u& offer)
{
    char line[256];
    std::snprintf(line, sizeof line, "%s: %s > %s, %u km, @@ui_jobs_reward@@ %u", offer.cargo_name.c_str(),
                  offer.start_name.c_str(), offer.end_name.c_str(), offer.distance, offer.reward);
    return line;
}

void jobs_menu_hdl_u::shown()
{
    base_menu_hdl_u::shown();
    ui::window_u* window = window_link.get();
    const game_proc_t* game = game_process();
    const job_manager_u* career = game ? game->job_manager.get() : nullptr;
    listed = 0;
    for (uint32_t i = 0; i < offer_buttons; ++i) {
        auto* button = dynamic_cast<ui::button_common_u*>(view_of(window, first_offer_button + i));
        if (!button)
            continue;
        const job_data_u* offer = career && i < career->job_list.count() ? career->job_list.at(i) : nullptr;
        button->set_visible(offer != nullptr);
        button->checked = offer && i == 0;
        if (offer) {
            button->set_value(offer_caption(*offer).c_str(), "");
            ++listed;
        }
    }
    if (ui::view_u* empty = view_of(window, empty_text))
        empty->set_visible(listed == 0);
    if (ui::view_u* accept = view_of(window, accept_button))
        accept->set_enabled(listed > 0);
}

int32_t jobs_menu_hdl_u::chosen_offer() const
{
    const ui::window_u* window = window_link.get();
    for (uint32_t i = 0; i < listed; ++i)
        if (auto* button = dynamic_cast<const ui::button_u*>(view_of(window, first_offer_button + i)))
            if (button->checked)
                return int32_t(i);
    return -1;
}

bool jobs_menu_hdl_u::accept()
{
    game_proc_t* game = game_process();
    job_manager_u* career = game ? game->job_manager.get() : nullptr;
    const int32_t chosen = chosen_offer();
    if (!career || chosen < 0 || uint32_t(chosen) >= career->job_list.count())
        return false;
    auto* menu = dynamic_cast<menu_ctrl_u*>(core_ctrl_u::current());
    career->accept_job(game->job_world(menu ? &menu->job_routes() : nullptr), uint32_t(chosen));
    if (ui::window_u* window = window_link.get())
        ui::hide_window(window);
    return true;
}

void jobs_menu_hdl_u::back_to_main_page()
{
    if (ui::window_u* window = window_link.get())
        ui::hide_window(window);
    if (ui::window_u* main = ui::ui_find_window("menu", "main", false))
        if (auto* page = dynamic_cast<base_menu_hdl_u*>(main->handler()))
            page->open();
}

bool jobs_menu_hdl_u::on_event(ui::view_u* sender, int32_t code, const void* parameter)
{
    // Escape leaves the page as back does, on its release as the widgets
    // read it, so that the main page opened does not see the key again.
    if (code == ui::UI_MSG_KEY_UP && parameter) {
        const auto& key = *static_cast<const ui::ui_key_message_t*>(parameter);
        if (key.key != ui::UI_KEY_ESCAPE || key.modifiers != 0)
            return false;
        back_to_main_page();
        return true;
    }
    if (code != ui::UI_MSG_CLICKED || !sender)
        return false;
    if (sender->id == accept_button) {
        accept();
        return true;
    }
    if (sender->id == back_button) {
        back_to_main_page();
        return true;
    }
    return false;
}

}  // namespace zarel
