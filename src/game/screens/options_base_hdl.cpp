/*
 * Gives the option pages their common behaviour: the slide-in setup, the emptying of the key queue
 * and the saving of settings. It also moves the key focus between a page and the options frame,
 * taking it on hold and returning it on release.
 */
#include "game/screens/options_base_hdl.h"

#include "game/game_proc.h"
#include "input/input_events.h"
#include "system/cvar.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(options_base_hdl_u, "options_base_hdl")

void animate_from_above(base_menu_hdl_u& screen, uint32_t view_id)
{
    ui::window_u* window = screen.window_link.get();
    ui::view_u* view = window ? window->find_view_by_id(view_id, false) : nullptr;
    if (!view || !view->is_live())
        return;
    // Nothing is changed when the view is missing. The resting place is read now, so this has to
    // run before the panel is moved.
    screen.anim_view_id = int32_t(view_id);
    screen.anim_type = base_menu_hdl_u::anim_from_above;
    screen.home_rect = view->coords();
}

void hold_page_keys(base_menu_hdl_u& page, bool hold)
{
    ui::window_manager_t* manager = ui::get_window_manager();
    ui::window_u* window = page.window_link.get();
    if (!manager || !window)
        return;
    if (hold) {
        // A hidden page gets no focus, and a window whose focus is kept on top is not robbed of
        // it.
        if (ui::window_shown(window) && !focus_kept_on_top(*manager))
            manager->set_focus(window);
        return;
    }
    // If the focus has moved on to another window meanwhile, it is left there.
    if (manager->focus_window() != window)
        return;
    ui::window_u* frame = ui::ui_find_window("options", "options", true);
    if (frame && frame->is_live())
        manager->set_focus(frame);
}

void save_option_settings()
{
    save_cvars_to_file("/home/config.cfg", 0);
    if (game_proc_t* game = game_process())
        game->profile_manager.save();
}

void options_base_hdl_u::attached() { animate_from_above(*this, panel_view); }

void options_base_hdl_u::shown() { input_clear_key_queue(); }

void options_base_hdl_u::hidden()
{
    sub_window.reset();
    input_clear_key_queue();
}

bool options_base_hdl_u::on_event(ui::view_u*, int32_t, const void*) { return false; }

}  // namespace zarel
