/*
 * Runs the main menu by noting what the player chose and acting on it later, when the windows are
 * out of the way. Continuing sets continue_requested and closes the menu, and hidden() then starts
 * play. Quitting sets ask_quit, step() puts the question once no sub-window shows, and
 * on_confirmed() posts the quit command. The profile, options and credits windows are loaded in
 * attached(), kept by their owner fields between openings and let go in detached().
 */
#include "game/screens/main_menu_hdl.h"

#include "game/game_proc.h"
#include "game/management/menu_ctrl.h"
#include "game/screens/menu_screen_parts.h"
#include "game/screens/msgbox_hdl.h"
#include "game/screens/profile_select_hdl.h"
#include "system/console.h"
#include "system/log.h"
#include "ui/button_common.h"
#include "ui/text_common.h"
#include "ui/ui_event.h"
#include "ui/ui_view.h"
#include "ui/window_manager.h"

namespace zarel {

ZL_UNIT_ATTRIBUTES(main_menu_hdl_u, "main_menu_hdl")

namespace {

constexpr uint16_t main_menu_key_escape = 1;
constexpr uint16_t main_menu_key_enter = 28;
constexpr uint16_t main_menu_key_keypad_enter = 156;

// Null when there is no current controller or it is not the menu's, so callers must test it.
menu_ctrl_u* current_menu() { return dynamic_cast<menu_ctrl_u*>(core_ctrl_u::current()); }

// A text view takes the text; a template-driven one its value.
void set_view_text(ui::window_u* window, uint32_t id, const std::string& text)
{
    ui::view_u* view = window ? window->find_view_by_id(id, false) : nullptr;
    if (!view || !view->is_live())
        return;
    if (auto* button = dynamic_cast<ui::button_common_u*>(view))
        button->set_value(text.c_str(), "");
    else if (auto* templated = dynamic_cast<ui::text_common_u*>(view))
        templated->set_value(text.c_str());
    else
        view->set_text(text.c_str());
}

}  // namespace

void main_menu_hdl_u::attached()
{
    load_sub_window(options_window, "/ui/options.kul", "options", "options", ui::UI_SHOW_EVENT_FILTER);
    load_sub_window(credits_window, "/ui/credits.kul", "credits", "credits", ui::UI_SHOW_EVENT_FILTER);
    load_sub_window(profile_window, "/ui/profile.kul", "profile", "profile", ui::UI_SHOW_EVENT_FILTER);
    animate_from_below(*this, panel_view);
}

void main_menu_hdl_u::detached()
{
    // The references to the open and the next sub-window go first, before the fields that own
    // those windows release them.
    sub_window.reset();
    next_sub_window.reset();
    options_window.reset();
    credits_window.reset();
    profile_window.reset();
}

void main_menu_hdl_u::shown()
{
    base_menu_hdl_u::shown();
    // hidden() acts on this flag but leaves it set, so without the reset a later close for another
    // reason would start play again.
    continue_requested = false;
    ui::window_u* window = window_link.get();
    set_view_text(window, version_view, version_text);
    const game_proc_t* game = game_process();
    // An id of 0 means no active profile and also covers a missing game process, so past the
    // return below game is known to be non-null.
    const uint32_t active = game ? game->profile_manager.active_profile_id : 0;
    if (active == 0) {
        open_sub_window(profile_window.get());
        return;
    }
    set_view_text(window, driver_view, driver_label_value(game->profile_manager));
}

void main_menu_hdl_u::hidden()
{
    base_menu_hdl_u::hidden();
    // Play starts only after the base has finished hiding the menu.
    if (continue_requested)
        if (menu_ctrl_u* menu = current_menu())
            menu->play();
    if (auto* button = dynamic_cast<ui::button_u*>(find_view(continue_button))) {
        button->uncheck_radio_group(false);
        button->checked = false;
    }
}

void main_menu_hdl_u::continue_career()
{
    // Set before close(), so that hidden() finds it even if it runs from inside that call.
    continue_requested = true;
    close_open_sub_window(*this);
    close();
}

bool main_menu_hdl_u::on_event(ui::view_u* sender, int32_t code, const void* parameter)
{
    if (code == ui::UI_MSG_KEY_DOWN) {
        const uint16_t key = parameter ? static_cast<const ui::ui_key_message_t*>(parameter)->key : 0;
        const bool enter = key == main_menu_key_enter || key == main_menu_key_keypad_enter;
        // While key_delay is above zero, Escape and Enter are refused too and reported as not
        // handled; an accepted key starts the delay again.
        if ((key != main_menu_key_escape && !enter) || key_delay > 0.0f)
            return false;
        key_delay = key_repeat_delay;
        if (enter) {
            continue_career();
        } else {
            open_sub_window(nullptr);
            // Only a request: step() asks once the sub-window is gone.
            ask_quit = true;
        }
        return true;
    }
    if (code != ui::UI_MSG_CLICKED || !sender)
        return false;
    switch (sender->id) {
    case continue_button:
        continue_career();
        return false;
    case profiles_button:
        open_sub_window(profile_window.get());
        return false;
    case options_button:
        open_sub_window(options_window.get());
        return false;
    case credits_button:
        open_sub_window(credits_window.get());
        return false;
    case quit_button:
        // This also drops a sub-window waiting to open next, which would otherwise hold the
        // question back.
        close_open_sub_window(*this);
        ask_quit = true;
        return false;
    case first_link:
    case first_link + 1:
    case first_link + 2:
        // The case labels keep the index within web_pages: view 2001 gives 2001 - 2000 = 1, the
        // second page.
        open_with_shell(web_pages[sender->id - first_link]);
        return true;
    default:
        return false;
    }
}

void main_menu_hdl_u::ask_quit_question()
{
    // Cleared before the outcome is known, so each request is tried once and a busy box is not
    // asked again on every step.
    ask_quit = false;
    if (confirm_pending)
        return;
    game_proc_t* game = game_process();
    // Only a box that was taken is waited for: another one on screen holds
    // another question's answer, which must not quit the game.
    if (game && game->show_message_box(msgbox_hdl_u::kind_yes_no, "@@ui_confirmation@@", "@@ui_wanna_quit@@",
                                       msgbox_hdl_u::result_third, -1)) {
        confirm_action = quit_action;
        confirm_pending = true;
        return;
    }
    log_info("[menu] The message box is busy; the quit question counts as declined.");
    // Taking the same path as a "no" releases the quit entry, which would otherwise stay checked
    // with no question on screen.
    on_declined(quit_action);
}

void main_menu_hdl_u::step(float dt)
{
    base_menu_hdl_u::step(dt);
    // ask_quit survives this return, so a quit chosen while a sub-window is still closing is asked
    // on a later step.
    if (sub_window_showing(*this))
        return;
    if (ask_quit)
        ask_quit_question();
    else
        release_checked_entry(*this, {continue_button, profiles_button, options_button, credits_button, quit_button},
                              panel_view);
    // Reached only when no sub-window is visible, so this forgets one that has closed; its owner
    // field keeps it loaded for the next opening.
    sub_window.reset();
}

void main_menu_hdl_u::on_confirmed(int32_t action)
{
    if (action == quit_action)
        post_command(command_queue_game, "quit");
}

void main_menu_hdl_u::on_declined(int32_t)
{
    if (auto* button = dynamic_cast<ui::button_u*>(find_view(quit_button))) {
        button->uncheck_radio_group(false);
        button->checked = false;
    }
    // Puts the hover on the panel, so the entries start with none of them singled out.
    if (ui::window_u* window = window_link.get())
        if (ui::view_u* panel = find_view(panel_view))
            window->set_hovered_view(panel, true);
}

}  // namespace zarel
