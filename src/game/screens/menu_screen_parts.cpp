/*
 * Gives the menu screens shared helpers for loading and closing sub-windows, sliding a view in,
 * releasing a chosen entry and reading the message box's state. They work on the fields of the
 * screen passed in and keep no state of their own. Views or windows that are absent or no longer
 * live are skipped without a report.
 */
#include "game/screens/menu_screen_parts.h"


#include "game/game_proc.h"
#include "game/screens/base_menu_hdl.h"
#include "game/screens/msgbox_hdl.h"
#include "ui/button.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"

namespace zarel {

void load_sub_window(owner_ptr_t<ui::window_u>& field, const char* path, const char* name,
                     const char* window_class, uint32_t show_flags)
{
    // Let go before the load, so the old window does not linger in the field beside a new one of
    // the same name.
    field.reset();
    owner_ptr_ret_t<ui::window_u> loaded = load_ui_script(name, window_class, show_flags, path);
    field.adopt(loaded);
}

void animate_from_below(base_menu_hdl_u& screen, uint32_t view_id)
{
    ui::window_u* window = screen.window_link.get();
    ui::view_u* view = window ? window->find_view_by_id(view_id, false) : nullptr;
    if (!view || !view->is_live())
        return;
    screen.anim_view_id = int32_t(view_id);
    screen.anim_type = base_menu_hdl_u::anim_from_below;
    // Records where the view stands at this moment as its home, so the call must come before
    // anything has moved the view.
    screen.home_rect = view->coords();
}

void close_open_sub_window(base_menu_hdl_u& screen)
{
    if (ui::window_u* open = screen.sub_window.get(); open && open->is_live())
        if (auto* handler = dynamic_cast<base_menu_hdl_u*>(open->handler()))
            handler->close();
    // Done even when no sub-window is open, so that a queued one does not appear after the close.
    screen.next_sub_window.reset();
}

bool sub_window_showing(const base_menu_hdl_u& screen)
{
    const ui::window_u* open = screen.sub_window.get();
    return open && open->is_live() && open->is_visible();
}

// Releases the first checked entry in the order of the list and stops there; further checked ones
// wait for another call.
void release_checked_entry(base_menu_hdl_u& screen, std::initializer_list<uint32_t> entries, uint32_t panel_id)
{
    ui::window_u* window = screen.window_link.get();
    if (!window)
        return;
    for (uint32_t id : entries) {
        auto* button = dynamic_cast<ui::button_u*>(window->find_view_by_id(id, false));
        if (!button || !button->is_live() || !button->checked)
            continue;
        if (button->button_type == ui::UI_BUTTON_RADIO)
            button->uncheck_radio_group(false);
        button->checked = false;
        if (ui::view_u* panel = window->find_view_by_id(panel_id, false); panel && panel->is_live())
            window->set_hovered_view(panel, true);
        return;
    }
}

int32_t message_box_state()
{
    const game_proc_t* game = game_process();
    if (!game)
        return 0;
    // A queued box counts as open already, whatever result the window's handler still holds.
    if (game->message_box_queued)
        return msgbox_hdl_u::result_open;
    const ui::window_u* box = game->message_box_window.get();
    const auto* handler = box && box->is_live() ? dynamic_cast<const msgbox_hdl_u*>(box->handler()) : nullptr;
    return handler ? handler->msgbox_result : 0;
}

}  // namespace zarel
